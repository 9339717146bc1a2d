/*
 * Describes this computer for the service. currentDescription seeds the identifier from the
 * machine id if it can be read, else uses a random one kept in the keyring, else a random one for
 * this launch. New identifiers go through derivedIdentifier, so they share one form whatever their
 * source. An unreadable model or system version becomes the platform name.
 */
#include "nembrel/device_identity.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QSysInfo>
#include <QtCore/QUuid>

#include "nembrel/nembrel_logger.h"
#include "nembrel/nembrel_token.h"

namespace DeviceIdentity {

namespace {

const NembrelLogger& deviceLogger() {
  static const NembrelLogger logger(QStringLiteral("device"));
  return logger;
}

QString firstLine(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // At most 256 bytes are read, whatever the path leads to. A file that cannot be opened and a
  // blank first line both come out as empty text.
  return QString::fromUtf8(file.read(256)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

}  // namespace

std::optional<QString> hardwareUUID(const QString& path) {
  const QString id = firstLine(path);
  if (id.isEmpty()) return std::nullopt;
  return id;
}

QString derivedIdentifier(const QString& seed, const QString& bundleID) {
  // Upper case makes seeds that differ only in letter case give the same digest, and the bundle
  // identifier gives each app a different one. The 32 bytes of SHA-256 take 43 Base64 characters
  // without padding.
  return NembrelToken::sha256Base64URL(bundleID + QLatin1Char(':') + seed.toUpper());
}

QString storedRandomIdentifier(const KeychainItem& item, const QString& bundleID) {
  const QString candidate = derivedIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces), bundleID);
  std::optional<QByteArray> stored;
  try {
    stored = item.read();
  } catch (const KeychainFailure& failure) {
    deviceLogger().error(QStringLiteral("Could not read the device identifier; this launch uses one it will not keep"),
                         failure.safeDescription());
    // Nothing is saved after a failed read, because the keyring may still hold a good identifier
    // that a save would replace.
    return candidate;
  }
  // 43 is the length derivedIdentifier produces; any other size counts as malformed and is
  // replaced below.
  if (stored && stored->size() == 43) {
    const QString text = QString::fromUtf8(*stored);
    // Bytes that are not valid UTF-8 decode to replacement characters and do not encode back to
    // the same bytes, so they are refused here.
    if (text.toUtf8() == *stored) return text;
  }
  try {
    item.save(candidate.toUtf8());
  } catch (const KeychainFailure& failure) {
    deviceLogger().error(QStringLiteral("Could not store the device identifier; this launch's identifier will not be reused"),
                         failure.safeDescription());
  }
  return candidate;
}

QString hardwareModel(const QString& path) {
  const QString model = firstLine(path);
  return model.isEmpty() ? QString::fromLatin1(kPlatformName) : model;
}

QString osVersion(const QString& kernelRelease) {
  static const QRegularExpression numbers(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
  const auto match = numbers.match(kernelRelease);
  if (!match.hasMatch()) return QString::fromLatin1(kPlatformName);
  // Going through a number drops leading zeros: "5.04.2" gives 5.4.2.
  QString version = QString::number(match.captured(1).toInt());
  version += QLatin1Char('.') + QString::number(match.captured(2).toInt());
  // A missing third number is captured as empty text, which toInt reads as 0, so "6.1" and "6.1.0"
  // both give "Linux 6.1".
  const int patch = match.captured(3).toInt();
  if (patch != 0) version += QLatin1Char('.') + QString::number(patch);
  return QString::fromLatin1(kPlatformName) + QLatin1Char(' ') + version;
}

QString localeIdentifier(const QString& name) { return name.left(40); }

DeviceDescription currentDescription(const QString& bundleID, std::shared_ptr<KeyringStore> store) {
  QString id;
  if (const auto uuid = hardwareUUID()) {
    id = derivedIdentifier(*uuid, bundleID);
  } else {
    if (store) {
      deviceLogger().warning(QStringLiteral("No machine id; using a stored random device identifier"));
      const KeychainItem item(bundleID + QStringLiteral(".device"), QStringLiteral("identifier"),
                              QStringLiteral("Device identifier"), std::move(store));
      id = storedRandomIdentifier(item, bundleID);
    } else {
      deviceLogger().warning(QStringLiteral("No machine id; this launch uses a random device identifier"));
      id = derivedIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces), bundleID);
    }
  }
  return {id, hardwareModel(), osVersion(QSysInfo::kernelVersion()), localeIdentifier(QLocale().name())};
}

}  // namespace DeviceIdentity

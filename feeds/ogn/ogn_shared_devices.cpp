/*
 * Builds the database inside a static initialiser, so concurrent first calls still make just one,
 * and the host setting is checked on the way to its download URL.
 */
#include "feeds/ogn/ogn_shared_devices.h"

#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>

#include <filesystem>

#include "common/qt/settings.h"
#include "feeds/ogn/ogn_device_fetch.h"

std::shared_ptr<QelOgnDeviceDatabase> qelSharedOgnDeviceDatabase() {
  static const std::shared_ptr<QelOgnDeviceDatabase> shared = [] {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Stays empty when the platform names no data directory.
    std::filesystem::path folder;
    if (!data.isEmpty()) folder = std::filesystem::path(data.toStdString()) / "OGN";
    return std::make_shared<QelOgnDeviceDatabase>(
        folder, QelOgnDeviceDatabase::downloadUrl(qelOgnDeviceDatabaseHost(QelSettings::shared())),
        qelOgnDeviceFetch, qelOgnDeviceFetchAsync);
  }();
  return shared;
}

std::string qelOgnDeviceDatabaseHost(const QelSettings& settings) {
  if (const auto stored = settings.string(QStringLiteral("ognDeviceDatabaseHost"))) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // Strict mode rejects text such as "a/b" instead of repairing it, and the test below then
    // falls through to the default host.
    url.setHost(stored->trimmed(), QUrl::StrictMode);
    const QString host = url.host(QUrl::FullyEncoded);
    if (url.isValid() && !host.isEmpty()) return host.toStdString();
  }
  return std::string(QelOgnDeviceDatabase::kDefaultHost);
}

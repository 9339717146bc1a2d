/*
 * Asks UPower over D-Bus whether the computer runs on battery, and reports when that may have
 * changed. Reading and watching are independent: isOnExternalPower() makes a blocking call each
 * time and keeps nothing, while startWatching() subscribes to the property signal. The handler
 * receives no value, so it has to read the state again. `watching` is true only between a
 * successful subscription and stopWatching().
 */
#include "history/qt/system_power_source.h"

#include <QtCore/QLoggingCategory>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <utility>

namespace system_power_source_detail {

// The threshold is warning, so the debug messages below stay silent unless logging rules enable
// them.
Q_LOGGING_CATEGORY(powerSourceLog, "Tolvane.history.power", QtWarningMsg)

constexpr auto kService = "org.freedesktop.UPower";
constexpr auto kPath = "/org/freedesktop/UPower";
constexpr auto kInterface = "org.freedesktop.UPower";
constexpr auto kPropertiesInterface = "org.freedesktop.DBus.Properties";
// The main thread waits for this answer; UPower answers at once or is not worth waiting for.
constexpr int kReadTimeoutMs = 1000;

QString latin1(const char* text) { return QString::fromLatin1(text); }

}  // namespace system_power_source_detail

QelSystemPowerSource::QelSystemPowerSource(QObject* parent)
    : QelSystemPowerSource(QDBusConnection::systemBus(), parent) {}

QelSystemPowerSource::QelSystemPowerSource(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus(bus) {}

QelSystemPowerSource::~QelSystemPowerSource() { stopWatching(); }

bool QelSystemPowerSource::isOnExternalPower() const {
  using namespace system_power_source_detail;
  if (!bus.isConnected()) return true;
  QDBusMessage get = QDBusMessage::createMethodCall(latin1(kService), latin1(kPath),
                                                    latin1(kPropertiesInterface),
                                                    QStringLiteral("Get"));
  get << latin1(kInterface) << QStringLiteral("OnBattery");
  const QDBusMessage reply = bus.call(get, QDBus::Block, kReadTimeoutMs);
  // An error reply, a timeout included, counts as external power, like the other unreadable cases
  // here.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    qCDebug(powerSourceLog) << "Power source unknown:" << reply.errorName() << reply.errorMessage();
    return true;
  }
  QVariant value = reply.arguments().constFirst();
  // Properties.Get wraps its value in a D-Bus variant, which has to be opened before the type
  // check.
  if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  // Only a real bool counts, since toBool() would also convert numbers and strings.
  if (value.metaType() != QMetaType::fromType<bool>()) return true;
  return !value.toBool();
}

void QelSystemPowerSource::startWatching(Handler newHandler) {
  // A second call while watching changes nothing; the first handler stays.
  if (watching) return;
  // Subscribes before storing anything, so a failure leaves `watching` false and a later call can
  // try again.
  if (!subscribe(true)) {
    qCDebug(system_power_source_detail::powerSourceLog)
        << "Power-source changes can't be watched:" << bus.lastError().message();
    return;
  }
  handler = std::move(newHandler);
  watching = true;
}

void QelSystemPowerSource::stopWatching() {
  if (!watching) return;
  subscribe(false);
  watching = false;
  handler = nullptr;
}

// Connecting and disconnecting must name the same service, path, interface, signal and slot, or
// the subscription would not be found again.
bool QelSystemPowerSource::subscribe(bool on) {
  using namespace system_power_source_detail;
  if (!bus.isConnected()) return false;
  const char* slot = SLOT(propertiesChanged(QString, QVariantMap, QStringList));
  return on ? bus.connect(latin1(kService), latin1(kPath), latin1(kPropertiesInterface),
                          QStringLiteral("PropertiesChanged"), this, slot)
            : bus.disconnect(latin1(kService), latin1(kPath), latin1(kPropertiesInterface),
                             QStringLiteral("PropertiesChanged"), this, slot);
}

void QelSystemPowerSource::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                             const QStringList& invalidated) {
  const QString onBattery = QStringLiteral("OnBattery");
  // The signal covers all interfaces of the object, so others are filtered out by name.
  if (!watching || interface != QLatin1String(system_power_source_detail::kInterface)) return;
  // A property can also be listed as invalidated, without its new value; that counts as a change
  // too.
  if (!changed.contains(onBattery) && !invalidated.contains(onBattery)) return;
  // A copy: the handler may stop this watch, which drops the stored one.
  const Handler run = handler;
  if (run) run();
}

#include "common/qt/desktop/desktop_motion_portal.h"

#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>
#include <QtWidgets/QApplication>

#include "common/qt/desktop/reduced_motion.h"

namespace desktop_motion_portal_detail {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kGnomeKey = QStringLiteral("enable-animations");
const QString kKdeGroup = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kKdeKey = QStringLiteral("AnimationDurationFactor");

// A portal value may come wrapped in one or two D-Bus variants.
QVariant unwrapped(QVariant value) {
  while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  return value;
}

}  // namespace desktop_motion_portal_detail

using namespace desktop_motion_portal_detail;

QelDesktopMotionPortal::QelDesktopMotionPortal(const QDBusConnection& bus, QelReducedMotion& reader, QObject* parent)
    : QObject(parent), bus_(bus), reader_(reader) {
  if (!bus_.isConnected()) return;
  subscribed_ = bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                             SLOT(settingChanged(QDBusMessage)));
  askOnce(kGnomeGroup, kGnomeKey);
  askOnce(kKdeGroup, kKdeKey);
}

QelDesktopMotionPortal::~QelDesktopMotionPortal() {
  if (subscribed_)
    bus_.disconnect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QDBusMessage)));
}

std::optional<bool> QelDesktopMotionPortal::animationsOn(const QString& group, const QString& key,
                                                         const QVariant& value) {
  const QVariant plain = unwrapped(value);
  if (group == kGnomeGroup && key == kGnomeKey && plain.typeId() == QMetaType::Bool) return plain.toBool();
  if (group == kKdeGroup && key == kKdeKey) switch (plain.typeId()) {
      case QMetaType::Double:
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong: return plain.toDouble() > 0;
      default: break;
    }
  return std::nullopt;
}

void QelDesktopMotionPortal::settingChanged(const QDBusMessage& change) {
  const QList<QVariant> arguments = change.arguments();
  if (arguments.size() == 3) apply(arguments[0].toString(), arguments[1].toString(), arguments[2]);
}

void QelDesktopMotionPortal::apply(const QString& group, const QString& key, const QVariant& value) {
  const auto on = animationsOn(group, key, value);
  if (!on) return;
  QApplication::setEffectEnabled(Qt::UI_General, *on);
  reader_.refresh();
}

void QelDesktopMotionPortal::askOnce(const QString& group, const QString& key) {
  QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  read << group << key;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
    watcher->deleteLater();
    const QDBusPendingReply<QVariant> reply = *watcher;
    // A desktop that does not know the key answers with an error: nothing to follow there.
    if (!reply.isError()) apply(group, key, reply.value());
  });
}

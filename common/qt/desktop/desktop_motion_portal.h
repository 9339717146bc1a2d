#pragma once
// The desktop's animation switch as the XDG desktop portal tells it over D-Bus
// (org.freedesktop.portal.Settings): GNOME's "enable-animations" and KDE's animation speed (0 is
// off). Qt reads the desktop's setting once, at start; this watch carries every later change into
// the application's UI effects and lets the reduced-motion reader know. It also asks for the value
// once when it starts, without waiting for the answer.
//
// Without a session bus or a portal nothing changes. Main thread only; needs a QApplication.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <optional>

class QelReducedMotion;

class QelDesktopMotionPortal : public QObject {
  Q_OBJECT

 public:
  // Watches the portal on `bus` and keeps `reader` informed.
  QelDesktopMotionPortal(const QDBusConnection& bus, QelReducedMotion& reader, QObject* parent = nullptr);
  ~QelDesktopMotionPortal() override;

  // Whether a portal setting turns the desktop's animations on or off; nothing for every other
  // setting and for a value of the wrong type.
  static std::optional<bool> animationsOn(const QString& group, const QString& key, const QVariant& value);

 private Q_SLOTS:
  // The portal's SettingChanged(group, key, value).
  void settingChanged(const QDBusMessage& change);

 private:
  void apply(const QString& group, const QString& key, const QVariant& value);
  void askOnce(const QString& group, const QString& key);

  QDBusConnection bus_;
  QelReducedMotion& reader_;
  bool subscribed_ = false;
};

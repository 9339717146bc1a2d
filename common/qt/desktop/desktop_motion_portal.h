#pragma once
// The desktop's animation switch as the XDG desktop portal tells it over D-Bus
// (org.freedesktop.portal.Settings): GNOME's "enable-animations" and KDE's animation speed (0 is
// off; KDE's portal sends it as text, others as a number). The watch asks for both once when it
// starts, without waiting for the answers, then follows every change the portal announces. What it
// hears goes to the reduced-motion reader and into the application's UI effects, so that Qt's own
// widget animations follow the desktop too.
//
// Without a session bus, a portal or an answer nothing changes. Main thread only; needs a
// QApplication.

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
  // setting and for a value of the wrong type or form.
  static std::optional<bool> animationsOn(const QString& group, const QString& key, const QVariant& value);

  // Whether a first question is still unanswered.
  bool isAsking() const { return asking_ > 0; }

 private Q_SLOTS:
  // The portal's SettingChanged(group, key, value).
  void settingChanged(const QDBusMessage& change);

 private:
  void apply(const QString& group, const QString& key, const QVariant& value);
  void askOnce(const QString& group, const QString& key);

  QDBusConnection bus_;
  QelReducedMotion& reader_;
  bool subscribed_ = false;
  int asking_ = 0;
};

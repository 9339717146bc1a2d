#pragma once
// The power source as UPower tells it on the system bus: the computer is on battery only when
// UPower's OnBattery property says so. Without a system bus or UPower the power counts as
// external, and no change is ever reported.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>

#include "history/qt/power_source.h"

class QelSystemPowerSource final : public QObject, public QelPowerSource {
  Q_OBJECT

 public:
  // Over the system bus.
  explicit QelSystemPowerSource(QObject* parent = nullptr);
  // Over the given bus (tests use a private bus, or one that cannot be reached).
  explicit QelSystemPowerSource(const QDBusConnection& bus, QObject* parent = nullptr);
  ~QelSystemPowerSource() override;

  bool isOnExternalPower() const override;
  void startWatching(Handler handler) override;
  void stopWatching() override;

  // A watch is subscribed to UPower's property changes now.
  bool isWatching() const { return watching; }

 private Q_SLOTS:
  void propertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated);

 private:
  bool subscribe(bool on);

  QDBusConnection bus;
  Handler handler;
  bool watching = false;
};

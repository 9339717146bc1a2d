#pragma once
// Process activities on Linux: an activity whose options keep the system from idle sleep takes a
// logind inhibitor lock ("sleep:idle", mode "block") and holds its file descriptor until the
// activity ends; closing the descriptor releases the lock. Activities that allow idle sleep hold
// nothing here: Linux does not put idle applications to sleep, so there is nothing to prevent.
//
// The lock is asked for asynchronously, so the main thread never waits on the system bus; a lock
// granted after its activity has ended is released at once. Without a system bus or logind the
// activity still exists, holding no lock, and a warning is logged.

#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusUnixFileDescriptor>

#include <unordered_map>

#include "history/qt/activity_holding.h"

class QelProcessActivities final : public QObject, public QelActivityHolding {
  Q_OBJECT

 public:
  // Over the system bus.
  explicit QelProcessActivities(QObject* parent = nullptr);
  // Over the given bus (tests use a private bus, or one that cannot be reached).
  explicit QelProcessActivities(const QDBusConnection& bus, QObject* parent = nullptr);
  // Releases every lock still held.
  ~QelProcessActivities() override;

  Token beginActivity(QelActivityOptions options, const QString& reason) override;
  void endActivity(Token token) override;

  // Whether the activity of the token holds a granted sleep lock now.
  bool holdsSleepLock(Token token) const;
  // Activities begun and not ended.
  size_t activityCount() const { return activities.size(); }

 Q_SIGNALS:
  // A request for a sleep lock was answered (granted or refused).
  void sleepLockAnswered(QelActivityHolding::Token token, bool granted);

 private:
  void requestSleepLock(Token token, const QString& reason);

  QDBusConnection bus;
  Token nextToken = 1;
  // The lock of each begun activity; invalid while none is held.
  std::unordered_map<Token, QDBusUnixFileDescriptor> activities;
};

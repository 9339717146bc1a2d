/*
 * Gives each activity a numbered entry in a map and, when its options rule out idle sleep, asks
 * logind over D-Bus for an inhibitor lock to store there. The entry exists before the request goes
 * out, so the later answer can tell a running activity from an ended one by its token. Each
 * request ends in one sleepLockAnswered signal from the event loop, unless this object is
 * destroyed first.
 */
#include "history/qt/process_activities.h"

#include <QtCore/QLoggingCategory>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

namespace process_activities_detail {

Q_LOGGING_CATEGORY(processActivitiesLog, "Tolvane.history.activity", QtWarningMsg)

constexpr auto kService = "org.freedesktop.login1";
constexpr auto kPath = "/org/freedesktop/login1";
constexpr auto kInterface = "org.freedesktop.login1.Manager";

}  // namespace process_activities_detail

QelProcessActivities::QelProcessActivities(QObject* parent)
    : QelProcessActivities(QDBusConnection::systemBus(), parent) {}

QelProcessActivities::QelProcessActivities(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus(bus) {}

QelProcessActivities::~QelProcessActivities() = default;  // the descriptors close with the map

QelActivityHolding::Token QelProcessActivities::beginActivity(QelActivityOptions options,
                                                              const QString& reason) {
  // Tokens count up and are not reused, so a late answer for token 1 cannot put its lock into a
  // newer activity.
  const Token token = nextToken++;
  activities.emplace(token, QDBusUnixFileDescriptor());
  if (options.disablesIdleSystemSleep()) requestSleepLock(token, reason);
  return token;
}

void QelProcessActivities::endActivity(Token token) {
  activities.erase(token);  // dropping the last copy of the descriptor releases the lock
}

// False for an unknown or ended token, and also while the request is pending or after it was
// refused.
bool QelProcessActivities::holdsSleepLock(Token token) const {
  const auto found = activities.find(token);
  return found != activities.end() && found->second.isValid();
}

void QelProcessActivities::requestSleepLock(Token token, const QString& reason) {
  using namespace process_activities_detail;
  if (!bus.isConnected()) {
    qCWarning(processActivitiesLog) << "No system bus; the computer may sleep while recording:"
                                    << bus.lastError().message();
    // Queued so that the signal comes after beginActivity has returned; emitted directly, it would
    // name a token the caller does not know yet.
    QMetaObject::invokeMethod(
        this, [this, token] { Q_EMIT sleepLockAnswered(token, false); }, Qt::QueuedConnection);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService),
                                                     QString::fromLatin1(kPath),
                                                     QString::fromLatin1(kInterface),
                                                     QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep:idle") << QStringLiteral("Tolvane") << reason
       << QStringLiteral("block");
  // As a child of this object the watcher dies with it, so no answer reaches a destroyed map.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, token](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
            // Stays false also when logind granted the lock but the activity had already ended.
            bool granted = false;
            if (reply.isError()) {
              qCWarning(processActivitiesLog)
                  << "No sleep lock; the computer may sleep while recording:"
                  << reply.error().name() << reply.error().message();
            } else if (const auto found = activities.find(token); found != activities.end()) {
              const QDBusUnixFileDescriptor lock = reply.value();
              granted = lock.isValid();
              // This copy keeps the lock open once the reply and the watcher are gone.
              if (granted) found->second = lock;
              else qCWarning(processActivitiesLog) << "The sleep lock came without a descriptor";
            }
            // Otherwise the activity ended before the answer came: the lock goes with the reply.
            Q_EMIT sleepLockAnswered(token, granted);
          });
}

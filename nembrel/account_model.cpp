#include "nembrel/account_model.h"

#include <QtCore/QTimer>

#include "common/qt/main_queue.h"
#include "common/qt/network_path.h"
#include "nembrel/check_in_schedule.h"
#include "nembrel/nembrel_log.h"

namespace account_model_detail {

// "12.3 s ago", or "never" before the first check-in.
QString timeSince(const std::optional<QelClock::TimePoint>& ended, QelClock::TimePoint now) {
  if (!ended) return QStringLiteral("never");
  const double seconds = std::chrono::duration<double>(now - *ended).count();
  return QStringLiteral("%1 s ago").arg(seconds, 0, 'f', 1);
}

}  // namespace account_model_detail

AccountModel::AccountModel(std::unique_ptr<QelNembrelService> service, std::unique_ptr<QelNetworkPathMonitor> monitor,
                           std::shared_ptr<QelClock> clock, QObject* parent)
    : QObject(parent),
      service_(service ? std::move(service) : std::make_unique<QelNembrelNoService>()),
      monitor_(std::move(monitor)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      self_(std::make_shared<AccountModel*>(this)) {}

AccountModel::~AccountModel() = default;

void AccountModel::start() {
  if (loop_) return;
  if (monitor_) {
    // The monitor reports on a context of its own; the update reaches the model on the main
    // thread, and only while the model still exists.
    std::weak_ptr<AccountModel*> weak = self_;
    monitor_->setUpdateHandler([weak](const QelNetworkPathUpdate& update) {
      qelPostToMain([weak, update] {
        if (const auto self = weak.lock()) (*self)->applyPathUpdate(update);
      });
    });
    monitor_->start();
  }
  loop_ = new QTimer(this);
  loop_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kLoopInterval));
  connect(loop_, &QTimer::timeout, this, &AccountModel::loopPass);
  loop_->start();
}

void AccountModel::loopPass() {
  if (checkingIn_ || !isOnline_) return;
  if (nextDue_ && clock_->monotonicNow() < *nextDue_) return;
  checkInIfDue(Duration::zero());
}

void AccountModel::restoreStatus(const QelNembrelStatus& status) {
  lastStatus_ = status;
  const bool released = status.isPrerelease && !*status.isPrerelease;
  if (released == isReleasedVersion_) return;
  isReleasedVersion_ = released;
  Q_EMIT isReleasedVersionChanged();
}

void AccountModel::applyPathUpdate(const QelNetworkPathUpdate& update) {
  const bool online = update.status == QelNetworkPathUpdate::Status::satisfied;
  if (online == isOnline_) return;
  isOnline_ = online;
  Q_EMIT isOnlineChanged();
}

void AccountModel::checkInIfDue(Duration minimumInterval, bool cancelled, std::function<void()> done) {
  const QelClock::TimePoint now = clock_->monotonicNow();
  const bool due = !lastCheckInEnded_ || now - *lastCheckInEnded_ >= minimumInterval;
  if (!isOnline_ || cancelled || !due) {
    qCInfo(qelNembrelLog).noquote() << QStringLiteral("Check-in skipped: the last one ended ") +
                                           account_model_detail::timeSince(lastCheckInEnded_, now);
    if (done) done();
    return;
  }
  if (checkingIn_) {
    // One check-in at a time: a second caller simply waits for nothing.
    qCDebug(qelNembrelLog) << "Check-in already running";
    if (done) done();
    return;
  }
  checkingIn_ = true;
  std::weak_ptr<AccountModel*> weak = self_;
  service_->checkIn([weak, done = std::move(done)](std::optional<QelNembrelStatus> status) {
    if (const auto self = weak.lock()) (*self)->finishCheckIn(std::move(status));
    if (done) done();
  });
}

void AccountModel::finishCheckIn(std::optional<QelNembrelStatus> status) {
  checkingIn_ = false;
  lastCheckInEnded_ = clock_->monotonicNow();
  if (status) {
    failures_ = 0;
    nextDue_ = *lastCheckInEnded_ + CheckInSchedule::interval;
  } else {
    ++failures_;
    nextDue_ = *lastCheckInEnded_ + CheckInSchedule::retryDelay(failures_);
  }
  // A check-in without an answer keeps what the service said last.
  if (status) lastStatus_ = std::move(status);
  const bool released = lastStatus_ && lastStatus_->isPrerelease && !*lastStatus_->isPrerelease;
  if (released == isReleasedVersion_) return;
  isReleasedVersion_ = released;
  Q_EMIT isReleasedVersionChanged();
}

#include "nembrel/nembrel.h"

#include <QtCore/QTimer>

#include "common/qt/network_path.h"
#include "nembrel/account_model.h"
#include "nembrel/promo_model.h"

QelNembrel& QelNembrel::shared() {
  // Lives until the process ends.
  static QelNembrel* const instance =
      new QelNembrel(std::make_unique<AccountModel>(std::make_unique<QelNembrelNoService>(),
                                                    std::make_unique<QelQtNetworkPathMonitor>()));
  return *instance;
}

QelNembrel::QelNembrel(std::unique_ptr<AccountModel> model, std::shared_ptr<QelClock> clock, QObject* parent)
    : QObject(parent),
      model_(std::move(model)),
      ourApps_(std::make_unique<PromoModel>()),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()) {}

QelNembrel::~QelNembrel() = default;

QelNembrel::CheckInTask* QelNembrel::checkInWhenOnline(Duration timeout, QObject* owner) {
  auto* task = new CheckInTask(*this, clock_->monotonicNow() + timeout, owner);
  task->poll();  // already online: no wait at all
  return task;
}

QelNembrel::CheckInTask::CheckInTask(QelNembrel& nembrel, QelClock::TimePoint deadline, QObject* parent)
    : QObject(parent), nembrel_(nembrel), deadline_(deadline), timer_(new QTimer(this)) {
  timer_->setInterval(kPollInterval);
  connect(timer_, &QTimer::timeout, this, &CheckInTask::poll);
  timer_->start();
}

QelNembrel::CheckInTask::~CheckInTask() { cancel(); }

void QelNembrel::CheckInTask::poll() {
  if (!waiting_) return;
  if (nembrel_.model().isOnline() || nembrel_.clock_->monotonicNow() >= deadline_) finish(false);
}

void QelNembrel::CheckInTask::cancel() {
  if (waiting_) finish(true);
}

void QelNembrel::CheckInTask::finish(bool cancelled) {
  waiting_ = false;
  timer_->stop();
  // Also after the deadline or a cancellation: the model decides, and logs why it skips.
  nembrel_.model().checkInIfDue(kLaunchCheckInInterval, cancelled);
}

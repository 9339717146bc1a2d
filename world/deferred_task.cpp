/*
 * Keeps deferred work in a map ordered by deadline and runs what is due, either from a single-shot
 * timer or from a direct call to runDue(). A second map leads from token to key, so both maps must
 * change together. A deferred task holds at most one queue entry: request() schedules it, and
 * wake() or cancel() gives it up.
 */
#include "world/deferred_task.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

QelDelayQueue::QelDelayQueue(std::shared_ptr<QelClock> clock, bool wakeWithTimer)
    : clock_(clock ? std::move(clock) : QelSystemClock::shared()) {
  if (wakeWithTimer) {
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { runDue(); });
  }
}

QelDelayQueue::~QelDelayQueue() = default;

QelDelayQueue::Token QelDelayQueue::schedule(double seconds, std::function<void()> work) {
  const Token token = next_++;
  auto deadline = clock_->monotonicNow();
  // Zero, negative, infinite and NaN delays leave the deadline at the present moment.
  if (seconds > 0 && std::isfinite(seconds))
    deadline += std::chrono::duration_cast<QelClock::Duration>(std::chrono::duration<double>(seconds));
  // The token breaks ties: two entries due at the same instant as tokens 4 and 5 get separate keys
  // and run in that order.
  const Key key{deadline, token};
  entries_.emplace(key, std::move(work));
  keys_.emplace(token, key);
  rearm();
  return token;
}

void QelDelayQueue::cancel(Token token) {
  const auto found = keys_.find(token);
  if (found == keys_.end()) return;
  entries_.erase(found->second);
  keys_.erase(found);
  rearm();
}

size_t QelDelayQueue::runDue() {
  size_t count = 0;
  while (!entries_.empty()) {
    auto first = entries_.begin();
    if (first->first.first > clock_->monotonicNow()) break;
    // The entry leaves both maps before its work runs, so the work may schedule or cancel freely.
    // The loop then takes the first entry afresh instead of keeping an iterator.
    auto work = std::move(first->second);
    keys_.erase(first->first.second);
    entries_.erase(first);
    ++count;
    if (work) work();
  }
  rearm();
  return count;
}

void QelDelayQueue::rearm() {
  if (!timer_ || !QCoreApplication::instance()) return;
  if (entries_.empty()) {
    timer_->stop();
    return;
  }
  const auto wait = entries_.begin()->first.first - clock_->monotonicNow();
  // Rounded up: a wake-up before the deadline would find nothing due.
  const auto millis = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  // With 1.2 ms left the timer gets 2 ms, and a deadline already past gives 0. A sleep longer than
  // a day wakes after a day, finds nothing due and is armed again, which keeps the value within an
  // int.
  timer_->start(static_cast<int>(std::clamp<int64_t>(millis, 0, 24 * 3600 * 1000)));
}

QelDeferredTask::QelDeferredTask(QelDelayQueue& queue, double delay,
                                 std::function<bool()> isTerminating, bool checkTerminatingOnWake,
                                 std::function<void()> work)
    : queue_(queue),
      delay_(delay),
      isTerminating_(std::move(isTerminating)),
      checkTerminatingOnWake_(checkTerminatingOnWake),
      work_(std::move(work)) {}

// The queued callback captures this object, so it must not stay in the queue after it.
QelDeferredTask::~QelDeferredTask() {
  if (token_) queue_.cancel(*token_);
}

void QelDeferredTask::request() {
  if (isTerminating_ && isTerminating_()) return;
  if (pending_) return;
  pending_ = true;
  token_ = queue_.schedule(delay_, [this] { wake(); });
}

void QelDeferredTask::cancel() {
  if (token_) queue_.cancel(*token_);
  token_.reset();
  // Left pending, the job would refuse every later request and its store would never be
  // published or saved again.
  pending_ = false;
}

void QelDeferredTask::wake() {
  // The queue has already dropped this entry, so the token no longer names anything to cancel.
  token_.reset();
  if (checkTerminatingOnWake_ && isTerminating_ && isTerminating_()) return;
  // Work, then idle again, in one main-thread step.
  if (work_) work_();
  // Cleared only after the work, so a request made from inside the work finds the job still
  // pending and starts nothing.
  pending_ = false;
}

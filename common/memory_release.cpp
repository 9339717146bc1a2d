/*
 * Folds requests into one delayed run on the serial queue: request() sets waiting_ and run()
 * clears it before calling release_ outside the lock, so a request made during a release schedules
 * another instead of being lost.
 */
#include "common/memory_release.h"

#include <algorithm>
#include <utility>

QelMemoryRelease::QelMemoryRelease(std::function<void()> release, std::shared_ptr<QelClock> clock,
                                   QelClock::Duration leastInterval)
    : release_(std::move(release)),
      clock_(clock),
      leastInterval_(leastInterval),
      queue_("Qel.memory", std::move(clock)) {}

void QelMemoryRelease::request() {
  std::lock_guard lock(mutex_);
  if (waiting_) return;
  waiting_ = true;
  const auto now = clock_->monotonicNow();
  // With a 20 s interval and a last start at 100 s, a request at 105 s is due at 120 s, and one at
  // 130 s at once.
  queue_.asyncAfter(last_ ? std::max(now, *last_ + leastInterval_) : now, [this] { run(); });
}

void QelMemoryRelease::run() {
  {
    std::lock_guard lock(mutex_);
    waiting_ = false;
    last_ = clock_->monotonicNow();
  }
  release_();
}

/*
 * Supplies wall time, monotonic time and waiting for a monotonic deadline, either from the system
 * or from a clock moved by hand. The manual clock keeps its two times in atomics; advance() and
 * setNow() change them first and then call the registered observers under observersMutex_. Its
 * waiters have no timeout and rely on an observer to notify their condition variable.
 */
#include "common/clock.h"

#include <stdexcept>

const std::shared_ptr<QelClock>& QelSystemClock::shared() {
  static const std::shared_ptr<QelClock> instance = std::make_shared<QelSystemClock>();
  return instance;
}

QelDate QelSystemClock::now() const {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return QelDate::fromUnixSeconds(std::chrono::duration<double>(sinceEpoch).count());
}

QelClock::TimePoint QelSystemClock::monotonicNow() const { return std::chrono::steady_clock::now(); }

void QelSystemClock::waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                               TimePoint deadline) const {
  // Can return before the deadline, on a notification or spuriously, so the caller has to test its
  // condition again.
  wake.wait_until(lock, deadline);
}

// The callback is dropped, since waits on this clock end at their deadline by themselves.
QelClockObservation QelSystemClock::observeTimeChanges(std::function<void()>) { return {}; }

QelManualClock::QelManualClock(QelDate start, TimePoint monotonicStart)
    : wall_(start.sinceReference),
      monotonicNanos_(std::chrono::duration_cast<Duration>(monotonicStart.time_since_epoch()).count()) {}

QelDate QelManualClock::now() const { return QelDate{wall_.load()}; }

QelClock::TimePoint QelManualClock::monotonicNow() const {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(Duration(monotonicNanos_.load())));
}

void QelManualClock::waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                               TimePoint deadline) const {
  // Only advance() brings the deadline nearer, and it notifies every observer.
  if (monotonicNow() < deadline) wake.wait(lock);
}

QelClockObservation QelManualClock::observeTimeChanges(std::function<void()> changed) {
  std::lock_guard guard(observersMutex_);
  const uint64_t id = nextObserver_++;
  observers_.emplace(id, std::move(changed));
  // The lambda captures this, so the observation must end before the clock is destroyed.
  return QelClockObservation([this, id] {
    // Holding the mutex also waits for a notification in progress, so once the observation has
    // ended its callback is never running.
    std::function<void()> removed;
    {
      std::lock_guard guard(observersMutex_);
      auto it = observers_.find(id);
      if (it == observers_.end()) return;
      // Moved out so that the callback and its captures are destroyed only after the mutex is
      // released.
      removed = std::move(it->second);
      observers_.erase(it);
    }
  });
}

void QelManualClock::advance(Duration step) {
  if (step < Duration::zero()) throw std::invalid_argument("QelManualClock cannot go backwards");
  // Wall time first: a waiter woken by the monotonic change sees both moved.
  wall_.fetch_add(std::chrono::duration<double>(step).count());
  monotonicNanos_.fetch_add(step.count());
  notifyObservers();
}

void QelManualClock::setNow(QelDate date) {
  // Monotonic time stays put, so the date may go backwards and no deadline comes nearer.
  wall_.store(date.sinceReference);
  notifyObservers();
}

void QelManualClock::notifyObservers() {
  std::lock_guard guard(observersMutex_);
  // Runs with the mutex held, so a callback must not add or end an observation or move this clock,
  // which would lock it again.
  for (auto& [id, changed] : observers_) changed();
}

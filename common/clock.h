#pragma once
// Time as every timer, debounce and "now" in the system reads it. Code takes a QelClock instead of
// asking the operating system, so tests drive time with a QelManualClock and never sleep.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "common/date.h"

// Ends a clock observation when destroyed (see QelClock::observeTimeChanges).
class QelClockObservation {
 public:
  QelClockObservation() = default;
  explicit QelClockObservation(std::function<void()> end) : end_(std::move(end)) {}
  QelClockObservation(QelClockObservation&& other) noexcept : end_(std::exchange(other.end_, {})) {}
  QelClockObservation& operator=(QelClockObservation&& other) noexcept {
    if (this != &other) {
      reset();
      end_ = std::exchange(other.end_, {});
    }
    return *this;
  }
  QelClockObservation(const QelClockObservation&) = delete;
  QelClockObservation& operator=(const QelClockObservation&) = delete;
  ~QelClockObservation() { reset(); }

  void reset() {
    if (auto end = std::exchange(end_, {})) end();
  }

 private:
  std::function<void()> end_;
};

class QelClock {
 public:
  using Duration = std::chrono::nanoseconds;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~QelClock() = default;

  // Wall-clock time.
  virtual QelDate now() const = 0;
  // Monotonic time for deadlines and periods; never goes backwards.
  virtual TimePoint monotonicNow() const = 0;

  // Blocks on `wake` (with `lock` held on entry and on return) until it is notified or this
  // clock's monotonic time reaches `deadline`. It may return early; callers re-check their state.
  virtual void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                         TimePoint deadline) const = 0;

  // Calls `changed` after every jump of this clock's time, until the returned observation ends.
  // A waiter whose deadline depends on a clock that jumps must observe it; the observer should take
  // the waiter's mutex before notifying so no wake-up is lost. A clock whose time passes by itself
  // never calls. `changed` runs on the thread that moved the clock and must not move it again.
  // The observation must end before the clock is destroyed.
  virtual QelClockObservation observeTimeChanges(std::function<void()> changed) = 0;
};

// The operating system's clocks: system_clock for now(), steady_clock for monotonic time.
class QelSystemClock final : public QelClock {
 public:
  // The one shared instance.
  static const std::shared_ptr<QelClock>& shared();

  QelDate now() const override;
  TimePoint monotonicNow() const override;
  void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                 TimePoint deadline) const override;
  QelClockObservation observeTimeChanges(std::function<void()> changed) override;
};

// A clock that moves only when told to. advance() wakes everything waiting on its deadlines, so a
// test runs due work by advancing the clock instead of sleeping. Thread-safe.
class QelManualClock final : public QelClock {
 public:
  explicit QelManualClock(QelDate start = QelDate{}, TimePoint monotonicStart = TimePoint{});

  QelDate now() const override;
  TimePoint monotonicNow() const override;
  void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                 TimePoint deadline) const override;
  QelClockObservation observeTimeChanges(std::function<void()> changed) override;

  // Moves both the wall and the monotonic time forward; a negative step throws
  // std::invalid_argument (monotonic time never goes backwards).
  void advance(Duration step);
  // Sets the wall time only (it may jump either way, like a system clock being adjusted).
  void setNow(QelDate date);

 private:
  void notifyObservers();

  std::atomic<double> wall_;
  std::atomic<int64_t> monotonicNanos_;
  std::mutex observersMutex_;
  std::map<uint64_t, std::function<void()>> observers_;
  uint64_t nextObserver_ = 0;
};

#pragma once
// When free heap memory goes back to the system. Giving it back (malloc_trim) walks every free
// chunk of every heap: about a twentieth of a second of processor time on a fragmented heap of
// 100 MB, and more than in proportion beyond (about 0.2 s at 300 MB, half a second at 600 MB),
// nearly as much again when nothing is left to return. So it runs on a thread of its own, only
// when asked (by whoever just let go of much live data), and at most once per interval: requests
// meanwhile are folded into one that runs when the interval is over.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "common/clock.h"
#include "common/serial_queue.h"

class QelMemoryRelease {
 public:
  // Short enough that the releases a seal asks for during a flood (one for each batch that seals
  // a part of it) leave room for the one its end asks for: at a minute that one waited behind them
  // past the minute after the flood, at its peak. Even a walk of a few hundred megabytes takes
  // under a second, and requests come only after large drops, so they are seldom this close.
  static constexpr QelClock::Duration kLeastInterval = std::chrono::seconds(20);

  // `release` runs on the object's own queue, following `clock`.
  explicit QelMemoryRelease(std::function<void()> release,
                            std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                            QelClock::Duration leastInterval = kLeastInterval);
  QelMemoryRelease(const QelMemoryRelease&) = delete;
  QelMemoryRelease& operator=(const QelMemoryRelease&) = delete;

  // Any thread; returns at once. The release runs now, or once the interval since the last one
  // is over; a request while one waits is part of it.
  void request();

  // Waits until the release that is due by the clock has run.
  void waitForDue() { queue_.sync([] {}); }

 private:
  void run();

  const std::function<void()> release_;
  const std::shared_ptr<QelClock> clock_;
  const QelClock::Duration leastInterval_;
  std::mutex mutex_;
  bool waiting_ = false;                      // guarded by mutex_
  std::optional<QelClock::TimePoint> last_;   // guarded by mutex_: when the last release began
  QelSerialQueue queue_;                      // last: ends first, while the rest still exists
};

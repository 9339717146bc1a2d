#pragma once
// When the account model checks in: once a day after a good check-in, after a growing delay after
// failures in a row. The delays are measured on a clock that keeps counting while the computer
// sleeps (NembrelBootClock), so a check-in due during a suspend happens soon after the resume.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "common/clock.h"

namespace CheckInSchedule {

inline constexpr std::chrono::seconds interval{86400};

// Zero without a last check-in; otherwise what is left of the interval, never below zero.
std::chrono::nanoseconds delayUntilDue(std::optional<std::chrono::nanoseconds> sinceLastEnded);
// 5, 10, 20, 40 minutes, then an hour from the fifth failure in a row on (0 counts as 1).
std::chrono::seconds retryDelay(int failures);

}  // namespace CheckInSchedule

// The system clock whose monotonic time is CLOCK_BOOTTIME: it goes on while the computer is
// suspended (CLOCK_MONOTONIC, and with it QTimer, stands still then).
class NembrelBootClock final : public QelClock {
 public:
  static std::shared_ptr<NembrelBootClock> shared();

  QelDate now() const override { return QelSystemClock::shared()->now(); }
  TimePoint monotonicNow() const override;
  void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, TimePoint deadline) const override;
  QelClockObservation observeTimeChanges(std::function<void()> changed) override;
};

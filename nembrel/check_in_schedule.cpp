/*
 * Works out how long to wait before the next check-in and supplies the clock for measuring it. The
 * delay functions are plain arithmetic without state. The clock reads boot time from the kernel
 * and turns a deadline into a bounded wait on a condition variable.
 */
#include "nembrel/check_in_schedule.h"

#include <time.h>

#include <algorithm>

namespace CheckInSchedule {

std::chrono::nanoseconds delayUntilDue(std::optional<std::chrono::nanoseconds> sinceLastEnded) {
  if (!sinceLastEnded) return std::chrono::nanoseconds(0);
  // After 20 hours 4 are left; after 30 the difference is -6 hours, which is raised to 0.
  return std::max(std::chrono::nanoseconds(0), std::chrono::nanoseconds(interval) - *sinceLastEnded);
}

std::chrono::seconds retryDelay(int failures) {
  // Returning here keeps the shift below to at most 4 places, so a large count cannot overflow it.
  if (failures >= 6) return std::chrono::seconds(3600);
  const int n = std::max(failures, 1);
  // Three failures give 5 << 2 = 20 minutes; five give 80, cut to 60.
  return std::chrono::minutes(std::min(5 << (n - 1), 60));
}

}  // namespace CheckInSchedule

std::shared_ptr<NembrelBootClock> NembrelBootClock::shared() {
  static const auto clock = std::make_shared<NembrelBootClock>();
  return clock;
}

QelClock::TimePoint NembrelBootClock::monotonicNow() const {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(now.tv_sec) +
                                                                   std::chrono::nanoseconds(now.tv_nsec)));
}

void NembrelBootClock::waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                                 TimePoint deadline) const {
  // The condition variable waits on the steady clock; waiting for the remaining boot time there
  // may end late after a suspend, which callers allow for by re-checking.
  const auto remaining = deadline - monotonicNow();
  // A deadline already reached returns at once, without releasing the lock.
  if (remaining > TimePoint::duration::zero()) wake.wait_for(lock, remaining);
}

QelClockObservation NembrelBootClock::observeTimeChanges(std::function<void()> changed) {
  return QelSystemClock::shared()->observeTimeChanges(std::move(changed));
}

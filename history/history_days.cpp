#include "history/history_days.h"

#include <ctime>

#include "history/history_recorder.h"

namespace history_days_detail {

constexpr int64_t kDay = 86400000;

// The local date of an instant in the process's zone.
std::optional<std::tm> localDate(int64_t t) {
  const std::time_t seconds = static_cast<std::time_t>(qelFloorDivide(t, 1000));
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  return local;
}

bool sameDate(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// The first instant of the local date `date` (time of day ignored; the fields may be out of range,
// as after adding a day). Where local midnight does not exist (a clock change at midnight) the day
// begins with the first instant after the gap.
std::optional<int64_t> startOf(std::tm date) {
  // Noon exists on every day and gives the normalised date.
  std::tm noon = date;
  noon.tm_hour = 12;
  noon.tm_min = 0;
  noon.tm_sec = 0;
  noon.tm_isdst = -1;
  if (std::mktime(&noon) == static_cast<std::time_t>(-1)) return std::nullopt;
  std::tm midnight = noon;
  midnight.tm_hour = 0;
  midnight.tm_isdst = -1;
  const std::time_t made = std::mktime(&midnight);
  if (made == static_cast<std::time_t>(-1)) return std::nullopt;
  int64_t start = static_cast<int64_t>(made) * 1000;
  // mktime may place a missing midnight before the gap or an ambiguous one after the overlap;
  // quarter hours reach the day's first instant in every zone.
  constexpr int64_t kQuarter = 900000;
  for (int i = 0; i < 12; ++i) {
    const auto at = localDate(start);
    if (!at) return std::nullopt;
    if (at->tm_year < noon.tm_year || (at->tm_year == noon.tm_year && at->tm_yday < noon.tm_yday)) {
      start += kQuarter;
      continue;
    }
    const auto before = localDate(start - kQuarter);
    if (before && sameDate(*before, noon)) {
      start -= kQuarter;
      continue;
    }
    break;
  }
  return start;
}

}  // namespace history_days_detail

QelHistoryTimeZone QelHistoryTimeZone::system() {
  namespace d = history_days_detail;
  QelHistoryTimeZone zone;
  zone.startOfDay = [](int64_t t) -> std::optional<int64_t> {
    const auto date = d::localDate(t);
    if (!date) return std::nullopt;
    return d::startOf(*date);
  };
  zone.nextDay = [](int64_t dayStart) -> std::optional<int64_t> {
    auto date = d::localDate(dayStart);
    if (!date) return std::nullopt;
    date->tm_mday += 1;
    return d::startOf(*date);
  };
  return zone;
}

QelHistoryTimeZone QelHistoryTimeZone::fixedOffset(int64_t offsetSeconds) {
  namespace d = history_days_detail;
  QelHistoryTimeZone zone;
  const int64_t offset = offsetSeconds * 1000;
  zone.startOfDay = [offset](int64_t t) -> std::optional<int64_t> {
    return qelFloorDivide(t + offset, d::kDay) * d::kDay - offset;
  };
  zone.nextDay = [](int64_t dayStart) -> std::optional<int64_t> { return dayStart + d::kDay; };
  return zone;
}

bool QelHistoryDayOverview::isEmpty() const {
  int64_t total = 0;
  for (const auto& [kind, count] : started) total += count;
  return total == 0 && eventCount() == 0;
}

int64_t QelHistoryDayOverview::eventCount() const {
  int64_t total = 0;
  for (const auto& [type, count] : events) total += count;
  return total;
}

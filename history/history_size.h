#pragma once
// How much the history holds: bytes on disk (database pages plus the write-ahead log), the first
// time of the earliest sighting and the number of reports counted.

#include <cstdint>
#include <optional>

#include "common/date.h"

struct QelHistorySize {
  int64_t bytes = 0;
  std::optional<QelDate> since;
  int64_t reports = 0;
  friend bool operator==(const QelHistorySize&, const QelHistorySize&) = default;
};

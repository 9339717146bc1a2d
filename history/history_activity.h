#pragma once
// How many tracks of each kind were active at once over a span of recorded time, bucket by
// bucket: whole UTC minutes for spans up to 25 hours, whole UTC hours beyond.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/track_kind.h"

struct QelHistoryActivity {
  int64_t from = 0;     // start of bucket 0, a multiple of `bucket`
  int64_t bucket = 0;   // 60000 or 3600000
  int64_t buckets = 0;  // at least 1
  // Per kind that had rows, one count per bucket: the busiest row that fell into it.
  std::map<QelTrackKind, std::vector<int64_t>> active;

  // The largest total over the kinds of any bucket; 0 without buckets.
  int64_t peak() const;
  // The total over the kinds of bucket `index` (0 ≤ index < buckets).
  int64_t total(int64_t index) const;

  friend bool operator==(const QelHistoryActivity&, const QelHistoryActivity&) = default;
};

// The stored kind ids of `kinds` as decimal texts, in the set's order.
std::vector<std::string> historyKindIds(const std::set<QelTrackKind>& kinds);

#pragma once
// The replay player's cache of replay sightings (headers and record boxes, never points), so that
// loading the next window neither reads nor decodes the records it already has. A sighting that
// ended more than two hours before it was stored cannot change any more and is reused whole.
//
// Owned by the history reader and touched only on the read queue.

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "history/history_replay.h"

class QelHistoryRecordCache {
 public:
  struct Entry {
    QelHistoryReplaySighting sighting;  // without points
    bool ended = false;
    int64_t used = 0;  // `window` when last inserted or used
  };

  // The record box of `id` when the cached sighting has this tLast (the entry is then marked used
  // in this window); nothing otherwise, and nothing changes.
  std::optional<QelHistoryRecordBoxRef> lookup(int64_t id, int64_t tLast);
  // Stores the sighting without points under its id, replacing any entry.
  void insert(const QelHistoryReplaySighting& sighting, int64_t now);
  // Above `limit` entries, keeps only those used in this or the previous window.
  void trim();

  std::unordered_map<int64_t, Entry> entries;
  int64_t window = 0;
  size_t limit = 12000;
};

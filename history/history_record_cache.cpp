/*
 * Keeps replay sightings by id, with their last time serving as the version: a changed tLast is a
 * miss, and a later insert replaces the entry.
 */
#include "history/history_record_cache.h"

#include <iterator>

std::optional<QelHistoryRecordBoxRef> QelHistoryRecordCache::lookup(int64_t id, int64_t tLast) {
  const auto found = entries.find(id);
  if (found == entries.end() || found->second.sighting.tLast != tLast) return std::nullopt;
  found->second.used = window;
  return found->second.sighting.recordBox;
}

void QelHistoryRecordCache::insert(const QelHistoryReplaySighting& sighting, int64_t now) {
  // Fields are copied one by one so that the points stay behind.
  Entry entry;
  entry.sighting.id = sighting.id;
  entry.sighting.kind = sighting.kind;
  entry.sighting.sender = sighting.sender;
  entry.sighting.sourceId = sighting.sourceId;
  entry.sighting.tFirst = sighting.tFirst;
  entry.sighting.tLast = sighting.tLast;
  entry.sighting.flags = sighting.flags;
  entry.sighting.recordBox = sighting.recordBox;
  entry.ended = sighting.tLast < now - 7200000;
  entry.used = window;
  entries.insert_or_assign(sighting.id, std::move(entry));
}

void QelHistoryRecordCache::trim() {
  if (entries.size() <= limit) return;
  // In window 7, entries last used in 6 or 7 stay, even if they alone exceed the limit.
  for (auto it = entries.begin(); it != entries.end();)
    it = it->second.used < window - 1 ? entries.erase(it) : std::next(it);
}

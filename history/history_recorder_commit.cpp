// The commit actions of the batch writers: run in order after COMMIT, each settles exactly what
// its writer wrote, so anything queued meanwhile stays for the next batch.

#include <algorithm>

#include "history/history_recorder.h"
#include "history/recorder_helpers.h"

// Ids no longer among the sources are skipped, but their pending writes are dropped all the same.
void QelHistoryRecorder::sourcesCommitted(const std::vector<std::string>& ids) {
  for (const auto& id : ids)
    if (auto found = sources.find(id); found != sources.end()) found->second.isWritten = true;
  std::erase_if(sourceWrites, [&](const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  });
}

void QelHistoryRecorder::forgetsCommitted(const std::vector<Key>& keys) {
  std::erase_if(forgets, [&](const Key& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  });
}

// Settles by position: the first n entries must still be the ones written, so nothing may be
// inserted or removed at the front between the write and this call. The min guards against a list
// that has become shorter.
void QelHistoryRecorder::vehiclesCommitted(size_t n) {
  newVehicles.erase(newVehicles.begin(),
                    newVehicles.begin() + static_cast<std::ptrdiff_t>(std::min(n, newVehicles.size())));
}

// Inserted sightings leave the queue by id, not by position. The record flag is set separately,
// because a row can be inserted without its record.
void QelHistoryRecorder::sightingsCommitted(const std::vector<SightingRef>& inserted,
                                            const std::vector<SightingRef>& withRecord) {
  std::unordered_set<int64_t> ids;
  for (const auto& sighting : inserted) {
    ids.insert(sighting->id);
    sighting->isWritten = true;
  }
  std::erase_if(newSightings, [&](const SightingRef& s) { return ids.contains(s->id); });
  for (const auto& sighting : withRecord) sighting->recordWritten = true;
}

// Drops the written events, then remembers the row ids of the unlinked ones by key. That memory is
// bounded twice: by age, where an entry exactly one hour old still stays, and then by number.
void QelHistoryRecorder::eventsCommitted(size_t n, const std::vector<UnlinkedWrite>& unlinked,
                                         int64_t now) {
  pendingEvents.erase(pendingEvents.begin(),
                      pendingEvents.begin() +
                          static_cast<std::ptrdiff_t>(std::min(n, pendingEvents.size())));
  for (const auto& entry : unlinked) unlinkedEvents[entry.key] = UnlinkedEvent{entry.rowId, entry.t};
  if (unlinkedEvents.empty()) return;
  std::erase_if(unlinkedEvents, [now](const auto& entry) { return now - entry.second.t > 3600000; });
  if (unlinkedEvents.size() <= 4000) return;
  std::vector<std::pair<int64_t, QelUuid>> byTime;
  byTime.reserve(unlinkedEvents.size());
  for (const auto& [key, entry] : unlinkedEvents) byTime.emplace_back(entry.t, key);
  // Sorting by time puts the oldest first; with 4003 entries left, the first three go.
  std::sort(byTime.begin(), byTime.end());
  const size_t excess = unlinkedEvents.size() - 4000;
  for (size_t i = 0; i < excess; ++i) unlinkedEvents.erase(byTime[i].second);
}

void QelHistoryRecorder::attachesCommitted(size_t n) {
  pendingAttaches.erase(pendingAttaches.begin(),
                        pendingAttaches.begin() +
                            static_cast<std::ptrdiff_t>(std::min(n, pendingAttaches.size())));
}

void QelHistoryRecorder::recordUpdatesCommitted(size_t n) {
  pendingRecordUpdates.erase(
      pendingRecordUpdates.begin(),
      pendingRecordUpdates.begin() +
          static_cast<std::ptrdiff_t>(std::min(n, pendingRecordUpdates.size())));
}

void QelHistoryRecorder::rawBlocksCommitted(
    size_t n, const std::vector<std::pair<std::string, RawBlock>>& openWritten) {
  finishedRawBlocks.erase(
      finishedRawBlocks.begin(),
      finishedRawBlocks.begin() + static_cast<std::ptrdiff_t>(std::min(n, finishedRawBlocks.size())));
  for (const auto& [configId, written] : openWritten) {
    auto found = rawBlocks.find(configId);
    // An open block is dropped only if it still equals what was written. One that has gained lines
    // or moved to another minute is kept whole.
    if (found != rawBlocks.end() && found->second.minute == written.minute &&
        found->second.lines == written.lines)
      rawBlocks.erase(found);
  }
}

void QelHistoryRecorder::sightingTextCommitted(const std::vector<SightingRef>& sightings) {
  for (const auto& sighting : sightings) sighting->textDirty = false;
}

void QelHistoryRecorder::positionJournalCommitted(const std::vector<SightingRef>& sightings) {
  for (const auto& sighting : sightings) {
    Sighting& s = *sighting;
    // The count must be lowered before the list is cleared, or its size would already be zero.
    unjournaledCount -= static_cast<int64_t>(s.unjournaled.size());
    appendInTimeOrder(s.unjournaled, s.journaled);
    s.unjournaled.clear();
  }
}

// Moves each sighting past its sealed positions. These are taken from the front of the journaled
// list, so that list has to stay in the order in which sealing counted them.
void QelHistoryRecorder::sealingCommitted(const std::vector<SealEntry>& entries) {
  for (const SealEntry& entry : entries) {
    Sighting& s = *entry.sighting;
    if (entry.sealed > 0) {
      const size_t n = std::min(static_cast<size_t>(entry.sealed), s.journaled.size());
      s.journaled.erase(s.journaled.begin(), s.journaled.begin() + static_cast<std::ptrdiff_t>(n));
    }
    s.sealedPositions += entry.sealed;
    s.rowDirty = false;
    if (entry.recordWritten) {
      s.recordDirty = false;
      s.recordWritten = true;
    }
    if (entry.finished) {
      std::erase_if(closed, [&](const SightingRef& c) { return c == entry.sighting; });
      // The key may by now lead to a later closed sighting, so the entry is removed only if it
      // still points to this one.
      if (auto found = closedByKey.find(s.key); found != closedByKey.end() && found->second == entry.sighting)
        closedByKey.erase(found);
    }
  }
}

// Subtracts instead of erasing: if 5 were written and the live count has since reached 7, 2 remain
// for the next batch. An entry goes only when all three values are zero.
void QelHistoryRecorder::activityCommitted(
    const std::vector<std::pair<ActivityKey, ActivityCount>>& written) {
  for (const auto& [key, count] : written) {
    auto found = activity.find(key);
    if (found == activity.end()) continue;
    ActivityCount& held = found->second;
    held.active -= count.active;
    held.started -= count.started;
    held.count -= count.count;
    if (held.active == 0 && held.started == 0 && held.count == 0) activity.erase(found);
  }
}

// Picks blocks of minutes before the given one, since the current minute can still gain lines;
// flushAll takes that one too. The result holds copies and leaves the map untouched, so the commit
// action can compare them with the live blocks.
std::vector<std::pair<std::string, QelHistoryRecorder::RawBlock>> QelHistoryRecorder::rawBlocksToWrite(
    const std::map<std::string, RawBlock>& blocks, bool flushAll, int64_t minute) {
  std::vector<std::pair<std::string, RawBlock>> out;
  for (const auto& [id, block] : blocks)
    if (flushAll || block.minute < minute) out.emplace_back(id, block);
  return out;
}

// Events, the later linking of stored events to sightings, and the raw receiver lines.

#include <algorithm>
#include <charconv>

#include "history/history_codec.h"
#include "history/history_recorder.h"
#include "history/recorder_helpers.h"

// Takes in events, links them to sightings and gathers the receivers' raw lines into blocks. An
// event that finds its sighting in memory adds to that sighting's own count; one whose sighting is
// found only in the database is flagged countsInFile instead. An event without a sighting stays
// unlinked until ingestAttach matches it by its key, first among pendingEvents, then among
// unlinkedEvents. Raw lines go into one open block per source, and a block that is done moves to
// finishedRawBlocks.
void QelHistoryRecorder::ingestEvent(const QelHistoryEvent& input) {
  auto event = std::make_shared<const QelHistoryEvent>(input.flattened());
  const int64_t t = qelHistoryMillis(event->time);
  const int64_t sourceId = sourceIdFor(configIdText(event->configId));

  PendingEvent pending;
  pending.sourceId = sourceId;
  if (event->sender && event->kind) {
    const Key key{kindId(*event->kind), *event->sender};
    SightingRef sighting;
    // A live sighting wins over a closed one of the same vehicle; the database is asked only when
    // memory holds neither.
    if (auto found = live.find(key); found != live.end()) {
      sighting = found->second;
    } else if (auto closedFound = closedByKey.find(key); closedFound != closedByKey.end()) {
      sighting = closedFound->second;
    }
    if (sighting) {
      sighting->events += 1;
      sighting->rowDirty = true;
      pending.sightingId = sighting->id;
    } else if (auto id = lastSightingId(key.kind, key.sender, t)) {
      pending.sightingId = id;
      pending.countsInFile = true;
    }
  }

  if (event->payload) {
    const auto& payload = *event->payload;
    std::optional<std::vector<uint8_t>> compressed;
    // A payload of 256 bytes or fewer stays plain, and so does a longer one when compressPayload
    // returns nothing; format records which form was taken.
    if (payload.size() >= 257) compressed = compressPayload(payload);
    if (compressed) {
      pending.format = event->payloadIsJSON ? QelHistoryEvent::Format::compressedJSON
                                            : QelHistoryEvent::Format::compressedLine;
      pending.payload = std::move(compressed);
    } else {
      pending.format =
          event->payloadIsJSON ? QelHistoryEvent::Format::json : QelHistoryEvent::Format::line;
      pending.payload = payload;
    }
  }
  const int kind = event->kind ? kindId(*event->kind) : 0;
  const int type = static_cast<int>(event->type);
  pending.event = std::move(event);
  pendingEvents.push_back(std::move(pending));
  countActivity({qelFloorDivide(t, 60000), sourceId, kind, type}, 0, 0, 1);
}

void QelHistoryRecorder::ingestAttach(const std::vector<QelUuid>& messages, int kind,
                                      const std::string& sender, int64_t t) {
  const Key key{kind, sender};
  SightingRef sighting;
  if (auto found = live.find(key); found != live.end()) {
    sighting = found->second;
  } else if (auto closedFound = closedByKey.find(key); closedFound != closedByKey.end()) {
    sighting = closedFound->second;
  }
  int64_t sightingId = 0;
  bool countsInFile = false;
  if (sighting) {
    sightingId = sighting->id;
  } else if (auto id = lastSightingId(kind, sender, t)) {
    sightingId = *id;
    countsInFile = true;
  } else {
    return;
  }
  for (const QelUuid& message : messages) {
    bool linked = false;
    for (auto& pending : pendingEvents) {
      // Only an event without a sighting is taken, so an earlier link is not overwritten.
      if (!pending.sightingId && pending.event->key && *pending.event->key == message) {
        pending.sightingId = sightingId;
        pending.countsInFile = countsInFile;
        linked = true;
        break;
      }
    }
    if (!linked) {
      if (auto found = unlinkedEvents.find(message); found != unlinkedEvents.end()) {
        // The event's row is already stored, so the link is queued by row id; erasing the entry
        // keeps a second attach from queueing it again.
        pendingAttaches.push_back(PendingAttach{found->second.rowId, sightingId, countsInFile});
        unlinkedEvents.erase(found);
        linked = true;
      }
    }
    // A sighting in memory counts the event here; for one known only from the file, countsInFile
    // travels with the link.
    if (linked && sighting) {
      sighting->events += 1;
      sighting->rowDirty = true;
    }
  }
}

void QelHistoryRecorder::ingestRawLine(const std::vector<uint8_t>& line, const QelUuid& configId,
                                       int64_t t) {
  if (!retention.recording) return;
  const std::string& id = configIdText(configId);
  auto known = knownSources.find(id);
  if (known == knownSources.end() || !known->second.records || known->second.isInternet) return;
  const int64_t minute = qelFloorDivide(t, 60000);
  auto open = rawBlocks.find(id);
  // A block covers one minute of one source. A line older than tStart also ends it, because its
  // offset would be negative.
  if (open != rawBlocks.end() && (open->second.minute != minute || t < open->second.tStart)) {
    finishedRawBlocks.push_back(std::move(open->second));
    rawBlocks.erase(open);
    open = rawBlocks.end();
  }
  if (open == rawBlocks.end()) {
    RawBlock block;
    block.sourceId = sourceIdFor(id);
    block.minute = minute;
    block.tStart = t;
    block.tEnd = t;
    open = rawBlocks.emplace(id, std::move(block)).first;
  }
  RawBlock& block = open->second;
  block.tEnd = std::max(block.tEnd, t);
  char digits[24];
  // Each line is stored as its offset from tStart in milliseconds, a tab, the escaped bytes and a
  // line feed: with tStart 6000000 and t 6001500 the prefix is 1500. The 24 characters hold any
  // int64_t, which needs at most 20.
  const auto end = std::to_chars(digits, digits + sizeof digits, t - block.tStart).ptr;
  block.text.insert(block.text.end(), digits, end);
  block.text.push_back(9);
  const std::vector<uint8_t> cleaned = escapeRawLine(line);
  block.text.insert(block.text.end(), cleaned.begin(), cleaned.end());
  block.text.push_back(10);
  block.lines += 1;
}

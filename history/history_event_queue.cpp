// Events, the later linking of stored events to sightings, the raw receiver lines, and what a
// committed batch settles of them.

#include "history/history_event_queue.h"

#include <algorithm>
#include <charconv>

#include "history/history_codec.h"
#include "history/history_inbox.h"
#include "history/history_millis.h"
#include "history/recorder_helpers.h"

// Links the event to a sighting if it can, picks the stored form of its payload and queues it. An
// event that finds no sighting is queued all the same, and ingestAttach can link it later by its
// key.
void QelHistoryEventQueue::ingestEvent(const QelHistoryEvent& input, QelHistoryDatabase* db) {
  using Book = QelHistorySightingBook;
  QelHistoryEvent flat = input.flattened();
  // The stored form below is all that is written of the payload: the event need not keep it too.
  std::optional<std::vector<uint8_t>> payload = std::move(flat.payload);
  // A moved-from optional still holds a value, here a hollow vector, so the reset is what makes
  // the payload absent.
  flat.payload.reset();
  auto event = std::make_shared<const QelHistoryEvent>(std::move(flat));
  const int64_t t = qelHistoryMillis(event->time);
  const int64_t sourceId = sources_.resolve(event->configId).sourceId;

  PendingEvent pending;
  pending.sourceId = sourceId;
  if (event->sender && event->kind) {
    const Book::Key key{Book::kindId(*event->kind), *event->sender};
    const Book::SightingRef sighting = sightings_.find(key);
    if (sighting) {
      // A sighting in memory takes the count itself, so countsInFile stays false. One found
      // through the database has no object here to count on, so the flag is set instead.
      sighting->events += 1;
      sighting->rowDirty = true;
      sighting->rowFieldsDirty = true;
      pending.sightingId = sighting->id;
    } else if (auto id = sightings_.lastSightingId(db, key.kind, key.sender, t)) {
      pending.sightingId = id;
      pending.countsInFile = true;
    }
  }

  if (payload) {
    std::optional<std::vector<uint8_t>> compressed;
    // 256 bytes stay plain and 257 are tried. When compressPayload returns nothing, the plain
    // bytes are moved in below.
    if (payload->size() >= 257) compressed = compressPayload(*payload);
    if (compressed) {
      pending.format = event->payloadIsJSON ? QelHistoryEvent::Format::compressedJSON
                                            : QelHistoryEvent::Format::compressedLine;
      pending.payload = std::move(compressed);
    } else {
      pending.format =
          event->payloadIsJSON ? QelHistoryEvent::Format::json : QelHistoryEvent::Format::line;
      pending.payload = std::move(payload);
    }
  }
  // Kind and type are read before the event is moved into the queue; 0 stands for an event without
  // a kind.
  const int kind = event->kind ? Book::kindId(*event->kind) : 0;
  const int type = static_cast<int>(event->type);
  pending.event = std::move(event);
  pendingEvents_.push_back(std::move(pending));
  // Floor division keeps times before 1970 in their own minute: -1 ms falls in minute -1, where
  // plain division would give 0.
  activity_.countActivity({qelFloorDivide(t, 60000), sourceId, kind, type}, 0, 0, 1);
}

void QelHistoryEventQueue::ingestAttach(const std::vector<QelUuid>& messages, int kind,
                                        const std::string& sender, int64_t t,
                                        QelHistoryDatabase* db) {
  // The sighting is settled before any message is looked at; when neither memory nor the database
  // has one, the messages stay unlinked.
  const QelHistorySightingBook::SightingRef sighting = sightings_.find({kind, sender});
  int64_t sightingId = 0;
  bool countsInFile = false;
  if (sighting) {
    sightingId = sighting->id;
  } else if (auto id = sightings_.lastSightingId(db, kind, sender, t)) {
    sightingId = *id;
    countsInFile = true;
  } else {
    return;
  }
  for (const QelUuid& message : messages) {
    bool linked = false;
    for (auto& pending : pendingEvents_) {
      // An event that already has a sighting does not match, so it is neither moved to another one
      // nor counted twice.
      if (!pending.sightingId && pending.event->key && *pending.event->key == message) {
        pending.sightingId = sightingId;
        pending.countsInFile = countsInFile;
        linked = true;
        break;
      }
    }
    if (!linked) {
      if (auto found = unlinkedEvents_.find(message); found != unlinkedEvents_.end()) {
        // The event has left the queue, so its link is queued by row id. Erasing the entry keeps a
        // repeated message from queuing the same link again.
        pendingAttaches_.push_back(PendingAttach{found->second.rowId, sightingId, countsInFile});
        unlinkedEvents_.erase(found);
        linked = true;
      }
    }
    if (linked && sighting) {
      sighting->events += 1;
      sighting->rowDirty = true;
      sighting->rowFieldsDirty = true;
    }
  }
}

void QelHistoryEventQueue::ingestRawLine(const std::vector<uint8_t>& line, const QelUuid& configId,
                                         int64_t t) {
  const std::string& id = sources_.configIdText(configId);
  const QelHistorySource* known = sources_.knownSource(id);
  if (!known || !known->records || known->isInternet) return;
  const int64_t minute = qelFloorDivide(t, 60000);
  auto open = rawBlocks_.find(id);
  // The size is tested before the line is added, so a block can pass kRawBlockBytes by its last
  // line. A t before tStart would give a negative offset. Minute 1 ends at 119999 ms, so a line at
  // 120000 opens a new block.
  if (open != rawBlocks_.end() && (open->second.minute != minute || t < open->second.tStart ||
                                   open->second.text.size() >= kRawBlockBytes)) {
    finishedRawBlocks_.push_back(std::move(open->second));
    rawBlocks_.erase(open);
    open = rawBlocks_.end();
  }
  if (open == rawBlocks_.end()) {
    RawBlock block;
    block.sourceId = sources_.sourceIdFor(id);
    block.minute = minute;
    block.tStart = t;
    block.tEnd = t;
    open = rawBlocks_.emplace(id, std::move(block)).first;
  }
  RawBlock& block = open->second;
  // Lines can arrive out of order within a block, so the end must not move back.
  block.tEnd = std::max(block.tEnd, t);
  char digits[24];
  // Each entry is the offset from tStart in milliseconds, a tab, the escaped line and a newline:
  // with tStart 60000 and t 61250 it begins with 1250. 24 characters hold any 64-bit number.
  const auto end = std::to_chars(digits, digits + sizeof digits, t - block.tStart).ptr;
  block.text.insert(block.text.end(), digits, end);
  block.text.push_back(9);
  const std::vector<uint8_t> cleaned = escapeRawLine(line);
  block.text.insert(block.text.end(), cleaned.begin(), cleaned.end());
  block.text.push_back(10);
  block.lines += 1;
}

size_t QelHistoryEventQueue::pendingBytes() const {
  // Capacity is counted rather than size, since that is the memory held. Remembered unlinked
  // events are left out, as they are already stored.
  size_t total = pendingEvents_.capacity() * sizeof(PendingEvent) +
                 pendingAttaches_.capacity() * sizeof(PendingAttach);
  for (const PendingEvent& pending : pendingEvents_) {
    if (pending.event) total += QelHistoryInbox::eventBytes(*pending.event);
    if (pending.payload) total += pending.payload->capacity();
  }
  for (const auto& [id, block] : rawBlocks_) total += sizeof(RawBlock) + block.text.capacity();
  for (const RawBlock& block : finishedRawBlocks_) total += sizeof(RawBlock) + block.text.capacity();
  return total;
}

void QelHistoryEventQueue::dropEventsOf(const std::unordered_set<int64_t>& ids) {
  std::erase_if(pendingEvents_, [&](const PendingEvent& e) {
    return e.sightingId && ids.contains(*e.sightingId);
  });
}

void QelHistoryEventQueue::clear() {
  pendingEvents_.clear();
  unlinkedEvents_.clear();
  pendingAttaches_.clear();
  rawBlocks_.clear();
  finishedRawBlocks_.clear();
}

void QelHistoryEventQueue::eventsCommitted(size_t n, const std::vector<UnlinkedWrite>& unlinked,
                                           int64_t now) {
  // New events join at the back, so the batch's events are the first n. The min keeps the erase in
  // range if the queue has shrunk since.
  pendingEvents_.erase(pendingEvents_.begin(),
                       pendingEvents_.begin() +
                           static_cast<std::ptrdiff_t>(std::min(n, pendingEvents_.size())));
  for (const auto& entry : unlinked) unlinkedEvents_[entry.key] = UnlinkedEvent{entry.rowId, entry.t};
  if (unlinkedEvents_.empty()) return;
  std::erase_if(unlinkedEvents_, [now](const auto& entry) { return now - entry.second.t > 3600000; });
  if (unlinkedEvents_.size() <= 4000) return;
  // The map has no order by time, so the entries are sorted in a vector to drop the oldest: of
  // 4003 entries, the three with the smallest t go, ties decided by key.
  std::vector<std::pair<int64_t, QelUuid>> byTime;
  byTime.reserve(unlinkedEvents_.size());
  for (const auto& [key, entry] : unlinkedEvents_) byTime.emplace_back(entry.t, key);
  std::sort(byTime.begin(), byTime.end());
  const size_t excess = unlinkedEvents_.size() - 4000;
  for (size_t i = 0; i < excess; ++i) unlinkedEvents_.erase(byTime[i].second);
}

void QelHistoryEventQueue::attachesCommitted(size_t n) {
  pendingAttaches_.erase(pendingAttaches_.begin(),
                         pendingAttaches_.begin() +
                             static_cast<std::ptrdiff_t>(std::min(n, pendingAttaches_.size())));
}

void QelHistoryEventQueue::rawBlocksCommitted(
    size_t n, const std::vector<std::pair<std::string, RawBlock>>& openWritten) {
  finishedRawBlocks_.erase(
      finishedRawBlocks_.begin(),
      finishedRawBlocks_.begin() +
          static_cast<std::ptrdiff_t>(std::min(n, finishedRawBlocks_.size())));
  for (const auto& [configId, written] : openWritten) {
    auto found = rawBlocks_.find(configId);
    // The batch wrote a copy of the open block. If lines joined the block since, say 11 now
    // against 10 written, it stays open, because erasing it would lose the new ones.
    if (found != rawBlocks_.end() && found->second.minute == written.minute &&
        found->second.lines == written.lines)
      rawBlocks_.erase(found);
  }
}

// Returns copies and leaves the blocks open until rawBlocksCommitted settles them. The test is
// strict: at minute 30 the block of minute 29 is written, and that of minute 30 waits unless
// flushAll is set.
std::vector<std::pair<std::string, QelHistoryEventQueue::RawBlock>>
QelHistoryEventQueue::rawBlocksToWrite(const std::map<std::string, RawBlock>& blocks, bool flushAll,
                                       int64_t minute) {
  std::vector<std::pair<std::string, RawBlock>> out;
  for (const auto& [id, block] : blocks)
    if (flushAll || block.minute < minute) out.emplace_back(id, block);
  return out;
}

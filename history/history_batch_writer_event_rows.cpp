// Row writers of the batch: events with their full-text rows, links of stored events to
// sightings, raw-line blocks, and the full-text rows of sightings whose search text changed.

#include <cmath>

#include "common/text.h"
#include "history/history_batch_writer.h"
#include "history/history_codec.h"
#include "history/history_millis.h"
#include "history/history_text.h"

namespace history_batch_writer_event_rows_detail {

constexpr const char* kInsertEvent =
    "INSERT INTO event(t, type, source_id, sighting_id, subject, peer, lat, lon, summary, format, "
    "payload) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
// The rowid is the event's own id. It ties the text row to its event and lets writeForgets find
// the text again.
constexpr const char* kInsertEventText = "INSERT INTO event_text(rowid, subject, text) VALUES(?1, ?2, ?3)";
constexpr const char* kCountEvent = "UPDATE sighting SET events = events + 1 WHERE id = ?1";
// The first link wins: an event that already has a sighting matches no row, and writeAttaches
// learns that from the change count.
constexpr const char* kAttach = "UPDATE event SET sighting_id = ?2 WHERE id = ?1 AND sighting_id IS NULL";
constexpr const char* kInsertRawBlock =
    "INSERT INTO raw_block(source_id, t_start, t_end, lines, format, data) VALUES(?1, ?2, ?3, ?4, ?5, ?6)";
// Keyed by the sighting's id, so a text written again takes the place of the earlier one.
constexpr const char* kSightingText =
    "INSERT OR REPLACE INTO sighting_text(rowid, ids, name, text) VALUES(?1, ?2, ?3, ?4)";

// Degrees as stored microdegrees (rounded half away from zero); NULL when absent or out of range.
std::optional<int64_t> microdegrees(const std::optional<double>& degrees) {
  if (!degrees) return std::nullopt;
  const double scaled = std::round(*degrees * 1000000.0);
  // 51.5 degrees becomes 51500000, while 2200 degrees would be 2200000000, above 2147483647, and
  // gives NULL. NaN and infinity are turned away here too, because converting them to an integer
  // is undefined.
  if (!std::isfinite(scaled) || scaled < INT32_MIN || scaled > INT32_MAX) return std::nullopt;
  return static_cast<int64_t>(scaled);
}

}  // namespace history_batch_writer_event_rows_detail

// Inserts the waiting events in queue order and returns how many there were. The queue is left as
// it is until the commit action runs, so a batch that is rolled back finds the same events
// waiting.
int64_t QelHistoryBatchWriter::writePendingEvents(QelHistoryDatabase& db, int64_t now,
                                                  AfterCommit& afterCommit) {
  using namespace history_batch_writer_event_rows_detail;
  using Queue = QelHistoryEventQueue;
  const auto& pendingEvents = events_.pendingEvents();
  if (pendingEvents.empty()) return 0;
  auto& insert = *db.prepare(kInsertEvent);
  std::vector<Queue::UnlinkedWrite> unlinked;
  for (const Queue::PendingEvent& pending : pendingEvents) {
    const QelHistoryEvent& e = *pending.event;
    const int64_t t = qelHistoryMillis(e.time);
    insert
        .bind(t, static_cast<int64_t>(e.type), pending.sourceId, pending.sightingId, e.subject,
              e.peer, microdegrees(e.latitude), microdegrees(e.longitude), e.summary,
              static_cast<int64_t>(pending.format), pending.payload)
        .run();
    // Read before the next insert on this connection, which would replace the value.
    const int64_t rowId = sqlite3_last_insert_rowid(db.handle());
    if (e.subject || e.text) db.prepare(kInsertEventText)->bind(rowId, e.subject, e.text).run();
    if (!pending.sightingId) {
      // The row id exists only now. The commit action hands it to the queue with the key and time,
      // because a later attach names its event by row id.
      if (e.key) unlinked.push_back(Queue::UnlinkedWrite{*e.key, rowId, t});
    } else if (pending.countsInFile) {
      // Other linked events leave the stored count alone. A row from writeNewSightings already
      // carries the sighting's own event count, so adding to it again would count twice.
      db.prepare(kCountEvent)->bind(*pending.sightingId).run();
    }
  }
  const size_t n = pendingEvents.size();
  afterCommit.push_back(
      [this, n, unlinked = std::move(unlinked), now] { events_.eventsCommitted(n, unlinked, now); });
  return static_cast<int64_t>(n);
}

void QelHistoryBatchWriter::writeAttaches(QelHistoryDatabase& db, AfterCommit& afterCommit) {
  using namespace history_batch_writer_event_rows_detail;
  const auto& pendingAttaches = events_.pendingAttaches();
  if (pendingAttaches.empty()) return;
  for (const QelHistoryEventQueue::PendingAttach& attach : pendingAttaches) {
    db.prepare(kAttach)->bind(attach.eventId, attach.sightingId).run();
    // The change count belongs to the latest statement, so it is read straight after the update.
    // It is 0 when the event is gone or already linked, and the sighting's count then stays as it
    // was.
    if (attach.countsInFile && sqlite3_changes(db.handle()) > 0)
      db.prepare(kCountEvent)->bind(attach.sightingId).run();
  }
  afterCommit.push_back([this, n = pendingAttaches.size()] { events_.attachesCommitted(n); });
}

void QelHistoryBatchWriter::writeRawBlocks(QelHistoryDatabase& db, int64_t now, bool flushAll,
                                           AfterCommit& afterCommit) {
  using namespace history_batch_writer_event_rows_detail;
  using RawBlock = QelHistoryEventQueue::RawBlock;
  const auto& finishedRawBlocks = events_.finishedRawBlocks();
  // The open blocks are chosen by whole minute: 125000 ms is minute 2. The choice is held by value
  // and goes into the commit action, which so settles the very blocks written here.
  const auto open =
      QelHistoryEventQueue::rawBlocksToWrite(events_.rawBlocks(), flushAll, qelFloorDivide(now, 60000));
  if (finishedRawBlocks.empty() && open.empty()) return;
  auto& insert = *db.prepare(kInsertRawBlock);
  const auto write = [&](const RawBlock& block) {
    // When compression gives no result the text is stored as it is. The format column tells the
    // two apart: 2 for compressed, 1 for plain.
    auto compressed = compressPayload(block.text);
    if (compressed) {
      insert.bind(block.sourceId, block.tStart, block.tEnd, block.lines, int64_t{2}, *compressed).run();
    } else {
      insert.bind(block.sourceId, block.tStart, block.tEnd, block.lines, int64_t{1}, block.text).run();
    }
  };
  for (const RawBlock& block : finishedRawBlocks) write(block);
  for (const auto& [configId, block] : open) write(block);
  afterCommit.push_back(
      [this, n = finishedRawBlocks.size(), open] { events_.rawBlocksCommitted(n, open); });
}

void QelHistoryBatchWriter::writeSightingTexts(QelHistoryDatabase& db, AfterCommit& afterCommit) {
  using namespace history_batch_writer_event_rows_detail;
  using SightingRef = QelHistorySightingBook::SightingRef;
  std::vector<SightingRef> written;
  for (const SightingRef& sighting : sightings_.sightingsInWriteOrder()) {
    const QelHistorySightingBook::Sighting& s = *sighting;
    // A left-out sighting is passed over but keeps its mark, so its text is written by a later
    // batch if the flag is gone by then.
    if (!s.textDirty || (s.flags & QelHistorySightingFlags::leftOut) != 0) continue;
    db.prepare(kSightingText)
        ->bind(s.id, qelJoined(s.ids, " "), s.name, qelJoined(s.words, " "))
        .run();
    written.push_back(sighting);
  }
  if (written.empty()) return;
  // The search text of these sightings is in the file now.
  afterCommit.push_back([written = std::move(written)] {
    // Clearing the mark waits for the commit; done in the loop above, a rollback would lose the
    // text for good.
    for (const auto& sighting : written) sighting->textDirty = false;
  });
}

#pragma once
// The events, their later links to sightings and the raw receiver lines waiting for the next
// batch.
//
// An event is linked at once to its vehicle's sighting in memory, else to the stored sighting its
// time falls into, and counted in the activity under its source and type; its payload is stored
// compressed when it has more than 256 bytes and compression shrinks it. An attach links events
// by their keys later: queued ones first, then stored ones that had no sighting (remembered for an
// hour after their batch, at most 4000). Raw lines of recorded, non-internet sources gather into
// one block per source and minute; a block is finished when its minute ends, a line goes back
// before its first, or it holds kRawBlockBytes, so a flood of lines waits for the next batch in
// blocks of a bounded size.
//
// The batch writer writes what waits here and settles it after COMMIT; anything queued meanwhile
// waits for the next batch. The queue reads the book, the source rows and the activity counts it
// is given, which outlive it. Recorder's queue only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/uuid.h"
#include "history/history_activity_counts.h"
#include "history/history_database.h"
#include "history/history_item.h"
#include "history/history_sighting_book.h"
#include "history/history_source_book.h"

class QelHistoryEventQueue {
 public:
  struct PendingEvent {
    std::shared_ptr<const QelHistoryEvent> event;  // flattened, without its payload (see `payload`)
    int64_t sourceId = 0;
    std::optional<int64_t> sightingId;
    QelHistoryEvent::Format format = QelHistoryEvent::Format::none;
    std::optional<std::vector<uint8_t>> payload;
    bool countsInFile = false;
  };

  // A stored event without a sighting, by its key.
  struct UnlinkedEvent {
    int64_t rowId = 0;
    int64_t t = 0;
  };
  struct UnlinkedWrite {
    QelUuid key;
    int64_t rowId = 0;
    int64_t t = 0;
  };

  struct PendingAttach {
    int64_t eventId = 0;
    int64_t sightingId = 0;
    bool countsInFile = false;
  };

  struct RawBlock {
    int64_t sourceId = 0;
    int64_t minute = 0;
    int64_t tStart = 0;
    int64_t tEnd = 0;
    int64_t lines = 0;
    std::vector<uint8_t> text;
  };

  static constexpr size_t kRawBlockBytes = size_t(4) << 20;

  QelHistoryEventQueue(QelHistorySightingBook& sightings, QelHistorySourceBook& sources,
                       QelHistoryActivityCounts& activity)
      : sightings_(sightings), sources_(sources), activity_(activity) {}

  // Stored sightings are looked up on `db` (null: none).
  void ingestEvent(const QelHistoryEvent& event, QelHistoryDatabase* db);
  void ingestAttach(const std::vector<QelUuid>& messages, int kind, const std::string& sender,
                    int64_t t, QelHistoryDatabase* db);
  void ingestRawLine(const std::vector<uint8_t>& line, const QelUuid& configId, int64_t t);
  // Drops the queued events of forgotten sightings.
  void dropEventsOf(const std::unordered_set<int64_t>& sightingIds);
  void clear();

  // Settlements after COMMIT.
  void eventsCommitted(size_t n, const std::vector<UnlinkedWrite>& unlinked, int64_t now);
  void attachesCommitted(size_t n);
  void rawBlocksCommitted(size_t n, const std::vector<std::pair<std::string, RawBlock>>& openWritten);

  // The open blocks to write: all when `flushAll`, else those of minutes before `minute`.
  static std::vector<std::pair<std::string, RawBlock>> rawBlocksToWrite(
      const std::map<std::string, RawBlock>& rawBlocks, bool flushAll, int64_t minute);

  const std::vector<PendingEvent>& pendingEvents() const { return pendingEvents_; }
  const std::unordered_map<QelUuid, UnlinkedEvent>& unlinkedEvents() const { return unlinkedEvents_; }
  const std::vector<PendingAttach>& pendingAttaches() const { return pendingAttaches_; }
  // The open block of each source, by configuration id, and the finished ones.
  const std::map<std::string, RawBlock>& rawBlocks() const { return rawBlocks_; }
  const std::vector<RawBlock>& finishedRawBlocks() const { return finishedRawBlocks_; }
  // What waits here for a batch to write it, roughly: events with their payloads, attaches and
  // raw blocks.
  size_t pendingBytes() const;

 private:
  QelHistorySightingBook& sightings_;
  QelHistorySourceBook& sources_;
  QelHistoryActivityCounts& activity_;
  std::vector<PendingEvent> pendingEvents_;
  std::unordered_map<QelUuid, UnlinkedEvent> unlinkedEvents_;
  std::vector<PendingAttach> pendingAttaches_;
  std::map<std::string, RawBlock> rawBlocks_;
  std::vector<RawBlock> finishedRawBlocks_;
};

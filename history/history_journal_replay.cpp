// Packing journaled positions into chunks: the chunk writer shared by the write path and the
// journal replay, and the replay itself, which seals everything a crash left in position_tail.

#include <sqlite3.h>

#include <algorithm>

#include "history/history_chunk.h"
#include "history/history_journal.h"

namespace history_journal_replay_detail {

constexpr const char* kInsertChunk =
    "INSERT INTO track_chunk(sighting_id, t_start, t_end, n, lat_min, lat_max, lon_min, lon_max, "
    "alt_min, alt_max, points, extras) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

// Folds one chunk into its sighting's row. SQLite evaluates each right-hand side against the old
// row, so `?2 >= t_last` compares with the time before this update: with t_last 5000 and a chunk
// ending at 4000, t_last stays 5000 and a last position already there is kept. The CASE on ?8 and
// ?9 is needed because min and max return NULL when an argument is NULL, which would wipe the
// stored altitude range.
constexpr const char* kChunkTotals =
    "UPDATE sighting SET\n"
    "  t_last = max(t_last, ?2), positions = positions + ?3,\n"
    "  lat_min = min(ifnull(lat_min, ?4), ?4), lat_max = max(ifnull(lat_max, ?5), ?5),\n"
    "  lon_min = min(ifnull(lon_min, ?6), ?6), lon_max = max(ifnull(lon_max, ?7), ?7),\n"
    "  alt_min = CASE WHEN ?8 IS NULL THEN alt_min ELSE min(ifnull(alt_min, ?8), ?8) END,\n"
    "  alt_max = CASE WHEN ?9 IS NULL THEN alt_max ELSE max(ifnull(alt_max, ?9), ?9) END,\n"
    "  first_lat = ifnull(first_lat, ?10), first_lon = ifnull(first_lon, ?11),\n"
    "  last_lat = CASE WHEN ?2 >= t_last THEN ?12 ELSE ifnull(last_lat, ?12) END,\n"
    "  last_lon = CASE WHEN ?2 >= t_last THEN ?13 ELSE ifnull(last_lon, ?13) END\n"
    "WHERE id = ?1";

// Ordering by sighting and seal puts the rows of one run next to each other, which replayJournal's
// grouping depends on. Within a run, t gives the time order addChunkTotals needs, and id settles
// equal times.
constexpr const char* kReadJournal =
    "SELECT sighting_id, seal, t, lat, lon, alt, speed, heading, flags, extra FROM position_tail "
    "ORDER BY sighting_id, seal, t, id";

std::optional<int32_t> optionalInt32(const QelHistoryStatement& statement, int column) {
  if (statement.isNull(column)) return std::nullopt;
  return static_cast<int32_t>(statement.int64(column));
}

}  // namespace history_journal_replay_detail

// `column` is where t stands, and the other seven values follow it in kReadJournal's order; the
// replay passes 2 because sighting_id and seal come first. In flags, bit 0 is relayed and bit 1 is
// ADS-C, so 3 means both.
QelHistoryPoint QelHistoryJournal::readPoint(const QelHistoryStatement& statement, int column) {
  using history_journal_replay_detail::optionalInt32;
  QelHistoryPoint point;
  point.t = statement.int64(column);
  point.lat = static_cast<int32_t>(statement.int64(column + 1));
  point.lon = static_cast<int32_t>(statement.int64(column + 2));
  point.alt = optionalInt32(statement, column + 3);
  point.speed = optionalInt32(statement, column + 4);
  point.heading = optionalInt32(statement, column + 5);
  const int64_t flags = statement.int64(column + 6);
  point.relayed = (flags & 1) != 0;
  point.adsc = (flags & 2) != 0;
  point.extra = statement.blob(column + 7);
  return point;
}

void QelHistoryJournal::writeChunk(QelHistoryDatabase& db, const std::vector<QelHistoryPoint>& points,
                                   int64_t sightingId) {
  const QelHistoryChunk chunk(points);
  db.prepare(history_journal_replay_detail::kInsertChunk)
      ->bind(sightingId, chunk.tStart, chunk.tEnd, chunk.count, chunk.latMin, chunk.latMax,
             chunk.lonMin, chunk.lonMax, chunk.altMin, chunk.altMax, chunk.points, chunk.extras)
      .run();
}

// The points must be in time order, since the first and last of them supply the row's end
// positions and t_last. If none has an altitude, altMin and altMax stay empty and leave the row's
// range alone. The result is false for an empty run or when no sighting has this id.
bool QelHistoryJournal::addChunkTotals(QelHistoryDatabase& db, int64_t sightingId,
                                       const std::vector<QelHistoryPoint>& points) {
  if (points.empty()) return false;
  int32_t latMin = INT32_MAX, latMax = INT32_MIN, lonMin = INT32_MAX, lonMax = INT32_MIN;
  std::optional<int32_t> altMin, altMax;
  for (const auto& p : points) {
    latMin = std::min(latMin, p.lat);
    latMax = std::max(latMax, p.lat);
    lonMin = std::min(lonMin, p.lon);
    lonMax = std::max(lonMax, p.lon);
    if (p.alt) {
      altMin = altMin ? std::min(*altMin, *p.alt) : *p.alt;
      altMax = altMax ? std::max(*altMax, *p.alt) : *p.alt;
    }
  }
  const QelHistoryPoint& first = points.front();
  const QelHistoryPoint& last = points.back();
  db.prepare(history_journal_replay_detail::kChunkTotals)
      ->bind(sightingId, last.t, static_cast<int64_t>(points.size()), latMin, latMax, lonMin,
             lonMax, altMin, altMax, first.lat, first.lon, last.lat, last.lon)
      .run();
  return sqlite3_changes64(db.handle()) > 0;
}

int64_t QelHistoryJournal::sealRun(QelHistoryDatabase& db, const std::vector<QelHistoryPoint>& points,
                                   int64_t sightingId) {
  // Rows whose sighting is gone (purged or forgotten while they waited) make no chunk: nothing
  // would ever show or purge it.
  if (!addChunkTotals(db, sightingId, points)) return 0;
  writeChunk(db, points, sightingId);
  return static_cast<int64_t>(points.size());
}

// The count spares an empty journal a write transaction. Chunks, totals and the final DELETE share
// one transaction, because keeping the totals without the DELETE would count the same positions
// again at the next replay.
int64_t QelHistoryJournal::recoverJournal(QelHistoryDatabase& db) {
  const int64_t n = db.scalarInt64("SELECT count(*) FROM position_tail").value_or(0);
  if (n < 1) return 0;
  int64_t sealed = 0;
  db.inImmediateTransaction([&] { sealed = replayJournal(db); });
  return sealed;
}

int64_t QelHistoryJournal::replayJournal(QelHistoryDatabase& database) {
  auto statement = database.prepareUncached(history_journal_replay_detail::kReadJournal);
  statement->bind();
  std::vector<QelHistoryPoint> run;
  int64_t runSighting = 0, runSeal = 0, sealed = 0;
  bool any = false;
  while (statement->step()) {
    const int64_t sightingId = statement->int64(0);
    const int64_t seal = statement->int64(1);
    // A change of sighting or seal closes the run: rows keyed (7,1), (7,1), (7,2), (8,1) become
    // runs of 2, 1 and 1 positions.
    if (any && (sightingId != runSighting || seal != runSeal) && !run.empty()) {
      sealed += sealRun(database, run, runSighting);
      run.clear();
    }
    run.push_back(readPoint(*statement, 2));
    runSighting = sightingId;
    runSeal = seal;
    any = true;
  }
  // No later row closes the last run, so it is sealed here.
  if (!run.empty()) sealed += sealRun(database, run, runSighting);
  // Rows whose sighting is gone are cleared too, though the returned count leaves them out.
  database.exec("DELETE FROM position_tail");
  return sealed;
}

// Writing the pieces of the previous store: vehicles, sources, sightings with their texts, stored
// records and chunks, in transactions of at most 5000 points; and, once verified, the activity
// rows and the marker.

#include <algorithm>
#include <set>

#include "history/history_activity_counts.h"
#include "history/history_millis.h"
#include "history/history_chunk.h"
#include "history/history_event_builders.h"
#include "history/history_import.h"
#include "history/history_sighting.h"
#include "history/history_sighting_book.h"
#include "history/history_statement.h"
#include "history/history_text.h"

namespace history_import_writer_detail {

// Stores the pieces as rows in batches of whole sightings and, in a later step, adds their
// activity counts and the marker. writePieces() packs the pieces into transactions, and Writer
// finds or creates the vehicle and source of each before it inserts the sighting, its texts and
// its chunks. Ids are handed out in memory, so ids and caches are kept apart per batch and taken
// over only after a commit. A failed batch is undone and counted, and the following ones are still
// tried. writeActivity() runs inside finish()'s transaction and depends on the source rows written
// before.
constexpr int64_t kBatchPoints = 5000;

constexpr const char* kFindVehicle = "SELECT id FROM vehicle WHERE sender = ?1 AND kind = ?2";
// The two-argument min and max only ever widen the span, so pieces may arrive in whatever order
// without shrinking it.
constexpr const char* kWidenVehicle =
    "UPDATE vehicle SET first_seen = min(first_seen, ?2), last_seen = max(last_seen, ?3) WHERE id = ?1";
constexpr const char* kInsertVehicle =
    "INSERT INTO vehicle(id, kind, sender, first_seen, last_seen, name) VALUES(?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kFindSource = "SELECT id FROM source WHERE config_id = ?1";
constexpr const char* kInsertSource =
    "INSERT INTO source(id, config_id, type, feed, name, host, internet, added, removed) VALUES(?1, ?2, ?3, ?4, "
    "?5, ?6, ?7, ?8, ?9)";
// Parameter 8 is used twice, since positions and reports start out equal for an imported sighting;
// events starts at 0.
constexpr const char* kInsertSighting =
    "INSERT INTO sighting(id, vehicle_id, kind, source_id, feed, t_first, t_last, positions, reports, events, "
    "lat_min, lat_max,\n  lon_min, lon_max, alt_min, alt_max, first_lat, first_lon, last_lat, last_lon, name, "
    "detail, flags)\nVALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, 0, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
    "?18, ?19, ?20, ?21)";
constexpr const char* kInsertRecord =
    "INSERT OR REPLACE INTO sighting_record(sighting_id, format, record) VALUES(?1, 1, ?2)";
// The rowid is the sighting's id, which is how deleteImported() finds the text again.
constexpr const char* kInsertText =
    "INSERT OR REPLACE INTO sighting_text(rowid, ids, name, text) VALUES(?1, ?2, ?3, ?4)";
constexpr const char* kInsertChunk =
    "INSERT INTO track_chunk(sighting_id, t_start, t_end, n, lat_min, lat_max, lon_min, lon_max, alt_min, "
    "alt_max, points, extras) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
// Adds to a row that already exists for the same minute, source, kind and type, so counts recorded
// otherwise are kept. Running it twice for the same pieces would count them twice.
constexpr const char* kInsertActivity =
    "INSERT INTO activity(minute, source_id, kind, type, active, started, count) VALUES(?1, ?2, ?3, ?4, ?5, ?6, "
    "?7)\nON CONFLICT(minute, source_id, kind, type) DO UPDATE SET active = active + excluded.active, started = "
    "started + excluded.started, count = count + excluded.count";
// Built from all of the hour's minute rows, so repeating it gives the same row. Minutes with 2 and
// 3 active give 3, the busiest minute, while started and count are summed.
constexpr const char* kRollUpHour =
    "INSERT OR REPLACE INTO activity_hour(hour, source_id, kind, type, active, started, count)\nSELECT minute / "
    "60, source_id, kind, type, max(active), sum(started), sum(count)\nFROM activity WHERE minute >= ?1 AND "
    "minute < ?2 GROUP BY minute / 60, source_id, kind, type";
// The key is spelled out here and has to stay equal to kMarkerKey, which run() looks for.
constexpr const char* kMarker = "INSERT OR REPLACE INTO meta(key, value) VALUES('datastore_imported', ?1)";

// The length in milliseconds of the time windows at which a sighting's points are split into
// chunks: an hour for the listed kinds, ten minutes for the rest.
int64_t chunkWindow(QelTrackKind kind) {
  switch (kind) {
    case QelTrackKind::station:
    case QelTrackKind::vessel:
    case QelTrackKind::gps:
    case QelTrackKind::transit: return 3600000;
    default: return 600000;
  }
}

// The end of the window of `length` ms that holds t.
int64_t windowEnd(int64_t t, int64_t length) { return (qelFloorDivide(t, length) + 1) * length; }

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

using VehicleKey = std::pair<int64_t, std::string>;

// Holds the state that lasts across batches. The database and the known sources are held by
// reference and have to outlive it.
struct Writer {
  Writer(QelHistoryDatabase& database, const std::map<std::string, QelHistorySource>& knownSources)
      : db(database), known(knownSources) {}
  QelHistoryDatabase& db;
  const std::map<std::string, QelHistorySource>& known;
  // The next free ids. writePieces() starts them above the largest in the file and sets them back
  // when a batch fails.
  int64_t nextSighting = 1, nextVehicle = 1, nextSource = 1;
  // The first map holds ids of committed rows, the second those inserted in the open transaction.
  // A rollback removes the latter's rows, so they must not be remembered beyond it.
  std::map<VehicleKey, int64_t> vehicles, batchVehicles;
  std::map<std::string, int64_t> sources, batchSources;
  // Reach the Result only after the commit, so that it counts what is really in the file.
  int64_t batchVehicleCount = 0, batchSightings = 0, batchPositions = 0;

  int64_t vehicleId(const QelHistoryImport::Piece& piece, int64_t kind, const std::optional<std::string>& name) {
    const VehicleKey key{kind, piece.sender};
    std::optional<int64_t> id;
    // A row found by the query was committed before this batch, since the batch's own vehicles are
    // caught by the second map. It can therefore go straight into the lasting map and stay there
    // after a rollback.
    if (auto found = vehicles.find(key); found != vehicles.end()) id = found->second;
    else if (auto inBatch = batchVehicles.find(key); inBatch != batchVehicles.end()) id = inBatch->second;
    else if ((id = db.scalarInt64BoundTextInt(kFindVehicle, piece.sender, kind))) vehicles[key] = *id;
    if (id) {
      // The existing name is left as it is; the name passed in is used for new vehicles only.
      db.prepare(kWidenVehicle)->bind(*id, piece.tFirst, piece.tLast).run();
      return *id;
    }
    const int64_t fresh = nextVehicle++;
    batchVehicles[key] = fresh;
    ++batchVehicleCount;
    db.prepare(kInsertVehicle)->bind(fresh, kind, piece.sender, piece.tFirst, piece.tLast, name).run();
    return fresh;
  }

  int64_t sourceId(const QelHistoryImport::Piece& piece) {
    if (auto found = sources.find(piece.configId); found != sources.end()) return found->second;
    if (auto inBatch = batchSources.find(piece.configId); inBatch != batchSources.end()) return inBatch->second;
    if (const auto id = db.scalarInt64BoundText(kFindSource, piece.configId)) return *id;
    const int64_t fresh = nextSource++;
    if (const auto source = known.find(piece.configId); source != known.end()) {
      const QelHistorySource& s = source->second;
      db.prepare(kInsertSource)
          ->bind(fresh, piece.configId, s.type, s.feed.value_or(piece.feed), s.name, s.host, s.isInternet,
                 piece.tFirst, std::nullopt)
          .run();
    } else {
      db.prepare(kInsertSource)
          ->bind(fresh, piece.configId, "imported", piece.feed, "Imported", std::nullopt, piece.isInternet,
                 piece.tFirst, piece.tLast)
          .run();
    }
    batchSources[piece.configId] = fresh;
    return fresh;
  }

  // Vehicle and source come first because the sighting row holds their ids. The sighting's own id
  // is then used for its record, text and chunks. An error leaves the cleaning up to
  // writePieces().
  void write(const QelHistoryImport::Piece& piece) {
    const int64_t kind = qelHistoryKindId(piece.kind);
    QelHistoryText text;
    if (piece.track) {
      text = QelHistoryText(*piece.track);
    } else {
      text.name = piece.sender;
      text.ids = {qelHistoryPlainSender(piece.sender)};
      text.flags = piece.isInternet ? QelHistorySightingFlags::internet : 0;
    }
    // Without a track the sighting is named after its sender, but the vehicle is stored without a
    // name.
    const int64_t vehicle = vehicleId(piece, kind, piece.track ? text.name : std::nullopt);
    const int64_t source = sourceId(piece);

    int64_t flags = text.flags | QelHistoryImport::kImportedFlag;
    const auto& points = piece.points;
    // all_of is true for an empty range, so without the first test a sighting with no points would
    // get the flag.
    if (!points.empty() && std::all_of(points.begin(), points.end(), [](const auto& p) { return p.relayed; }))
      flags |= QelHistorySightingFlags::allRelayed;
    if (!points.empty() && std::all_of(points.begin(), points.end(), [](const auto& p) { return p.adsc; }))
      flags |= QelHistorySightingFlags::allAdsc;

    // Left empty, these are stored as NULL, which keeps a sighting without points or altitudes
    // apart from one at zero.
    std::optional<int64_t> latMin, latMax, lonMin, lonMax, altMin, altMax, firstLat, firstLon, lastLat, lastLon;
    for (const QelHistoryPoint& p : points) {
      latMin = std::min<int64_t>(latMin.value_or(p.lat), p.lat);
      latMax = std::max<int64_t>(latMax.value_or(p.lat), p.lat);
      lonMin = std::min<int64_t>(lonMin.value_or(p.lon), p.lon);
      lonMax = std::max<int64_t>(lonMax.value_or(p.lon), p.lon);
      if (p.alt) {
        altMin = std::min<int64_t>(altMin.value_or(*p.alt), *p.alt);
        altMax = std::max<int64_t>(altMax.value_or(*p.alt), *p.alt);
      }
    }
    if (!points.empty()) {
      // Relies on readStore() having sorted the piece's points by time.
      firstLat = points.front().lat;
      firstLon = points.front().lon;
      lastLat = points.back().lat;
      lastLon = points.back().lon;
    }

    const int64_t id = nextSighting++;
    auto& sighting = db.prepare(kInsertSighting)
                         ->bind(id, vehicle, kind, source, piece.feed, piece.tFirst, piece.tLast,
                                static_cast<int64_t>(points.size()), latMin, latMax, lonMin, lonMax, altMin, altMax,
                                firstLat, firstLon, lastLat, lastLon, text.name, text.detail, flags);
    sighting.run();
    if (piece.track) {
      const auto record = QelHistorySightingBook::encodeTrack(*piece.track);
      // Fails the whole batch, since a sighting stored without its track would lose data that
      // verify() doesn't count.
      if (!record) throw QelHistoryError(SQLITE_ERROR, "the track of " + piece.sender + " can't be stored");
      db.prepare(kInsertRecord)->bind(id, *record).run();
    }
    db.prepare(kInsertText)
        ->bind(id, joined(text.ids), text.name, joined(text.text))
        .run();

    const int64_t window = chunkWindow(piece.kind);
    for (size_t start = 0; start < points.size();) {
      // Windows are aligned to multiples of their length since 1970, not to the first point. With
      // ten minutes, a point at 1250000 lies in the window that ends at 1800000.
      const int64_t end = windowEnd(points[start].t, window);
      // Takes neighbouring points with the same window end, so each point lands in exactly one
      // chunk. The chunk counts then add up to the sighting's positions, which verify() checks.
      size_t stop = start + 1;
      while (stop < points.size() && windowEnd(points[stop].t, window) == end) ++stop;
      const QelHistoryChunk chunk(std::span<const QelHistoryPoint>(points.data() + start, stop - start));
      db.prepare(kInsertChunk)
          ->bind(id, chunk.tStart, chunk.tEnd, chunk.count, chunk.latMin, chunk.latMax, chunk.lonMin, chunk.lonMax,
                 chunk.altMin, chunk.altMax, chunk.points, chunk.extras)
          .run();
      start = stop;
    }
    ++batchSightings;
    batchPositions += static_cast<int64_t>(points.size());
  }
};

}  // namespace history_import_writer_detail

void QelHistoryImport::writePieces(const std::vector<Piece>& pieces, QelHistoryDatabase& database,
                                   const std::map<std::string, QelHistorySource>& knownSources, Result& result,
                                   const Note& note) {
  namespace d = history_import_writer_detail;
  d::Writer writer(database, knownSources);
  // An empty table has no max(id), so ifnull makes the ids start at 1.
  writer.nextSighting = database.scalarInt64("SELECT ifnull(max(id), 0) + 1 FROM sighting").value_or(1);
  writer.nextVehicle = database.scalarInt64("SELECT ifnull(max(id), 0) + 1 FROM vehicle").value_or(1);
  writer.nextSource = database.scalarInt64("SELECT ifnull(max(id), 0) + 1 FROM source").value_or(1);

  for (size_t first = 0; first < pieces.size();) {
    // A batch takes its first piece whatever its size, so a sighting isn't split over two
    // transactions even when it has more than 5000 points. Pieces of 3000, 1500 and 800 points
    // give one batch of 4500 and another that starts with the 800.
    size_t end = first + 1;
    int64_t points = static_cast<int64_t>(pieces[first].points.size());
    while (end < pieces.size() && points + static_cast<int64_t>(pieces[end].points.size()) <= d::kBatchPoints)
      points += static_cast<int64_t>(pieces[end++].points.size());

    // Remembered so that a failed batch can return its ids.
    const int64_t sightingMark = writer.nextSighting, vehicleMark = writer.nextVehicle, sourceMark = writer.nextSource;
    writer.batchVehicles.clear();
    writer.batchSources.clear();
    writer.batchVehicleCount = writer.batchSightings = writer.batchPositions = 0;
    // Tells a failed BEGIN from a later error; without an open transaction there is nothing to
    // roll back.
    bool begun = false;
    try {
      database.exec("BEGIN IMMEDIATE");
      begun = true;
      for (size_t i = first; i < end; ++i) writer.write(pieces[i]);
      database.exec("COMMIT");
      // Done after COMMIT, because a commit can fail as well and then these ids belong to no row.
      writer.vehicles.insert(writer.batchVehicles.begin(), writer.batchVehicles.end());
      writer.sources.insert(writer.batchSources.begin(), writer.batchSources.end());
      result.vehicles += writer.batchVehicleCount;
      result.sightings += writer.batchSightings;
      result.positions += writer.batchPositions;
    } catch (const QelHistoryError& error) {
      if (begun) {
        try {
          database.exec("ROLLBACK");
        } catch (const QelHistoryError&) {
        }
      }
      if (note)
        note("The DataStore import's transaction of " + std::to_string(end - first) +
             " sightings failed: " + error.description());
      // The error isn't rethrown, so later batches still run; the count alone makes verify()
      // refuse the import, and the old store stays.
      ++result.failedTransactions;
      writer.nextSighting = sightingMark;
      writer.nextVehicle = vehicleMark;
      writer.nextSource = sourceMark;
    }
    first = end;
  }
}

void QelHistoryImport::writeActivity(QelHistoryDatabase& database, const std::vector<Piece>& pieces, int64_t now,
                                     const std::string& resultJson) {
  namespace d = history_import_writer_detail;
  // Read from the file because Writer's ids ended with writePieces(); the config id connects a
  // piece with its row.
  std::map<std::string, int64_t> sourceIds;
  {
    auto rows = database.prepareUncached("SELECT config_id, id FROM source");
    rows->bind();
    while (rows->step())
      if (!rows->isNull(0)) sourceIds[rows->text(0)] = rows->int64(1);
  }
  using Key = QelHistoryActivityCounts::ActivityKey;
  std::map<Key, QelHistoryActivityCounts::ActivityCount> counts;
  std::set<int64_t> hours;
  for (const Piece& piece : pieces) {
    const auto source = sourceIds.find(piece.configId);
    if (source == sourceIds.end()) continue;
    const int64_t kind = qelHistoryKindId(piece.kind);
    // Counted once in the minute the piece starts, even if it has no points.
    counts[Key{qelFloorDivide(piece.tFirst, 60000), source->second, static_cast<int>(kind), 0}].started += 1;
    std::optional<int64_t> previous;
    for (const QelHistoryPoint& point : piece.points) {
      const int64_t minute = qelFloorDivide(point.t, 60000);
      auto& count = counts[Key{minute, source->second, static_cast<int>(kind), 0}];
      // A piece is active once per minute, however many points it has there. Points at 10:00:05,
      // 10:00:40 and 10:01:10 give 10:00 one active and a count of 2, and 10:01 one active and a
      // count of 1. It depends on the points being in time order.
      if (minute != previous) count.active += 1;
      count.count += 1;
      previous = minute;
    }
    hours.insert(qelFloorDivide(piece.tFirst, 3600000));
  }
  for (const auto& [key, count] : counts) {
    database.prepare(d::kInsertActivity)
        ->bind(key.minute, key.sourceId, static_cast<int64_t>(key.kind), static_cast<int64_t>(key.type),
               count.active, count.started, count.count)
        .run();
    // The minute keys are minutes since 1970, so dividing by 60 gives the hour whose summary has
    // to be rebuilt.
    hours.insert(qelFloorDivide(key.minute, 60));
  }
  // The current hour is left out, since its minutes can still gain counts. The minute rows must be
  // written before the roll-up reads them.
  const int64_t currentHour = qelFloorDivide(now, 3600000);
  for (const int64_t hour : hours)
    if (hour < currentHour) database.prepare(d::kRollUpHour)->bind(hour * 60, (hour + 1) * 60).run();
  // Commits or disappears together with the activity rows, as finish() holds the transaction
  // around both.
  database.prepare(d::kMarker)->bind(resultJson).run();
}

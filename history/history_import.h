#pragma once
// The one-time import of the previous version's key-value store ("DataStore.sqlite") into the
// history file, run by the recorder's open on its write queue.
//
// The old file is read once through a read-only connection: its track and waypoint records
// (Base64 JSON inside a JSON value) become pieces, one per future sighting, cut by per-kind gaps
// and day rules; damaged track records that still name their sender and source are salvaged, and
// waypoints without a known track are gathered by sender. The pieces are written in transactions
// of at most 5000 points, every sighting flagged 1024 (imported). A batch that fails is rolled back
// and counted; then verification (the flagged rows counted in the file against what was read and
// written) fails, nothing is deleted and no marker is written, and the next open deletes the
// flagged rows and imports again from the start. Once verified, the activity counts and the marker
// row "datastore_imported" (the result as JSON) are written in one transaction and the old files
// are deleted. Nothing here throws out of run(); problems go to the optional debug note.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/json_value.h"
#include "history/history_database.h"
#include "history/history_item.h"
#include "history/history_point.h"
#include "history/history_recorder_calendar.h"
#include "history/history_sighting_flags.h"
#include "model/track.h"
#include "model/waypoint.h"

struct QelHistoryImport {
  static constexpr const char* kMarkerKey = "datastore_imported";
  static constexpr int64_t kImportedFlag = QelHistorySightingFlags::imported;

  struct Result {
    int64_t tracksRead = 0;
    int64_t waypointsRead = 0;
    int64_t unreadableTracks = 0;
    int64_t unreadableWaypoints = 0;
    int64_t waypointsWithoutPosition = 0;
    int64_t orphanWaypoints = 0;
    int64_t vehicles = 0;
    int64_t sightings = 0;
    int64_t positions = 0;
    int64_t failedTransactions = 0;
    int64_t milliseconds = 0;
    bool completed = false;
    bool deleted = false;

    QelJsonValue toJson() const;
    // Every member required; nothing otherwise.
    static std::optional<Result> fromJson(const QelJsonValue& json);
    friend bool operator==(const Result&, const Result&) = default;
  };

  // One future sighting.
  struct Piece {
    std::string sender;
    QelTrackKind kind = QelTrackKind::aircraft;
    std::string feed;
    std::string configId;  // upper-case UUID text, or "imported"
    bool isInternet = false;
    std::optional<QelTrack> track;  // none for waypoints without a known track
    std::vector<QelHistoryPoint> points;
    int64_t tFirst = 0;
    int64_t tLast = 0;
  };

  // Where the diagnostic lines go; may be empty.
  using Note = std::function<void(const std::string&)>;

  // Imports the store at `store` unless the marker says it was done (then only the old files are
  // deleted again and nothing is returned). `forgetDefaults` runs when the old files are deleted
  // (the facade removes the previous version's "recentBalloonTracks"). Never throws.
  static std::optional<Result> run(QelHistoryDatabase& database, const std::filesystem::path& store,
                                   const std::map<std::string, QelHistorySource>& knownSources,
                                   const QelHistoryCalendar& calendar, int64_t now,
                                   const std::function<void()>& forgetDefaults = {}, const Note& note = {});

  // Driver steps (history_import.cpp); each throws QelHistoryError.
  static void clearPartial(QelHistoryDatabase& database);
  static void deleteImported(QelHistoryDatabase& database, const std::string& subquery);
  static void verify(QelHistoryDatabase& database, Result& result, const Note& note = {});
  static void finish(QelHistoryDatabase& database, const std::vector<Piece>& pieces, Result& result,
                     int64_t now);
  static void deleteOldFiles(const std::filesystem::path& store, const Note& note = {});

  // Reading the old store (history_import_reader.cpp) -------------------------------------------

  // Every piece of the store, by tFirst; counts what it meets into `result`.
  static std::vector<Piece> readStore(QelHistoryDatabase& old, const QelHistoryCalendar& calendar,
                                      Result& result);
  // Calls `row` with the id (the key without `prefix`) and the record bytes (empty when the value
  // is no JSON object with Base64 "objectData") of every row of `table` whose key starts with
  // `prefix`, by rowid, 5000 rows a page.
  static void pageRows(QelHistoryDatabase& old, const std::string& table, const std::string& prefix,
                       const std::function<void(const std::string& id, std::span<const uint8_t> bytes)>& row);
  // A track from a record that no longer decodes whole but names its sender and source.
  static std::optional<QelTrack> salvageTrack(std::span<const uint8_t> bytes);
  static std::vector<Piece> cutPieces(const std::vector<QelHistoryPoint>& points, const Piece& piece,
                                      const QelHistoryCalendar& calendar);
  static QelTrackKind waypointKind(const QelWaypoint& waypoint);
  // The point of a positioned waypoint; nothing when its time or position does not fit.
  static std::optional<QelHistoryPoint> point(const QelWaypoint& waypoint);

  // Writing the pieces (history_import_writer.cpp) ----------------------------------------------

  static void writePieces(const std::vector<Piece>& pieces, QelHistoryDatabase& database,
                          const std::map<std::string, QelHistorySource>& knownSources, Result& result,
                          const Note& note = {});
  // The activity rows, the hourly rows of past hours and the marker row (inside finish()).
  static void writeActivity(QelHistoryDatabase& database, const std::vector<Piece>& pieces, int64_t now,
                            const std::string& resultJson);
};

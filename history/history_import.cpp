// The import's driver: the marker, clearing an unfinished attempt, verification, the final
// transaction and the deletion of the old files.

#include "history/history_import.h"

#include <chrono>
#include <system_error>

#include "history/history_statement.h"

namespace history_import_detail {

// Moves the old store's data into the history file once and then removes the old files. run()
// looks for the marker row first; without it, rows left by an unfinished attempt are deleted, the
// store is read into pieces, the pieces are written in batches and the file's counts are compared
// with the counts gathered on the way. The steps share one Result, whose completed member decides
// whether finish() writes the marker and whether run() deletes the files. The marker is committed
// before the deletion, so a stop between the two leaves only files that the next run removes.
int64_t elapsedMillis(std::chrono::steady_clock::time_point start) {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now() - start).count() / 1000000;
}

// Swallows a failure of the ROLLBACK itself, so that the callers can rethrow the error that made
// them give up.
void rollback(QelHistoryDatabase& database) {
  try {
    database.exec("ROLLBACK");
  } catch (const QelHistoryError&) {
  }
}

std::string fieldList(const QelHistoryImport::Result& r) {
  return "tracksRead " + std::to_string(r.tracksRead) + ", waypointsRead " + std::to_string(r.waypointsRead) +
         ", unreadableTracks " + std::to_string(r.unreadableTracks) + ", unreadableWaypoints " +
         std::to_string(r.unreadableWaypoints) + ", waypointsWithoutPosition " +
         std::to_string(r.waypointsWithoutPosition) + ", orphanWaypoints " + std::to_string(r.orphanWaypoints) +
         ", vehicles " + std::to_string(r.vehicles) + ", sightings " + std::to_string(r.sightings) +
         ", positions " + std::to_string(r.positions) + ", failedTransactions " +
         std::to_string(r.failedTransactions) + ", milliseconds " + std::to_string(r.milliseconds) +
         ", completed " + (r.completed ? "true" : "false") + ", deleted " + (r.deleted ? "true" : "false");
}

}  // namespace history_import_detail

// These keys are the stored form of the marker's value, and fromJson() asks for each of them, so
// renaming one makes values stored earlier unreadable to it.
QelJsonValue QelHistoryImport::Result::toJson() const {
  using J = QelJsonValue;
  return J::object({{"tracksRead", J::integer(tracksRead)},
                    {"waypointsRead", J::integer(waypointsRead)},
                    {"unreadableTracks", J::integer(unreadableTracks)},
                    {"unreadableWaypoints", J::integer(unreadableWaypoints)},
                    {"waypointsWithoutPosition", J::integer(waypointsWithoutPosition)},
                    {"orphanWaypoints", J::integer(orphanWaypoints)},
                    {"vehicles", J::integer(vehicles)},
                    {"sightings", J::integer(sightings)},
                    {"positions", J::integer(positions)},
                    {"failedTransactions", J::integer(failedTransactions)},
                    {"milliseconds", J::integer(milliseconds)},
                    {"completed", J::boolean(completed)},
                    {"deleted", J::boolean(deleted)}});
}

std::optional<QelHistoryImport::Result> QelHistoryImport::Result::fromJson(const QelJsonValue& json) {
  Result r;
  // Each key is paired with the address of its member in r, so one loop can check and assign them.
  // A new counter has to be added here, in toJson() and in fieldList().
  const std::pair<const char*, int64_t*> counters[] = {
      {"tracksRead", &r.tracksRead},         {"waypointsRead", &r.waypointsRead},
      {"unreadableTracks", &r.unreadableTracks}, {"unreadableWaypoints", &r.unreadableWaypoints},
      {"waypointsWithoutPosition", &r.waypointsWithoutPosition}, {"orphanWaypoints", &r.orphanWaypoints},
      {"vehicles", &r.vehicles},             {"sightings", &r.sightings},
      {"positions", &r.positions},           {"failedTransactions", &r.failedTransactions},
      {"milliseconds", &r.milliseconds}};
  for (const auto& [key, field] : counters) {
    const QelJsonValue* value = json.find(key);
    const auto number = value && value->isNumber() ? value->intValue() : std::nullopt;
    // One missing or unusable value gives up on the whole result, so a caller can't mistake a
    // default zero for a stored count.
    if (!number) return std::nullopt;
    *field = *number;
  }
  const std::pair<const char*, bool*> flags[] = {{"completed", &r.completed}, {"deleted", &r.deleted}};
  for (const auto& [key, field] : flags) {
    const QelJsonValue* value = json.find(key);
    const auto flag = value ? value->boolValue() : std::nullopt;
    if (!flag) return std::nullopt;
    *field = *flag;
  }
  return r;
}

std::optional<QelHistoryImport::Result> QelHistoryImport::run(
    QelHistoryDatabase& database, const std::filesystem::path& store,
    const std::map<std::string, QelHistorySource>& knownSources, const QelHistoryCalendar& calendar, int64_t now,
    const std::function<void()>& forgetDefaults, const Note& note) {
  namespace d = history_import_detail;
  const auto start = std::chrono::steady_clock::now();
  std::optional<int64_t> marked;
  // If the query fails, marked stays empty and the import goes ahead as if there were no marker.
  try {
    marked = database.scalarInt64BoundText("SELECT count(*) FROM meta WHERE key = ?1", kMarkerKey);
  } catch (const QelHistoryError&) {
  }
  if (marked.value_or(0) >= 1) {
    // The marker may have been committed by a run that didn't get rid of the files, so their
    // deletion is tried again here.
    deleteOldFiles(store, note);
    if (forgetDefaults) forgetDefaults();
    return std::nullopt;
  }

  Result result;
  try {
    // Has to come before the writing: verify() counts every flagged row in the file, so leftovers
    // of an earlier attempt would be added to the new rows and spoil the comparison.
    clearPartial(database);
    QelHistoryDatabase old(store.string(), true, false);
    const std::vector<Piece> pieces = readStore(old, calendar, result);
    writePieces(pieces, database, knownSources, result, note);
    verify(database, result, note);
    // Taken before finish() because the marker's JSON contains it; the time spent in finish() and
    // on the deletion isn't included.
    result.milliseconds = d::elapsedMillis(start);
    finish(database, pieces, result, now);
    // Closed before deleteOldFiles(), so that this connection no longer holds the files when they
    // are removed.
    old.close();
  } catch (const QelHistoryError& error) {
    if (note) note("The DataStore import stopped: " + error.description());
    result.milliseconds = d::elapsedMillis(start);
    return result;
  }
  if (result.completed) {
    deleteOldFiles(store, note);
    if (forgetDefaults) forgetDefaults();
    std::error_code error;
    result.deleted = !std::filesystem::exists(store, error);
    try {
      // finish() stored the marker with deleted still false, so the row is replaced with one that
      // tells how the deletion went. A failure may be ignored, because the row from finish()
      // already stops a second import.
      database.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES('datastore_imported', ?1)")
          ->bind(result.toJson().jsonText())
          .run();
    } catch (const QelHistoryError&) {
    }
  }
  if (note) note("The DataStore import: " + d::fieldList(result));
  return result;
}

void QelHistoryImport::clearPartial(QelHistoryDatabase& database) {
  const auto flagged =
      database.scalarInt64Bound("SELECT count(*) FROM sighting WHERE flags & ?1 != 0", kImportedFlag);
  // Flagged rows without a marker belong to an attempt that didn't get through finish(). Activity
  // rows need no clearing, since they are committed together with the marker.
  if (flagged.value_or(0) < 1) return;
  const std::string subquery = "(SELECT id FROM sighting WHERE flags & " + std::to_string(kImportedFlag) + " != 0)";
  database.exec("BEGIN IMMEDIATE");
  try {
    deleteImported(database, subquery);
    database.exec("COMMIT");
  } catch (const QelHistoryError&) {
    history_import_detail::rollback(database);
    throw;
  }
}

void QelHistoryImport::deleteImported(QelHistoryDatabase& database, const std::string& subquery) {
  // The subquery reads the sighting table, so the rows that refer to a sighting go first. With the
  // sightings deleted earlier it would select nothing and the chunks, texts and records would be
  // stranded.
  database.exec("DELETE FROM track_chunk WHERE sighting_id IN " + subquery);
  database.exec("DELETE FROM sighting_text WHERE rowid IN " + subquery);
  database.exec("DELETE FROM sighting_record WHERE sighting_id IN " + subquery);
  database.exec("DELETE FROM sighting WHERE id IN " + subquery);
  // Works only after the sightings are gone. A vehicle that still has an unflagged sighting stays,
  // and so do source rows, which the next attempt finds again by config_id.
  database.exec("DELETE FROM vehicle WHERE NOT EXISTS (SELECT 1 FROM sighting WHERE vehicle_id = vehicle.id)");
}

void QelHistoryImport::verify(QelHistoryDatabase& database, Result& result, const Note& note) {
  const int64_t n =
      database.scalarInt64Bound("SELECT count(*) FROM sighting WHERE flags & ?1 != 0", kImportedFlag).value_or(0);
  // SQL's sum() over no rows is NULL, so ifnull makes an import without sightings count as 0.
  const int64_t p = database
                        .scalarInt64Bound("SELECT ifnull(sum(positions), 0) FROM sighting WHERE flags & ?1 != 0",
                                          kImportedFlag)
                        .value_or(0);
  const int64_t c = database
                        .scalarInt64Bound("SELECT ifnull(sum(n), 0) FROM track_chunk WHERE sighting_id IN (SELECT "
                                          "id FROM sighting WHERE flags & ?1 != 0)",
                                          kImportedFlag)
                        .value_or(0);
  // The points that should have reached the file: 1000 waypoints read, 3 unreadable and 7 without
  // a position leave 990. Orphan waypoints aren't subtracted, since they are written in pieces
  // too.
  const int64_t read = result.waypointsRead - result.unreadableWaypoints - result.waypointsWithoutPosition;
  // The positions claimed by the sighting rows and the points held in the chunks are compared
  // separately, so a sighting whose chunks are incomplete is noticed. Unreadable tracks don't
  // prevent completion, and an empty store passes with zeros.
  result.completed = result.failedTransactions == 0 && n == result.sightings && p == result.positions &&
                     c == result.positions && c == read;
  if (!result.completed && note)
    note("The DataStore import doesn't match: " + std::to_string(n) + " sightings and " + std::to_string(p) +
         " positions (" + std::to_string(c) + " in chunks) in the file, " + std::to_string(result.sightings) +
         " and " + std::to_string(result.positions) + " written, " + std::to_string(read) + " read");
}

void QelHistoryImport::finish(QelHistoryDatabase& database, const std::vector<Piece>& pieces, Result& result,
                              int64_t now) {
  if (!result.completed) return;
  Result marked = result;
  // The files still exist when this copy is stored, so the marker must not claim their deletion
  // yet.
  marked.deleted = false;
  database.exec("BEGIN IMMEDIATE");
  try {
    // Shares one transaction with the marker because the activity statement adds to existing
    // counts: activity committed without a marker would be added again by the next import.
    writeActivity(database, pieces, now, marked.toJson().jsonText());
    database.exec("COMMIT");
  } catch (const QelHistoryError&) {
    history_import_detail::rollback(database);
    throw;
  }
}

void QelHistoryImport::deleteOldFiles(const std::filesystem::path& store, const Note& note) {
  // SQLite keeps its rollback journal, write-ahead log and shared memory beside the database under
  // these suffixes. Each path is handled on its own, so one that can't be removed doesn't keep the
  // others.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const std::filesystem::path path = store.string() + suffix;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) continue;
    if (!std::filesystem::remove(path, error) && note)
      note("The DataStore's " + path.string() + " couldn't be deleted: " + error.message());
  }
  std::error_code error;
  const std::filesystem::path folder = store.parent_path();
  // The folder goes only when nothing else is in it; if it can't be examined, it is left alone.
  if (std::filesystem::is_empty(folder, error) && !error) std::filesystem::remove(folder, error);
}

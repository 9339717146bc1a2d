/*
 * Defines the tables and indexes of the SQLite history file and brings a file up to
 * kSchemaVersion. prepareSchema reads user_version, then creates the schema in an empty file, runs
 * the upgrade steps still owed, or hands back a newer version without changing the file. Creation
 * and each upgrade step set user_version in the same transaction as their changes, so the number
 * always matches what was committed. configureTextIndexes needs the text tables to exist already.
 */
#include "history/history_schema.h"

#include <algorithm>

#include "history/history_database.h"
#include "model/track_kind.h"

// Asks the library loaded at run time, not the headers compiled against, since the two can differ.
bool qelHistoryHasContentlessText() {
  return sqlite3_libversion_number() >= kQelHistoryContentlessTextVersion;
}

// Plain CREATE TABLE statements fail where the tables exist, so this runs only on an empty file. A
// new file gets the whole script and skips the upgrade steps: a schema change belongs both here
// and in upgradeSchema.
const std::string& qelHistorySchemaScript() {
  static const std::string script =
      "CREATE TABLE meta(\n"
      "  key TEXT PRIMARY KEY,\n"
      "  value ANY\n"
      ") STRICT, WITHOUT ROWID;\n"
      "CREATE TABLE kind(\n"
      "  id INTEGER PRIMARY KEY,\n"
      "  name TEXT NOT NULL UNIQUE\n"
      ") STRICT;\n"
      "CREATE TABLE event_type(\n"
      "  id INTEGER PRIMARY KEY,\n"
      "  name TEXT NOT NULL UNIQUE\n"
      ") STRICT;\n"
      "CREATE TABLE source(\n"
      "  id INTEGER PRIMARY KEY,\n"
      "  config_id TEXT NOT NULL UNIQUE,\n"
      "  type TEXT NOT NULL,\n"
      "  feed TEXT,\n"
      "  name TEXT NOT NULL,\n"
      "  host TEXT,\n"
      "  internet INTEGER NOT NULL,\n"
      "  added INTEGER NOT NULL,\n"
      "  removed INTEGER\n"
      ") STRICT;\n"
      "CREATE TABLE vehicle(\n"
      "  id INTEGER PRIMARY KEY,\n"
      "  kind INTEGER NOT NULL,\n"
      "  sender TEXT NOT NULL,\n"
      "  first_seen INTEGER NOT NULL,\n"
      "  last_seen INTEGER NOT NULL,\n"
      "  name TEXT\n"
      ") STRICT;\n"
      "CREATE UNIQUE INDEX vehicle_sender ON vehicle(sender, kind);\n"
      "CREATE INDEX vehicle_last_seen ON vehicle(last_seen);\n"
      "CREATE TABLE sighting(\n"
      "  id INTEGER PRIMARY KEY,\n"
      "  vehicle_id INTEGER NOT NULL,\n"
      "  kind INTEGER NOT NULL,\n"
      "  source_id INTEGER NOT NULL,\n"
      "  feed TEXT NOT NULL,\n"
      "  t_first INTEGER NOT NULL,\n"
      "  t_last INTEGER NOT NULL,\n"
      "  positions INTEGER NOT NULL DEFAULT 0,\n"
      "  reports INTEGER NOT NULL DEFAULT 0,\n"
      "  events INTEGER NOT NULL DEFAULT 0,\n"
      "  lat_min INTEGER,\n"
      "  lat_max INTEGER,\n"
      "  lon_min INTEGER,\n"
      "  lon_max INTEGER,\n"
      "  alt_min INTEGER,\n"
      "  alt_max INTEGER,\n"
      "  first_lat INTEGER,\n"
      "  first_lon INTEGER,\n"
      "  last_lat INTEGER,\n"
      "  last_lon INTEGER,\n"
      "  name TEXT,\n"
      "  detail TEXT,\n"
      "  flags INTEGER NOT NULL DEFAULT 0\n"
      ") STRICT;\n"
      "CREATE INDEX sighting_area ON sighting(t_first, lat_min, lat_max, lon_min, lon_max, kind);\n"
      "CREATE INDEX sighting_kind ON sighting(kind, t_first);\n"
      "CREATE INDEX sighting_vehicle ON sighting(vehicle_id, t_first);\n"
      "CREATE INDEX IF NOT EXISTS sighting_reload ON sighting(t_first) WHERE flags & 2048 != 0;\n"
      "CREATE TABLE sighting_record(\n"
      "  sighting_id INTEGER PRIMARY KEY,\n"
      "  format INTEGER NOT NULL,\n"
      "  record BLOB NOT NULL\n"
      ") STRICT;\n"
      "CREATE TABLE track_chunk(\n"
      "  id INTEGER PRIMARY KEY,\n"
      "  sighting_id INTEGER NOT NULL,\n"
      "  t_start INTEGER NOT NULL,\n"
      "  t_end INTEGER NOT NULL,\n"
      "  n INTEGER NOT NULL,\n"
      "  lat_min INTEGER NOT NULL,\n"
      "  lat_max INTEGER NOT NULL,\n"
      "  lon_min INTEGER NOT NULL,\n"
      "  lon_max INTEGER NOT NULL,\n"
      "  alt_min INTEGER,\n"
      "  alt_max INTEGER,\n"
      "  points BLOB NOT NULL,\n"
      "  extras BLOB\n"
      ") STRICT;\n"
      "CREATE INDEX chunk_sighting ON track_chunk(sighting_id, t_start);\n"
      "CREATE INDEX chunk_time ON track_chunk(t_start, t_end, lat_min, lat_max, lon_min, lon_max);\n"
      "CREATE TABLE position_tail(\n"
      "  id INTEGER PRIMARY KEY,\n"
      "  sighting_id INTEGER NOT NULL,\n"
      "  seal INTEGER NOT NULL,\n"
      "  t INTEGER NOT NULL,\n"
      "  lat INTEGER NOT NULL,\n"
      "  lon INTEGER NOT NULL,\n"
      "  alt INTEGER,\n"
      "  speed INTEGER,\n"
      "  heading INTEGER,\n"
      "  flags INTEGER NOT NULL,\n"
      "  extra BLOB\n"
      ") STRICT;\n"
      "CREATE TABLE event(\n"
      "  id INTEGER PRIMARY KEY,\n"
      "  t INTEGER NOT NULL,\n"
      "  type INTEGER NOT NULL,\n"
      "  source_id INTEGER NOT NULL,\n"
      "  sighting_id INTEGER,\n"
      "  subject TEXT,\n"
      "  peer TEXT,\n"
      "  lat INTEGER,\n"
      "  lon INTEGER,\n"
      "  summary TEXT,\n"
      "  format INTEGER NOT NULL,\n"
      "  payload BLOB\n"
      ") STRICT;\n"
      "CREATE INDEX event_time ON event(t);\n"
      "CREATE INDEX event_kind ON event(type, t);\n"
      "CREATE INDEX event_sighting ON event(sighting_id, t) WHERE sighting_id IS NOT NULL;\n"
      "CREATE TABLE activity(\n"
      "  minute INTEGER NOT NULL,\n"
      "  source_id INTEGER NOT NULL,\n"
      "  kind INTEGER NOT NULL,\n"
      "  type INTEGER NOT NULL,\n"
      "  active INTEGER NOT NULL,\n"
      "  started INTEGER NOT NULL,\n"
      "  count INTEGER NOT NULL,\n"
      "  PRIMARY KEY(minute, source_id, kind, type)\n"
      ") STRICT, WITHOUT ROWID;\n"
      "CREATE TABLE activity_hour(\n"
      "  hour INTEGER NOT NULL,\n"
      "  source_id INTEGER NOT NULL,\n"
      "  kind INTEGER NOT NULL,\n"
      "  type INTEGER NOT NULL,\n"
      "  active INTEGER NOT NULL,\n"
      "  started INTEGER NOT NULL,\n"
      "  count INTEGER NOT NULL,\n"
      "  PRIMARY KEY(hour, source_id, kind, type)\n"
      ") STRICT, WITHOUT ROWID;\n"
      "CREATE TABLE raw_block(\n"
      "  id INTEGER PRIMARY KEY,\n"
      "  source_id INTEGER NOT NULL,\n"
      "  t_start INTEGER NOT NULL,\n"
      "  t_end INTEGER NOT NULL,\n"
      "  lines INTEGER NOT NULL,\n"
      "  format INTEGER NOT NULL,\n"
      "  data BLOB NOT NULL\n"
      ") STRICT;\n"
      "CREATE INDEX raw_block_time ON raw_block(source_id, t_start);\n";
  return script;
}

// With contentless set, the index keeps no copy of the indexed text, and contentless_delete still
// lets rows be deleted by rowid. Without it the tables are ordinary FTS5 tables that store the
// text as well. The prefix option adds indexes for two- and three-character beginnings, which
// speeds up search while typing.
std::string qelHistoryTextScript(bool contentless) {
  const std::string options =
      std::string(contentless ? "  content = '', contentless_delete = 1,\n" : "") +
      "  tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3'\n";
  return "CREATE VIRTUAL TABLE sighting_text USING fts5(\n"
         "  ids, name, text,\n" +
         options +
         ");\n"
         "CREATE VIRTUAL TABLE event_text USING fts5(\n"
         "  subject, text,\n" +
         options + ");\n";
}

// Connection settings ------------------------------------------------------------------------

void QelHistoryDatabase::configure(bool writer) {
  // The schema declares no foreign keys, so deleting a sighting leaves its chunks, record and
  // events for the caller to remove.
  exec("PRAGMA foreign_keys = OFF");
  exec("PRAGMA temp_store = MEMORY");
  exec("PRAGMA busy_timeout = 5000");
  // A negative cache_size counts KiB instead of pages: 16 MiB for the writer, 32 MiB for a reader.
  exec(writer ? "PRAGMA cache_size = -16384" : "PRAGMA cache_size = -32768");
  if (!writer) return;
  // In WAL mode NORMAL skips the sync at each commit: a power cut can lose the latest commits but
  // does not damage the file.
  exec("PRAGMA synchronous = NORMAL");
  // Cuts a WAL file that grew past 64 MiB back to that size once it is reset after a checkpoint.
  exec("PRAGMA journal_size_limit = 67108864");
}

// Version check, new file and upgrade ---------------------------------------------------------

std::optional<int32_t> QelHistoryDatabase::prepareSchema(int64_t now, std::string_view appVersion) {
  const int64_t version = scalarInt64("PRAGMA user_version").value_or(0);
  // Returned before anything is written; a result therefore means the file is too new, and nullopt
  // that it is ready for use.
  if (version > kSchemaVersion) return static_cast<int32_t>(version);
  if (version == 0) {
    // Version 0 is also what SQLite reports for a brand-new file, so the table count tells an
    // empty file from an unnumbered one that already holds tables.
    const int64_t tables =
        scalarInt64("SELECT count(*) FROM sqlite_schema WHERE type = 'table'").value_or(0);
    if (tables == 0)
      createSchema(now, appVersion);
    else
      upgradeSchema(0);
  } else {
    upgradeSchema(static_cast<int32_t>(version));
  }
  return std::nullopt;
}

// Takes the write lock at BEGIN, so waiting for another writer happens before any work, not
// halfway through it.
void QelHistoryDatabase::inImmediateTransaction(const std::function<void()>& work) {
  inTransaction("BEGIN IMMEDIATE", work);
}

// A plain BEGIN takes no lock yet; the first read fixes the snapshot that the later reads in
// `work` share.
void QelHistoryDatabase::inReadTransaction(const std::function<void()>& work) {
  inTransaction("BEGIN", work);
}

// BEGIN stays outside the try: if it fails, no transaction was opened and there is nothing to roll
// back. A failing COMMIT does reach the rollback.
void QelHistoryDatabase::inTransaction(const char* begin, const std::function<void()>& work) {
  exec(begin);
  try {
    work();
    exec("COMMIT");
  } catch (...) {
    // SQLite may have rolled back by itself, for example on a full disk, and ROLLBACK then fails.
    // That error is dropped so the caller gets the one that caused it.
    try {
      exec("ROLLBACK");
    } catch (const QelHistoryError&) {
    }
    throw;
  }
}

void QelHistoryDatabase::createSchema(int64_t now, std::string_view appVersion) {
  // These settings come before the first table and outside the transaction: auto_vacuum cannot be
  // switched on once tables exist, journal_mode cannot change to WAL inside a transaction, and
  // page_size is fixed once WAL is on.
  exec("PRAGMA page_size = 4096");
  exec("PRAGMA auto_vacuum = INCREMENTAL");
  exec("PRAGMA journal_mode = WAL");
  inImmediateTransaction([&] {
    exec(qelHistorySchemaScript());
    exec(qelHistoryTextScript(qelHistoryHasContentlessText()));
    {
      const auto insertKind = prepareUncached("INSERT INTO kind(id, name) VALUES(?1, ?2)");
      // Ids run 1, 2, 3 in list order. Reordering the list would renumber kinds in new files only,
      // while existing files keep their rows.
      int64_t id = 0;
      for (const QelTrackKind kind : kQelTrackKindAllCases)
        insertKind->bind(++id, qelTrackKindName(kind)).run();
    }
    {
      const auto insertType = prepareUncached("INSERT INTO event_type(id, name) VALUES(?1, ?2)");
      for (const auto& [id, name] : kQelHistoryEventTypeRows) insertType->bind(id, name).run();
    }
    const auto insertMeta =
        prepareUncached("INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)");
    insertMeta->bind("created", now).run();
    insertMeta->bind("app_version", appVersion).run();
    // Part of the transaction: if creation fails, the file stays at version 0 without tables, and
    // the next opening creates it afresh.
    exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  });
}

void QelHistoryDatabase::upgradeSchema(int32_t from) {
  if (from >= kSchemaVersion) return;
  // Below version 0 a step only renumbers the file: a damaged, hugely negative version is brought
  // in by the same last steps instead of billions of empty transactions.
  const int32_t start = std::max<int32_t>(from, -1);
  // One transaction per step, so an interrupted upgrade resumes after the last committed one. From
  // 1 the first target is 2; from -7, start is -1 and the targets begin at 0.
  for (int32_t target = start + 1; target <= kSchemaVersion; ++target) {
    inImmediateTransaction([&] {
      // In SQLite & binds tighter than !=, unlike in C++, so flags 2049 gives 2048 != 0 and is
      // indexed. A query uses this partial index only if its WHERE contains the same condition.
      if (target == 2)
        exec("CREATE INDEX IF NOT EXISTS sighting_reload ON sighting(t_first) WHERE flags & 2048 != 0;");
      exec("PRAGMA user_version = " + std::to_string(target));
    });
  }
}

void QelHistoryDatabase::configureTextIndexes() {
  // 'deletemerge' is unknown before 3.43.0: setting it there fails and would leave the history
  // read-only.
  if (!qelHistoryHasContentlessText()) return;
  // FTS5 takes options as an insert into the column named like the table, and keeps them in the
  // file. A deletemerge of 0 means deleted rows alone never make a segment due for merging.
  for (const char* table : {"sighting_text", "event_text"}) {
    const std::string name(table);
    exec("INSERT INTO " + name + "(" + name + ", rank) VALUES('deletemerge', 0)");
  }
}

// The layout of a new history file, the upgrade of older ones and the connection settings, on
// real SQLite files.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "history/history_database.h"
#include "history/history_schema.h"

namespace schema_test_detail {

// Checks on real files what prepareSchema makes of a new, older, newer or unsuitable history, and
// which settings configure gives a connection. Each test works in its own temporary directory.
// open() connects and configures but leaves the schema to the test, because the result of
// prepareSchema is itself under test: nothing for a usable file, the file's version for one that
// is too new. makeOlderFile uses a connection of its own and closes it before returning, so the
// test that follows opens the file afresh.
class HistorySchema : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/qel-historyschema-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    path = (dir / "History.sqlite").string();
  }
  // Removing the whole directory also takes the log and shared-memory files that SQLite puts
  // beside the database.
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::unique_ptr<QelHistoryDatabase> open() {
    auto db = std::make_unique<QelHistoryDatabase>(path, false, true);
    db->configure(true);
    return db;
  }

  // Returns the first column of each row as text, in the order of the query, so integers arrive as
  // decimal strings.
  std::vector<std::string> column(QelHistoryDatabase& db, const std::string& sql) {
    std::vector<std::string> values;
    auto& statement = db.prepare(sql)->bind();
    while (statement.step()) values.push_back(statement.text(0));
    return values;
  }

  // Reads the main file only. Changes still in the write-ahead log are not seen, so connections
  // have to be closed first.
  std::string fileBytes() {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // An older file: the tables of the current schema without sighting_reload, at `version`.
  void makeOlderFile(int version) {
    auto db = open();
    std::string script = qelHistorySchemaScript();
    const std::string reload =
        "CREATE INDEX IF NOT EXISTS sighting_reload ON sighting(t_first) WHERE flags & 2048 != 0;\n";
    // If the index statement in the schema is ever reworded, find returns npos and erase throws,
    // so the tests cannot go on with a file that is not really older.
    script.erase(script.find(reload), reload.size());
    // The version is set in the same transaction as the tables, so both are committed together.
    db->exec("BEGIN;" + script + "PRAGMA user_version = " + std::to_string(version) + "; COMMIT;");
  }

  std::filesystem::path dir;
  std::string path;
};

TEST_F(HistorySchema, NewFileLayout) {
  auto db = open();
  EXPECT_EQ(db->prepareSchema(1700000000000, "1.4"), std::nullopt);

  // The filter leaves out the helper tables that FTS5 creates, such as sighting_text_data. The
  // underscores are escaped because LIKE treats a bare one as any character. Ordering by rowid
  // gives the order of creation.
  EXPECT_EQ(column(*db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                        "'%\\_text\\_%' ESCAPE '\\' ORDER BY rowid"),
            (std::vector<std::string>{"meta", "kind", "event_type", "source", "vehicle", "sighting",
                                      "sighting_record", "track_chunk", "position_tail", "event",
                                      "activity", "activity_hour", "raw_block", "sighting_text",
                                      "event_text"}));
  // Indexes that SQLite creates by itself for a key or a unique column have no SQL text and are
  // skipped.
  EXPECT_EQ(column(*db, "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL "
                        "ORDER BY rowid"),
            (std::vector<std::string>{"vehicle_sender", "vehicle_last_seen", "sighting_area",
                                      "sighting_kind", "sighting_vehicle", "sighting_reload",
                                      "chunk_sighting", "chunk_time", "event_time", "event_kind",
                                      "event_sighting", "raw_block_time"}));
  // Sightings and events store these numbers rather than the names, so an existing id must keep
  // its meaning in files already written.
  EXPECT_EQ(column(*db, "SELECT id || ' ' || name FROM kind ORDER BY id"),
            (std::vector<std::string>{"1 aircraft", "2 station", "3 vessel", "4 gps", "5 drone",
                                      "6 balloon", "7 transit", "8 glider"}));
  EXPECT_EQ(column(*db, "SELECT id || ' ' || name FROM event_type ORDER BY id"),
            (std::vector<std::string>{"1 aprsMessage", "2 aprsStatus", "3 aprsWeather",
                                      "4 aprsTelemetry", "10 acars", "11 vdl2", "20 fisbProduct",
                                      "30 aisSafety", "40 droneOperator", "50 balloonBurst",
                                      "51 balloonLanding", "60 emergency"}));
  EXPECT_EQ(column(*db, "SELECT key || ' ' || typeof(value) || ' ' || value FROM meta ORDER BY key"),
            (std::vector<std::string>{"app_version text 1.4", "created integer 1700000000000"}));
  EXPECT_EQ(db->scalarInt64("PRAGMA user_version"), 2);
  // SQLite fixes the page size and the vacuum mode when the first table is created, short of a
  // full VACUUM, so a new file needs them from the start.
  EXPECT_EQ(db->scalarInt64("PRAGMA page_size"), 4096);
  EXPECT_EQ(db->scalarInt64("PRAGMA auto_vacuum"), 2);  // incremental
  EXPECT_EQ(column(*db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  // STRICT tables refuse a value of the wrong type.
  EXPECT_THROW(db->exec("INSERT INTO vehicle(id, kind, sender, first_seen, last_seen) "
                        "VALUES(1, 'x', 's', 0, 0)"),
               QelHistoryError);

  // The full-text tables keep their content on a library before 3.43.0 and are contentless after.
  const std::string textSql = column(*db, "SELECT sql FROM sqlite_schema WHERE name = 'sighting_text'")[0];
  // Comparing the two answers lets the same line hold on libraries with and without the option.
  EXPECT_EQ(textSql.find("contentless_delete") != std::string::npos, qelHistoryHasContentlessText());
  EXPECT_NE(qelHistoryTextScript(true).find("content = '', contentless_delete = 1,\n  tokenize"),
            std::string::npos);
  db->exec("INSERT INTO sighting_text(rowid, ids, name, text) VALUES(7, 'D-ABCD', 'Zürich', 'glider')");
  // The query finds the name only if the tokenizer folds case and strips the umlaut; the star
  // makes it a prefix search.
  EXPECT_EQ(db->scalarInt64("SELECT rowid FROM sighting_text WHERE sighting_text MATCH 'zur*'"), 7);

  // The second check of a current file changes nothing.
  EXPECT_EQ(db->prepareSchema(1800000000000, "2.0"), std::nullopt);
  // The second call passed another time and version, so an unchanged value shows that the metadata
  // was not written again.
  EXPECT_EQ(db->scalarInt64("SELECT value FROM meta WHERE key = 'created'"), 1700000000000);
}

TEST_F(HistorySchema, TextIndexOptionOnlyWhereTheLibraryKnowsIt) {
  auto db = open();
  db->prepareSchema(0, "");
  // The text tables must exist by now, hence prepareSchema first. The call has to succeed on a
  // library without the option too.
  EXPECT_NO_THROW(db->configureTextIndexes());
  if (!qelHistoryHasContentlessText()) {
    // Why the option is skipped: setting it here fails, and would stop every open of the file.
    EXPECT_THROW(db->exec("INSERT INTO sighting_text(sighting_text, rank) VALUES('deletemerge', 0)"),
                 QelHistoryError);
  }
}

TEST_F(HistorySchema, ZeroLengthFileIsLaidOutAsNew) {
  // The file exists but holds no tables. Its version reads as 0, like that of an old file, so only
  // the lack of tables marks it as new.
  std::ofstream(path).close();
  auto db = open();
  EXPECT_EQ(db->prepareSchema(5, "x"), std::nullopt);
  EXPECT_EQ(db->scalarInt64("SELECT count(*) FROM kind"), 8);
  EXPECT_EQ(db->scalarInt64("PRAGMA user_version"), 2);
}

TEST_F(HistorySchema, OlderFilesAreUpgraded) {
  // Version 0 with tables present counts as old, not new, and negative numbers count as old too.
  // INT32_MIN is the lowest value that the signed 32-bit field can hold.
  for (const int version : {0, 1, -1, INT32_MIN}) {
    SCOPED_TRACE(version);
    // The previous round's connection is closed at the end of the loop body, so removing the main
    // file is enough to start again.
    std::filesystem::remove(path);
    makeOlderFile(version);
    auto db = open();
    db->exec("INSERT INTO sighting(id, vehicle_id, kind, source_id, feed, t_first, t_last) "
             "VALUES(1, 1, 1, 1, 'adsb', 0, 0)");
    EXPECT_EQ(db->prepareSchema(5, "x"), std::nullopt);
    EXPECT_EQ(db->scalarInt64("PRAGMA user_version"), 2);
    EXPECT_EQ(db->scalarInt64("SELECT count(*) FROM sqlite_schema WHERE name = 'sighting_reload'"), 1);
    // Nothing was laid out again: no seed rows, the sighting is still there.
    EXPECT_EQ(db->scalarInt64("SELECT count(*) FROM kind"), 0);
    EXPECT_EQ(db->scalarInt64("SELECT count(*) FROM sighting"), 1);
  }
}

TEST_F(HistorySchema, FailedUpgradeKeepsTheVersionsCommittedBeforeIt) {
  // Tables, but no sighting table: version 1 commits, version 2 cannot add its index.
  auto db = open();
  // Any table makes the file count as an older one, so prepareSchema takes the upgrade path
  // instead of laying out a new file.
  db->exec("CREATE TABLE other(x)");
  try {
    db->prepareSchema(5, "x");
    ADD_FAILURE();
  } catch (const QelHistoryError& e) {
    EXPECT_EQ(e.primaryCode(), SQLITE_ERROR);
    EXPECT_NE(e.message().find("no such table: main.sighting"), std::string::npos) << e.message();
  }
  // Each version is committed on its own, so the failure of the second leaves the first in place
  // and a later attempt resumes from there.
  EXPECT_EQ(db->scalarInt64("PRAGMA user_version"), 1);
  EXPECT_FALSE(sqlite3_get_autocommit(db->handle()) == 0);  // no transaction left open
}

TEST_F(HistorySchema, NewerFileIsLeftUntouched) {
  // Despite the helper's name this file is newer: 3 is above the current version 2.
  makeOlderFile(3);
  const std::string before = fileBytes();
  {
    // The inner scope closes the connection before the bytes are compared. Closing the last one
    // moves the log into the main file, so even a write that went only to the log would show.
    auto db = open();
    EXPECT_EQ(db->prepareSchema(5, "x"), 3);
  }
  EXPECT_EQ(fileBytes(), before);
}

TEST_F(HistorySchema, FailedSeedingLeavesNoTables) {
  auto db = open();
  // Refuse inserts into event_type, halfway through the seeding.
  sqlite3_set_authorizer(
      db->handle(),
      [](void*, int action, const char* table, const char*, const char*, const char*) {
        // The table argument is null for some actions and must be tested before a string is made
        // from it. A denial makes SQLite refuse to prepare the statement, which surfaces as
        // SQLITE_AUTH.
        return action == SQLITE_INSERT && table && std::string(table) == "event_type" ? SQLITE_DENY
                                                                                      : SQLITE_OK;
      },
      nullptr);
  try {
    db->prepareSchema(5, "x");
    ADD_FAILURE();
  } catch (const QelHistoryError& e) {
    EXPECT_EQ(e.primaryCode(), SQLITE_AUTH);
  }
  // The hook has to go before the retry below, which uses the same connection and would be denied
  // again.
  sqlite3_set_authorizer(db->handle(), nullptr, nullptr);
  // The tables were created before the seeding failed, so an empty schema shows that both belong
  // to one transaction.
  EXPECT_EQ(db->scalarInt64("SELECT count(*) FROM sqlite_schema"), 0);
  EXPECT_EQ(db->scalarInt64("PRAGMA user_version"), 0);
  // The next open lays the file out again.
  EXPECT_EQ(db->prepareSchema(5, "x"), std::nullopt);
  EXPECT_EQ(db->scalarInt64("SELECT count(*) FROM event_type"), 12);
}

TEST_F(HistorySchema, ConnectionSettings) {
  auto writer = open();
  writer->prepareSchema(0, "");
  // A negative cache size counts KiB instead of pages: 16 MiB here and 32 MiB for the reader
  // below.
  EXPECT_EQ(writer->scalarInt64("PRAGMA cache_size"), -16384);
  EXPECT_EQ(writer->scalarInt64("PRAGMA synchronous"), 1);  // NORMAL
  EXPECT_EQ(writer->scalarInt64("PRAGMA journal_size_limit"), 67108864);
  EXPECT_EQ(writer->scalarInt64("PRAGMA busy_timeout"), 5000);
  EXPECT_EQ(writer->scalarInt64("PRAGMA temp_store"), 2);  // MEMORY
  EXPECT_EQ(writer->scalarInt64("PRAGMA foreign_keys"), 0);

  QelHistoryDatabase reader(path, false, false);
  reader.configure(false);
  EXPECT_EQ(reader.scalarInt64("PRAGMA cache_size"), -32768);
  EXPECT_EQ(reader.scalarInt64("PRAGMA synchronous"), 2);  // left at its default
  // -1 means no limit, SQLite's default: the size limit on the log is set for the writer only.
  EXPECT_EQ(reader.scalarInt64("PRAGMA journal_size_limit"), -1);
}

}  // namespace schema_test_detail

// The SQLite wrapper on real files: statement cache, binding, stepping, errors, and the failures
// a recorder meets (busy, disk full).

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "history/history_database.h"

namespace database_test_detail {

using Bytes = std::vector<uint8_t>;

class HistoryDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qel-historydb-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    db = std::make_unique<QelHistoryDatabase>((dir / "test.sqlite").string(), false, true);
    db->exec("CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER, s TEXT, b BLOB, d REAL)");
  }
  void TearDown() override {
    db.reset();
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path dir;
  std::unique_ptr<QelHistoryDatabase> db;
};

TEST_F(HistoryDatabase, CacheHandsOutOneStatementPerExactText) {
  const auto a = db->prepare("SELECT id FROM t");
  EXPECT_EQ(db->prepare("SELECT id FROM t"), a);
  EXPECT_NE(db->prepare("SELECT  id FROM t"), a);
  EXPECT_FALSE(a->finalizesOnRelease());
  const auto once = db->prepareUncached("SELECT id FROM t");
  EXPECT_NE(once, a);
  EXPECT_TRUE(once->finalizesOnRelease());
}

TEST_F(HistoryDatabase, StatementsStayWhereTheirLastUserLeftThem) {
  db->exec("INSERT INTO t(id) VALUES(1), (2), (3)");
  auto& query = db->prepare("SELECT id FROM t ORDER BY id")->bind();
  ASSERT_TRUE(query.step());
  EXPECT_EQ(query.int64(0), 1);
  // Prepared again: still on its row until bind() resets it.
  auto again = db->prepare("SELECT id FROM t ORDER BY id");
  ASSERT_TRUE(again->step());
  EXPECT_EQ(again->int64(0), 2);
  again->bind();
  ASSERT_TRUE(again->step());
  EXPECT_EQ(again->int64(0), 1);
  // After the last row the statement is reset: the next step starts again.
  while (again->step()) {
  }
  ASSERT_TRUE(again->step());
  EXPECT_EQ(again->int64(0), 1);
}

TEST_F(HistoryDatabase, ValuesBindAndReadBack) {
  const auto insert = db->prepare("INSERT INTO t(id, i, s, b, d) VALUES(?1, ?2, ?3, ?4, ?5)");
  insert->bind(int64_t{1}, int32_t{-7}, std::string("a\0b", 3), Bytes{}, 2.5).run();
  insert->bind(2, true, std::optional<std::string>(), std::optional<Bytes>(), std::nullopt).run();
  insert->bind(3, false, "text", Bytes{1, 2, 3}, 0.0).run();

  auto& rows = db->prepare("SELECT i, s, b, d, typeof(b) FROM t ORDER BY id")->bind();
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.int64(0), -7);
  EXPECT_EQ(rows.optionalText(1), "a");  // text ends at its NUL
  EXPECT_EQ(rows.blob(2), Bytes{});      // a zero-length blob, not NULL
  EXPECT_EQ(rows.text(4), "blob");
  EXPECT_EQ(rows.real(3), 2.5);
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.int64(0), 1);
  EXPECT_EQ(rows.optionalText(1), std::nullopt);
  EXPECT_EQ(rows.blob(2), std::nullopt);
  EXPECT_EQ(rows.optionalReal(3), std::nullopt);
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.int64(0), 0);
  EXPECT_EQ(rows.blob(2), (Bytes{1, 2, 3}));
  EXPECT_FALSE(rows.step());
}

TEST_F(HistoryDatabase, FailuresCarryCodeAndMessage) {
  struct Case {
    std::string sql;
    int32_t code;
    std::string message;
  };
  const std::string longSql = "SELECT z FROM " + std::string(300, 'x');
  const std::vector<Case> prepares = {
      {"SELEC 1", SQLITE_ERROR, "near \"SELEC\": syntax error in: SELEC 1"},
      {"", 0, "not an error in: "},
      {"-- only a comment", 0, "not an error in: -- only a comment"},
      {longSql, SQLITE_ERROR, "no such table: " + std::string(300, 'x') + " in: " + longSql.substr(0, 160)},
  };
  for (const auto& c : prepares) {
    for (const bool cached : {true, false}) {
      try {
        if (cached)
          db->prepare(c.sql);
        else
          db->prepareUncached(c.sql);
        ADD_FAILURE() << c.sql;
      } catch (const QelHistoryError& e) {
        EXPECT_EQ(e.code(), c.code) << c.sql;
        EXPECT_EQ(e.message(), c.message);
      }
    }
  }
  try {
    db->exec("INSERT INTO nowhere VALUES(1)");
    ADD_FAILURE();
  } catch (const QelHistoryError& e) {
    EXPECT_EQ(e.code(), SQLITE_ERROR);
    EXPECT_EQ(e.description(), "SQLite 1: no such table: nowhere in: INSERT INTO nowhere VALUES(1)");
  }
  // A step failure: extended code, plain message, and the statement reset for another try.
  db->exec("INSERT INTO t(id) VALUES(1)");
  auto insert = db->prepare("INSERT INTO t(id) VALUES(?1)");
  try {
    insert->bind(1).run();
    ADD_FAILURE();
  } catch (const QelHistoryError& e) {
    EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(e.primaryCode(), SQLITE_CONSTRAINT);
    EXPECT_EQ(e.message(), "UNIQUE constraint failed: t.id");
  }
  insert->bind(2).run();
  EXPECT_EQ(db->scalarInt64("SELECT count(*) FROM t"), 2);
}

TEST_F(HistoryDatabase, CloseFinalizesOnce) {
  auto cached = db->prepare("SELECT 1");
  auto once = db->prepareUncached("SELECT 2");
  db->close();
  db->close();
  EXPECT_TRUE(db->isClosed());
  EXPECT_TRUE(cached->isFinalized());
  // The one-off statement still works: SQLite keeps its connection until it is dropped.
  EXPECT_FALSE(once->isFinalized());
  ASSERT_TRUE(once->bind().step());
  EXPECT_EQ(once->int64(0), 2);
  once.reset();
  EXPECT_THROW(db->prepare("SELECT 3"), QelHistoryError);
}

TEST_F(HistoryDatabase, OpeningFailures) {
  const std::string missing = (dir / "no" / "such.sqlite").string();
  try {
    QelHistoryDatabase(missing, false, false);
    ADD_FAILURE();
  } catch (const QelHistoryError& e) {
    EXPECT_EQ(e.primaryCode(), SQLITE_CANTOPEN);
    EXPECT_EQ(e.message(), "unable to open database file: " + missing);
  }
  EXPECT_THROW(QelHistoryDatabase((dir / "absent.sqlite").string(), true, false), QelHistoryError);
  // A read-only connection refuses writes.
  QelHistoryDatabase readOnly((dir / "test.sqlite").string(), true, false);
  EXPECT_TRUE(readOnly.isReadOnly());
  try {
    readOnly.exec("INSERT INTO t(id) VALUES(9)");
    ADD_FAILURE();
  } catch (const QelHistoryError& e) {
    EXPECT_EQ(e.primaryCode(), SQLITE_READONLY);
  }
}

TEST_F(HistoryDatabase, OneValueQueries) {
  db->exec("INSERT INTO t(id, i, s) VALUES(1, NULL, 'a'), (2, 20, 'b'), (3, 30, 'b')");
  EXPECT_EQ(db->scalarInt64("SELECT i FROM t WHERE id = 99"), std::nullopt);  // no row
  EXPECT_EQ(db->scalarInt64("SELECT i FROM t WHERE id = 1"), std::nullopt);   // NULL, not 0
  EXPECT_EQ(db->scalarInt64("SELECT max(i) FROM t WHERE id > 5"), std::nullopt);
  EXPECT_EQ(db->scalarInt64Bound("SELECT i FROM t WHERE id = ?1", 3), 30);
  EXPECT_EQ(db->scalarInt64BoundText("SELECT id FROM t WHERE s = ?1 ORDER BY id", "b"), 2);
  EXPECT_EQ(db->scalarInt64BoundTextInt("SELECT id FROM t WHERE s = ?1 AND i = ?2", "b", 30), 3);
  // Several rows: the first counts, and the statement is left reset (the table can be dropped,
  // which an unfinished read would block).
  EXPECT_EQ(db->scalarInt64("SELECT id FROM t ORDER BY id DESC"), 3);
  EXPECT_NO_THROW(db->exec("DROP TABLE t"));
  EXPECT_THROW(db->scalarInt64("SELECT 1 FROM nowhere"), QelHistoryError);
}

TEST_F(HistoryDatabase, WalCounterFollowsCommits) {
  db->exec("PRAGMA journal_mode = WAL");
  db->installWalCounter();
  EXPECT_EQ(db->walCounter().frames, 0);
  db->exec("INSERT INTO t(id) VALUES(1)");
  const int64_t afterOne = db->walCounter().frames;
  EXPECT_GT(afterOne, 0);
  db->exec("INSERT INTO t(id) VALUES(2)");
  EXPECT_GT(db->walCounter().frames, afterOne);  // no automatic checkpoint resets the log
  db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  db->exec("INSERT INTO t(id) VALUES(3)");
  EXPECT_LE(db->walCounter().frames, afterOne);
}

// A reader kept open (another program's) would hold a truncating checkpoint for the whole busy
// timeout: it waits only while asked to, copies what it can and leaves the log; with no reader it
// truncates the log at once, asking nothing.
TEST_F(HistoryDatabase, ATruncatingCheckpointWaitsForAReaderOnlyWhileAsked) {
  db->exec("PRAGMA journal_mode = WAL");
  db->installWalCounter();
  const auto logSize = [&] { return std::filesystem::file_size(dir / "test.sqlite-wal"); };
  for (const bool readerHeld : {false, true}) {
    db->exec("INSERT INTO t(i) VALUES(1)");
    QelHistoryDatabase reader((dir / "test.sqlite").string(), true, false);
    if (readerHeld) {
      reader.exec("BEGIN");
      EXPECT_GT(reader.scalarInt64("SELECT count(*) FROM t").value_or(0), 0);
    }
    db->exec("INSERT INTO t(i) VALUES(2)");
    int asked = 0;
    EXPECT_EQ(db->checkpointTruncate([&] { return ++asked > 0; }), !readerHeld);
    EXPECT_EQ(asked, readerHeld ? 1 : 0) << "the wait is the caller's, not the busy timeout";
    EXPECT_EQ(logSize() == 0, !readerHeld);
    if (readerHeld) reader.exec("COMMIT");
  }
  // The busy timeout holds again for the statements after it.
  QelHistoryDatabase other((dir / "test.sqlite").string(), false, false);
  other.exec("BEGIN IMMEDIATE");
  int waited = 0;
  sqlite3_busy_handler(
      db->handle(), [](void* count, int) { return ++*static_cast<int*>(count) < 2 ? 1 : 0; },
      &waited);
  EXPECT_THROW(db->exec("BEGIN IMMEDIATE"), QelHistoryError);
  EXPECT_EQ(waited, 2);
  other.exec("ROLLBACK");
}

// A passive checkpoint that cannot run at all (another connection is checkpointing) reports no
// counts: the log is not taken for copied.
TEST_F(HistoryDatabase, APassiveCheckpointThatIsBusyCopiedNothing) {
  db->exec("PRAGMA journal_mode = WAL");
  db->installWalCounter();
  db->exec("INSERT INTO t(i) VALUES(1)");
  QelHistoryDatabase reader((dir / "test.sqlite").string(), true, false);
  reader.exec("BEGIN");
  EXPECT_EQ(reader.scalarInt64("SELECT count(*) FROM t"), 1);
  db->exec("INSERT INTO t(i) VALUES(2)");
  const int counted = db->walCounter().frames;
  ASSERT_GT(counted, 0);
  // While the other connection's truncating checkpoint waits for the reader, it holds the
  // checkpoint's lock: the passive checkpoint run then is busy.
  QelHistoryDatabase other((dir / "test.sqlite").string(), false, false);
  EXPECT_EQ(other.scalarInt64("SELECT count(*) FROM t"), 2);
  struct During {
    QelHistoryDatabase* db;
    int left = -2;
  } during{db.get()};
  sqlite3_busy_handler(
      other.handle(),
      [](void* context, int) {
        auto& d = *static_cast<During*>(context);
        if (d.left == -2) d.left = d.db->checkpointPassive();
        return 0;
      },
      &during);
  sqlite3_wal_checkpoint_v2(other.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  EXPECT_EQ(during.left, counted);
  EXPECT_EQ(db->walCounter().frames, counted);
  reader.exec("COMMIT");
  // The ordinary case: with no reader, all copied.
  EXPECT_EQ(db->checkpointPassive(), 0);
  EXPECT_EQ(db->walCounter().frames, 0);
}

TEST_F(HistoryDatabase, BusyWriterFailsAndLeavesCommittedRows) {
  db->exec("PRAGMA journal_mode = WAL");
  db->exec("INSERT INTO t(id) VALUES(1)");
  QelHistoryDatabase other((dir / "test.sqlite").string(), false, false);
  other.exec("BEGIN IMMEDIATE");
  other.exec("INSERT INTO t(id) VALUES(2)");
  sqlite3_busy_timeout(db->handle(), 10);  // no need to wait the real five seconds
  try {
    db->exec("BEGIN IMMEDIATE");
    ADD_FAILURE();
  } catch (const QelHistoryError& e) {
    EXPECT_EQ(e.primaryCode(), SQLITE_BUSY);
  }
  other.exec("ROLLBACK");
  db->exec("BEGIN IMMEDIATE");
  db->exec("INSERT INTO t(id) VALUES(3)");
  db->exec("COMMIT");
  EXPECT_EQ(db->scalarInt64("SELECT sum(id) FROM t"), 4);  // rows 1 and 3
}

TEST_F(HistoryDatabase, FullDiskRollsBackTheBatchAndKeepsWhatWasCommitted) {
  db->exec("INSERT INTO t(id, b) VALUES(1, zeroblob(1000))");
  const int64_t pages = *db->scalarInt64("PRAGMA page_count");
  db->exec("PRAGMA max_page_count = " + std::to_string(pages + 1));
  db->exec("BEGIN IMMEDIATE");
  const auto insert = db->prepare("INSERT INTO t(id, b) VALUES(?1, ?2)");
  try {
    for (int64_t id = 2; id < 100; ++id) insert->bind(id, Bytes(4000, 7)).run();
    ADD_FAILURE();
  } catch (const QelHistoryError& e) {
    EXPECT_EQ(e.primaryCode(), SQLITE_FULL);
  }
  // SQLite may already have rolled the transaction back itself; a failing ROLLBACK is ignored.
  try {
    db->exec("ROLLBACK");
  } catch (const QelHistoryError&) {
  }
  EXPECT_EQ(db->scalarInt64("SELECT count(*) FROM t"), 1);
  // With room again the same batch goes in.
  db->exec("PRAGMA max_page_count = 100000");
  insert->bind(2, Bytes(4000, 7)).run();
  EXPECT_EQ(db->scalarInt64("SELECT count(*) FROM t"), 2);
}

}  // namespace database_test_detail

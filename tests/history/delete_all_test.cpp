// Deleting all history: the file and its companions go, a fresh working file takes their place
// with the same sources, and nothing of the old recording state survives.

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "history/history_purge.h"
#include "tests/support/history_fixtures.h"

namespace delete_all_test {

using namespace history_fixtures;

// Runs recorders on temporary folders, calls deleteAll from different starting states, and
// compares the returned status, the recorder's own state, the files left in the folder and the
// rows read through openCheck. The starting states are a running recording with a purge and a
// retry pending, folders holding different sets of files, a history that opens read-only, and a
// folder another recorder already holds. fileExists passes an error_code, so a path that cannot be
// examined counts as absent instead of throwing out of the test.
bool fileExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

TEST(HistoryDeleteAll, LeavesAFreshWorkingFileWithTheSameSources) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  QelHistoryRecorder& r = rig.recorder;
  ASSERT_EQ(rig.open(), QelHistoryStatus::recording());
  r.record({aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2, 3000)}, kNoon + 2000, false);
  r.record({aircraft("4CA7B1", kNoon + 40000, 53.2, -6.2, 3000)}, kNoon + 50000, false);
  // Without a live sighting here, the empty list expected after the deletion would prove nothing.
  ASSERT_FALSE(r.sightings().live().empty());
  // The purge fields get values that differ from those expected afterwards (not running, batch
  // 100, next check INT64_MIN), so a field that deleteAll left alone would show up.
  r.purge().isRunning = true;
  r.purge().sightingBatch = 7;
  r.purge().nextCheck = kNoon + 99;
  // A batch that fails leaves its retry waiting.
  r.beforeWriter = [](int) { throw std::runtime_error("out of memory"); };
  // The hook's exception has to stay inside record: nothing here catches it, and its visible trace
  // is the time in retryAt.
  r.record({}, kNoon + 55000, true);
  r.beforeWriter = nullptr;
  ASSERT_TRUE(r.retryAt());
  r.setRetention({true, 90});

  EXPECT_EQ(r.deleteAll(kNoon + 60000), QelHistoryStatus::recording());
  EXPECT_TRUE(r.sightings().live().empty());
  EXPECT_FALSE(r.retryAt());
  EXPECT_FALSE(r.purge().isRunning);
  EXPECT_EQ(r.purge().sightingBatch, 100);
  EXPECT_EQ(r.purge().nextCheck, INT64_MIN);
  EXPECT_EQ(r.retention().keepDays, 90) << "the settings stay";
  EXPECT_EQ(r.sightings().nextSightingId(), 1);

  // Opened after the deletion on purpose: on a POSIX system, an earlier connection would stay
  // attached to the removed file and count the old rows.
  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting"), 0);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM vehicle"), 0);
  EXPECT_EQ(count(*check, "PRAGMA user_version"), 2);

  // The new file records, with the sources the recorder knew.
  r.record({aircraft("4CA7B1", kNoon + 70000, 53.3, -6.2, 3000)}, kNoon + 80000, false);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting"), 1);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM source WHERE name = 'Roof'"), 1);
  // The next purge check looks at the new file at once and finds nothing.
  EXPECT_FALSE(qelHistoryShouldStartPurge(r, kNoon + 80000, false));
}

TEST(HistoryDeleteAll, RemovesOnlyTheCompanionsThatExist) {
  struct Case {
    const char* name;
    bool openFirst;
    bool keepWal;
  } cases[] = {{"no history file yet", false, false},
               {"only the main file", true, false},
               {"main file and log", true, true}};
  for (const auto& c : cases) {
    TempFolder folder;
    std::filesystem::create_directories(folder.history());
    const auto file = folder.history() / "History.sqlite";
    if (c.openFirst) {
      RecorderRig first(folder.history());
      ASSERT_EQ(first.open(), QelHistoryStatus::recording()) << c.name;
      first.recorder.finish({}, kNoon);
      // remove returns false for a missing file and does not throw, so these lines work whether or
      // not finish left companions behind.
      std::filesystem::remove(folder.history() / "History.sqlite-shm");
      std::filesystem::remove(folder.history() / "History.sqlite-wal");
      // The temporary stream creates a log of zero bytes and closes it at the end of the
      // statement.
      if (c.keepWal) std::ofstream(folder.history() / "History.sqlite-wal") << "";
    }
    // A stray file beside the history is none of its business.
    std::ofstream(folder.history() / "notes.txt") << "keep me";

    RecorderRig rig(folder.history());
    // This rig was not opened first, so deleteAll has to bring up a working file by itself, even
    // in a folder without a history.
    EXPECT_EQ(rig.recorder.deleteAll(kNoon), QelHistoryStatus::recording()) << c.name;
    EXPECT_TRUE(fileExists(file)) << c.name;
    EXPECT_TRUE(fileExists(folder.history() / "notes.txt")) << c.name;
    auto check = openCheck(folder.history());
    // The eight rows in kind show that the new file has its schema and fixed rows, which mere
    // existence would not.
    EXPECT_EQ(count(*check, "SELECT count(*) FROM kind"), 8) << c.name;
  }
}

TEST(HistoryDeleteAll, AReadOnlyHistoryIsReopenedAsANewFile) {
  TempFolder folder;
  std::filesystem::create_directories(folder.history());
  {
    // The block closes this connection before the recorder opens the file. Version 5 is above the
    // 2 of a fresh history, and the recorder answers it with read-only.
    auto db = std::make_unique<QelHistoryDatabase>((folder.history() / "History.sqlite").string(),
                                                   false, true);
    db->exec("CREATE TABLE t(x); PRAGMA user_version = 5;");
  }
  RecorderRig rig(folder.history());
  ASSERT_EQ(rig.open().value, QelHistoryStatus::Case::readOnly);
  EXPECT_EQ(rig.recorder.deleteAll(kNoon), QelHistoryStatus::recording());
  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "PRAGMA user_version"), 2);
}

TEST(HistoryDeleteAll, ACopyWithoutTheLockLeavesTheFilesAndSaysWhy) {
  TempFolder folder;
  RecorderRig holder(folder.history());
  ASSERT_EQ(holder.open(), QelHistoryStatus::recording());
  holder.recorder.record({aircraft("4CA7B1", kNoon + 1000, 53.1, -6.2, 3000)}, kNoon + 2000, false);
  holder.recorder.record({aircraft("4CA7B1", kNoon + 40000, 53.2, -6.2, 3000)}, kNoon + 50000, false);
  const auto file = folder.history() / "History.sqlite";
  ASSERT_TRUE(fileExists(file));
  ASSERT_TRUE(fileExists(folder.history() / "History.sqlite-wal"));

  // Another copy, opened on the same folder while the first records, and one that never opened.
  RecorderRig opened(folder.history());
  ASSERT_EQ(opened.open().text, kQelHistoryInUseText);
  RecorderRig unopened(folder.history());
  // Both copies must be refused alike: one tried to open and found the history in use, the other
  // holds no opened state at all.
  for (RecorderRig* other : {&opened, &unopened}) {
    const QelHistoryStatus status = other->recorder.deleteAll(kNoon + 60000);
    EXPECT_EQ(status, QelHistoryStatus::readOnly(kQelHistoryNotDeletedInUseText));
    EXPECT_EQ(other->recorder.status(), status);
    for (const char* suffix : {"", "-wal", "-shm"}) {
      // The += operator appends to the file name without a separator, giving History.sqlite-wal;
      // the / operator would look inside a folder of that name.
      auto path = file;
      path += suffix;
      EXPECT_TRUE(fileExists(path)) << path;
    }
  }

  // The holder goes on recording into the same file, and can still delete it.
  holder.recorder.record({aircraft("4CA7B1", kNoon + 70000, 53.3, -6.2, 3000)}, kNoon + 80000, false);
  auto check = openCheck(folder.history());
  // The lower bound leaves open whether the last report continues the earlier sighting or starts
  // another.
  EXPECT_GE(count(*check, "SELECT count(*) FROM sighting"), 1);
  // Dropped before the holder deletes, then opened again, so that the final count comes from the
  // new file.
  check.reset();
  EXPECT_EQ(holder.recorder.deleteAll(kNoon + 90000), QelHistoryStatus::recording());
  check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting"), 0);
}

}  // namespace delete_all_test

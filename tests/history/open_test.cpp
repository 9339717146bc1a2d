// The history folder on disk: permissions, the one-recorder lock, damaged files moved aside with
// their companions, newer files left alone, and the read connection.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "history/history_open.h"

namespace open_test_detail {

namespace fs = std::filesystem;

constexpr int64_t kNow = 1700000000000;  // 2023-11-14 22:13:20 UTC

class HistoryOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qel-historyopen-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    base = pattern;
    dir = base / "app" / "History";
    file = dir / kQelHistoryFileName;
    const char* tz = std::getenv("TZ");
    savedTz = tz ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (savedTz)
      ::setenv("TZ", savedTz->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
    fs::remove_all(base);
  }

  static unsigned mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
  }
  static std::string bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  fs::path withSuffix(fs::path path, const char* suffix) { return path += suffix; }

  fs::path base, dir, file;
  std::optional<std::string> savedTz;
};

TEST_F(HistoryOpen, NewHistoryIsPrivate) {
  std::optional<QelHistoryLock> lock;
  auto opening = qelOpenHistoryFolder(dir, kNow, "1.0", lock);
  ASSERT_TRUE(opening.db);
  EXPECT_FALSE(opening.inUse);
  EXPECT_FALSE(opening.damagedFile);
  opening.db->exec("INSERT INTO meta(key, value) VALUES('x', 1)");
  EXPECT_EQ(mode(dir), 0700u);
  EXPECT_EQ(mode(file), 0600u);
  EXPECT_EQ(mode(withSuffix(file, "-wal")), 0600u);
  EXPECT_EQ(mode(withSuffix(file, "-shm")), 0600u);
  EXPECT_EQ(mode(dir / kQelHistoryLockFileName), 0600u);
  EXPECT_EQ(opening.db->scalarInt64("SELECT count(*) FROM kind"), 8);
  EXPECT_GT(opening.db->walCounter().frames, 0);  // the writer counts its log frames

  // A folder and file left wider by an earlier version are tightened.
  opening.db.reset();
  lock.reset();
  ::chmod(dir.c_str(), 0755);
  ::chmod(file.c_str(), 0644);
  opening = qelOpenHistoryFolder(dir, kNow, "1.0", lock);
  EXPECT_EQ(mode(dir), 0700u);
  EXPECT_EQ(mode(file), 0600u);
}

TEST_F(HistoryOpen, OnlyOneRecorderPerFolder) {
  std::optional<QelHistoryLock> first;
  auto opening = qelOpenHistoryFolder(dir, kNow, "1.0", first);
  ASSERT_TRUE(opening.db);
  opening.db->exec("INSERT INTO meta(key, value) VALUES('mine', 1)");

  // A second opener (another copy of the application) is refused and opens nothing.
  std::optional<QelHistoryLock> second;
  const auto refused = qelOpenHistoryFolder(dir, kNow, "1.0", second);
  EXPECT_TRUE(refused.inUse);
  EXPECT_FALSE(refused.db);
  EXPECT_FALSE(second.has_value());

  // Another process is refused the same way.
  const pid_t child = ::fork();
  if (child == 0) _exit(QelHistoryLock::acquire(dir).has_value() ? 1 : 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The holder may open again (delete all does) without giving the lock up.
  opening.db.reset();
  EXPECT_TRUE(qelOpenHistoryFolder(dir, kNow, "1.0", first).db);

  // Once it is released the next recorder gets it.
  first.reset();
  EXPECT_TRUE(qelOpenHistoryFolder(dir, kNow, "1.0", second).db);
}

TEST_F(HistoryOpen, DamagedFileMovesAsideBeforeItsCompanions) {
  struct Case {
    const char* name;
    bool damageSchemaPage;  // else a text that is no database at all
    bool withShm;
    int32_t code;
  };
  for (const Case& c : {Case{"not a database", false, true, SQLITE_NOTADB},
                        Case{"damaged schema page", true, true, SQLITE_CORRUPT},
                        Case{"log without shared memory", false, false, SQLITE_NOTADB}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    qelMakeHistoryDirectory(dir);
    if (c.damageSchemaPage) {
      {
        QelHistoryDatabase db(file.string(), false, true);
        db.exec("CREATE TABLE a(x); CREATE TABLE b(y);");
      }
      std::string content = bytes(file);
      for (size_t i = 3900; i < 4090 && i < content.size(); ++i) content[i] = '\xff';
      for (size_t i = 100; i < 112; ++i) content[i] = '\x7f';
      write(file, content);
    } else {
      write(file, "this is no database, just text of some length........................"
                  "..............................................................");
    }
    const std::string damaged = bytes(file);
    write(withSuffix(file, "-wal"), "log");
    if (c.withShm) write(withSuffix(file, "-shm"), "shm");

    std::optional<QelHistoryLock> lock;
    auto opening = qelOpenHistoryFolder(dir, kNow, "1.0", lock);
    ASSERT_TRUE(opening.db);
    const fs::path target = dir / "History-damaged-2023-11-14-221320.sqlite";
    EXPECT_EQ(opening.damagedFile, target);
    ASSERT_EQ(opening.notes.size(), 1u);
    EXPECT_EQ(opening.notes[0].rfind("History is damaged (SQLite " + std::to_string(c.code) + ": ", 0), 0u)
        << opening.notes[0];
    EXPECT_EQ(bytes(target), damaged);
    // SQLite may already have dropped a log it found empty while it tried the file; what is left
    // moved with the file, and nothing of the old file stays beside the new one.
    for (const auto& [suffix, content] : {std::pair{"-wal", "log"}, std::pair{"-shm", "shm"}}) {
      if (fs::exists(withSuffix(target, suffix))) {
        EXPECT_EQ(bytes(withSuffix(target, suffix)), content);
      }
      EXPECT_NE(bytes(withSuffix(file, suffix)), content);
    }
    if (!c.withShm) {
      EXPECT_FALSE(fs::exists(withSuffix(target, "-shm")));
    }
    // A new, empty history took its place.
    EXPECT_EQ(opening.db->scalarInt64("SELECT count(*) FROM event_type"), 12);
  }
}

TEST_F(HistoryOpen, CompanionsFollowTheMainFile) {
  qelMakeHistoryDirectory(dir);
  write(file, "damaged");
  write(withSuffix(file, "-wal"), "log");
  const fs::path target = dir / qelHistoryDamagedFileName(kNow);
  EXPECT_TRUE(qelMoveHistoryFileAside(file, target));
  EXPECT_EQ(bytes(target), "damaged");
  EXPECT_EQ(bytes(withSuffix(target, "-wal")), "log");
  EXPECT_FALSE(fs::exists(withSuffix(target, "-shm")));  // only what exists moves
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(withSuffix(file, "-wal")));
}

TEST_F(HistoryOpen, CompanionsStayWhenTheMainFileCannotMove) {
  qelMakeHistoryDirectory(dir);
  write(file, "damaged");
  write(withSuffix(file, "-wal"), "log");
  write(withSuffix(file, "-shm"), "shm");
  // A damaged copy of the same second is already there: it is neither replaced nor joined.
  const fs::path target = dir / qelHistoryDamagedFileName(kNow);
  write(target, "earlier");
  EXPECT_FALSE(qelMoveHistoryFileAside(file, target));
  EXPECT_EQ(bytes(target), "earlier");
  EXPECT_EQ(bytes(file), "damaged");
  EXPECT_EQ(bytes(withSuffix(file, "-wal")), "log");
  EXPECT_EQ(bytes(withSuffix(file, "-shm")), "shm");
  EXPECT_FALSE(fs::exists(withSuffix(target, "-wal")));

  // Opening then fails once more and reports it; nothing is lost.
  std::optional<QelHistoryLock> lock;
  try {
    qelOpenHistoryFolder(dir, kNow, "1.0", lock);
    ADD_FAILURE();
  } catch (const QelHistoryError& e) {
    EXPECT_EQ(e.primaryCode(), SQLITE_NOTADB);
  }
  EXPECT_EQ(bytes(target), "earlier");
}

TEST_F(HistoryOpen, NewerFileIsLeftAlone) {
  qelMakeHistoryDirectory(dir);
  {
    QelHistoryDatabase db(file.string(), false, true);
    db.exec("CREATE TABLE future(x); PRAGMA user_version = 5;");
  }
  const std::string before = bytes(file);
  std::optional<QelHistoryLock> lock;
  const auto opening = qelOpenHistoryFolder(dir, kNow, "1.0", lock);
  EXPECT_FALSE(opening.db);
  EXPECT_EQ(opening.newerVersion, 5);
  EXPECT_EQ(bytes(file), before);
  EXPECT_FALSE(fs::exists(withSuffix(file, "-wal")));
}

TEST_F(HistoryOpen, FolderThatCannotBeMade) {
  fs::create_directories(base / "app");
  write(dir, "a file where the folder should be");
  std::optional<QelHistoryLock> lock;
  EXPECT_THROW(qelOpenHistoryFolder(dir, kNow, "1.0", lock), fs::filesystem_error);
  EXPECT_FALSE(lock.has_value());
}

TEST_F(HistoryOpen, ReadConnection) {
  EXPECT_THROW(qelOpenHistoryReader(file), QelHistoryError);  // never creates the file
  std::optional<QelHistoryLock> lock;
  auto opening = qelOpenHistoryFolder(dir, kNow, "1.0", lock);
  auto reader = qelOpenHistoryReader(file);
  EXPECT_EQ(reader->scalarInt64("PRAGMA query_only"), 1);
  EXPECT_EQ(reader->scalarInt64("PRAGMA cache_size"), -32768);
  try {
    reader->exec("INSERT INTO meta(key, value) VALUES('x', 1)");
    ADD_FAILURE();
  } catch (const QelHistoryError& e) {
    EXPECT_EQ(e.primaryCode(), SQLITE_READONLY);
  }
  // It sees what the writer commits.
  opening.db->exec("INSERT INTO meta(key, value) VALUES('privacy_swept', 42)");
  EXPECT_EQ(reader->scalarInt64("SELECT value FROM meta WHERE key = 'privacy_swept'"), 42);
}

TEST_F(HistoryOpen, DamagedFileNames) {
  EXPECT_EQ(qelHistoryDamagedFileName(kNow), "History-damaged-2023-11-14-221320.sqlite");
  EXPECT_EQ(qelHistoryDamagedFileName(-1), "History-damaged-1969-12-31-235959.sqlite");
  ::setenv("TZ", "CET-1", 1);
  ::tzset();
  EXPECT_EQ(qelHistoryDamagedFileName(kNow), "History-damaged-2023-11-14-231320.sqlite");
}

}  // namespace open_test_detail

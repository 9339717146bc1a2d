/*
 * Gets a history folder ready on disk and opens its SQLite database for writing or for reading.
 * Opening a folder makes the directory, takes its lock, settles the file's mode and then opens the
 * writer, in that order, so the database file isn't touched before the lock is held. An error that
 * means damage sends the file and its log companions to a dated name, and the opening runs once
 * more on a new file. The rename helper reports failure through errno, which its caller must read
 * before another call changes it.
 */
#include "history/history_open.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace history_open_detail {

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// rename(2) that fails instead of replacing an existing target.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Just these two errors mean that the flag or the call isn't supported. Others, such as EEXIST
  // for a taken target, are final, and errno still tells the caller why.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: check, then rename (the folder's lock keeps other
  // copies of the application out).
  struct stat existing {};
  // lstat doesn't follow links, so even a dangling symlink at the target counts as existing.
  // Below, ENOENT alone proves the name is free.
  if (::lstat(to.c_str(), &existing) == 0) {
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// An extended result code carries its primary code in the low 8 bits, so 267 (SQLITE_CORRUPT_VTAB)
// counts as 11, SQLITE_CORRUPT. A busy, full or unreadable disk is not damage and must not cause a
// good file to be moved aside.
bool isDamage(const QelHistoryError& error) {
  return error.primaryCode() == SQLITE_CORRUPT || error.primaryCode() == SQLITE_NOTADB;
}

}  // namespace history_open_detail

void qelMakeHistoryDirectory(const std::filesystem::path& directory) {
  if (directory.has_parent_path()) std::filesystem::create_directories(directory.parent_path());
  // Trying mkdir first leaves no gap between a check and the creation. EEXIST may also mean a
  // plain file, hence the directory test below; stat follows links, so a link to a directory is
  // accepted.
  if (::mkdir(directory.c_str(), 0700) == 0) return;
  if (errno != EEXIST) history_open_detail::throwFileError("History folder", directory, errno);
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0)
    history_open_detail::throwFileError("History folder", directory, errno);
  if (!S_ISDIR(info.st_mode))
    history_open_detail::throwFileError("History folder", directory, ENOTDIR);
  if ((info.st_mode & 0777) != 0700 && ::chmod(directory.c_str(), 0700) != 0)
    history_open_detail::throwFileError("History folder", directory, errno);
}

bool excludeFromBackup(const std::filesystem::path&) { return true; }

// This has to finish before this process has a SQLite connection on the file: closing any
// descriptor of a file drops the POSIX locks the process holds on it. O_NOFOLLOW makes a symlink
// at this name an error, and the mode is checked and changed through the descriptor, so both
// concern the same file.
void qelPrepareHistoryFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) history_open_detail::throwFileError("History file", file, errno);
  struct stat info {};
  int error = 0;
  if (::fstat(fd, &info) != 0)
    error = errno;
  else if ((info.st_mode & 0777) != 0600 && ::fchmod(fd, 0600) != 0)
    error = errno;
  ::close(fd);
  if (error != 0) history_open_detail::throwFileError("History file", file, error);
}

std::string qelHistoryDamagedFileName(int64_t now) {
  int64_t seconds = now / 1000;
  // Division truncates toward zero, so times before 1970 need one second less: -1500 gives -1,
  // then -2.
  if (now % 1000 != 0 && now < 0) --seconds;
  const time_t instant = static_cast<time_t>(seconds);
  tm local{};
  char stamp[64] = "";
  if (localtime_r(&instant, &local) != nullptr)
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  return std::string("History-damaged-") + stamp + ".sqlite";
}

bool qelMoveHistoryFileAside(const std::filesystem::path& file, const std::filesystem::path& target,
                             std::error_code* why) {
  if (!history_open_detail::renameNoReplace(file, target)) {
    if (why) *why = std::error_code(errno, std::generic_category());
    return false;
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    // The suffix is appended to the whole name, as SQLite does: History.sqlite becomes
    // History.sqlite-wal.
    std::filesystem::path companion = file;
    companion += suffix;
    std::filesystem::path moved = target;
    moved += suffix;
    struct stat info {};
    if (::lstat(companion.c_str(), &info) == 0) history_open_detail::renameNoReplace(companion, moved);
  }
  return true;
}

QelHistoryError qelHistoryDamageNotMoved(const QelHistoryError& damage,
                                         const std::error_code& why) {
  return QelHistoryError(damage.code(),
                         damage.message() + "; it couldn't be moved aside (" + why.message() + ")");
}

QelHistoryWriterOpening qelOpenHistoryWriter(const std::filesystem::path& file, int64_t now,
                                             std::string_view appVersion) {
  auto db = std::make_unique<QelHistoryDatabase>(file.string(), false, true);
  QelHistoryWriterOpening opening;
  db->configure(true);
  // The schema check comes before the switch to WAL because journal_mode = WAL is recorded in the
  // file itself, and a newer file must stay as it was.
  if (auto newer = db->prepareSchema(now, appVersion)) {
    db->close();
    opening.newerVersion = newer;
    return opening;
  }
  db->exec("PRAGMA journal_mode = WAL");
  db->configureTextIndexes();
  db->installWalCounter();
  opening.db = std::move(db);
  return opening;
}

std::unique_ptr<QelHistoryDatabase> qelOpenHistoryReader(const std::filesystem::path& file) {
  auto db = std::make_unique<QelHistoryDatabase>(file.string(), false, false);
  // A reader of a WAL database may need to write the -shm file, so the connection is opened
  // read-write and query_only refuses changes made through SQL.
  db->exec("PRAGMA query_only = 1");
  db->configure(false);
  return db;
}

QelHistoryFolderOpening qelOpenHistoryFolder(const std::filesystem::path& directory, int64_t now,
                                             std::string_view appVersion,
                                             std::optional<QelHistoryLock>& lock) {
  QelHistoryFolderOpening result;
  qelMakeHistoryDirectory(directory);
  excludeFromBackup(directory);
  if (!lock || !lock->isHeld()) {
    lock = QelHistoryLock::acquire(directory);
    if (!lock) {
      result.inUse = true;
      return result;
    }
  }
  const std::filesystem::path file = directory / kQelHistoryFileName;
  auto open = [&] {
    qelPrepareHistoryFile(file);
    QelHistoryWriterOpening opening = qelOpenHistoryWriter(file, now, appVersion);
    result.db = std::move(opening.db);
    result.newerVersion = opening.newerVersion;
  };
  try {
    // If this throws, unwinding has destroyed the failed connection before the handler moves the
    // file. The second open() runs inside the handler, so its own error goes to the caller and
    // there is no third attempt.
    open();
  } catch (const QelHistoryError& error) {
    if (!history_open_detail::isDamage(error)) throw;
    result.notes.push_back("History is damaged (" + error.description() + "); moving it aside");
    const std::filesystem::path target = directory / qelHistoryDamagedFileName(now);
    std::error_code why;
    if (!qelMoveHistoryFileAside(file, target, &why)) throw qelHistoryDamageNotMoved(error, why);
    result.damagedFile = target;
    open();
  }
  return result;
}

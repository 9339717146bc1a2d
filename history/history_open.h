#pragma once
// The history file on disk: the private History folder (0700) and "History.sqlite" (0600; SQLite
// gives its "-wal" and "-shm" files the main file's mode), the writer's and the readers'
// connections, and moving a damaged file aside.
//
// qelOpenHistoryFolder runs the file side of opening: folder, lock, writer connection, and one
// move-aside-and-retry when the file is damaged. The recorder runs the rest (journal, import,
// counters, sources) on the connection it returns.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "history/history_database.h"
#include "history/history_lock.h"

inline constexpr const char* kQelHistoryFileName = "History.sqlite";

// Makes the History folder with its parents; the folder itself is made (or tightened to) 0700.
// Throws std::filesystem::filesystem_error.
void qelMakeHistoryDirectory(const std::filesystem::path& directory);

// Backups: Linux has no per-folder "leave out of backups" mark that backup tools agree on, so
// there is nothing to set; answers true.
bool excludeFromBackup(const std::filesystem::path& path);

// Creates `file` empty with mode 0600 when it is missing, or tightens an existing one to 0600,
// before SQLite opens it. Throws std::filesystem::filesystem_error.
void qelPrepareHistoryFile(const std::filesystem::path& file);

// "History-damaged-" + `now` (ms since 1970) as yyyy-MM-dd-HHmmss in the local time zone +
// ".sqlite".
std::string qelHistoryDamagedFileName(int64_t now);

// Moves `file` to `target`, never over an existing file; then its "-wal" and "-shm" files, when
// they exist, to `target` with the same suffixes, but only once the main file has moved: a log
// parted from its database would lose the commits it holds. Returns whether the main file moved;
// when it did not, `why` (if given) says why.
bool qelMoveHistoryFileAside(const std::filesystem::path& file, const std::filesystem::path& target,
                             std::error_code* why = nullptr);

// The failure of a damaged file that could not be moved aside: the damage's code, and its message
// followed by "; it couldn't be moved aside (" + why + ")". Opening it again would only fail the
// same way, so the history stays off and says why.
QelHistoryError qelHistoryDamageNotMoved(const QelHistoryError& damage, const std::error_code& why);

// The writer connection of `file`: opened read-write with create, connection settings, schema
// check. For a newer file the connection is closed again and its version returned, nothing
// written. Otherwise WAL mode, the text index option, automatic checkpoints off and the WAL
// frame counter installed. Throws QelHistoryError.
struct QelHistoryWriterOpening {
  std::unique_ptr<QelHistoryDatabase> db;  // null for a newer file
  std::optional<int32_t> newerVersion;
};
QelHistoryWriterOpening qelOpenHistoryWriter(const std::filesystem::path& file, int64_t now,
                                             std::string_view appVersion);

// A read connection on an existing file: read-write without create, query-only, reader settings.
// Throws QelHistoryError.
std::unique_ptr<QelHistoryDatabase> qelOpenHistoryReader(const std::filesystem::path& file);

// The file side of opening the history in `directory`:
//   1. the folder is made (0700);
//   2. the folder's lock is taken, unless `lock` already holds it; when another holder has it,
//      `inUse` is set and nothing else happens;
//   3. "History.sqlite" is prepared (0600) and its writer connection opened;
//   4. when that fails as damaged (primary code 11 or 26), the file and then its companions are
//      moved aside under qelHistoryDamagedFileName(now), `damagedFile` is set, and 3 runs once
//      more; when the file cannot be moved, qelHistoryDamageNotMoved is thrown instead.
// Any other failure, or a failure of the second attempt, is thrown (QelHistoryError or
// std::filesystem::filesystem_error / std::system_error); `lock` keeps what it holds.
struct QelHistoryFolderOpening {
  bool inUse = false;
  std::unique_ptr<QelHistoryDatabase> db;  // null when in use or newer
  std::optional<int32_t> newerVersion;
  std::optional<std::filesystem::path> damagedFile;
  // Diagnostic lines ("History is damaged (...); moving it aside"), for a developer log.
  std::vector<std::string> notes;
};
QelHistoryFolderOpening qelOpenHistoryFolder(const std::filesystem::path& directory, int64_t now,
                                             std::string_view appVersion,
                                             std::optional<QelHistoryLock>& lock);

#pragma once
// One process at a time records into a History folder: the recorder holds an exclusive flock on
// the file "History.lock" in the folder for as long as it may write. A second copy of the
// application finds the lock taken and records nothing (it still reads and shows the history).
// The lock file stays in place; the kernel drops the lock when its holder exits, even after a
// crash.

#include <filesystem>
#include <optional>

inline constexpr const char* kQelHistoryLockFileName = "History.lock";

// The read-only status text of a history whose folder another copy of the application records.
inline constexpr const char* kQelHistoryInUseText =
    "History is being recorded by another copy of Tolvane; it's shown but not added to.";
// The status text after Delete All History in a copy that does not hold the lock: the files stay,
// since the copy that records goes on writing into them.
inline constexpr const char* kQelHistoryNotDeletedInUseText =
    "History wasn't deleted: another copy of Tolvane is recording it. Quit that copy, then delete again.";

class QelHistoryLock {
 public:
  // Takes the lock of `directory` (which must exist), creating the lock file 0600. Nothing when
  // another holder has it, in this process or another. Throws std::system_error when the lock
  // file cannot be opened or locked for another reason.
  static std::optional<QelHistoryLock> acquire(const std::filesystem::path& directory);

  QelHistoryLock(QelHistoryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  QelHistoryLock& operator=(QelHistoryLock&& other) noexcept;
  QelHistoryLock(const QelHistoryLock&) = delete;
  QelHistoryLock& operator=(const QelHistoryLock&) = delete;
  ~QelHistoryLock() { release(); }

  bool isHeld() const noexcept { return fd_ >= 0; }
  // Gives the lock up; later calls do nothing.
  void release() noexcept;

 private:
  explicit QelHistoryLock(int fd) noexcept : fd_(fd) {}
  int fd_ = -1;
};

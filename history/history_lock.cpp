/*
 * Takes, hands over and drops an exclusive flock that is owned through one open descriptor: the
 * object whose fd_ is 0 or more holds it, and -1 marks one moved from or released.
 */
#include "history/history_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

std::optional<QelHistoryLock> QelHistoryLock::acquire(const std::filesystem::path& directory) {
  const std::filesystem::path path = directory / kQelHistoryLockFileName;
  // O_CLOEXEC keeps a program started from this process from inheriting the descriptor, which
  // would hold the lock on after release().
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::nullopt;
    throw std::system_error(error, std::generic_category(), path.string());
  }
  return QelHistoryLock(fd);
}

QelHistoryLock& QelHistoryLock::operator=(QelHistoryLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void QelHistoryLock::release() noexcept {
  if (fd_ < 0) return;
  // Closing the only descriptor of the open file drops the flock.
  ::close(fd_);
  fd_ = -1;
}

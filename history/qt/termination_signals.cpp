#include "history/qt/termination_signals.h"

#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace termination_signals_detail {

// The pipe's write end as the handler sees it; -1 while no instance exists. A lock-free atomic
// is safe to read in a signal handler.
std::atomic<int> handlerFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onTerminationSignal(int signal) {
  const int savedErrno = errno;
  const int fd = handlerFd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a pending report; dropping this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace termination_signals_detail

QelTerminationSignals::QelTerminationSignals(QObject* parent) : QObject(parent) {
  namespace d = termination_signals_detail;
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) d::fail("termination signal pipe");
  int expected = -1;
  if (!d::handlerFd.compare_exchange_strong(expected, fds[1])) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw std::logic_error("termination signals are already being watched");
  }
  readEnd = fds[0];
  writeEnd = fds[1];

  struct sigaction action {};
  action.sa_handler = d::onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(SIGTERM, &action, &previousTerm) != 0) {
    const int error = errno;
    d::handlerFd.store(-1);
    ::close(readEnd);
    ::close(writeEnd);
    errno = error;
    d::fail("SIGTERM handler");
  }
  if (::sigaction(SIGINT, &action, &previousInt) != 0) {
    const int error = errno;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    d::handlerFd.store(-1);
    ::close(readEnd);
    ::close(writeEnd);
    errno = error;
    d::fail("SIGINT handler");
  }

  notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] { readPipe(); });
}

QelTerminationSignals::~QelTerminationSignals() {
  namespace d = termination_signals_detail;
  ::sigaction(SIGTERM, &previousTerm, nullptr);
  ::sigaction(SIGINT, &previousInt, nullptr);
  d::handlerFd.store(-1);
  delete notifier;
  ::close(readEnd);
  ::close(writeEnd);
}

void QelTerminationSignals::readPipe() {
  std::vector<int> received;
  unsigned char bytes[16];
  for (;;) {
    const ssize_t n = ::read(readEnd, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // drained (EAGAIN) or closed
    received.insert(received.end(), bytes, bytes + n);
  }
  // A receiver may destroy this object (quitting); then the rest is not reported.
  const QPointer<QelTerminationSignals> self(this);
  for (int signal : received) {
    Q_EMIT terminationRequested(signal);
    if (!self) return;
  }
}

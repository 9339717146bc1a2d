#include "app/crash_reporter_signals.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace crash_reporter_signals_detail {

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kMaxFrames = 128;
// Stack overflows are crashes too; their handler needs a stack of its own.
constexpr size_t kAlternateStackSize = 64 * 1024;

int reportFd = -1;
char version[96] = {};
std::atomic_flag handling = ATOMIC_FLAG_INIT;
std::atomic<bool> installed{false};

void writeAll(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(reportFd, text, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += n;
    length -= size_t(n);
  }
}
void writeText(const char* text) { writeAll(text, std::strlen(text)); }

void writeNumber(int64_t value) {
  char digits[24];
  size_t at = sizeof digits;
  const bool negative = value < 0;
  uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  do {
    digits[--at] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 && at > 1);
  if (negative) digits[--at] = '-';
  writeAll(digits + at, sizeof digits - at);
}

void handle(int signal, siginfo_t*, void*) {
  // One report per process: a second crashing thread waits for the first to finish dying.
  if (!handling.test_and_set()) {
    writeText("Tolvane crash report\nsignal ");
    writeNumber(signal);
    writeText(" ");
    writeText(QelCrashReporterSignals::signalName(signal));
    writeText("\nversion ");
    writeText(version);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    writeText("\ntime ");
    writeNumber(int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000);
    writeText("\nbacktrace\n");
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, reportFd);
    ::fsync(reportFd);
  } else {
    while (true) ::pause();
  }
  // SA_RESETHAND put the default action back; raising again ends the process as the signal would.
  ::raise(signal);
}

}  // namespace crash_reporter_signals_detail

namespace QelCrashReporterSignals {

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "signal";
  }
}

bool install(const std::string& reportPath, const std::string& versionText) {
  namespace d = crash_reporter_signals_detail;
  if (d::installed.exchange(true)) return false;
  const int fd = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    d::installed = false;
    return false;
  }
  // The lock tells the next start that this run is alive; the kernel drops it when we die.
  ::flock(fd, LOCK_EX | LOCK_NB);
  d::reportFd = fd;
  // The version goes into the report as printable ASCII only, one line.
  size_t at = 0;
  for (char c : versionText) {
    if (at + 1 >= sizeof d::version) break;
    if (c >= 0x20 && c < 0x7f) d::version[at++] = c;
  }
  d::version[at] = '\0';

  // backtrace() loads its unwinder on first use, which allocates: do that now, not in the handler.
  void* warmUp[4];
  ::backtrace(warmUp, 4);

  stack_t stack{};
  stack.ss_sp = std::malloc(d::kAlternateStackSize);  // kept for the life of the process
  stack.ss_size = d::kAlternateStackSize;
  if (stack.ss_sp) ::sigaltstack(&stack, nullptr);

  struct sigaction action{};
  action.sa_sigaction = d::handle;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : d::kSignals) ::sigaction(signal, &action, nullptr);
  return true;
}

}  // namespace QelCrashReporterSignals

#pragma once
// The process's fatal-signal handlers (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL). Installing them
// opens this run's report file ahead of time and holds an exclusive lock on it while the process
// lives; on a fatal signal the handler writes the report into it with write(2) only (signal name
// and number, version, time, the stack through backtrace_symbols_fd), then lets the signal take its
// default course, so the process still dies as it would have.
//
// The report file, plain text, one item per line:
//   Tolvane crash report
//   signal 11 SIGSEGV
//   version 0.1.0
//   time 1765939200123          (milliseconds since 1970)
//   backtrace
//   <one frame per line>
// A file that stays empty belongs to a run that ended without a crash (or is still running: its
// lock says so). Plain C++: nothing here may allocate or lock inside the handler.

#include <string>

namespace QelCrashReporterSignals {

// Opens `reportPath` (created 0600, it must not exist yet), locks it and installs the handlers.
// False when the file cannot be made; then no handler is installed. Once per process: later
// calls return false.
bool install(const std::string& reportPath, const std::string& version);

// The signal's name ("SIGSEGV"), or "signal" for one the handlers do not cover.
const char* signalName(int signal);

}  // namespace QelCrashReporterSignals

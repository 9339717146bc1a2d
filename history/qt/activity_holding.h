#pragma once
// Where the recording activity begins and ends the process activity that keeps unattended
// recording alive. One real implementation (QelProcessActivities, a logind sleep inhibitor);
// tests put a fake behind the same interface.

#include <QtCore/QString>

#include <cstdint>

// The options of a process activity, a set of bits. Only two sets are used: user-initiated, and
// user-initiated but allowing idle system sleep.
struct QelActivityOptions {
  static constexpr uint64_t kIdleSystemSleepDisabled = 0x100000;

  uint64_t rawValue = 0;

  static constexpr QelActivityOptions userInitiated() { return {0xFFFFFF}; }
  static constexpr QelActivityOptions userInitiatedAllowingIdleSystemSleep() {
    return {0xFFFFFF & ~kIdleSystemSleepDisabled};
  }

  // Whether the activity keeps the system from sleeping when idle.
  constexpr bool disablesIdleSystemSleep() const {
    return (rawValue & kIdleSystemSleepDisabled) != 0;
  }

  friend constexpr bool operator==(QelActivityOptions, QelActivityOptions) = default;
};

class QelActivityHolding {
 public:
  // Names one begun activity until it is ended; never 0.
  using Token = uint64_t;

  virtual ~QelActivityHolding() = default;

  // Begins an activity with the options and the reason shown to the system.
  virtual Token beginActivity(QelActivityOptions options, const QString& reason) = 0;
  // Ends the activity of a token; an unknown or already ended token is ignored.
  virtual void endActivity(Token token) = 0;
};

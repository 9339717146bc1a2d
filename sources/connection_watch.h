#pragma once
// Watches one TCP connection's network path once it is connected. A path that reports itself not
// viable is given `notViableLimit` seconds to recover (a later report of viable keeps the
// connection, a later report of not viable starts the wait again); a not-viable path while a better
// path is known is given up at once. Giving up ends the connection with "The network connection was
// lost", which the reader then reports as the reason of the failure.
//
// Reports before the connection is ready change nothing. All calls come from the reader's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/clock.h"

class QelTcpConnectionWatch {
 public:
  static constexpr const char* kConnectionLost = "The network connection was lost";

  // `cancelConnection` ends the platform connection; it runs at most once, when the watch gives up
  // (or end() is called) on a ready connection.
  QelTcpConnectionWatch(std::shared_ptr<QelClock> clock, double notViableLimit,
                        std::function<void()> cancelConnection);

  // The connection has reached ready.
  void markReady();
  bool isReady() const { return isReady_; }

  // A viability report of the path (reports come only when viability changes).
  void reportViability(bool viable);
  // A report of whether a better path than the connection's own is available.
  void reportBetterPath(bool betterPathAvailable);
  // Runs a not-viable check that has come due; the reader calls it regularly.
  void checkViability();
  // When the pending not-viable check comes due, if there is one.
  std::optional<QelClock::TimePoint> nextCheck() const;

  // Ends a ready connection for the given reason; the first reason is kept. Nothing happens before
  // the connection is ready or once a reason is recorded.
  void end(const std::string& reason);
  const std::optional<std::string>& endReason() const { return endReason_; }

  bool isViable() const { return isViable_; }
  bool hasBetterPath() const { return hasBetterPath_; }
  int64_t viabilityChanges() const { return viabilityChanges_; }

 private:
  struct Check {
    int64_t change;
    QelClock::TimePoint due;
  };

  std::shared_ptr<QelClock> clock_;
  QelClock::Duration notViableLimit_;
  std::function<void()> cancelConnection_;
  bool isReady_ = false;
  std::optional<std::string> endReason_;
  bool isViable_ = true;
  bool hasBetterPath_ = false;
  int64_t viabilityChanges_ = 0;
  std::optional<Check> check_;
};

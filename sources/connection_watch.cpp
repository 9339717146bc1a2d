/*
 * Decides from path reports and the clock when a connected path that stopped being viable is given
 * up. reportViability() either ends the connection at once or stores one pending check; no timer
 * runs here, so a wait expires only when checkViability() is called. Giving up goes through end(),
 * which acts once.
 */
#include "sources/connection_watch.h"

#include <chrono>
#include <utility>

// A null clock means the system clock. A limit that is zero, negative or NaN becomes zero, so a
// check is due as soon as it is stored.
QelTcpConnectionWatch::QelTcpConnectionWatch(std::shared_ptr<QelClock> clock,
                                             double notViableLimit,
                                             std::function<void()> cancelConnection)
    : clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      notViableLimit_(std::chrono::duration_cast<QelClock::Duration>(
          std::chrono::duration<double>(notViableLimit > 0 ? notViableLimit : 0))),
      cancelConnection_(std::move(cancelConnection)) {}

void QelTcpConnectionWatch::markReady() { isReady_ = true; }

void QelTcpConnectionWatch::reportViability(bool viable) {
  isViable_ = viable;
  const int64_t change = ++viabilityChanges_;
  if (!isReady_ || viable) return;
  if (hasBetterPath_) {
    end(kConnectionLost);
  } else {
    // A later report replaces this check: the wait always counts from the latest report.
    check_ = Check{change, clock_->monotonicNow() + notViableLimit_};
  }
}

void QelTcpConnectionWatch::reportBetterPath(bool betterPathAvailable) {
  hasBetterPath_ = betterPathAvailable;
  if (isReady_ && betterPathAvailable && !isViable_) end(kConnectionLost);
}

void QelTcpConnectionWatch::checkViability() {
  if (!check_ || clock_->monotonicNow() < check_->due) return;
  const Check check = *check_;
  check_.reset();
  if (isViable_) return;
  if (viabilityChanges_ == check.change) end(kConnectionLost);
}

std::optional<QelClock::TimePoint> QelTcpConnectionWatch::nextCheck() const {
  if (!check_) return std::nullopt;
  return check_->due;
}

void QelTcpConnectionWatch::end(const std::string& reason) {
  if (!isReady_ || endReason_) return;
  // Recorded before the callback runs, so a call to end() from inside it does nothing.
  endReason_ = reason;
  check_.reset();
  if (cancelConnection_) cancelConnection_();
}

#pragma once
// The account with the maker's service: whether the network can reach it (from the network-path
// monitor), the periodic check-in, and what the last status said about this version.
//
// Main thread only; the change signals are emitted there.

#include <QtCore/QObject>

#include <chrono>
#include <memory>
#include <optional>

#include "common/clock.h"
#include "nembrel/nembrel_service.h"

class QTimer;
class QelNetworkPathMonitor;
struct QelNetworkPathUpdate;

class AccountModel : public QObject {
  Q_OBJECT

 public:
  using Duration = std::chrono::nanoseconds;

  // How often the check-in loop looks whether a check-in is due. Short, so that a check-in that
  // fell due while the computer slept happens soon after the resume (the model's clock counts
  // through sleep; timers do not).
  static constexpr std::chrono::minutes kLoopInterval{1};

  // `monitor` may be null (the model then never reports that it is online).
  AccountModel(std::unique_ptr<QelNembrelService> service, std::unique_ptr<QelNetworkPathMonitor> monitor,
               std::shared_ptr<QelClock> clock = QelSystemClock::shared(), QObject* parent = nullptr);
  ~AccountModel() override;

  // Starts watching connectivity and the check-in loop; a second call does nothing.
  void start();
  bool isLoopRunning() const { return loop_ != nullptr; }

  bool isOnline() const { return isOnline_; }
  // True only when the last known status says this version is not a prerelease.
  bool isReleasedVersion() const { return isReleasedVersion_; }
  const std::optional<QelNembrelStatus>& lastStatus() const { return lastStatus_; }
  bool isCheckingIn() const { return checkingIn_; }

  // Checks in when online, not cancelled and the previous check-in ended at least `minimumInterval`
  // ago (or there was none); otherwise logs why not and returns. `done` runs once the check-in has
  // ended, or at once when it was skipped.
  void checkInIfDue(Duration minimumInterval, bool cancelled = false, std::function<void()> done = {});

  // The status a previous launch stored, until the service answers again.
  void restoreStatus(const QelNembrelStatus& status);
  // When the loop checks in next: after a good check-in a day later, after failures in a row the
  // schedule's growing retry delay; nothing before the first check-in (due at once).
  const std::optional<QelClock::TimePoint>& nextCheckInDue() const { return nextDue_; }
  int failuresInARow() const { return failures_; }
  // One pass of the loop: checks in when the next check-in is due.
  void loopPass();

  // A path update as the monitor reports it (public so a monitor-less model can be driven).
  void applyPathUpdate(const QelNetworkPathUpdate& update);

 Q_SIGNALS:
  void isOnlineChanged();
  void isReleasedVersionChanged();

 private:
  void finishCheckIn(std::optional<QelNembrelStatus> status);

  std::unique_ptr<QelNembrelService> service_;
  std::unique_ptr<QelNetworkPathMonitor> monitor_;
  std::shared_ptr<QelClock> clock_;
  // Held weakly by callbacks that may outlive the model (the monitor's handler, a check-in).
  std::shared_ptr<AccountModel*> self_;
  QTimer* loop_ = nullptr;
  bool isOnline_ = false;
  bool isReleasedVersion_ = false;
  bool checkingIn_ = false;
  std::optional<QelNembrelStatus> lastStatus_;
  std::optional<QelClock::TimePoint> lastCheckInEnded_;
  std::optional<QelClock::TimePoint> nextDue_;
  int failures_ = 0;
};

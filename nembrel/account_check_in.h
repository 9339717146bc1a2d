#pragma once
// The account model's check-ins: reachability, the check-in loop, one check-in at a time, and what
// an answer does to the status, the snapshot and the stored account. start() begins watching the
// network and the loop. The loop's sleep is measured on the model's clock (one that counts through
// suspend in the application) and looked at every AccountModel::kLoopInterval.
//
// A part of AccountModel; main thread only.

#include <QtCore/QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/clock.h"
#include "nembrel/account_model_values.h"
#include "nembrel/account_records.h"

class AccountModel;
class NetworkConnectivity;
class QTimer;

class AccountCheckIns {
 public:
  using Duration = std::chrono::nanoseconds;

  // No connectivity: always online.
  AccountCheckIns(AccountModel& model, std::shared_ptr<NetworkConnectivity> connectivity,
                  AccountCredentialState appleCredentialState);
  // Answers still on their way find the model gone; the network is no longer watched.
  ~AccountCheckIns();
  AccountCheckIns(const AccountCheckIns&) = delete;
  AccountCheckIns& operator=(const AccountCheckIns&) = delete;

  // The token the running (or last) check-in was made for.
  const std::optional<QString>& checkInToken() const { return checkInToken_; }
  const std::optional<QelClock::TimePoint>& lastCheckInEnded() const { return lastCheckInEnded_; }
  AccountLoopState loopState() const;
  // When the sleeping loop checks in next; nothing while it is not sleeping.
  std::optional<QelClock::TimePoint> nextCheckInDue() const;
  int failuresInARow() const;

  void start();
  // Ends the loop and the running check-in and stops watching the network.
  void stop();
  void checkInIfDue(Duration minimumSpacing, AccountBoolDone done, bool cancelled);
  void verifyAppleCredential(std::function<void()> done);
  void connectivityChanged(bool online);
  void loopPass();

 private:
  struct CheckIn;
  struct Loop;

  void startCheckInLoop();
  void loopTurn(std::uint64_t loopID);
  void performCheckIn(const std::optional<QString>& token, std::uint64_t generation,
                      const std::shared_ptr<CheckIn>& checkIn, AccountBoolDone done);
  void finishCheckIn(const std::shared_ptr<CheckIn>& checkIn, bool result);
  void applyAccountSummary(const AccountSummary& summary, const QString& token);

  AccountModel& model_;
  std::shared_ptr<NetworkConnectivity> connectivity_;
  AccountCredentialState appleCredentialState_;
  std::unique_ptr<Loop> loop_;
  QTimer* loopTimer_ = nullptr;
  std::uint64_t nextLoopID_ = 0;
  std::shared_ptr<CheckIn> checkIn_;
  std::optional<QString> checkInToken_;
  std::optional<QelClock::TimePoint> lastCheckInEnded_;
};

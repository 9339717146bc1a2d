#pragma once
// What the account views read: the service status, the stored account, what the model is doing,
// whether it checks in, whether the network is reachable, and the notice it shows. A part of
// AccountModel: each setter emits the model's change signal, only when the value really changes.
// Main thread only.

#include <QtCore/QString>

#include <optional>

#include "nembrel/account_model_values.h"
#include "nembrel/account_records.h"
#include "nembrel/service_status.h"

class AccountModel;

class AccountState {
 public:
  AccountState(AccountModel& model, bool isOnline) : model_(model), isOnline_(isOnline) {}
  AccountState(const AccountState&) = delete;
  AccountState& operator=(const AccountState&) = delete;

  const std::optional<ServiceStatus>& status() const { return status_; }
  bool statusIsProvisional() const { return statusIsProvisional_; }
  const std::optional<StoredAccount>& account() const { return account_; }
  AccountActivity activity() const { return activity_; }
  bool isCheckingIn() const { return isCheckingIn_; }
  bool isOnline() const { return isOnline_; }
  const std::optional<AccountNotice>& notice() const { return notice_; }
  // The token of the stored account's session that the service ended (kept with an empty token).
  const std::optional<QString>& expiredSessionToken() const { return expiredSessionToken_; }

  // An account with a non-empty token.
  bool isSignedIn() const { return account_ && !account_->token.isEmpty(); }
  // An account kept with an empty token.
  bool isSessionExpired() const { return account_ && account_->token.isEmpty(); }
  bool isBusy() const { return activity_ != AccountActivity::idle; }
  // A status is known and says this is not a pre-release.
  bool isReleasedVersion() const { return status_ && status_->isPrerelease == false; }

  void setStatus(const std::optional<ServiceStatus>& status, bool provisional);
  void setAccount(const std::optional<StoredAccount>& account);
  void setActivity(AccountActivity activity);
  void setCheckingIn(bool checkingIn);
  void setOnline(bool online);
  void setNotice(const std::optional<AccountNotice>& notice);
  void setExpiredSessionToken(std::optional<QString> token) { expiredSessionToken_ = std::move(token); }

 private:
  AccountModel& model_;
  std::optional<ServiceStatus> status_;
  bool statusIsProvisional_ = false;
  std::optional<StoredAccount> account_;
  AccountActivity activity_ = AccountActivity::idle;
  bool isCheckingIn_ = false;
  bool isOnline_ = true;
  std::optional<AccountNotice> notice_;
  std::optional<QString> expiredSessionToken_;
};

/*
 * Stores each new value before emitting, so a slot that reads the state during the signal already
 * sees it.
 */
#include "nembrel/account_state.h"

#include "nembrel/account_model.h"

void AccountState::setStatus(const std::optional<ServiceStatus>& status, bool provisional) {
  if (status == status_ && provisional == statusIsProvisional_) return;
  // Derived from status_, so it must be read before the assignment and compared after it. Going
  // from no status to one with isPrerelease false emits both signals; a change in another detail
  // emits only statusChanged.
  const bool wasReleased = isReleasedVersion();
  status_ = status;
  statusIsProvisional_ = provisional;
  Q_EMIT model_.statusChanged();
  if (wasReleased != isReleasedVersion()) Q_EMIT model_.isReleasedVersionChanged();
}

void AccountState::setAccount(const std::optional<StoredAccount>& account) {
  if (account == account_) return;
  account_ = account;
  Q_EMIT model_.accountChanged();
}

void AccountState::setActivity(AccountActivity activity) {
  if (activity == activity_) return;
  activity_ = activity;
  Q_EMIT model_.activityChanged();
}

void AccountState::setCheckingIn(bool checkingIn) {
  if (checkingIn == isCheckingIn_) return;
  isCheckingIn_ = checkingIn;
  Q_EMIT model_.isCheckingInChanged();
}

void AccountState::setOnline(bool online) {
  if (online == isOnline_) return;
  isOnline_ = online;
  Q_EMIT model_.isOnlineChanged();
}

void AccountState::setNotice(const std::optional<AccountNotice>& notice) {
  if (notice == notice_) return;
  notice_ = notice;
  Q_EMIT model_.noticeChanged();
}

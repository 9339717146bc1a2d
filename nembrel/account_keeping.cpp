/*
 * Records each account change in a fixed order: a flag in the settings, the model's state, then
 * the account store; the flag goes away once the store has accepted. At launch the flag decides
 * whether the store is read or emptied. Expiring a session takes the same route. The service
 * snapshot travels apart from this, as JSON text in the settings, and does not touch the flag.
 */
#include "nembrel/account_keeping.h"

#include "common/qt/settings.h"
#include "nembrel/account_model.h"

namespace account_keeping_detail {

// The one-line, log-safe summary of what a store threw (called inside a catch block).
QString storeFailureSummary() {
  try {
    // Rethrows the exception being handled so that its type can be sorted here; with none being
    // handled, the program would terminate.
    throw;
  } catch (const KeychainFailure& failure) {
    return failure.safeDescription();
  } catch (const std::exception& error) {
    return errorSummary(error);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace account_keeping_detail

AccountKeeping::AccountKeeping(AccountModel& model, std::shared_ptr<AccountStore> store, QelSettings& defaults,
                               AccountStorageKeys storage)
    : model_(model), store_(std::move(store)), defaults_(defaults), storage_(std::move(storage)) {}

bool AccountKeeping::isRestoreSuppressed() const { return defaults_.boolValue(storage_.suppressAccountRestoreKey); }

void AccountKeeping::restore() {
  if (defaults_.boolValue(storage_.suppressAccountRestoreKey)) {
    // The last run changed the account without the store confirming it: restore nothing.
    updateStoredAccount(std::nullopt);
  } else {
    try {
      // Sets the state directly: what was just read need not be saved again, and the session
      // generation stays as it is. A failed load does not set the flag.
      model_.state_.setAccount(store_->load());
    } catch (...) {
      AccountModel::logger().error(QStringLiteral("The stored account could not be loaded"),
                                   account_keeping_detail::storeFailureSummary());
      model_.state_.setNotice(AccountModel::storageFailureNotice());
    }
  }
  restoreServiceSnapshot();
}

bool AccountKeeping::updateStoredAccount(const std::optional<StoredAccount>& account) {
  AccountState& state = model_.state_;
  defaults_.setBool(storage_.suppressAccountRestoreKey, true);
  const auto idOf = [](const std::optional<StoredAccount>& a) {
    return a ? std::optional(a->accountID) : std::nullopt;
  };
  const auto tokenOf = [](const std::optional<StoredAccount>& a) {
    return a ? std::optional(a->token) : std::nullopt;
  };
  // Compared before setAccount replaces the old values. Going from token "t1" to an empty one
  // advances the generation, as does going from no account to one; saving the same identifier and
  // token again does not.
  if (idOf(state.account()) != idOf(account) || tokenOf(state.account()) != tokenOf(account)) ++sessionGeneration_;
  state.setAccount(account);
  try {
    store_->save(account);
  } catch (...) {
    AccountModel::logger().error(QStringLiteral("The stored account could not be updated; restoration is disabled"),
                                 account_keeping_detail::storeFailureSummary());
    state.setNotice(AccountModel::storageFailureNotice());
    return false;
  }
  defaults_.remove(storage_.suppressAccountRestoreKey);
  if (state.notice() == AccountModel::storageFailureNotice()) state.setNotice(std::nullopt);
  return true;
}

void AccountKeeping::restoreServiceSnapshot() {
  const auto text = defaults_.utf8String(storage_.snapshotKey);
  if (!text) return;
  const auto json = QelJsonValue::parse(*text);
  const auto snapshot = json ? ServiceSnapshot::fromJson(*json) : std::nullopt;
  if (!snapshot) return;
  const auto restored = snapshot->restoredStatus(model_.client_.identity);
  if (!restored) return;
  model_.state_.setStatus(restored->status, restored->provisional);
}

void AccountKeeping::storeServiceSnapshot(const ServiceStatus& status) {
  const ClientIdentity& identity = model_.client_.identity;
  const ServiceSnapshot snapshot{status, identity.bundleID, identity.version, identity.channel, model_.clock_->now()};
  defaults_.setUtf8String(storage_.snapshotKey, snapshot.toJson().jsonText());
}

void AccountKeeping::expireSession(const QString& token) {
  const std::optional<StoredAccount>& account = model_.state_.account();
  // A late report about token "a" leaves an account that now holds "b" alone. The empty check is
  // needed because an expired account's token is empty and would match an empty one.
  if (!account || account->token != token || token.isEmpty()) return;
  AccountModel::logger().notice(QStringLiteral("The session for account ") + shortAccountID(account->accountID) +
                                QStringLiteral(" expired"));
  model_.state_.setExpiredSessionToken(token);
  // Works on a copy because `account` refers to the state's own value, which updateStoredAccount
  // replaces.
  StoredAccount expired = *account;
  expired.token.clear();
  updateStoredAccount(expired);
}

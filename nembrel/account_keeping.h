#pragma once
// Where the account model keeps what outlives a run: the stored account in the account store (the
// keyring in the application) and the service snapshot and the suppress-restore flag in the
// settings. Every change of the account goes through updateStoredAccount, which advances the
// session generation whenever the account's identifier or token changes. The flag is set while a
// change is not yet confirmed by the store: found at launch, the store is cleared instead of read.
//
// A part of AccountModel; main thread only.

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "nembrel/account_model_values.h"
#include "nembrel/account_records.h"
#include "nembrel/account_store.h"
#include "nembrel/service_status.h"

class AccountModel;
class QelSettings;

class AccountKeeping {
 public:
  AccountKeeping(AccountModel& model, std::shared_ptr<AccountStore> store, QelSettings& defaults,
                 AccountStorageKeys storage);
  AccountKeeping(const AccountKeeping&) = delete;
  AccountKeeping& operator=(const AccountKeeping&) = delete;

  const AccountStorageKeys& storage() const { return storage_; }
  std::uint64_t sessionGeneration() const { return sessionGeneration_; }
  // The last account change was not confirmed by the store.
  bool isRestoreSuppressed() const;

  // At launch: the stored account (none after an unconfirmed change) and the service snapshot.
  void restore();
  // Makes `account` the model's and saves it in the store; false when the store refused (the
  // model keeps the new account, shows the storage-failure notice and leaves the flag set).
  bool updateStoredAccount(const std::optional<StoredAccount>& account);
  // Writes the service snapshot for this build (nothing when it cannot be encoded).
  void storeServiceSnapshot(const ServiceStatus& status);
  // The stored account's session ended: kept with an empty token, when it still holds `token`.
  void expireSession(const QString& token);

 private:
  void restoreServiceSnapshot();

  AccountModel& model_;
  std::shared_ptr<AccountStore> store_;
  QelSettings& defaults_;
  AccountStorageKeys storage_;
  std::uint64_t sessionGeneration_ = 0;
};

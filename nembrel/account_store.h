#pragma once
// Where the account model keeps the signed-in account: the store interface and its two stores.
//
// KeychainAccountStore keeps the account as JSON in one keyring item (account name "session"), so
// it survives relaunches; an item that does not decode is ignored with a warning and stays until
// the next save replaces or deletes it. InMemoryAccountStore keeps it for the life of the store
// (the application's own choice: each launch starts signed out).
//
// Both are synchronous. The in-memory store may be called from any thread; the keyring store holds
// no state of its own.

#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <optional>

#include "nembrel/account_records.h"
#include "nembrel/keyring.h"

class AccountStore {
 public:
  virtual ~AccountStore() = default;
  // The stored account, or nothing; throws (KeychainFailure, or any std::exception) when it cannot read.
  virtual std::optional<StoredAccount> load() = 0;
  // Replaces the stored account, or removes it when given nothing; throws when it cannot.
  virtual void save(const std::optional<StoredAccount>& account) = 0;
};

class KeychainAccountStore final : public AccountStore {
 public:
  static constexpr char kAccountName[] = "session";

  KeychainAccountStore(const QString& service, const QString& label,
                       std::shared_ptr<KeyringStore> keyring = KeyringStore::system())
      : item_(service, QString::fromLatin1(kAccountName), label, std::move(keyring)) {}
  explicit KeychainAccountStore(KeychainItem item) : item_(std::move(item)) {}

  const KeychainItem& item() const { return item_; }

  std::optional<StoredAccount> load() override;
  void save(const std::optional<StoredAccount>& account) override;

 private:
  KeychainItem item_;
};

class InMemoryAccountStore final : public AccountStore {
 public:
  explicit InMemoryAccountStore(std::optional<StoredAccount> account = std::nullopt) : account_(std::move(account)) {}

  std::optional<StoredAccount> load() override;
  void save(const std::optional<StoredAccount>& account) override;

 private:
  std::mutex mutex_;
  std::optional<StoredAccount> account_;  // guarded
};

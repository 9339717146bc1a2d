#pragma once
// This installation's own identifier: a random upper-case UUID made on the first launch and kept in
// the keyring, sent to the service in place of the machine-derived device identifier.
//
// The keyring item (service "com.vomri.tolvane", account "installation") holds the JSON record
// {"uniqueId": ..., "uniqueKey": prefix + Base64 SHA-256 of uniqueId}. A record whose key does not
// belong to its identifier is deleted and a new identity made; one that is no record is left alone
// and replaced. Main thread; installationID() throws InstallationIdentityError when the keyring
// fails and waits on the keyring for as long as it takes, fetchInstallationID() waits on nothing.

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "nembrel/keyring.h"

struct InstallationIdentityError {
  QString text;
  QString description() const { return QStringLiteral("Failed because: ") + text; }
};

class InstallationIdentity {
 public:
  static constexpr char kAccountPrefix[] = "com.vomri.Tolvane.account--";
  static constexpr char kService[] = "com.vomri.tolvane";
  static constexpr char kAccount[] = "installation";

  struct Account {
    QString uniqueId;
    QString uniqueKey;
    bool operator==(const Account&) const = default;
  };

  explicit InstallationIdentity(std::shared_ptr<KeyringStore> store = KeyringStore::system())
      : store_(std::move(store)) {}

  using Found = std::function<void(std::optional<QString>)>;

  // The identifier, made and stored on first use.
  QString installationID() const;
  // The same through the keyring's "later" calls: `found` gets the identifier on the main thread,
  // or nothing when the keyring is missing or refuses, or has not answered within `limit` (its late
  // answer is then dropped). Returns at once; `found` runs once, and not after `context` is gone.
  void fetchInstallationID(std::chrono::milliseconds limit, QObject* context, Found found) const;
  // The key that belongs to an identifier.
  static QString uniqueKey(const QString& uniqueId);
  // The stored record when it is consistent; an inconsistent one is deleted.
  std::optional<Account> readAccount() const;

 private:
  // A read record: the account when it is one and consistent; `inconsistent` when it must go.
  struct Record {
    std::optional<Account> account;
    bool inconsistent = false;
  };
  static Record decode(const QByteArray& data);
  // A new identity and its record's JSON.
  static std::pair<Account, QByteArray> newAccount();

  std::shared_ptr<KeyringStore> store_;
};

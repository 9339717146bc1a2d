/*
 * Gives the installation a random identifier kept in the keyring, stored with a key derived from
 * it so that a record can be checked against itself. installationID works with direct calls and
 * throws on failure; fetchInstallationID takes the same steps through callbacks under a time limit
 * and answers nothing on failure. Both read first, write a new record only when no usable one is
 * found, and give out a new identifier only after reading it back unchanged.
 */
#include "nembrel/installation_identity.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include "common/json_value.h"
#include "common/qt/digest.h"
#include "nembrel/json_fields.h"

namespace {

QString failureText(const KeyringStore::Result& result) { return KeychainFailure{result.code}.errorDescription(); }

}  // namespace

QString InstallationIdentity::uniqueKey(const QString& uniqueId) {
  return QString::fromLatin1(kAccountPrefix) +
         QString::fromStdString(qelSha256Base64(uniqueId.toStdString()).value_or(std::string()));
}

// Has three outcomes: a usable account; no account, for data that is not a record and may be
// overwritten; or no account with the inconsistent mark, which makes the callers remove the entry.
InstallationIdentity::Record InstallationIdentity::decode(const QByteArray& data) {
  const auto json = QelJsonValue::parse(std::string_view(data.constData(), size_t(data.size())));
  const auto id = json ? nembrel_json::requiredString(*json, "uniqueId") : std::nullopt;
  const auto key = json ? nembrel_json::requiredString(*json, "uniqueKey") : std::nullopt;
  if (!id || !key) return {};  // not a record: replaced by the next identity
  // Someone else's or a damaged record must not be reused.
  if (*key != uniqueKey(*id)) return {std::nullopt, true};
  return {Account{*id, *key}, false};
}

std::pair<InstallationIdentity::Account, QByteArray> InstallationIdentity::newAccount() {
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  // The key is computed from the upper-case text exactly as stored; changing the letter case of
  // the id afterwards would make decode refuse the record.
  const Account account{id, uniqueKey(id)};
  const std::string json = QelJsonValue::object({{"uniqueId", nembrel_json::string(account.uniqueId)},
                                                 {"uniqueKey", nembrel_json::string(account.uniqueKey)}})
                               .jsonText();
  return {account, QByteArray::fromStdString(json)};
}

std::optional<InstallationIdentity::Account> InstallationIdentity::readAccount() const {
  const auto result = store_->read(kService, kAccount);
  // Only a missing entry counts as no account. A failed read throws instead, because treating it
  // as missing would let installationID write over an existing identity.
  if (result.status == KeyringStore::Status::notFound) return std::nullopt;
  if (result.status == KeyringStore::Status::failed)
    throw InstallationIdentityError{QStringLiteral("Keychain read failed: ") + failureText(result)};
  const Record record = decode(result.data);
  if (record.inconsistent) store_->remove(kService, kAccount);
  return record.account;
}

QString InstallationIdentity::installationID() const {
  if (const auto account = readAccount()) return account->uniqueId;
  const auto [account, json] = newAccount();
  const auto written = store_->write(kService, kAccount, json);
  if (written.status != KeyringStore::Status::ok)
    throw InstallationIdentityError{QStringLiteral("Unable to store item: %1 -- ").arg(written.code) + failureText(written)};
  // The comparison covers both id and key, so if something else replaced the record after the
  // write, this call throws and does not return an identifier the keyring no longer holds.
  const auto readBack = readAccount();
  if (!readBack || *readBack != account)
    throw InstallationIdentityError{QStringLiteral("Failed to locate stored account for uniqueKey = ") + account.uniqueKey};
  return readBack->uniqueId;
}

void InstallationIdentity::fetchInstallationID(std::chrono::milliseconds limit, QObject* context, Found found) const {
  using Status = KeyringStore::Status;
  // Whichever comes first, the keyring's last answer or the limit, answers; the other is dropped.
  struct Pending {
    // Turns null when the object is destroyed; found is then not called at all.
    QPointer<QObject> context;
    Found found;
    bool answered = false;
    void answer(std::optional<QString> id) {
      if (answered) return;
      answered = true;
      // Moved out so that whatever the callback captured is released after this call, even while a
      // keyring request still holds the shared state.
      const Found take = std::move(found);
      if (context && take) take(std::move(id));
    }
  };
  auto pending = std::make_shared<Pending>(Pending{context, std::move(found)});
  // Started before the first read, so the limit covers reading, writing and reading back together.
  QTimer::singleShot(limit, context, [pending] { pending->answer(std::nullopt); });
  // The callbacks hold the store itself and not this object, which may therefore be destroyed
  // while requests are still running.
  const std::shared_ptr<KeyringStore> store = store_;
  const auto readBack = [pending](const Account& account) {
    return [pending, account](KeyringStore::Result result) {
      // Any status but ok becomes an empty record, so the one comparison below covers failure,
      // absence and damage.
      const Record back = result.status == Status::ok ? decode(result.data) : Record{};
      if (back.account != account) return pending->answer(std::nullopt);
      pending->answer(account.uniqueId);
    };
  };
  store->readLater(kService, kAccount, [pending, store, readBack](KeyringStore::Result result) {
    // After the limit has answered, no new identity is made or written.
    if (pending->answered) return;
    if (result.status == Status::failed) return pending->answer(std::nullopt);
    if (result.status == Status::ok) {
      const Record record = decode(result.data);
      if (record.account) return pending->answer(record.account->uniqueId);
      // The write below is requested after this removal and relies on the store keeping that
      // order; the other way round, the new record would be deleted.
      if (record.inconsistent) store->removeLater(kService, kAccount, {});
    }
    auto made = newAccount();
    store->writeLater(kService, kAccount, made.second,
                      [pending, store, account = std::move(made.first), readBack](KeyringStore::Result written) {
                        // If the limit passed during a successful write, the record stays in the
                        // keyring and a later call can find it.
                        if (pending->answered) return;
                        if (written.status != Status::ok) return pending->answer(std::nullopt);
                        store->readLater(kService, kAccount, readBack(account));
                      });
  });
}

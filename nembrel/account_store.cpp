/*
 * Turns the account into JSON text for the keyring item and back, or keeps a copy in memory under
 * a lock. Exceptions from the keyring item pass through to the caller, while a missing item and an
 * undecodable one both come back as no account.
 */
#include "nembrel/account_store.h"

#include "nembrel/nembrel_logger.h"

std::optional<StoredAccount> KeychainAccountStore::load() {
  const std::optional<QByteArray> data = item_.read();
  if (!data) return std::nullopt;
  // The view borrows the bytes of data, which must stay alive during the parse.
  const auto json = QelJsonValue::parse(std::string_view(data->constData(), size_t(data->size())));
  if (auto account = json ? StoredAccount::fromJson(*json) : std::nullopt) return account;
  // Left in place: the next save replaces or deletes it.
  static const NembrelLogger logger(QStringLiteral("account"));
  logger.warning(QStringLiteral("The stored account could not be decoded and is ignored"));
  return std::nullopt;
}

void KeychainAccountStore::save(const std::optional<StoredAccount>& account) {
  if (!account) return item_.save(std::nullopt);
  const std::string json = account->toJson().jsonText();
  item_.save(QByteArray(json.data(), qsizetype(json.size())));
}

std::optional<StoredAccount> InMemoryAccountStore::load() {
  std::lock_guard lock(mutex_);
  return account_;
}

void InMemoryAccountStore::save(const std::optional<StoredAccount>& account) {
  std::lock_guard lock(mutex_);
  account_ = account;
}

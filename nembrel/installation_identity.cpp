#include "nembrel/installation_identity.h"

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

std::optional<InstallationIdentity::Account> InstallationIdentity::readAccount() const {
  const auto result = store_->read(kService, kAccount);
  if (result.status == KeyringStore::Status::notFound) return std::nullopt;
  if (result.status == KeyringStore::Status::failed)
    throw InstallationIdentityError{QStringLiteral("Keychain read failed: ") + failureText(result)};
  const auto json = QelJsonValue::parse(std::string_view(result.data.constData(), size_t(result.data.size())));
  const auto id = json ? nembrel_json::requiredString(*json, "uniqueId") : std::nullopt;
  const auto key = json ? nembrel_json::requiredString(*json, "uniqueKey") : std::nullopt;
  if (!id || !key) return std::nullopt;  // not a record: replaced by the next identity
  if (*key != uniqueKey(*id)) {
    // Someone else's or a damaged record: it must not be reused.
    store_->remove(kService, kAccount);
    return std::nullopt;
  }
  return Account{*id, *key};
}

QString InstallationIdentity::installationID() const {
  if (const auto account = readAccount()) return account->uniqueId;
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const Account account{id, uniqueKey(id)};
  const std::string json = QelJsonValue::object({{"uniqueId", nembrel_json::string(account.uniqueId)},
                                                 {"uniqueKey", nembrel_json::string(account.uniqueKey)}})
                               .jsonText();
  const auto written = store_->write(kService, kAccount, QByteArray::fromStdString(json));
  if (written.status != KeyringStore::Status::ok)
    throw InstallationIdentityError{QStringLiteral("Unable to store item: %1 -- ").arg(written.code) + failureText(written)};
  const auto readBack = readAccount();
  if (!readBack || *readBack != account)
    throw InstallationIdentityError{QStringLiteral("Failed to locate stored account for uniqueKey = ") + account.uniqueKey};
  return readBack->uniqueId;
}

/*
 * Turns three small records into JSON and back, each with a fixed set of keys. Reading fetches
 * every field as an optional and builds the record only when all are there, so a caller gets a
 * complete record or nothing. Writing uses the same key names, so a key renamed in one direction
 * must be renamed in the other. The web sign-in answer is only read.
 */
#include "nembrel/account_records.h"

#include "nembrel/json_fields.h"

std::optional<StoredAccount> StoredAccount::fromJson(const QelJsonValue& json) {
  using nembrel_json::requiredString;
  auto accountID = requiredString(json, "accountID");
  auto token = requiredString(json, "token");
  auto appleUserID = requiredString(json, "appleUserID");
  auto email = requiredString(json, "email");
  auto name = requiredString(json, "name");
  // One missing field rejects the whole record, and the dereferences below depend on this check.
  if (!accountID || !token || !appleUserID || !email || !name) return std::nullopt;
  return StoredAccount{*accountID, *token, *appleUserID, *email, *name};
}

QelJsonValue StoredAccount::toJson() const {
  using nembrel_json::string;
  return QelJsonValue::object({{"accountID", string(accountID)},
                               {"token", string(token)},
                               {"appleUserID", string(appleUserID)},
                               {"email", string(email)},
                               {"name", string(name)}});
}

std::optional<AppleWebSignInResult> AppleWebSignInResult::fromJson(const QelJsonValue& json) {
  const QelJsonValue* account = json.find("account");
  // A missing "account" key leaves the summary empty, so it fails the check below just as a
  // malformed account does.
  auto summary = account ? AccountSummary::fromJson(*account) : std::nullopt;
  auto appleUserID = nembrel_json::requiredString(json, "appleUserID");
  if (!summary || !appleUserID) return std::nullopt;
  return AppleWebSignInResult{*summary, *appleUserID};
}

std::optional<DiagnosticReceipt> DiagnosticReceipt::fromJson(const QelJsonValue& json) {
  using nembrel_json::requiredString;
  auto id = requiredString(json, "id");
  auto reference = requiredString(json, "reference");
  auto receivedAt = requiredString(json, "receivedAt");
  if (!id || !reference || !receivedAt) return std::nullopt;
  return DiagnosticReceipt{*id, *reference, *receivedAt};
}

QelJsonValue DiagnosticReceipt::toJson() const {
  using nembrel_json::string;
  return QelJsonValue::object({{"id", string(id)}, {"reference", string(reference)}, {"receivedAt", string(receivedAt)}});
}

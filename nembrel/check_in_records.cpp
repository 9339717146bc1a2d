/*
 * Converts the check-in records to and from JSON. Each fromJson gives nothing when a required
 * string is absent, so a caller gets a whole record or none. CheckInResponse::fromJson hands the
 * same top-level object to ServiceStatus first and then reads its own keys from it. The session
 * text is looked up by trying toString on each state, so one table serves both directions.
 */
#include "nembrel/check_in_records.h"

#include <QtCore/QTextBoundaryFinder>

#include "nembrel/json_fields.h"
#include "nembrel/nembrel_client.h"

QString DeviceDescription::shortIdentifier() const {
  // Whole characters as a reader sees them, not code units.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, id);
  int count = 0;
  // Becomes -1 when the text runs out, which is why the count and not this offset decides what is
  // returned.
  qsizetype end = 0;
  while (count < 8 && (end = finder.toNextBoundary()) != -1) ++count;
  // With 8 characters or more, end is the offset in code units after the eighth: eight letters
  // that each carry a combining accent give 16.
  return count < 8 ? id : id.left(end);
}

std::optional<DeviceDescription> DeviceDescription::fromJson(const QelJsonValue& json) {
  using nembrel_json::requiredString;
  auto id = requiredString(json, "id");
  auto model = requiredString(json, "model");
  auto osVersion = requiredString(json, "osVersion");
  auto locale = requiredString(json, "locale");
  if (!id || !model || !osVersion || !locale) return std::nullopt;
  return DeviceDescription{*id, *model, *osVersion, *locale};
}

QelJsonValue DeviceDescription::toJson() const {
  using nembrel_json::string;
  return QelJsonValue::object(
      {{"id", string(id)}, {"model", string(model)}, {"osVersion", string(osVersion)}, {"locale", string(locale)}});
}

std::optional<AccountSummary> AccountSummary::fromJson(const QelJsonValue& json) {
  using nembrel_json::requiredString;
  auto accountID = requiredString(json, "accountID");
  auto email = requiredString(json, "email");
  auto name = requiredString(json, "name");
  if (!accountID || !email || !name) return std::nullopt;
  return AccountSummary{*accountID, *email, *name};
}

QelJsonValue AccountSummary::toJson() const {
  using nembrel_json::string;
  return QelJsonValue::object({{"accountID", string(accountID)}, {"email", string(email)}, {"name", string(name)}});
}

QString toString(CheckInResponse::Session session) {
  switch (session) {
    case CheckInResponse::Session::none: return QStringLiteral("none");
    case CheckInResponse::Session::valid: return QStringLiteral("valid");
    case CheckInResponse::Session::expired: return QStringLiteral("expired");
    case CheckInResponse::Session::revoked: return QStringLiteral("revoked");
  }
  // Reached only by a value outside the enumeration. Without a default label above, compilers can
  // warn when a new state has no case.
  return {};
}

std::optional<CheckInResponse::Session> checkInSessionFromString(const QString& text) {
  using S = CheckInResponse::Session;
  // A state added to the enumeration must join this list too, or its text counts as unknown.
  for (S s : {S::none, S::valid, S::expired, S::revoked})
    if (toString(s) == text) return s;
  return std::nullopt;
}

std::optional<CheckInResponse> CheckInResponse::fromJson(const QelJsonValue& json) {
  auto status = ServiceStatus::fromJson(json);
  if (!status) return std::nullopt;
  const auto sessionText = nembrel_json::requiredString(json, "session");
  if (!sessionText) return std::nullopt;
  // The session starts as none and keeps that value when its text is not recognised.
  CheckInResponse response{*status, Session::none, std::nullopt};
  if (const auto session = checkInSessionFromString(*sessionText)) {
    response.session = *session;
  } else {
    NembrelClient::transportLogger().warning(
        QStringLiteral("A session state this version does not recognise was read as none"));
  }
  // A missing account and a null one both mean no account. One that is present but does not decode
  // rejects the whole answer.
  if (const QelJsonValue* account = json.find("account"); account && !account->isNull()) {
    response.account = AccountSummary::fromJson(*account);
    if (!response.account) return std::nullopt;
  }
  return response;
}

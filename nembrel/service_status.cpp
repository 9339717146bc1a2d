/*
 * Turns dotted version texts into comparable numbers, decides from them whether an app version is
 * ahead of production or below the minimum, and carries the status and its stored snapshot to and
 * from JSON. A text that does not parse travels outward as an absent optional, so "undetermined"
 * stays apart from yes and no. Restoring a snapshot under a changed app version passes through
 * evaluated(), which asks both version rules again. Readers and writers share their key names, so
 * a key renamed on one side must be renamed on the other.
 */
#include "nembrel/service_status.h"

#include "nembrel/json_fields.h"

namespace VersionNumber {

std::optional<Parsed> parse(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() > 3) return std::nullopt;
  // Starting from zeros makes "2.1" and "2.1.0" the same value, {2, 1, 0}.
  Parsed parsed{0, 0, 0};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    // Nine digits reach at most 999999999, which fits a quint32; ten could overflow it. The empty
    // check also turns away "", "1..2" and "1.", since split() keeps empty parts.
    if (part.isEmpty() || part.size() > 9) return std::nullopt;
    quint32 value = 0;
    for (QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
      value = value * 10 + quint32(c.unicode() - '0');
    }
    parsed[size_t(i)] = value;
  }
  return parsed;
}

namespace {

// Trims what QString::trimmed() calls white space: blanks, tabs and line breaks.
std::optional<Parsed> parseServiceVersion(const std::optional<QString>& text, bool& blank) {
  // `blank` tells an absent or empty text from a malformed one, as both return nullopt. Callers
  // have to look at it before they look at the result.
  const QString trimmed = text.value_or(QString()).trimmed();
  blank = trimmed.isEmpty();
  return blank ? std::nullopt : parse(trimmed);
}

}  // namespace

std::optional<bool> isPrerelease(const QString& appVersion, const std::optional<QString>& productionVersion) {
  const auto app = parse(appVersion);
  if (!app) return std::nullopt;
  bool blank = false;
  const auto production = parseServiceVersion(productionVersion, blank);
  if (blank) return true;
  if (!production) return std::nullopt;
  // Arrays compare part by part from the left, as numbers: {1, 10, 0} is above {1, 9, 5} because
  // 10 > 9. A version equal to production is not a pre-release.
  return *app > *production;
}

std::optional<bool> isBelowMinimum(const QString& appVersion, const std::optional<QString>& minimumVersion) {
  const auto app = parse(appVersion);
  if (!app) return std::nullopt;
  bool blank = false;
  const auto minimum = parseServiceVersion(minimumVersion, blank);
  if (blank) return false;
  if (!minimum) return std::nullopt;
  // The comparison is strict, so an app exactly at the minimum is still accepted.
  return *app < *minimum;
}

}  // namespace VersionNumber

ServiceStatus ServiceStatus::evaluated(const QString& appVersion) const {
  ServiceStatus copy = *this;
  // Without a pre-release flag nothing is worked out, and a stored isDeprecated is dropped instead
  // of being carried over to another version.
  if (!isPrerelease) {
    copy.isDeprecated.reset();
    return copy;
  }
  copy.isPrerelease = VersionNumber::isPrerelease(appVersion, productionVersion);
  copy.isDeprecated = VersionNumber::isBelowMinimum(appVersion, minimumVersion);
  return copy;
}

std::optional<ServiceStatus> ServiceStatus::fromJson(const QelJsonValue& json) {
  using namespace nembrel_json;
  if (!json.isObject()) return std::nullopt;
  ServiceStatus status;
  // Read into optionals first, because absence has to be told from false: diagnosticsEnabled falls
  // back to true, the other two to false.
  std::optional<bool> appReview, configured, diagnostics;
  if (!optionalString(json, "service", status.service) || !optionalString(json, "project", status.project) ||
      !optionalString(json, "productionVersion", status.productionVersion) ||
      !optionalString(json, "minimumVersion", status.minimumVersion) ||
      !optionalBool(json, "isPrerelease", status.isPrerelease) ||
      !optionalBool(json, "isDeprecated", status.isDeprecated) || !optionalBool(json, "isAppReview", appReview) ||
      !optionalBool(json, "accountConfigured", configured) || !optionalBool(json, "diagnosticsEnabled", diagnostics))
    return std::nullopt;
  status.isAppReview = appReview.value_or(false);
  status.accountConfigured = configured.value_or(false);
  status.diagnosticsEnabled = diagnostics.value_or(true);
  return status;
}

// Absent optionals are left out, not written as null, so reading the object back leaves them
// absent. The three plain flags are written whatever their value.
std::vector<QelJsonValue::Member> ServiceStatus::jsonMembers() const {
  using nembrel_json::string;
  std::vector<QelJsonValue::Member> members;
  auto text = [&](const char* key, const std::optional<QString>& value) {
    if (value) members.push_back({key, string(*value)});
  };
  text("service", service);
  text("project", project);
  text("productionVersion", productionVersion);
  text("minimumVersion", minimumVersion);
  if (isPrerelease) members.push_back({"isPrerelease", QelJsonValue::boolean(*isPrerelease)});
  if (isDeprecated) members.push_back({"isDeprecated", QelJsonValue::boolean(*isDeprecated)});
  members.push_back({"isAppReview", QelJsonValue::boolean(isAppReview)});
  members.push_back({"accountConfigured", QelJsonValue::boolean(accountConfigured)});
  members.push_back({"diagnosticsEnabled", QelJsonValue::boolean(diagnosticsEnabled)});
  return members;
}

QelJsonValue ServiceStatus::toJson() const { return QelJsonValue::object(jsonMembers()); }

std::optional<ServiceSnapshot::Restored> ServiceSnapshot::restoredStatus(const ClientIdentity& identity) const {
  if (bundleID != identity.bundleID || channel != identity.channel) return std::nullopt;
  // Versions are compared as text here, so a change from "1.2" to "1.2.0" already makes the status
  // provisional.
  if (appVersion != identity.version) return Restored{status.evaluated(identity.version), true};
  return Restored{status, false};
}

std::optional<ServiceSnapshot> ServiceSnapshot::fromJson(const QelJsonValue& json) {
  using namespace nembrel_json;
  const QelJsonValue* statusJson = json.find("status");
  const QelJsonValue* channelJson = json.find("channel");
  const QelJsonValue* checkedAt = json.find("checkedAt");
  const auto bundleID = requiredString(json, "bundleID");
  const auto appVersion = requiredString(json, "appVersion");
  if (!statusJson || !channelJson || !checkedAt || !bundleID || !appVersion) return std::nullopt;
  auto status = ServiceStatus::fromJson(*statusJson);
  auto channel = DistributionChannel::fromJson(*channelJson);
  // A checkedAt that is not a number fails the whole snapshot, just like a missing key.
  const auto seconds = checkedAt->isNumber() ? checkedAt->doubleValue() : std::nullopt;
  if (!status || !channel || !seconds) return std::nullopt;
  return ServiceSnapshot{*status, *bundleID, *appVersion, *channel, QelDate::fromReferenceSeconds(*seconds)};
}

QelJsonValue ServiceSnapshot::toJson() const {
  using nembrel_json::string;
  return QelJsonValue::object({{"status", status.toJson()},
                               {"bundleID", string(bundleID)},
                               {"appVersion", string(appVersion)},
                               {"channel", channel.toJson()},
                               {"checkedAt", QelJsonValue::number(checkedAt.sinceReference)}});
}

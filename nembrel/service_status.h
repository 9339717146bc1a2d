#pragma once
// What the service knows about this app's project and version, the version-number rules that
// re-evaluate its two version flags on the device, and the snapshot kept across launches.

#include <QtCore/QString>

#include <array>
#include <optional>

#include "common/date.h"
#include "common/json_value.h"
#include "nembrel/configuration.h"

namespace VersionNumber {

using Parsed = std::array<quint32, 3>;

// One to three "."-separated parts of 1 to 9 ASCII digits each, missing parts 0; nothing is trimmed.
std::optional<Parsed> parse(const QString& text);
// Undetermined when either version does not parse; an absent or blank production version makes
// every version a pre-release. The service's text is trimmed, the app's own is not.
std::optional<bool> isPrerelease(const QString& appVersion, const std::optional<QString>& productionVersion);
// An absent or blank minimum makes no version too old.
std::optional<bool> isBelowMinimum(const QString& appVersion, const std::optional<QString>& minimumVersion);

}  // namespace VersionNumber

struct ServiceStatus {
  std::optional<QString> service;
  std::optional<QString> project;
  std::optional<QString> productionVersion;
  std::optional<QString> minimumVersion;
  std::optional<bool> isPrerelease;
  std::optional<bool> isDeprecated;
  bool isAppReview = false;
  bool accountConfigured = false;
  bool diagnosticsEnabled = true;

  // Only a status that says "not a pre-release" counts as released.
  bool isReleased() const { return isPrerelease == false; }
  // The version flags worked out again for `appVersion` (both absent when isPrerelease was).
  ServiceStatus evaluated(const QString& appVersion) const;

  // Each key on its own: absent or null is the default, a value of the wrong type fails the whole.
  static std::optional<ServiceStatus> fromJson(const QelJsonValue& json);
  QelJsonValue toJson() const;
  // The members of toJson(), for records that carry the status at their own top level.
  std::vector<QelJsonValue::Member> jsonMembers() const;

  bool operator==(const ServiceStatus&) const = default;
};

struct ServiceSnapshot {
  ServiceStatus status;
  QString bundleID;
  QString appVersion;
  DistributionChannel channel;
  QelDate checkedAt;  // coded as seconds since 2001-01-01

  struct Restored {
    ServiceStatus status;
    bool provisional = false;
    bool operator==(const Restored&) const = default;
  };
  // Nothing for another app or channel; re-evaluated and provisional for another version.
  std::optional<Restored> restoredStatus(const ClientIdentity& identity) const;

  static std::optional<ServiceSnapshot> fromJson(const QelJsonValue& json);
  QelJsonValue toJson() const;

  bool operator==(const ServiceSnapshot& other) const {
    return status == other.status && bundleID == other.bundleID && appVersion == other.appVersion &&
           channel == other.channel && checkedAt.sinceReference == other.checkedAt.sinceReference;
  }
};

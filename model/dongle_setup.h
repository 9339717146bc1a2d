#pragma once
// A proposed set-up of a receiver's dongles, as the set-up guide builds and edits it: which dongle
// does which job (no job held twice), and the receiver settings that go with it (the region's
// APRS and datalink frequencies for a receiver not set up yet, its location). Pure; nothing here
// fails.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/feed.h"
#include "model/records/receiver_admin_state.h"

struct QelDongleSetup {
  enum class SettingGroup { aprs, datalink, sonde, location };

  enum class Region { northAmerica, europe, africa, australia, japan, newZealand };

  std::map<std::string, QelDongleRole> jobs;  // dongle key to job; no entry: a spare
  std::vector<std::string> keys;              // every dongle of the state, in its order
  std::map<std::string, std::string> settings;

  // From the receiver's jobs, then the survey's suggestions, with the region of the country code.
  QelDongleSetup(const QelReceiverAdminState& state, const std::optional<QelReceiverListenResult>& suggestions,
                 const std::optional<std::string>& countryCode);

  // Gives the dongle the job (a dongle holding it takes this one's old job), or takes it away.
  void setJob(std::optional<QelDongleRole> role, const std::string& key);
  // LATITUDE and LONGITUDE with four decimals.
  void setLocation(double latitude, double longitude);

  // The jobs held, in the order adsb, aprs, ais, acars, vdl2, uat, sonde.
  std::vector<QelDongleRole> usedRoles() const;
  std::optional<std::string> holder(QelDongleRole role) const;
  std::vector<SettingGroup> settingGroups(const QelReceiverAdminState& state) const;
  // Role entries pinned in the receiver's configuration to another dongle than the proposal's.
  std::vector<QelReceiverAdminState::Role> overriddenPins(const QelReceiverAdminState& state) const;
  // The settings of the shown groups that differ from the receiver's (a missing one counts as "").
  std::map<std::string, std::string> changedSettings(const QelReceiverAdminState& state) const;
  // Every dongle key to its job text, or "none".
  std::map<std::string, std::string> assignments() const;
  // The feeds the jobs serve with their ports (the receiver's, else the default).
  std::vector<std::pair<QelFeed, int64_t>> feedPorts(const QelReceiverAdminState& state) const;

  static std::vector<std::string> settingKeys(SettingGroup group);
  static std::optional<Region> region(const std::optional<std::string>& countryCode);
  // The region's row of a choice list (its first text, ignoring case, one of the region's names).
  static std::optional<QelReceiverAdminState::ChoiceRow> choice(Region region,
                                                                const std::vector<QelReceiverAdminState::ChoiceRow>& rows);
  static std::map<std::string, std::string> initialSettings(const QelReceiverAdminState& state,
                                                            const std::optional<std::string>& countryCode);
  // The receiver's name of a feed ("rid") and its port when the receiver gives none.
  static std::string_view feedName(QelFeed feed);
  static int64_t defaultPort(QelFeed feed);

  friend bool operator==(const QelDongleSetup&, const QelDongleSetup&) = default;
};

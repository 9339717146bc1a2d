/*
 * Keeps a proposed set-up of the receiver, made of a job for each dongle and the settings that go
 * with those jobs, until it is sent. The constructor fills it from the receiver's state, then lays
 * the suggestions of a listen over it; setJob and setLocation change it afterwards. The jobs map
 * holds only dongles that have a job, and one job never has two holders. The questions to ask, the
 * pins overridden, the ports and the values to send are worked out from it on each call, so they
 * follow the latest edit.
 */
#include "model/dongle_setup.h"

#include <algorithm>
#include <set>

#include "common/decimal_text.h"
#include "common/text.h"
#include "model/dongle_texts.h"

namespace {

using State = QelReceiverAdminState;
using Region = QelDongleSetup::Region;

const std::set<std::string>& countries(Region region) {
  static const std::set<std::string> northAmerica = {
      "US", "CA", "MX", "PR", "VI", "GU", "AS", "MP", "UM", "BM", "BS", "BZ", "CR", "GT", "HN", "NI", "PA", "SV", "CU", "DO", "HT",
      "JM", "TT", "BB", "AG", "DM", "GD", "KN", "LC", "VC", "KY", "TC", "AW", "CW", "SX", "BQ", "VG", "AI", "MS", "GL", "PM"};
  static const std::set<std::string> europe = {
      "AD", "AL", "AT", "BA", "BE", "BG", "BY", "CH", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FO", "FR", "GB",
      "GG", "GI", "GR", "HR", "HU", "IE", "IM", "IS", "IT", "JE", "LI", "LT", "LU", "LV", "MC", "MD", "ME", "MK",
      "MT", "NL", "NO", "PL", "PT", "RO", "RS", "SE", "SI", "SK", "SM", "UA", "VA", "XK", "AX", "SJ"};
  static const std::set<std::string> africa = {
      "DZ", "AO", "BJ", "BW", "BF", "BI", "CV", "CM", "CF", "TD", "KM", "CG", "CD", "CI", "DJ", "EG", "GQ", "ER", "SZ",
      "ET", "GA", "GM", "GH", "GN", "GW", "KE", "LS", "LR", "LY", "MG", "MW", "ML", "MR", "MU", "MA", "MZ", "NA", "NE",
      "NG", "RW", "ST", "SN", "SC", "SL", "SO", "ZA", "SS", "SD", "TZ", "TG", "TN", "UG", "ZM", "ZW", "RE", "YT", "SH"};
  // Regions of a single country have no list here; region() compares their codes directly.
  static const std::set<std::string> none;
  switch (region) {
    case Region::northAmerica: return northAmerica;
    case Region::europe: return europe;
    case Region::africa: return africa;
    default: return none;
  }
}

// The names a region may have in the receiver's choice tables, the most specific first, as
// choice() tries them in this order.
std::vector<std::string_view> regionNames(Region region) {
  switch (region) {
    case Region::northAmerica: return {"North America"};
    case Region::europe: return {"Europe", "Europe and Africa"};
    case Region::africa: return {"Africa", "Europe and Africa"};
    case Region::australia: return {"Australia"};
    case Region::japan: return {"Japan"};
    case Region::newZealand: return {"New Zealand"};
  }
  return {};
}

bool pinned(const std::optional<std::string>& pin) { return pin && !pin->empty() && *pin != "auto"; }

}  // namespace

QelDongleSetup::QelDongleSetup(const State& state, const std::optional<QelReceiverListenResult>& suggestions,
                               const std::optional<std::string>& countryCode) {
  for (const auto& dongle : state.dongles) keys.push_back(dongle.key);
  for (const auto& dongle : state.dongles) {
    std::optional<QelDongleRole> role;
    // The receiver's role list comes before the dongle's own role, which is used only when no
    // entry names the dongle or the entry that does has no role.
    for (const auto& entry : state.roles)
      if (entry.dongle == dongle.key) {
        role = entry.role;
        break;
      }
    if (!role) role = dongle.role;
    // The first dongle in the state's order keeps a job two dongles claim.
    if (role && !holder(*role)) jobs[dongle.key] = *role;
  }
  // Suggestions go through setJob, so one that names a taken job swaps instead of leaving two
  // holders. Dongles without a suggestion keep their job unless such a swap moves it.
  if (suggestions)
    for (const auto& key : keys)
      if (const auto suggested = suggestions->suggested.find(key); suggested != suggestions->suggested.end())
        setJob(qelFromString<QelDongleRole>(suggested->second), key);
  settings = initialSettings(state, countryCode);
}

// Gives a dongle a job, or makes it a spare when the role is none. If A has UAT and B has ADS-B,
// giving ADS-B to A leaves B with UAT; if A was a spare, B becomes one. The old job is copied
// before the map changes, as the swap still needs it.
void QelDongleSetup::setJob(std::optional<QelDongleRole> role, const std::string& key) {
  const auto found = jobs.find(key);
  const std::optional<QelDongleRole> old = found == jobs.end() ? std::nullopt : std::optional(found->second);
  if (role)
    if (const auto other = holder(*role); other && *other != key) {
      if (old) jobs[*other] = *old;
      else jobs.erase(*other);
    }
  if (role) jobs[key] = *role;
  else jobs.erase(key);
}

// Stored as text like the other settings, with four decimals: a step of 0.0001° is about 11 m of
// latitude.
void QelDongleSetup::setLocation(double latitude, double longitude) {
  settings["LATITUDE"] = qelFixedDecimalText(latitude, 4);
  settings["LONGITUDE"] = qelFixedDecimalText(longitude, 4);
}

std::vector<QelDongleRole> QelDongleSetup::usedRoles() const {
  std::vector<QelDongleRole> used;
  for (const QelDongleRole role : qelDongleRoles())
    if (holder(role)) used.push_back(role);
  return used;
}

// A search by job in a map kept by dongle key. As setJob and the constructor keep one holder for
// each job, the first match is the only one.
std::optional<std::string> QelDongleSetup::holder(QelDongleRole role) const {
  for (const auto& [key, job] : jobs)
    if (job == role) return key;
  return std::nullopt;
}

// The settings worth asking about for the jobs as they stand now. ACARS and VDL2 share one group,
// so either of them brings it in once; the location depends on the receiver's state and not on a
// job.
std::vector<QelDongleSetup::SettingGroup> QelDongleSetup::settingGroups(const State& state) const {
  std::vector<SettingGroup> groups;
  if (holder(QelDongleRole::aprs)) groups.push_back(SettingGroup::aprs);
  if (holder(QelDongleRole::acars) || holder(QelDongleRole::vdl2)) groups.push_back(SettingGroup::datalink);
  if (holder(QelDongleRole::sonde)) groups.push_back(SettingGroup::sonde);
  if (!state.knowsLocation()) groups.push_back(SettingGroup::location);
  return groups;
}

// Pinned roles whose proposed holder differs from the dongle the receiver reports. A role with no
// dongle on either side compares equal and is not listed, and an entry without a role cannot be
// looked up.
std::vector<State::Role> QelDongleSetup::overriddenPins(const State& state) const {
  std::vector<State::Role> overridden;
  for (const auto& entry : state.roles)
    if (pinned(entry.pinned) && entry.role && holder(*entry.role) != entry.dongle) overridden.push_back(entry);
  return overridden;
}

// Only settings of the groups that apply are compared, so a sonde frequency edited before the
// sonde job was taken away is not sent. A setting the receiver lacks counts as empty: proposing an
// empty text for it is no change.
std::map<std::string, std::string> QelDongleSetup::changedSettings(const State& state) const {
  std::map<std::string, std::string> changed;
  for (const SettingGroup group : settingGroups(state))
    for (const auto& key : settingKeys(group)) {
      const auto proposed = settings.find(key);
      if (proposed == settings.end()) continue;
      const auto current = state.settings.find(key);
      if (proposed->second != (current == state.settings.end() ? std::string() : current->second))
        changed[key] = proposed->second;
    }
  return changed;
}

// Names each dongle, spares as "none", so that a job taken away is stated and not merely missing.
std::map<std::string, std::string> QelDongleSetup::assignments() const {
  std::map<std::string, std::string> result;
  for (const auto& key : keys) {
    const auto job = jobs.find(key);
    result[key] = job == jobs.end() ? "none" : std::string(qelToString(job->second));
  }
  return result;
}

std::vector<std::pair<QelFeed, int64_t>> QelDongleSetup::feedPorts(const State& state) const {
  std::vector<std::pair<QelFeed, int64_t>> ports;
  for (const QelDongleRole role : usedRoles()) {
    const auto* entry = state.role(role);
    for (const QelFeed feed : qelDongleRoleFeeds(role)) {
      // The default holds unless the receiver's entry for the role gives its own port for this
      // feed.
      int64_t port = defaultPort(feed);
      if (entry)
        if (const auto given = entry->feeds.find(std::string(feedName(feed))); given != entry->feeds.end())
          port = given->second;
      ports.emplace_back(feed, port);
    }
  }
  return ports;
}

std::vector<std::string> QelDongleSetup::settingKeys(SettingGroup group) {
  switch (group) {
    case SettingGroup::aprs: return {"APRS_FREQUENCY"};
    case SettingGroup::datalink: return {"ACARS_FREQUENCIES", "VDL2_FREQUENCIES"};
    case SettingGroup::sonde: return {"SONDE_FREQUENCIES"};
    case SettingGroup::location: return {"LATITUDE", "LONGITUDE"};
  }
  return {};
}

// The code may be in either letter case. No region is found for a code in none of the lists, and
// the settings then stay as the receiver has them.
std::optional<QelDongleSetup::Region> QelDongleSetup::region(const std::optional<std::string>& countryCode) {
  if (!countryCode) return std::nullopt;
  const std::string code = qelAsciiUpper(*countryCode);
  for (const Region region : {Region::northAmerica, Region::europe, Region::africa})
    if (countries(region).count(code)) return region;
  if (code == "AU") return Region::australia;
  if (code == "JP") return Region::japan;
  if (code == "NZ") return Region::newZealand;
  return std::nullopt;
}

// Names are the outer loop, so a row "Europe" wins over "Europe and Africa" even when it stands
// later in the table.
std::optional<State::ChoiceRow> QelDongleSetup::choice(Region region, const std::vector<State::ChoiceRow>& rows) {
  for (const std::string_view name : regionNames(region))
    for (const auto& row : rows)
      if (!row.empty() && qelAsciiLower(row[0]) == qelAsciiLower(name)) return row;
  return std::nullopt;
}

std::map<std::string, std::string> QelDongleSetup::initialSettings(const State& state,
                                                                   const std::optional<std::string>& countryCode) {
  std::map<std::string, std::string> result = state.settings;
  const auto found = region(countryCode);
  // Regional frequencies are filled in only for a receiver that reports it is not set up; on
  // others they would replace values already chosen.
  if (!state.hasProblem("not-set-up") || !found) return result;
  // The first cell is the region's name and the values follow it; a row too short to hold them is
  // passed over.
  if (const auto row = choice(*found, state.choices.aprs); row && row->size() >= 2) result["APRS_FREQUENCY"] = (*row)[1];
  if (const auto row = choice(*found, state.choices.datalink); row && row->size() >= 3) {
    result["ACARS_FREQUENCIES"] = (*row)[1];
    result["VDL2_FREQUENCIES"] = (*row)[2];
  }
  return result;
}

// The key of a feed in the receiver's port table, where Remote ID goes by a name other than its
// enum text.
std::string_view QelDongleSetup::feedName(QelFeed feed) { return feed == QelFeed::remoteId ? "rid" : qelToString(feed); }

int64_t QelDongleSetup::defaultPort(QelFeed feed) {
  switch (feed) {
    case QelFeed::adsb: return 30047;
    case QelFeed::uat: return 30979;
    case QelFeed::fisb: return 30978;
    case QelFeed::remoteId: return 3411;
    case QelFeed::aprs: return 8001;
    case QelFeed::ais: return 5010;
    case QelFeed::acars: return 15550;
    case QelFeed::vdl2: return 15555;
    case QelFeed::sonde: return 4030;
    case QelFeed::gps: return 10110;
  }
  return 0;
}

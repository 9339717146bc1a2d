// dump978 UAT JSON lines. As with the readsb decoder, the top-level members are walked once into
// slots (first of repeated keys wins) and read in a fixed order afterwards.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/text.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "feeds/adsb/decoders/key_table.h"

namespace dump978_decoder_detail {

#define QEL_DUMP978_KEYS(K)                                                                     \
  K(addressQualifier, "address_qualifier") K(address, "address") K(position, "position")       \
  K(pressureAltitude, "pressure_altitude") K(geometricAltitude, "geometric_altitude")          \
  K(nic, "nic") K(airgroundState, "airground_state") K(northVelocity, "north_velocity")        \
  K(eastVelocity, "east_velocity") K(vvSrc, "vv_src")                                          \
  K(verticalVelocityBarometric, "vertical_velocity_barometric")                                \
  K(verticalVelocityGeometric, "vertical_velocity_geometric") K(groundSpeed, "ground_speed")   \
  K(magneticHeading, "magnetic_heading") K(trueHeading, "true_heading")                        \
  K(trueTrack, "true_track") K(aircraftSize, "aircraft_size")                                  \
  K(gpsLateralOffset, "gps_lateral_offset") K(gpsLongitudinalOffset, "gps_longitudinal_offset") \
  K(gpsPositionOffsetApplied, "gps_position_offset_applied") K(utcCoupled, "utc_coupled")      \
  K(uplinkFeedback, "uplink_feedback") K(tisbSiteId, "tisb_site_id")                           \
  K(emitterCategory, "emitter_category") K(callsign, "callsign")                               \
  K(flightplanId, "flightplan_id") K(emergency, "emergency") K(mopsVersion, "mops_version")    \
  K(sil, "sil") K(transmitMso, "transmit_mso") K(sda, "sda") K(nacP, "nac_p")                  \
  K(nacV, "nac_v") K(nicBaro, "nic_baro") K(capabilityCodes, "capability_codes")               \
  K(operationalModes, "operational_modes") K(silSupplement, "sil_supplement") K(gva, "gva")    \
  K(singleAntenna, "single_antenna") K(nicSupplement, "nic_supplement")                        \
  K(selectedAltitudeType, "selected_altitude_type")                                            \
  K(selectedAltitudeMcp, "selected_altitude_mcp")                                              \
  K(selectedAltitudeFms, "selected_altitude_fms")                                              \
  K(barometricPressureSetting, "barometric_pressure_setting")                                  \
  K(selectedHeading, "selected_heading") K(modeIndicators, "mode_indicators")                  \
  K(metadata, "metadata")

#define QEL_DUMP978_ENUM_(name, text) name,
enum Key : uint8_t { QEL_DUMP978_KEYS(QEL_DUMP978_ENUM_) kKeyCount };
#undef QEL_DUMP978_ENUM_

#define QEL_DUMP978_TEXT_(name, text) text,
constexpr std::array<std::string_view, kKeyCount> kKeyTexts = {QEL_DUMP978_KEYS(QEL_DUMP978_TEXT_)};
#undef QEL_DUMP978_TEXT_

static_assert(kKeyCount == 47);

// The six object-valued keys, in the order their unknown members are listed.
constexpr std::array<Key, 6> kObjectKeys = {position,         aircraftSize,   capabilityCodes,
                                            operationalModes, modeIndicators, metadata};

constexpr std::array<std::string_view, 8> kQualifiers = {
    "adsb_icao", "adsb_other", "tisb_icao", "tisb_trackfile",
    "vehicle",   "fixed_beacon", "adsr_other", "reserved"};

constexpr QelKeyTable<kKeyCount> kKeyIndex(kKeyTexts);

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

const QelJsonValue* objectOrNull(const QelJsonValue* value) {
  return value != nullptr && value->isObject() ? value : nullptr;
}

}  // namespace dump978_decoder_detail

const std::unordered_set<std::string_view>& QelAdsbReport::knownDump978Keys() {
  static const std::unordered_set<std::string_view> keys(
      dump978_decoder_detail::kKeyTexts.begin(), dump978_decoder_detail::kKeyTexts.end());
  return keys;
}

const std::unordered_map<std::string_view, std::unordered_set<std::string_view>>&
QelAdsbReport::knownDump978NestedKeys() {
  static const std::unordered_map<std::string_view, std::unordered_set<std::string_view>> keys{
      {"position", {"lat", "lon"}},
      {"aircraft_size", {"length", "width"}},
      {"capability_codes", {"uat_in", "es_in", "tcas_operational"}},
      {"operational_modes", {"tcas_ra_active", "ident_active", "atc_services"}},
      {"mode_indicators", {"autopilot", "vnav", "altitude_hold", "approach", "lnav"}},
      {"metadata", {"rssi", "errors", "received_at", "raw_timestamp"}},
  };
  return keys;
}

std::vector<std::string> QelAdsbReport::unknownDump978NestedKeys(const QelJsonValue& object,
                                                                 std::string_view parent) {
  std::vector<std::string> unknown;
  const auto& table = knownDump978NestedKeys();
  const auto known = table.find(parent);
  for (const auto& member : object.members()) {
    if (known != table.end() && known->second.contains(member.key)) continue;
    std::string key(parent);
    key.push_back('.');
    key.append(member.key);
    unknown.push_back(std::move(key));
  }
  return unknown;
}

std::string QelAdsbReport::dump978Address(std::string_view address,
                                          const std::optional<std::string>& qualifier) {
  std::string text;
  text.reserve(7);
  if (qualifier && *qualifier != "adsb_icao" && *qualifier != "tisb_icao") text.push_back('~');
  if (address.size() < 6) text.append(6 - address.size(), '0');
  text.append(qelAsciiUpper(address));
  return text;
}

std::optional<QelAircraft::Emergency> QelAdsbReport::dump978Emergency(std::string_view name) {
  using E = QelAircraft::Emergency;
  static constexpr std::pair<std::string_view, E> names[] = {
      {"none", E::none},         {"general", E::general},   {"medical", E::lifeguard},
      {"minfuel", E::minfuel},   {"nordo", E::nordo},       {"unlawful", E::unlawful},
      {"downed", E::downed},     {"reserved", E::reserved}};
  for (const auto& [text, emergency] : names)
    if (text == name) return emergency;
  return std::nullopt;
}

bool QelAdsbReport::isDump978Qualifier(std::string_view text) {
  const auto& codes = dump978_decoder_detail::kQualifiers;
  return std::find(codes.begin(), codes.end(), text) != codes.end();
}

int64_t QelAdsbReport::radiusOfContainment(int64_t nic, bool supplement) {
  switch (nic) {
    case 1: return 37040;
    case 2: return 14816;
    case 3: return 7408;
    case 4: return 3704;
    case 5: return 1852;
    case 6: return supplement ? 556 : 1111;
    case 7: return 370;
    case 8: return 185;
    case 9: return 75;
    case 10: return 25;
    case 11: return 8;
    default: return 0;
  }
}

std::optional<QelAdsbReport> QelAdsbReport::decodeDump978Line(std::string_view line, QelDate now) {
  using namespace dump978_decoder_detail;
  using Uat = QelAircraft::Uat;
  const auto json = QelJsonValue::parse(line);
  if (!json || !json->isObject()) return std::nullopt;

  std::array<const QelJsonValue*, kKeyCount> slot{};
  QelAdsbReport report;
  auto& unknown = report.unknownKeys;
  for (const auto& member : json->members()) {
    const int found = kKeyIndex.find(member.key);
    if (found != kKeyIndex.kMissing) {
      if (slot[found] == nullptr) slot[found] = &member.value;
    } else {
      unknown.push_back(member.key);
    }
  }

  const auto hexAddress = jsonString(slot[dump978_decoder_detail::address]);
  if (!hexAddress || hexAddress->size() > 6 ||
      !std::all_of(hexAddress->begin(), hexAddress->end(), isHexDigit))
    return std::nullopt;

  QelAircraft& a = report.aircraft;
  Uat uat;
  a.format = QelAircraft::Format::dump978Json;
  const auto unknownValue = [&](std::string_view key, const std::string& value) {
    std::string entry(key);
    entry.push_back('=');
    entry.append(value);
    unknown.push_back(std::move(entry));
  };

  const auto qualifier = jsonString(slot[addressQualifier]);
  if (qualifier) {
    uat.addressQualifier = Uat::AddressQualifier{*qualifier};
    if (!isDump978Qualifier(*qualifier)) unknownValue("address_qualifier", *qualifier);
  }
  a.baroAltitude = jsonInt(slot[pressureAltitude]);
  a.geomAltitude = jsonInt(slot[geometricAltitude]);
  a.nic = jsonInt(slot[nic]);
  if (const auto state = jsonString(slot[airgroundState])) {
    uat.airGroundState = qelFromString<Uat::AirGroundState>(*state);
    if (!uat.airGroundState) unknownValue("airground_state", *state);
    else if (*uat.airGroundState == Uat::AirGroundState::ground) a.onGround = true;
    else if (*uat.airGroundState != Uat::AirGroundState::reserved) a.onGround = false;
  }
  uat.northVelocity = jsonInt(slot[northVelocity]);
  uat.eastVelocity = jsonInt(slot[eastVelocity]);
  if (const auto source = jsonString(slot[vvSrc])) {
    uat.verticalRateSource = qelFromString<Uat::VerticalRateSource>(*source);
    if (!uat.verticalRateSource) unknownValue("vv_src", *source);
  }
  a.baroRate = jsonInt(slot[verticalVelocityBarometric]);
  a.geomRate = jsonInt(slot[verticalVelocityGeometric]);
  a.groundSpeed = jsonDouble(slot[groundSpeed]);
  a.magneticHeading = jsonDouble(slot[magneticHeading]);
  a.trueHeading = jsonDouble(slot[trueHeading]);
  a.track = jsonDouble(slot[trueTrack]);
  if (const auto* size = objectOrNull(slot[aircraftSize])) {
    uat.length = jsonDouble(size->find("length"));
    uat.width = jsonDouble(size->find("width"));
  }
  if (auto offset = jsonDouble(slot[gpsLateralOffset])) {
    // The feed writes the signed offset as an unsigned 32-bit value.
    if (*offset >= 2147483648.0) *offset -= 4294967296.0;
    uat.gpsLateralOffset = offset;
  }
  uat.gpsLongitudinalOffset = jsonDouble(slot[gpsLongitudinalOffset]);
  uat.gpsOffsetApplied = jsonBool(slot[gpsPositionOffsetApplied]);
  uat.utcCoupled = jsonBool(slot[utcCoupled]);
  uat.uplinkFeedback = jsonInt(slot[uplinkFeedback]);
  uat.tisbSiteId = jsonInt(slot[tisbSiteId]);
  a.category = jsonString(slot[emitterCategory]);
  a.callsign = jsonString(slot[callsign]);
  a.squawk = jsonString(slot[flightplanId]);
  if (const auto name = jsonString(slot[emergency])) {
    a.emergency = dump978Emergency(*name);
    // "invalid" says the aircraft sent an undefined code: known, but no emergency state.
    if (!a.emergency && *name != "invalid") unknownValue("emergency", *name);
  }
  uat.mopsVersion = jsonInt(slot[mopsVersion]);
  a.sil = jsonInt(slot[sil]);
  uat.transmitMso = jsonInt(slot[transmitMso]);
  a.sda = jsonInt(slot[sda]);
  a.nacPosition = jsonInt(slot[nacP]);
  a.nacVelocity = jsonInt(slot[nacV]);
  a.nicBaro = jsonInt(slot[nicBaro]);
  if (const auto* codes = objectOrNull(slot[capabilityCodes])) {
    uat.receivesUat = jsonBool(codes->find("uat_in"));
    uat.receives1090 = jsonBool(codes->find("es_in"));
    uat.tcasOperational = jsonBool(codes->find("tcas_operational"));
  }
  if (const auto* modes = objectOrNull(slot[operationalModes])) {
    uat.tcasAdvisoryActive = jsonBool(modes->find("tcas_ra_active"));
    uat.identActive = jsonBool(modes->find("ident_active"));
    uat.atcServices = jsonBool(modes->find("atc_services"));
  }
  if (const auto supplement = jsonString(slot[silSupplement])) {
    if (*supplement == "per_hour") a.silType = QelAircraft::SilType::perhour;
    else if (*supplement == "per_sample") a.silType = QelAircraft::SilType::persample;
    else unknownValue("sil_supplement", *supplement);
  }
  a.gva = jsonInt(slot[gva]);
  uat.singleAntenna = jsonBool(slot[singleAntenna]);
  uat.nicSupplement = jsonBool(slot[nicSupplement]);
  if (const auto type = jsonString(slot[selectedAltitudeType]);
      type && *type != "mcp_fcu" && *type != "fms")
    unknownValue("selected_altitude_type", *type);
  a.selectedAltitudeMcp = jsonInt(slot[selectedAltitudeMcp]);
  a.selectedAltitudeFms = jsonInt(slot[selectedAltitudeFms]);
  a.altimeterSetting = jsonDouble(slot[barometricPressureSetting]);
  if (const auto heading = jsonDouble(slot[selectedHeading]))
    a.selectedHeading = std::fmod(std::fmod(*heading, 360.0) + 360.0, 360.0);
  if (const auto* indicators = objectOrNull(slot[modeIndicators])) {
    static constexpr std::pair<std::string_view, std::string_view> modes[] = {
        {"autopilot", "autopilot"}, {"vnav", "vnav"},  {"altitude_hold", "althold"},
        {"approach", "approach"},   {"lnav", "lnav"}};
    std::vector<std::string> names;
    for (const auto& [member, mode] : modes)
      if (jsonBool(indicators->find(member)) == true) names.emplace_back(mode);
    a.navModes = std::move(names);
  }
  std::optional<QelDate> receivedAt;
  if (const auto* meta = objectOrNull(slot[metadata])) {
    uat.rssi = jsonDouble(meta->find("rssi"));
    uat.correctedErrors = jsonInt(meta->find("errors"));
    if (const auto seconds = jsonDouble(meta->find("received_at"))) receivedAt = feedDate(*seconds);
    uat.received = receivedAt;
    uat.rawTimestamp = jsonInt(meta->find("raw_timestamp"));
  }
  if (const auto* place = objectOrNull(slot[position]))
    report.location = jsonLocation(place->find("lat"), place->find("lon"));

  for (const Key key : kObjectKeys)
    if (const auto* object = objectOrNull(slot[key])) {
      auto nested = unknownDump978NestedKeys(*object, kKeyTexts[key]);
      unknown.insert(unknown.end(), std::make_move_iterator(nested.begin()),
                     std::make_move_iterator(nested.end()));
    }

  if (a.nic) a.radiusOfContainment = radiusOfContainment(*a.nic, uat.nicSupplement == true);
  uat.messageCounts = Uat::MessageCounts{{qualifier ? *qualifier : std::string("unknown"), 1}};
  a.uat = std::move(uat);

  report.address = dump978Address(*hexAddress, qualifier);
  report.created = (receivedAt && std::fabs(*receivedAt - now) <= 60.0) ? *receivedAt : now;
  // A repeated unknown key is one unknown key.
  std::sort(unknown.begin(), unknown.end());
  unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
  report.usesGeometricAltitude = false;
  return report;
}

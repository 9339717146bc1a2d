// dump978 UAT JSON lines. As with the readsb decoder, the top-level members are walked once into
// slots (first of repeated keys wins) and read in a fixed order afterwards, and so are the members
// of the nested objects. A line is walked straight from its text (QelJsonCursor); the same mapping
// also reads a value tree.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/text.h"
#include "feeds/adsb/decoders/adsb_json_fields.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "common/key_table.h"

namespace dump978_decoder_detail {

// One list feeds both the enum and the text array below, so an enumerator's number is also the
// index of its JSON text. A key added here counts as known and no longer appears in `unknownKeys`,
// even if decodeObject never reads it, so add the reading line there as well.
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

// The enumerators count from 0 without gaps and serve directly as slot numbers; `kKeyCount` comes
// out last and so equals the number of keys. The enum is unscoped, so names such as `position` and
// `metadata` can index `slot` without a cast.
#define QEL_DUMP978_ENUM_(name, text) name,
enum Key : uint8_t { QEL_DUMP978_KEYS(QEL_DUMP978_ENUM_) kKeyCount };
#undef QEL_DUMP978_ENUM_

#define QEL_DUMP978_TEXT_(name, text) text,
constexpr std::array<std::string_view, kKeyCount> kKeyTexts = {QEL_DUMP978_KEYS(QEL_DUMP978_TEXT_)};
#undef QEL_DUMP978_TEXT_

// Change this number by hand together with the list; a key added or dropped by accident stops the
// build here.
static_assert(kKeyCount == 47);

// The known members of the six object-valued keys.
constexpr std::array<std::string_view, 2> kPositionKeys = {"lat", "lon"};
// For this array and its neighbours, the texts that decodeObject passes to Nested::find must be
// spelled exactly as listed.
constexpr std::array<std::string_view, 2> kSizeKeys = {"length", "width"};
constexpr std::array<std::string_view, 3> kCapabilityKeys = {"uat_in", "es_in", "tcas_operational"};
constexpr std::array<std::string_view, 3> kModeKeys = {"tcas_ra_active", "ident_active",
                                                       "atc_services"};
constexpr std::array<std::string_view, 5> kIndicatorKeys = {"autopilot", "vnav", "altitude_hold",
                                                            "approach", "lnav"};
constexpr std::array<std::string_view, 4> kMetadataKeys = {"rssi", "errors", "received_at",
                                                           "raw_timestamp"};

// A qualifier outside this list is still stored and still shapes the address; it is only reported
// as an unknown value as well.
constexpr std::array<std::string_view, 8> kQualifiers = {
    "adsb_icao", "adsb_other", "tisb_icao", "tisb_trackfile",
    "vehicle",   "fixed_beacon", "adsr_other", "reserved"};

// Built at compile time from the same texts, so the number it finds for a key is the matching
// `Key`.
constexpr QelKeyTable<kKeyCount> kKeyIndex(kKeyTexts);

// Takes both cases, because dump978Address turns the digits into capitals later.
bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Returns K, one past the last valid index, when the key is not listed. Callers must test for that
// before using the result as a slot number. A linear search is enough for lists of two to five
// keys.
template <size_t K>
size_t indexOf(const std::array<std::string_view, K>& keys, std::string_view key) {
  return static_cast<size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

// An object-valued member, its members read once: the first value of each known key, and
// "<parent>.<key>" in `unknown` for every other member. Absent unless the value is an object.
template <class Value, size_t K>
class Nested {
 public:
  // Reads the whole object during construction, so its unknown members are already in `unknown`
  // before the first find(). `keys` is kept by reference and must outlive the object; the callers
  // pass the constant arrays above.
  Nested(const Value* value, Key parent, const std::array<std::string_view, K>& keys,
         std::vector<std::string>& unknown)
      : keys_(keys) {
    // A missing member and one of the wrong type are treated alike: with "position": 5 the object
    // is simply absent, and nothing is added to `unknown`.
    if (value == nullptr || !value->isObject()) return;
    present_ = true;
    // A member "foo" inside "metadata" is reported as "metadata.foo", so it cannot be confused
    // with a top-level "foo".
    qelJsonForEachMember(*value, [&](std::string_view key, const Value& member) {
      if (const size_t i = indexOf(keys, key); i < K) {
        slot_.offer(i, member);
        return;
      }
      std::string name(kKeyTexts[parent]);
      name.push_back('.');
      name.append(key);
      unknown.push_back(std::move(name));
    });
  }

  // True for an empty object too. That matters for the mode indicators, where an empty object
  // yields an empty list of modes while a missing one leaves the field untouched.
  explicit operator bool() const noexcept { return present_; }
  // `key` is one of the known keys.
  const Value* find(std::string_view key) const { return slot_[indexOf(keys_, key)]; }

 private:
  // A reference, not a copy: see the lifetime rule at the constructor.
  const std::array<std::string_view, K>& keys_;
  QelJsonSlots<Value, K> slot_;
  bool present_ = false;
};

// `Value` is the type of one member and `Object` what is handed in: the same QelJsonValue for a
// tree, but a string_view with QelJsonSpan members for a line of text. `Value` cannot be deduced,
// so the callers name it.
template <class Value, class Object>
std::optional<QelAdsbReport> decodeObject(const Object& object, QelDate now);

}  // namespace dump978_decoder_detail

// The set is made once, on the first call, and holds views of string literals, so the texts are
// not copied.
const std::unordered_set<std::string_view>& QelAdsbReport::knownDump978Keys() {
  static const std::unordered_set<std::string_view> keys(
      dump978_decoder_detail::kKeyTexts.begin(), dump978_decoder_detail::kKeyTexts.end());
  return keys;
}

// Maps each object-valued key to its known members, from the same arrays decodeObject uses, so
// both agree on what is known.
const std::unordered_map<std::string_view, std::unordered_set<std::string_view>>&
QelAdsbReport::knownDump978NestedKeys() {
  using namespace dump978_decoder_detail;
  const auto set = [](const auto& keys) {
    return std::unordered_set<std::string_view>(keys.begin(), keys.end());
  };
  static const std::unordered_map<std::string_view, std::unordered_set<std::string_view>> keys{
      {kKeyTexts[position], set(kPositionKeys)},
      {kKeyTexts[aircraftSize], set(kSizeKeys)},
      {kKeyTexts[capabilityCodes], set(kCapabilityKeys)},
      {kKeyTexts[operationalModes], set(kModeKeys)},
      {kKeyTexts[modeIndicators], set(kIndicatorKeys)},
      {kKeyTexts[metadata], set(kMetadataKeys)},
  };
  return keys;
}

// Lists the members in document order as "<parent>.<key>", repeats included. A parent that is not
// one of the six object-valued keys has no known members, so each of its members is listed.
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

// Pads the address with zeros on the left to six digits, makes it upper case and puts "~" before
// it unless the qualifier is absent or one of the two ICAO ones. "a1b2" with "adsb_other" becomes
// "~00A1B2", and with "adsb_icao" "00A1B2". A longer address is not cut; decodeObject refuses
// those beforehand.
std::string QelAdsbReport::dump978Address(std::string_view address,
                                          const std::optional<std::string>& qualifier) {
  std::string text;
  // Room for the "~" and six digits.
  text.reserve(7);
  if (qualifier && *qualifier != "adsb_icao" && *qualifier != "tisb_icao") text.push_back('~');
  if (address.size() < 6) text.append(6 - address.size(), '0');
  text.append(qelAsciiUpper(address));
  return text;
}

// The feed's words differ from the enum in one place: "medical" becomes `lifeguard`. The
// comparison is exact, case included, and any other text gives no value, which the caller must
// tell apart from "none".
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

// The radius shrinks as `nic` grows, and the supplement matters only for 6: 556 with it, 1111
// without. 0 and values outside 1 to 11 give 0.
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

template <class Value, class Object>
std::optional<QelAdsbReport> dump978_decoder_detail::decodeObject(const Object& object,
                                                                  QelDate now) {
  using R = QelAdsbReport;
  using Uat = QelAircraft::Uat;
  QelJsonSlots<Value, kKeyCount> slot;
  // Made in place and returned as it is (no copy of the large record); nothing on a fault.
  std::optional<QelAdsbReport> result(std::in_place);
  // `report`, `unknown` and `a` all refer into `result`. After result.reset() they dangle, so each
  // failing branch has to return at once.
  QelAdsbReport& report = *result;
  auto& unknown = report.unknownKeys;
  const bool isObject = qelJsonFillSlots(object, kKeyIndex, slot,
                                         [&](std::string_view key, const Value&) {
                                           unknown.emplace_back(key);
                                         });
  if (!isObject) {
    result.reset();
    return result;
  }

  // The address is the one member a report cannot do without. It is checked before the other
  // members are read, so a bad one costs little: "12345G" (not hexadecimal) and "1234567" (seven
  // digits) both end the decoding without a report.
  const auto hexAddress = adsb_json::text(slot[address]);
  if (!hexAddress || hexAddress->size() > 6 ||
      !std::all_of(hexAddress->begin(), hexAddress->end(), isHexDigit)) {
    result.reset();
    return result;
  }

  QelAircraft& a = report.aircraft;
  Uat uat;
  a.format = QelAircraft::Format::dump978Json;
  // Records a known key with an unexpected value as "key=value", for example "vv_src=foo", in the
  // same list as the unknown keys.
  const auto unknownValue = [&](std::string_view key, const std::string& value) {
    std::string entry(key);
    entry.push_back('=');
    entry.append(value);
    unknown.push_back(std::move(entry));
  };

  // Kept in a local because the message count and the address need it again after `uat` has been
  // moved away.
  const auto qualifier = adsb_json::text(slot[addressQualifier]);
  if (qualifier) {
    uat.addressQualifier = Uat::AddressQualifier{*qualifier};
    if (!R::isDump978Qualifier(*qualifier)) unknownValue("address_qualifier", *qualifier);
  }
  a.baroAltitude = adsb_json::integer(slot[pressureAltitude]);
  a.geomAltitude = adsb_json::integer(slot[geometricAltitude]);
  a.nic = adsb_json::integer(slot[nic]);
  // Ground sets `onGround` to true, and the other known states set it to false, except the
  // reserved one. That one, a missing member and an unknown text leave it as it was, so "not
  // known" stays distinct from "airborne".
  if (const auto state = adsb_json::text(slot[airgroundState])) {
    uat.airGroundState = qelFromString<Uat::AirGroundState>(*state);
    if (!uat.airGroundState) unknownValue("airground_state", *state);
    else if (*uat.airGroundState == Uat::AirGroundState::ground) a.onGround = true;
    else if (*uat.airGroundState != Uat::AirGroundState::reserved) a.onGround = false;
  }
  uat.northVelocity = adsb_json::integer(slot[northVelocity]);
  uat.eastVelocity = adsb_json::integer(slot[eastVelocity]);
  if (const auto source = adsb_json::text(slot[vvSrc])) {
    uat.verticalRateSource = qelFromString<Uat::VerticalRateSource>(*source);
    if (!uat.verticalRateSource) unknownValue("vv_src", *source);
  }
  a.baroRate = adsb_json::integer(slot[verticalVelocityBarometric]);
  a.geomRate = adsb_json::integer(slot[verticalVelocityGeometric]);
  a.groundSpeed = adsb_json::real(slot[groundSpeed]);
  a.magneticHeading = adsb_json::real(slot[magneticHeading]);
  a.trueHeading = adsb_json::real(slot[trueHeading]);
  a.track = adsb_json::real(slot[trueTrack]);
  // The `if` with an initialiser keeps the slots of the nested object alive just for the block
  // that reads them; the unknown members are recorded even if the block finds no usable value.
  if (const Nested size(slot[aircraftSize], aircraftSize, kSizeKeys, unknown); size) {
    uat.length = adsb_json::real(size.find("length"));
    uat.width = adsb_json::real(size.find("width"));
  }
  // 2147483648 is 2^31 and 4294967296 is 2^32: a value of 4294967293 lies in the upper half and
  // becomes -3, while 5 stays 5.
  if (auto offset = adsb_json::real(slot[gpsLateralOffset])) {
    // The feed writes the signed offset as an unsigned 32-bit value.
    if (*offset >= 2147483648.0) *offset -= 4294967296.0;
    uat.gpsLateralOffset = offset;
  }
  uat.gpsLongitudinalOffset = adsb_json::real(slot[gpsLongitudinalOffset]);
  uat.gpsOffsetApplied = adsb_json::flag(slot[gpsPositionOffsetApplied]);
  uat.utcCoupled = adsb_json::flag(slot[utcCoupled]);
  uat.uplinkFeedback = adsb_json::integer(slot[uplinkFeedback]);
  uat.tisbSiteId = adsb_json::integer(slot[tisbSiteId]);
  a.category = adsb_json::text(slot[emitterCategory]);
  a.callsign = adsb_json::text(slot[callsign]);
  // The squawk comes from the member called "flightplan_id". It is read as text, not as a number,
  // so a code such as "0123" keeps its leading zero.
  a.squawk = adsb_json::text(slot[flightplanId]);
  // `emergency` stays empty both for "invalid" and for a word that is not in the table; only the
  // second is reported.
  if (const auto name = adsb_json::text(slot[emergency])) {
    a.emergency = R::dump978Emergency(*name);
    // "invalid" says the aircraft sent an undefined code: known, but no emergency state.
    if (!a.emergency && *name != "invalid") unknownValue("emergency", *name);
  }
  uat.mopsVersion = adsb_json::integer(slot[mopsVersion]);
  a.sil = adsb_json::integer(slot[sil]);
  uat.transmitMso = adsb_json::integer(slot[transmitMso]);
  a.sda = adsb_json::integer(slot[sda]);
  a.nacPosition = adsb_json::integer(slot[nacP]);
  a.nacVelocity = adsb_json::integer(slot[nacV]);
  a.nicBaro = adsb_json::integer(slot[nicBaro]);
  if (const Nested codes(slot[capabilityCodes], capabilityCodes, kCapabilityKeys, unknown); codes) {
    uat.receivesUat = adsb_json::flag(codes.find("uat_in"));
    uat.receives1090 = adsb_json::flag(codes.find("es_in"));
    uat.tcasOperational = adsb_json::flag(codes.find("tcas_operational"));
  }
  if (const Nested modes(slot[operationalModes], operationalModes, kModeKeys, unknown); modes) {
    uat.tcasAdvisoryActive = adsb_json::flag(modes.find("tcas_ra_active"));
    uat.identActive = adsb_json::flag(modes.find("ident_active"));
    uat.atcServices = adsb_json::flag(modes.find("atc_services"));
  }
  // Any text but these two leaves `silType` unset and is reported.
  if (const auto supplement = adsb_json::text(slot[silSupplement])) {
    if (*supplement == "per_hour") a.silType = QelAircraft::SilType::perhour;
    else if (*supplement == "per_sample") a.silType = QelAircraft::SilType::persample;
    else unknownValue("sil_supplement", *supplement);
  }
  a.gva = adsb_json::integer(slot[gva]);
  uat.singleAntenna = adsb_json::flag(slot[singleAntenna]);
  uat.nicSupplement = adsb_json::flag(slot[nicSupplement]);
  // The type is only checked, not stored; the two altitudes below come from members of their own
  // and are read whatever it says.
  if (const auto type = adsb_json::text(slot[selectedAltitudeType]);
      type && *type != "mcp_fcu" && *type != "fms")
    unknownValue("selected_altitude_type", *type);
  a.selectedAltitudeMcp = adsb_json::integer(slot[selectedAltitudeMcp]);
  a.selectedAltitudeFms = adsb_json::integer(slot[selectedAltitudeFms]);
  a.altimeterSetting = adsb_json::real(slot[barometricPressureSetting]);
  // Brings the heading into 0 up to but not including 360. The inner fmod keeps the sign, so 360
  // is added before the outer one: -10 gives 350, 360 gives 0 and 725 gives 5.
  if (const auto heading = adsb_json::real(slot[selectedHeading]))
    a.selectedHeading = std::fmod(std::fmod(*heading, 360.0) + 360.0, 360.0);
  if (const Nested indicators(slot[modeIndicators], modeIndicators, kIndicatorKeys, unknown);
      indicators) {
    // Pairs the feed's member with the mode name stored; only "altitude_hold" changes, to
    // "althold". The stored order is that of this table, not of the line.
    static constexpr std::pair<std::string_view, std::string_view> modes[] = {
        {"autopilot", "autopilot"}, {"vnav", "vnav"},  {"altitude_hold", "althold"},
        {"approach", "approach"},   {"lnav", "lnav"}};
    std::vector<std::string> names;
    // Comparing with `true` makes a missing flag count the same as a false one.
    for (const auto& [member, mode] : modes)
      if (adsb_json::flag(indicators.find(member)) == true) names.emplace_back(mode);
    a.navModes = std::move(names);
  }
  // Declared outside the block because the report's creation time below needs it as well.
  std::optional<QelDate> receivedAt;
  if (const Nested meta(slot[metadata], metadata, kMetadataKeys, unknown); meta) {
    uat.rssi = adsb_json::real(meta.find("rssi"));
    uat.correctedErrors = adsb_json::integer(meta.find("errors"));
    if (const auto seconds = adsb_json::real(meta.find("received_at")))
      receivedAt = R::feedDate(*seconds);
    // The receipt time is stored here however far it is from `now`; the limit applies to `created`
    // alone.
    uat.received = receivedAt;
    uat.rawTimestamp = adsb_json::integer(meta.find("raw_timestamp"));
  }
  if (const Nested place(slot[position], position, kPositionKeys, unknown); place)
    report.location = adsb_json::location(place.find("lat"), place.find("lon"));

  // Needs both `a.nic` and `uat.nicSupplement`, so it must stay after their reading and before
  // `uat` is moved. A missing supplement counts as not set.
  if (a.nic) a.radiusOfContainment = R::radiusOfContainment(*a.nic, uat.nicSupplement == true);
  // One line is one message, counted under its qualifier, or under "unknown" when it has none.
  uat.messageCounts = Uat::MessageCounts{{qualifier ? *qualifier : std::string("unknown"), 1}};
  // `uat` is moved from here on; do not read it below.
  a.uat = std::move(uat);

  report.address = R::dump978Address(*hexAddress, qualifier);
  // The feed's receipt time is used only if it differs from `now` by at most 60.0 in either
  // direction. A missing time or one further off, as from a wrong clock or a replayed recording,
  // gives `now`.
  report.created = (receivedAt && std::fabs(*receivedAt - now) <= 60.0) ? *receivedAt : now;
  // A repeated unknown key is one unknown key.
  std::sort(unknown.begin(), unknown.end());
  // std::unique drops only equal neighbours, so the sort has to come first. It also means the list
  // ends up in text order, not in the order of the line.
  unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
  report.usesGeometricAltitude = false;
  return result;
}

std::optional<QelAdsbReport> QelAdsbReport::decodeDump978(const QelJsonValue& object, QelDate now) {
  return dump978_decoder_detail::decodeObject<QelJsonValue>(object, now);
}

std::optional<QelAdsbReport> QelAdsbReport::decodeDump978Line(std::string_view line, QelDate now) {
  return dump978_decoder_detail::decodeObject<QelJsonSpan>(line, now);
}

// The readsb aircraft object: a direct key-to-field mapping. The object's members are walked once,
// each key found with one hashed look-up and its value remembered in a slot (the first of repeated
// keys wins); the slots are then read in a fixed order, so that rules between keys ("ground" after
// "alt_baro") do not depend on the order in which the feed wrote them.
//
// A feed line is walked straight from its text (QelJsonCursor: no value tree, numbers converted
// only for the fields that take them); an object of an API document comes as a value tree. One
// mapping serves both, written once over the value type.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/text.h"
#include "feeds/adsb/decoders/adsb_json_fields.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "common/key_table.h"

namespace readsb_decoder_detail {

// One list drives both the enum and the text table, so an enumerator's value is the index of its
// text: hex is 0, now is 1, type is 2. A key added here is no longer reported as unknown or kept
// among the extras, so decodeObject must read its slot too, or its value is silently dropped.
#define QEL_READSB_KEYS(K)                                                                       \
  K(hex, "hex") K(now, "now") K(type, "type") K(flight, "flight") K(category, "category")       \
  K(version, "version") K(r, "r") K(t, "t") K(desc, "desc") K(ownOp, "ownOp") K(year, "year")   \
  K(dbFlags, "dbFlags") K(altBaro, "alt_baro") K(ground, "ground") K(altGeom, "alt_geom")        \
  K(baroRate, "baro_rate") K(geomRate, "geom_rate") K(gs, "gs") K(ias, "ias") K(tas, "tas")      \
  K(mach, "mach") K(track, "track") K(calcTrack, "calc_track") K(trackRate, "track_rate")        \
  K(roll, "roll") K(magHeading, "mag_heading") K(trueHeading, "true_heading")                   \
  K(navAltitudeMcp, "nav_altitude_mcp") K(navAltitudeFms, "nav_altitude_fms")                   \
  K(navHeading, "nav_heading") K(navQnh, "nav_qnh") K(navModes, "nav_modes")                    \
  K(squawk, "squawk") K(emergency, "emergency") K(alert, "alert") K(spi, "spi")                 \
  K(acasRa, "acas_ra") K(nic, "nic") K(rc, "rc") K(nicBaro, "nic_baro") K(nacP, "nac_p")         \
  K(nacV, "nac_v") K(sil, "sil") K(silType, "sil_type") K(gva, "gva") K(sda, "sda")              \
  K(seenPos, "seen_pos") K(lastPosition, "lastPosition") K(gpsOkBefore, "gpsOkBefore")          \
  K(gpsOkLat, "gpsOkLat") K(gpsOkLon, "gpsOkLon") K(rrLat, "rr_lat") K(rrLon, "rr_lon")          \
  K(mlat, "mlat") K(tisb, "tisb") K(wd, "wd") K(ws, "ws") K(oat, "oat") K(tat, "tat")            \
  K(messages, "messages") K(seen, "seen") K(rssi, "rssi") K(rDst, "r_dst") K(rDir, "r_dir")      \
  K(dst, "dst") K(dir, "dir") K(lat, "lat") K(lon, "lon")

#define QEL_READSB_ENUM_(name, text) name,
// Unscoped on purpose of use: the names index the slots directly, and kKeyCount, coming after the
// last key, equals the number of keys. A local or parameter in decodeObject that is called like a
// key (`type`, `now`, `r`, `t`) would hide the enumerator there.
enum Key : uint8_t { QEL_READSB_KEYS(QEL_READSB_ENUM_) kKeyCount };
#undef QEL_READSB_ENUM_

#define QEL_READSB_TEXT_(name, text) text,
// Expanded from the same list as Key, so kKeyTexts[altBaro] is "alt_baro"; find on the table below
// therefore returns a Key value or kMissing.
constexpr std::array<std::string_view, kKeyCount> kKeyTexts = {QEL_READSB_KEYS(QEL_READSB_TEXT_)};
#undef QEL_READSB_TEXT_

// Stops the build when the list grows or shrinks, so that a changed key set is a deliberate step;
// adjust the number together with the list.
static_assert(kKeyCount == 68);

// Built at compile time. For 68 keys the table takes 512 slots, the first power of two that is not
// below 68 * 4 = 272.
constexpr QelKeyTable<kKeyCount> kKeyIndex(kKeyTexts);

// Shared by "now", "gpsOkBefore" and the advisory's "unix_timestamp", so that these times all pass
// through the same feedDate conversion.
template <class Value>
std::optional<QelDate> dateValue(const Value* value) {
  if (const auto seconds = adsb_json::real(value))
    return QelAdsbReport::feedDate(*seconds);
  return std::nullopt;
}

// An unknown member: named in `unknown` and, within the bounds, kept among the extras.
template <class Value>
void noteUnknown(std::string_view key, const Value& value,
                 std::optional<QelAircraft::Extras>& extras, std::vector<std::string>& unknown) {
  // Recorded before the bounds are checked: a key whose name is too long, or that comes when the
  // extras are full, is still reported even though its value is not kept. The stored string also
  // serves as the map key below.
  unknown.emplace_back(key);
  // The look-up among the extras makes the first value of a repeated unknown key win, as it does
  // for known keys.
  if (key.size() > QelAdsbReport::kMaxExtraNameBytes ||
      (extras && (extras->size() >= QelAdsbReport::kMaxExtras || extras->contains(unknown.back()))))
    return;
  // Made only for the first value that is kept, so a report without extras has none at all rather
  // than an empty map.
  if (!extras) extras.emplace();
  std::string text;
  // The cut falls between UTF-8 sequences and adds a three-byte "…" on top of the budget, so a cut
  // text can be up to three bytes longer than kMaxExtraTextBytes.
  qelAppendUtf8Prefix(text, adsb_json::extraText(&value), QelAdsbReport::kMaxExtraTextBytes);
  extras->emplace(unknown.back(), std::move(text));
}

// A nested object as a value tree: the rare members that have one are read from it.
const QelJsonValue* objectTree(const QelJsonValue* value, QelJsonValue&) {
  // The value is a tree already, so its own pointer is passed on; the unnamed parameter is there
  // only so that decodeObject can call both overloads alike.
  return value != nullptr && value->isObject() ? value : nullptr;
}

// The caller owns `tree` and the result points to it, so the result holds only until the same tree
// is filled again or goes out of scope.
const QelJsonValue* objectTree(const QelJsonSpan* value, QelJsonValue& tree) {
  if (value == nullptr || !value->isObject()) return nullptr;
  tree = value->tree();
  return &tree;
}

// The object of a tree (Value QelJsonValue) or of a line's text (Value QelJsonSpan).
template <class Value, class Object>
std::optional<QelAdsbReport> decodeObject(const Object& object, QelDate received,
                                          QelAircraft::Format format,
                                          std::optional<QelDate> time);

}  // namespace readsb_decoder_detail

// Filled from kKeyTexts, so it cannot drift from the keys decodeObject recognises. The views refer
// to string literals and stay valid for the whole run.
const std::unordered_set<std::string_view>& QelAdsbReport::knownReadsbKeys() {
  static const std::unordered_set<std::string_view> keys(
      readsb_decoder_detail::kKeyTexts.begin(), readsb_decoder_detail::kKeyTexts.end());
  return keys;
}

// Names that count as known inside "acas_ra". "utc" and "debug" are listed although
// decodeAcasAdvisory does not read them, which keeps them from being reported.
const std::unordered_set<std::string_view>& QelAdsbReport::knownAcasKeys() {
  static const std::unordered_set<std::string_view> keys{
      "utc",   "unix_timestamp", "df_type", "full_bytes", "bytes", "ARA",           "RAT",
      "MTE",   "RAC",            "advisory_complement",   "advisory", "TTI", "threat_id_hex",
      "debug"};
  return keys;
}

// The same five names that decodeObject reads from "lastPosition"; another one read there must be
// added here, or it is reported as unknown as well.
const std::unordered_set<std::string_view>& QelAdsbReport::knownLastPositionKeys() {
  static const std::unordered_set<std::string_view> keys{"lat", "lon", "nic", "rc", "seen_pos"};
  return keys;
}

// Always returns an advisory, even when the object has no usable member. Pass null for
// `unknownKeys` to skip the check for unfamiliar names; decodeObject passes the report's own list.
QelAcasAdvisory QelAdsbReport::decodeAcasAdvisory(const QelJsonValue& object,
                                                  std::vector<std::string>* unknownKeys) {
  QelAcasAdvisory advisory;
  advisory.advisory = jsonString(object.find("advisory"));
  advisory.complement = jsonString(object.find("advisory_complement"));
  // Upper-cased like the report's address, so that the same aircraft is spelled the same way in
  // both.
  if (auto threat = jsonString(object.find("threat_id_hex")))
    advisory.threatAddress = qelAsciiUpper(*threat);
  advisory.ara = jsonString(object.find("ARA"));
  advisory.rac = jsonString(object.find("RAC"));
  advisory.rat = jsonBool(object.find("RAT"));
  advisory.mte = jsonBool(object.find("MTE"));
  advisory.tti = jsonString(object.find("TTI"));
  advisory.downlinkFormat = jsonInt(object.find("df_type"));
  advisory.bytes = jsonString(object.find("bytes"));
  advisory.message = jsonString(object.find("full_bytes"));
  advisory.at = readsb_decoder_detail::dateValue(object.find("unix_timestamp"));
  if (unknownKeys != nullptr) {
    const auto& known = knownAcasKeys();
    // The prefix keeps a nested name apart from a top-level one: a member "foo" is reported as
    // "acas_ra.foo".
    for (const auto& member : object.members())
      if (!known.contains(member.key)) unknownKeys->push_back("acas_ra." + member.key);
  }
  return advisory;
}

// Works in two passes: the members are first sorted into slots, then the slots are copied to the
// aircraft field by field. There is no report when the input is not an object or its "hex" gives
// no text; other values that cannot be read only leave their own field absent.
template <class Value, class Object>
std::optional<QelAdsbReport> readsb_decoder_detail::decodeObject(const Object& object,
                                                                 QelDate received,
                                                                 QelAircraft::Format format,
                                                                 std::optional<QelDate> time) {
  using R = QelAdsbReport;
  QelJsonSlots<Value, kKeyCount> slot;
  std::optional<QelAircraft::Extras> extras;
  // Made in place and returned as it is (no copy of the large record); nothing on a fault.
  std::optional<QelAdsbReport> result(std::in_place);
  // `report` and `unknown` refer into `result`, so they dangle after result.reset(); the two early
  // exits below therefore return at once.
  QelAdsbReport& report = *result;
  auto& unknown = report.unknownKeys;
  // Members whose key is in kKeyIndex land in `slot`, the others go to the callback. The extras
  // are gathered outside the report and moved in near the end.
  const bool isObject =
      qelJsonFillSlots(object, kKeyIndex, slot, [&](std::string_view key, const Value& value) {
        noteUnknown(key, value, extras, unknown);
      });
  if (!isObject) {
    result.reset();
    return result;
  }

  // The address is the one required member, so it is checked before the rest is converted.
  auto address = adsb_json::text(slot[hex]);
  if (!address) {
    result.reset();
    return result;
  }

  QelAircraft& a = report.aircraft;
  a.format = format;
  // The object's own "now" takes precedence over the `time` argument. This choice also decides
  // `created` at the end: a feed time 45 seconds away from `received` is used, while one 61
  // seconds away stays in a.received only and `created` becomes `received`.
  if (const auto feedNow = dateValue(slot[now]))
    a.received = feedNow;
  else
    a.received = time;
  if (auto text = adsb_json::text(slot[type])) a.addressType = QelAircraft::AddressType{std::move(*text)};
  a.callsign = adsb_json::text(slot[flight]);
  a.category = adsb_json::text(slot[category]);
  a.adsbVersion = adsb_json::integer(slot[version]);
  a.registration = adsb_json::text(slot[r]);
  a.typeCode = adsb_json::text(slot[t]);
  a.typeDescription = adsb_json::text(slot[desc]);
  a.owner = adsb_json::text(slot[ownOp]);
  a.year = adsb_json::text(slot[year]);
  a.dbFlags = adsb_json::integer(slot[dbFlags]);
  // This member holds either a number or the word "ground". The word sets onGround and leaves the
  // altitude absent; a number such as 1200 sets the altitude and leaves onGround absent, not
  // false.
  if (const Value* altitude = slot[altBaro]) {
    std::string buffer;
    if (altitude->isString() && qelTrimSpacesAndTabs(qelJsonText(*altitude, buffer)) == "ground")
      a.onGround = true;
    else
      a.baroAltitude = adsb_json::integer(altitude);
  }
  // Read after "alt_baro" so that an explicit flag overrides it: "alt_baro" of "ground" with a
  // false "ground" ends as not on the ground. Without a readable flag the earlier result stands.
  if (const auto onGround = adsb_json::flag(slot[ground])) a.onGround = onGround;
  a.geomAltitude = adsb_json::integer(slot[altGeom]);
  a.baroRate = adsb_json::integer(slot[baroRate]);
  a.geomRate = adsb_json::integer(slot[geomRate]);
  a.groundSpeed = adsb_json::real(slot[gs]);
  a.indicatedAirspeed = adsb_json::integer(slot[ias]);
  a.trueAirspeed = adsb_json::integer(slot[tas]);
  a.mach = adsb_json::real(slot[mach]);
  a.track = adsb_json::real(slot[track]);
  a.calculatedTrack = adsb_json::real(slot[calcTrack]);
  a.trackRate = adsb_json::real(slot[trackRate]);
  a.roll = adsb_json::real(slot[roll]);
  a.magneticHeading = adsb_json::real(slot[magHeading]);
  a.trueHeading = adsb_json::real(slot[trueHeading]);
  a.selectedAltitudeMcp = adsb_json::integer(slot[navAltitudeMcp]);
  a.selectedAltitudeFms = adsb_json::integer(slot[navAltitudeFms]);
  a.selectedHeading = adsb_json::real(slot[navHeading]);
  a.altimeterSetting = adsb_json::real(slot[navQnh]);
  a.navModes = adsb_json::texts(slot[navModes]);
  a.squawk = adsb_json::text(slot[squawk]);
  // A word the enum does not have leaves the field absent and is reported together with its value,
  // as "emergency=word", so that each new word shows up as an entry of its own.
  if (auto text = adsb_json::text(slot[emergency])) {
    a.emergency = qelFromString<QelAircraft::Emergency>(*text);
    if (!a.emergency) unknown.push_back("emergency=" + *text);
  }
  a.alert = adsb_json::flag(slot[alert]);
  a.spi = adsb_json::flag(slot[spi]);
  QelJsonValue tree;
  if (const QelJsonValue* advisory = objectTree(slot[acasRa], tree))
    a.acasAdvisory = R::decodeAcasAdvisory(*advisory, &unknown);
  a.nic = adsb_json::integer(slot[nic]);
  a.radiusOfContainment = adsb_json::integer(slot[rc]);
  a.nicBaro = adsb_json::integer(slot[nicBaro]);
  a.nacPosition = adsb_json::integer(slot[nacP]);
  a.nacVelocity = adsb_json::integer(slot[nacV]);
  a.sil = adsb_json::integer(slot[sil]);
  // Same rule as for "emergency": an unfamiliar word gives no type and is listed as
  // "sil_type=word".
  if (auto text = adsb_json::text(slot[silType])) {
    a.silType = qelFromString<QelAircraft::SilType>(*text);
    if (!a.silType) unknown.push_back("sil_type=" + *text);
  }
  a.gva = adsb_json::integer(slot[gva]);
  a.sda = adsb_json::integer(slot[sda]);
  a.positionAge = adsb_json::real(slot[seenPos]);
  // May refill `tree`, which held "acas_ra" until now; that is fine only because the advisory has
  // been fully decoded by this point. Keep the two reads apart.
  if (const QelJsonValue* last = objectTree(slot[lastPosition], tree)) {
    QelLastPosition position;
    position.location = adsb_json::location(last->find("lat"), last->find("lon"));
    position.nic = adsb_json::integer(last->find("nic"));
    position.radiusOfContainment = adsb_json::integer(last->find("rc"));
    position.age = adsb_json::real(last->find("seen_pos"));
    // Set whenever the member is an object, so even an empty one gives a lastPosition that is
    // present but has no details.
    a.lastPosition = std::move(position);
    const auto& known = R::knownLastPositionKeys();
    for (const auto& member : last->members())
      if (!known.contains(member.key)) unknown.push_back("lastPosition." + member.key);
  }
  a.gpsOkBefore = dateValue(slot[gpsOkBefore]);
  a.gpsOkLocation = adsb_json::location(slot[gpsOkLat], slot[gpsOkLon]);
  a.roughLocation = adsb_json::location(slot[rrLat], slot[rrLon]);
  a.mlatFields = adsb_json::texts(slot[mlat]);
  a.tisbFields = adsb_json::texts(slot[tisb]);
  a.windDirection = adsb_json::integer(slot[wd]);
  a.windSpeed = adsb_json::integer(slot[ws]);
  a.outsideAirTemperature = adsb_json::integer(slot[oat]);
  a.totalAirTemperature = adsb_json::integer(slot[tat]);
  a.messages = adsb_json::integer(slot[messages]);
  a.messageAge = adsb_json::real(slot[seen]);
  a.rssi = adsb_json::real(slot[rssi]);
  a.receiverDistance = adsb_json::real(slot[rDst]);
  a.receiverBearing = adsb_json::real(slot[rDir]);
  a.pointDistance = adsb_json::real(slot[dst]);
  a.pointBearing = adsb_json::real(slot[dir]);
  a.extras = std::move(extras);

  report.address = qelAsciiUpper(*address);
  report.location = adsb_json::location(slot[lat], slot[lon]);
  // A repeated unknown key is one unknown key.
  std::sort(unknown.begin(), unknown.end());
  // std::unique drops only neighbouring duplicates, hence the sort. The list therefore comes out
  // in byte order, not feed order: "foo", "bar", "foo" becomes "bar", "foo".
  unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
  report.usesGeometricAltitude = false;
  // The feed's own time only when its clock agrees with ours.
  report.created =
      (a.received && std::fabs(*a.received - received) <= 60.0) ? *a.received : received;
  return result;
}

// For an object that is already a tree. The caller names the format and can pass a time that
// applies when the object has no "now" of its own.
std::optional<QelAdsbReport> QelAdsbReport::decodeReadsb(const QelJsonValue& object,
                                                         QelDate received,
                                                         QelAircraft::Format format,
                                                         std::optional<QelDate> time) {
  return readsb_decoder_detail::decodeObject<QelJsonValue>(object, received, format, time);
}

// For a single feed line, whose text itself is the object. Value has to be spelled out because it
// cannot be deduced from the arguments. No fallback time is given, so a line without "now" leaves
// a.received absent and is dated `received`.
std::optional<QelAdsbReport> QelAdsbReport::decodeReadsbLine(std::string_view line,
                                                             QelDate received) {
  return readsb_decoder_detail::decodeObject<QelJsonSpan>(line, received,
                                                          QelAircraft::Format::readsbJson,
                                                          std::nullopt);
}

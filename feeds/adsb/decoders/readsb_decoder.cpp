// The readsb aircraft object: a direct key-to-field mapping. The object's members are walked once,
// each key found with one hashed look-up and its value remembered in a slot (the first of repeated
// keys wins); the slots are then read in a fixed order, so that rules between keys ("ground" after
// "alt_baro") do not depend on the order in which the feed wrote them.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/text.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "feeds/adsb/decoders/key_table.h"

namespace readsb_decoder_detail {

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
enum Key : uint8_t { QEL_READSB_KEYS(QEL_READSB_ENUM_) kKeyCount };
#undef QEL_READSB_ENUM_

#define QEL_READSB_TEXT_(name, text) text,
constexpr std::array<std::string_view, kKeyCount> kKeyTexts = {QEL_READSB_KEYS(QEL_READSB_TEXT_)};
#undef QEL_READSB_TEXT_

static_assert(kKeyCount == 68);

constexpr QelKeyTable<kKeyCount> kKeyIndex(kKeyTexts);

std::optional<QelDate> dateValue(const QelJsonValue* value) {
  const auto seconds = QelAdsbReport::jsonDouble(value);
  return seconds ? QelAdsbReport::feedDate(*seconds) : std::nullopt;
}

}  // namespace readsb_decoder_detail

const std::unordered_set<std::string_view>& QelAdsbReport::knownReadsbKeys() {
  static const std::unordered_set<std::string_view> keys(
      readsb_decoder_detail::kKeyTexts.begin(), readsb_decoder_detail::kKeyTexts.end());
  return keys;
}

const std::unordered_set<std::string_view>& QelAdsbReport::knownAcasKeys() {
  static const std::unordered_set<std::string_view> keys{
      "utc",   "unix_timestamp", "df_type", "full_bytes", "bytes", "ARA",           "RAT",
      "MTE",   "RAC",            "advisory_complement",   "advisory", "TTI", "threat_id_hex",
      "debug"};
  return keys;
}

const std::unordered_set<std::string_view>& QelAdsbReport::knownLastPositionKeys() {
  static const std::unordered_set<std::string_view> keys{"lat", "lon", "nic", "rc", "seen_pos"};
  return keys;
}

QelAcasAdvisory QelAdsbReport::decodeAcasAdvisory(const QelJsonValue& object,
                                                  std::vector<std::string>* unknownKeys) {
  QelAcasAdvisory advisory;
  advisory.advisory = jsonString(object.find("advisory"));
  advisory.complement = jsonString(object.find("advisory_complement"));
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
    for (const auto& member : object.members())
      if (!known.contains(member.key)) unknownKeys->push_back("acas_ra." + member.key);
  }
  return advisory;
}

std::optional<QelAdsbReport> QelAdsbReport::decodeReadsb(const QelJsonValue& object,
                                                         QelDate received,
                                                         QelAircraft::Format format,
                                                         std::optional<QelDate> time) {
  using namespace readsb_decoder_detail;
  if (!object.isObject()) return std::nullopt;

  std::array<const QelJsonValue*, kKeyCount> slot{};
  std::optional<QelAircraft::Extras> extras;
  QelAdsbReport report;
  auto& unknown = report.unknownKeys;
  for (const auto& member : object.members()) {
    const int found = kKeyIndex.find(member.key);
    if (found != kKeyIndex.kMissing) {
      if (slot[found] == nullptr) slot[found] = &member.value;
      continue;
    }
    unknown.push_back(member.key);
    if (member.key.size() > kMaxExtraNameBytes ||
        (extras && (extras->size() >= kMaxExtras || extras->contains(member.key))))
      continue;
    if (!extras) extras.emplace();
    std::string text;
    qelAppendUtf8Prefix(text, jsonText(&member.value), kMaxExtraTextBytes);
    extras->emplace(member.key, std::move(text));
  }

  auto address = jsonString(slot[hex]);
  if (!address) return std::nullopt;

  QelAircraft& a = report.aircraft;
  a.format = format;
  if (const auto feedNow = dateValue(slot[now]))
    a.received = feedNow;
  else
    a.received = time;
  if (auto text = jsonString(slot[type])) a.addressType = QelAircraft::AddressType{std::move(*text)};
  a.callsign = jsonString(slot[flight]);
  a.category = jsonString(slot[category]);
  a.adsbVersion = jsonInt(slot[version]);
  a.registration = jsonString(slot[r]);
  a.typeCode = jsonString(slot[t]);
  a.typeDescription = jsonString(slot[desc]);
  a.owner = jsonString(slot[ownOp]);
  a.year = jsonString(slot[year]);
  a.dbFlags = jsonInt(slot[dbFlags]);
  if (const QelJsonValue* altitude = slot[altBaro]) {
    if (altitude->isString() && qelTrimSpacesAndTabs(altitude->text()) == "ground")
      a.onGround = true;
    else
      a.baroAltitude = jsonInt(altitude);
  }
  if (const auto onGround = jsonBool(slot[ground])) a.onGround = onGround;
  a.geomAltitude = jsonInt(slot[altGeom]);
  a.baroRate = jsonInt(slot[baroRate]);
  a.geomRate = jsonInt(slot[geomRate]);
  a.groundSpeed = jsonDouble(slot[gs]);
  a.indicatedAirspeed = jsonInt(slot[ias]);
  a.trueAirspeed = jsonInt(slot[tas]);
  a.mach = jsonDouble(slot[mach]);
  a.track = jsonDouble(slot[track]);
  a.calculatedTrack = jsonDouble(slot[calcTrack]);
  a.trackRate = jsonDouble(slot[trackRate]);
  a.roll = jsonDouble(slot[roll]);
  a.magneticHeading = jsonDouble(slot[magHeading]);
  a.trueHeading = jsonDouble(slot[trueHeading]);
  a.selectedAltitudeMcp = jsonInt(slot[navAltitudeMcp]);
  a.selectedAltitudeFms = jsonInt(slot[navAltitudeFms]);
  a.selectedHeading = jsonDouble(slot[navHeading]);
  a.altimeterSetting = jsonDouble(slot[navQnh]);
  a.navModes = jsonStrings(slot[navModes]);
  a.squawk = jsonString(slot[squawk]);
  if (auto text = jsonString(slot[emergency])) {
    a.emergency = qelFromString<QelAircraft::Emergency>(*text);
    if (!a.emergency) unknown.push_back("emergency=" + *text);
  }
  a.alert = jsonBool(slot[alert]);
  a.spi = jsonBool(slot[spi]);
  if (slot[acasRa] != nullptr && slot[acasRa]->isObject())
    a.acasAdvisory = decodeAcasAdvisory(*slot[acasRa], &unknown);
  a.nic = jsonInt(slot[nic]);
  a.radiusOfContainment = jsonInt(slot[rc]);
  a.nicBaro = jsonInt(slot[nicBaro]);
  a.nacPosition = jsonInt(slot[nacP]);
  a.nacVelocity = jsonInt(slot[nacV]);
  a.sil = jsonInt(slot[sil]);
  if (auto text = jsonString(slot[silType])) {
    a.silType = qelFromString<QelAircraft::SilType>(*text);
    if (!a.silType) unknown.push_back("sil_type=" + *text);
  }
  a.gva = jsonInt(slot[gva]);
  a.sda = jsonInt(slot[sda]);
  a.positionAge = jsonDouble(slot[seenPos]);
  if (const QelJsonValue* last = slot[lastPosition]; last != nullptr && last->isObject()) {
    QelLastPosition position;
    position.location = jsonLocation(last->find("lat"), last->find("lon"));
    position.nic = jsonInt(last->find("nic"));
    position.radiusOfContainment = jsonInt(last->find("rc"));
    position.age = jsonDouble(last->find("seen_pos"));
    a.lastPosition = std::move(position);
    const auto& known = knownLastPositionKeys();
    for (const auto& member : last->members())
      if (!known.contains(member.key)) unknown.push_back("lastPosition." + member.key);
  }
  a.gpsOkBefore = dateValue(slot[gpsOkBefore]);
  a.gpsOkLocation = jsonLocation(slot[gpsOkLat], slot[gpsOkLon]);
  a.roughLocation = jsonLocation(slot[rrLat], slot[rrLon]);
  a.mlatFields = jsonStrings(slot[mlat]);
  a.tisbFields = jsonStrings(slot[tisb]);
  a.windDirection = jsonInt(slot[wd]);
  a.windSpeed = jsonInt(slot[ws]);
  a.outsideAirTemperature = jsonInt(slot[oat]);
  a.totalAirTemperature = jsonInt(slot[tat]);
  a.messages = jsonInt(slot[messages]);
  a.messageAge = jsonDouble(slot[seen]);
  a.rssi = jsonDouble(slot[rssi]);
  a.receiverDistance = jsonDouble(slot[rDst]);
  a.receiverBearing = jsonDouble(slot[rDir]);
  a.pointDistance = jsonDouble(slot[dst]);
  a.pointBearing = jsonDouble(slot[dir]);
  a.extras = std::move(extras);

  report.address = qelAsciiUpper(*address);
  report.location = jsonLocation(slot[lat], slot[lon]);
  // A repeated unknown key is one unknown key.
  std::sort(unknown.begin(), unknown.end());
  unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
  report.usesGeometricAltitude = false;
  // The feed's own time only when its clock agrees with ours.
  report.created =
      (a.received && std::fabs(*a.received - received) <= 60.0) ? *a.received : received;
  return report;
}

std::optional<QelAdsbReport> QelAdsbReport::decodeReadsbLine(std::string_view line,
                                                             QelDate received) {
  const auto json = QelJsonValue::parse(line);
  if (!json || !json->isObject()) return std::nullopt;
  return decodeReadsb(*json, received, QelAircraft::Format::readsbJson);
}

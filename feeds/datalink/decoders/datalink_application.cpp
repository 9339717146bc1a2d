// The application data inside a datalink line: the ARINC 622 header, ADS-C reports, CPDLC
// messages, media advisories, MIAM and the layers that only name themselves.

#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <utility>

#include "common/json_written_text.h"
#include "common/key_table.h"
#include "common/text.h"
#include "feeds/datalink/decoders/datalink_decoder.h"
#include "feeds/datalink/decoders/datalink_json.h"
#include "texts/display_formats.h"

namespace datalink_application_detail {

using namespace datalink_json;

// Full stops and spaces off both ends, then every space left inside; an empty result stays.
std::string cleanedAircraft(std::string_view raw) {
  while (!raw.empty() && (raw.front() == '.' || raw.front() == ' ')) raw.remove_prefix(1);
  while (!raw.empty() && (raw.back() == '.' || raw.back() == ' ')) raw.remove_suffix(1);
  // As an example, "..N12 3AB." becomes "N123AB"; a full stop between other characters stays.
  std::string cleaned;
  for (const char c : raw)
    if (c != ' ') cleaned += c;
  return cleaned;
}

// Each member is read on its own, so one that is missing leaves just its own field empty. An
// aircraft made only of full stops and spaces is stored as an empty string, not as absent.
QelDatalinkMessage::Arinc622 arinc622Header(const QelJsonValue& value) {
  QelDatalinkMessage::Arinc622 header;
  header.messageType = text(value.find("msg_type"));
  header.groundStation = text(value.find("gs_addr"));
  if (auto aircraft = text(value.find("air_addr"))) header.aircraft = cleanedAircraft(*aircraft);
  header.crcOk = flag(value.find("crc_ok"));
  return header;
}

// Two is the least width, not a limit: 7 gives "07" and 123 gives "123". The buffer holds the
// longest 64-bit value with its sign and terminator.
std::string twoDigits(int64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02" PRId64, value);
  return buffer;
}

// "hh:mm", then ":ss" when `withSeconds`.
std::string clockText(int64_t hour, int64_t minute, std::optional<int64_t> second) {
  std::string out = twoDigits(hour) + ":" + twoDigits(minute);
  if (second) out += ":" + twoDigits(*second);
  return out;
}

// The leaves whose key path ends in "header" then `msg_id` or `msg_ref`, depth first; the first
// one of each that reads as an integer wins. `parent` and `key` are the last two path components
// (an array element's component is its position, never a key).
void readCpdlcIdentifiers(const QelJsonValue& value, const std::string* parent, const std::string* key,
                          QelCpdlcSummary& summary) {
  // Empty objects and arrays count as leaves, since they have nothing below them to walk.
  const bool isLeaf = (value.isObject() && value.members().empty()) || (value.isArray() && value.elements().empty()) ||
                      (!value.isObject() && !value.isArray());
  if (isLeaf) {
    if (!parent || !key || *parent != "header") return;
    if (*key == "msg_id" && !summary.messageId) summary.messageId = value.intValue();
    else if (*key == "msg_ref" && !summary.referenceId) summary.referenceId = value.intValue();
    return;
  }
  if (value.isObject()) {
    // The path shifts by one at each level: this object's key becomes the parent of its members.
    // In {"header":{"msg_id":5}} the value 5 is reached with parent "header" and key "msg_id".
    for (const auto& member : value.members()) readCpdlcIdentifiers(member.value, key, &member.key, summary);
  } else {
    static const std::string position;  // a position is never "header"
    // A position takes a place in the path, so in {"header":[{"msg_id":5}]} the parent of msg_id
    // is the position and the 5 is not taken.
    for (const auto& element : value.elements()) readCpdlcIdentifiers(element, key, &position, summary);
  }
}

}  // namespace datalink_application_detail

// Exact, case-sensitive match. decodeAdscTags uses it to pick the tag that supplies the report's
// position, so a name added here is read with that branch's members.
bool QelDatalinkDecoder::isAdscReportKind(std::string_view name) {
  static constexpr std::string_view kKinds[] = {"basic_report",    "emerg_basic_report", "lat_dev_change_event",
                                                "vspd_chg_event",  "alt_range_event",    "wpt_change_event"};
  for (const std::string_view kind : kKinds)
    if (name == kind) return true;
  return false;
}

// Keep this list in step with decodeApplication: a key listed here without a branch of its own
// there falls into the last branch, which records the name and looks inside.
bool QelDatalinkDecoder::isApplicationKey(std::string_view key) {
  // Asked for every member of an application object: one hashed look-up rather than ten compares.
  static constexpr std::array<std::string_view, 10> kKeys = {
      "arinc622", "adsc", "cpdlc", "media-adv", "miam", "ohma", "context_mgmt", "adsc_v2", "x225_spdu", "x227_apdu"};
  static constexpr QelKeyTable<kKeys.size()> kTable(kKeys);
  return kTable.find(key) != QelKeyTable<kKeys.size()>::kMissing;
}

// Calls decodeApplication, which calls back here for layers that wrap others. Members with other
// keys are not entered, so an application is found only directly inside the object given or inside
// a wrapping layer.
void QelDatalinkDecoder::decodeLibacars(const QelJsonValue& tree, QelDatalinkMessage& m) {
  for (const auto& member : tree.members())
    if (isApplicationKey(member.key)) decodeApplication(member.key, member.value, m);
}

void QelDatalinkDecoder::decodeApplication(std::string_view key, const QelJsonValue& value,
                                           QelDatalinkMessage& m) {
  using namespace datalink_application_detail;
  using D = QelDatalinkDecoder;
  // Recorded before the value is decoded, so an outer layer comes before the ones inside it: a
  // CPDLC message within ARINC 622 adds "arinc622", then "cpdlc".
  m.layers.emplace_back(key);
  if (key == "arinc622") {
    m.arinc622 = arinc622Header(value);
    D::decodeLibacars(value, m);
  } else if (key == "adsc") {
    m.adsc = D::decodeAdscTags(value);
    // An address already taken from the AVLC frame is kept; the one in the report only fills a
    // gap.
    if (m.adsc->icaoAddress && !m.frameAddress) m.frameAddress = m.adsc->icaoAddress;
  } else if (key == "cpdlc") {
    m.cpdlc = D::decodeCpdlc(value);
  } else if (key == "media-adv") {
    m.mediaAdvisory = D::decodeMediaAdvisory(value);
  } else if (key == "miam") {
    // The first member's key stands for the content; an empty object or another kind of value
    // gives plain "miam".
    m.miam = value.isObject() && !value.members().empty() ? value.members().front().key : std::string("miam");
  } else {  // the layers that only name themselves: ohma, context_mgmt, adsc_v2, x225_spdu, x227_apdu
    D::decodeLibacars(value, m);
  }
}

// Folds a list of tags into one flat report. Each tag is an object whose first member gives the
// tag's name and, as its value, the body; further members of the tag are not read.
QelAdscReport QelDatalinkDecoder::decodeAdscTags(const QelJsonValue& value) {
  using namespace datalink_json;
  QelAdscReport r;
  // Read before the tags, so a report without a tag list still carries its error flag.
  r.error = flag(value.find("err"));
  const QelJsonValue* tags = value.find("tags");
  if (!tags || !tags->isArray()) return r;
  for (const QelJsonValue& tag : tags->elements()) {
    if (!tag.isObject() || tag.members().empty()) continue;
    const std::string& name = tag.members().front().key;
    const QelJsonValue& body = tag.members().front().value;
    const auto at = [&body](std::string_view key) { return body.find(key); };
    if (isAdscReportKind(name)) {
      // The first report tag wins whole. A later one is skipped, so its position cannot mix with
      // the first one's, and it is not listed among the other tags.
      if (r.reportKind) continue;
      r.reportKind = name;
      r.latitude = real(at("lat"));
      r.longitude = real(at("lon"));
      r.altitude = integer(at("alt"));
      r.secondsPastHour = real(at("ts_sec"));
      r.positionAccuracy = real(at("pos_accuracy_nm"));
      r.navRedundancy = flag(at("nav_redundancy"));
      r.tcasAvailable = flag(at("tcas_avail"));
    } else if (name == "earth_ref_data") {
      r.trueTrack = real(at("true_trk_deg"));
      r.trueTrackValid = flag(at("true_trk_valid"));
      r.groundSpeed = real(at("gnd_spd_kts"));
      // A vertical speed here takes precedence over the air-referenced one in either order: it
      // replaces one read earlier, and air_ref_data does not touch one already set.
      r.verticalSpeed = integer(at("vspd_ftmin"));
    } else if (name == "air_ref_data") {
      r.trueHeading = real(at("true_hdg_deg"));
      r.trueHeadingValid = flag(at("true_hdg_valid"));
      r.mach = real(at("spd_mach"));
      // Halves round away from zero, so -63.5 becomes -64. The bound lies just under the 64-bit
      // limit, because converting a double beyond that range is undefined.
      if (!r.verticalSpeed) {
        // Air-referenced vertical speed may carry a fraction; rounded, and only where it fits.
        if (const auto speed = real(at("vspd_ftmin")); speed && std::fabs(std::round(*speed)) < 9.2e18)
          r.verticalSpeed = static_cast<int64_t>(std::round(*speed));
      }
    } else if (name == "meteo_data") {
      r.windSpeed = real(at("wind_spd_kts"));
      r.windDirection = real(at("wind_dir_true_deg"));
      r.windDirectionValid = flag(at("wind_dir_valid"));
      r.temperature = real(at("temp_c"));
    } else if (name == "flight_id") {
      r.flightId = trimmedText(at("flight_id"));
    } else if (name == "airframe_id") {
      // The limit is the largest 24-bit value, so six hex digits are enough and fit the buffer
      // with the terminator. An id of 4660 becomes "001234"; a larger one is ignored.
      if (const auto id = integer(at("icao_id")); id && *id <= 0xFFFFFF) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06" PRIX64, static_cast<uint64_t>(std::max<int64_t>(*id, 0)));
        r.icaoAddress = std::string(hex);
      }
    } else if (name == "predicted_route") {
      r.nextWaypoint = decodeAdscWaypoint(at("next_wpt"));
      r.nextNextWaypoint = decodeAdscWaypoint(at("next_next_wpt"));
    } else {
      // Tags without a branch are kept by name, in order. The first contract number found among
      // them stays, and within one tag contract_num is tried before contract_req_num.
      r.otherTags.push_back(name);
      if (!r.contractNumber) {
        r.contractNumber = integer(at("contract_num"));
        if (!r.contractNumber) r.contractNumber = integer(at("contract_req_num"));
      }
    }
  }
  return r;
}

// Only an absent value gives no waypoint. A value that is present but lacks readable members gives
// a waypoint with those fields empty.
std::optional<QelAdscReport::Waypoint> QelDatalinkDecoder::decodeAdscWaypoint(const QelJsonValue* value) {
  using namespace datalink_json;
  if (!value) return std::nullopt;
  QelAdscReport::Waypoint point;
  point.latitude = real(value->find("lat"));
  point.longitude = real(value->find("lon"));
  point.altitude = integer(value->find("alt"));
  point.etaSeconds = integer(value->find("eta_sec"));
  return point;
}

// Makes separate searches over the same tree, so each part is found at its own depth and a missing
// one does not hold back the others.
QelCpdlcSummary QelDatalinkDecoder::decodeCpdlc(const QelJsonValue& value) {
  using namespace datalink_application_detail;
  QelCpdlcSummary summary;
  summary.error = flag(value.find("err"));
  readCpdlcIdentifiers(value, nullptr, nullptr, summary);
  // Only the first "timestamp" met is considered. It needs both hour and minute, while seconds are
  // optional: 9 and 5 give "09:05".
  if (const QelJsonValue* stamp = findKey("timestamp", value); stamp && stamp->isObject()) {
    const auto hour = integer(stamp->find("hour"));
    const auto minute = integer(stamp->find("min"));
    if (hour && minute) summary.timestamp = clockText(*hour, *minute, integer(stamp->find("sec")));
  }
  summary.isDownlink = cpdlcDirection(value, 0);
  collectCpdlcElements(value, summary.elements);
  return summary;
}

// An object's own key is tried before its members are entered, so in {"a":{"x":1},"x":2} the
// search for "x" gives 2. Otherwise the earlier branch wins, even if its match lies deeper. The
// result points into `value` and must not outlive it.
const QelJsonValue* QelDatalinkDecoder::findKey(std::string_view key, const QelJsonValue& value) {
  if (value.isArray()) {
    for (const auto& element : value.elements())
      if (const QelJsonValue* found = findKey(key, element)) return found;
    return nullptr;
  }
  if (!value.isObject()) return nullptr;
  if (const QelJsonValue* own = value.find(key)) return own;
  for (const auto& member : value.members())
    if (const QelJsonValue* found = findKey(key, member.value)) return found;
  return nullptr;
}

// Direction comes from key names, not values: the first key containing "downlink" or "uplink", in
// any letter case, decides. Arrays are not entered, and depths 0 to 3 make four levels of keys.
std::optional<bool> QelDatalinkDecoder::cpdlcDirection(const QelJsonValue& value, int depth) {
  if (depth > 3 || !value.isObject()) return std::nullopt;
  for (const auto& member : value.members()) {
    const std::string key = qelAsciiLower(member.key);
    if (key.find("downlink") != std::string::npos) return true;
    if (key.find("uplink") != std::string::npos) return false;
  }
  // A second loop, so that every key of this object is tried before any deeper one.
  for (const auto& member : value.members())
    if (const auto found = cpdlcDirection(member.value, depth + 1)) return found;
  return std::nullopt;
}

void QelDatalinkDecoder::collectCpdlcElements(const QelJsonValue& value,
                                              std::vector<QelCpdlcSummary::Element>& elements) {
  if (value.isArray()) {
    for (const auto& element : value.elements()) collectCpdlcElements(element, elements);
    return;
  }
  if (!value.isObject()) return;
  // A labelled object becomes one element and the walk stops there, so labels nested in its data
  // add to its values instead of becoming elements. An object with an empty or non-text label is
  // searched like any other.
  if (const QelJsonValue* label = value.find("choice_label"); label && label->isString() && !label->text().empty()) {
    QelCpdlcSummary::Element element;
    element.label = std::string(label->text());
    element.values = cpdlcValues(value.find("data"));
    elements.push_back(std::move(element));
    return;
  }
  for (const auto& member : value.members()) collectCpdlcElements(member.value, elements);
}

std::vector<std::string> QelDatalinkDecoder::cpdlcValues(const QelJsonValue* value) {
  std::vector<std::string> out;
  if (value) appendCpdlcValues(*value, out);
  return out;
}

// Flattens a value into display strings, in order. Objects are tested for a quantity, then an
// angle, then a clock time; one that fits none is opened and its members are handled the same way.
// Null adds nothing.
void QelDatalinkDecoder::appendCpdlcValues(const QelJsonValue& value, std::vector<std::string>& out) {
  using namespace datalink_application_detail;
  switch (value.kind()) {
    case QelJsonValue::Kind::null:
      return;
    case QelJsonValue::Kind::array:
      for (const auto& element : value.elements()) appendCpdlcValues(element, out);
      return;
    case QelJsonValue::Kind::string:
    case QelJsonValue::Kind::number:
    case QelJsonValue::Kind::boolean:
      out.push_back(qelJsonWrittenText(value));
      return;
    case QelJsonValue::Kind::object:
      break;
  }
  const QelJsonValue* val = value.find("val");
  const QelJsonValue* unit = value.find("unit");
  // A `val` that is not numeric keeps its written text, and an empty unit adds no trailing space.
  // With 350 and "ft" the result reads "350 ft".
  if (val && unit && unit->isString()) {
    const auto number = val->doubleValue();
    std::string text = number ? formatCpdlcNumber(*number) : qelJsonWrittenText(*val);
    if (!unit->text().empty()) text += " " + std::string(unit->text());
    out.push_back(std::move(text));
    return;
  }
  const auto degrees = integer(value.find("deg"));
  const QelJsonValue* direction = value.find("dir");
  // Tested before the clock time, as both shapes use "min". The escapes are the UTF-8 bytes of the
  // degree sign and the prime, so 48, 30 and "north" read 48°30′N.
  if (degrees && direction && direction->isString()) {
    std::string text = std::to_string(*degrees) + "\xC2\xB0";
    if (const auto minutes = real(value.find("min"))) text += qelLocaleNumberText(*minutes, 0, 1, false) + "\xE2\x80\xB2";
    if (!direction->text().empty()) {
      const std::string_view dir = direction->text();
      // Steps over one whole code point, so the cut cannot split a multi-byte character.
      size_t end = 0;
      qelNextCodePoint(dir, end);
      text += qelUnicodeUpper(dir.substr(0, end));
    }
    out.push_back(std::move(text));
    return;
  }
  const auto hour = integer(value.find("hour"));
  const auto minute = integer(value.find("min"));
  // Three members leave room for hour, minute and second. An object that also holds a day and a
  // month is larger and falls through to the loop below, which keeps every part as its own value.
  if (hour && minute && value.members().size() <= 3) {
    out.push_back(clockText(*hour, *minute, integer(value.find("sec"))));
    return;
  }
  // These two keys name the alternative chosen rather than carry data, so they are left out of the
  // values.
  for (const auto& member : value.members())
    if (member.key != "choice" && member.key != "choice_label") appendCpdlcValues(member.value, out);
}

std::string QelDatalinkDecoder::formatCpdlcNumber(double value) { return qelLocaleNumberText(value, 0, 3, false); }

QelMediaAdvisory QelDatalinkDecoder::decodeMediaAdvisory(const QelJsonValue& value) {
  using namespace datalink_application_detail;
  QelMediaAdvisory advisory;
  advisory.error = flag(value.find("err"));
  advisory.version = integer(value.find("version"));
  if (const QelJsonValue* link = value.find("current_link"); link && link->isObject()) {
    advisory.currentLinkCode = text(link->find("code"));
    advisory.currentLink = text(link->find("descr"));
    advisory.established = flag(link->find("established"));
    if (const QelJsonValue* time = link->find("time"); time && time->isObject()) {
      const auto hour = integer(time->find("hour"));
      const auto minute = integer(time->find("min"));
      // Missing seconds count as 0 here, so the time has three parts, such as "09:05:00"; a CPDLC
      // timestamp leaves them off instead.
      if (hour && minute) advisory.time = clockText(*hour, *minute, integer(time->find("sec")).value_or(0));
    }
  }
  if (const QelJsonValue* links = value.find("links_avail"); links && links->isArray()) {
    for (const auto& element : links->elements()) {
      if (!element.isObject()) continue;
      // The description is preferred and the code is the fallback; a link with neither is left
      // out, so the list can be shorter than the array.
      if (auto name = text(element.find("descr"))) advisory.availableLinks.push_back(std::move(*name));
      else if (auto code = text(element.find("code"))) advisory.availableLinks.push_back(std::move(*code));
    }
  }
  advisory.text = text(value.find("text"));
  return advisory;
}

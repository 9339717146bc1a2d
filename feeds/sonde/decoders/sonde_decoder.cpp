/*
 * Turns one line of JSON from a radiosonde decoder into a waypoint with the sonde's details
 * attached. A line without a usable id and type is refused; after that, small typed readers give
 * nothing for a missing key or a wrong type, so a bad field costs only itself. Limits drop
 * placeholder values before units are converted. Keys outside the known set are kept as text, with
 * object members in key order. Nothing is remembered between lines, and the handling time comes in
 * as an argument.
 */
#include "feeds/sonde/decoders/sonde_decoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "common/civil_date.h"
#include "common/decimal_digits.h"
#include "common/fitting_number.h"
#include "common/text.h"
#include "common/uuid.h"

namespace sonde_decoder_detail {

// The sonde record keeps metres and metres per second, while the waypoint gets feet and knots:
// 1000 m becomes 3281 ft and 10 m/s becomes 19 kn.
constexpr double kFeetPerMetre = 3.28084;
constexpr double kKnotsPerMetrePerSecond = 1.943844;
// The decoder writes this for a value it does not have.
constexpr double kMissing = -9999.0;
constexpr uint64_t kBurstTimerUnset = 65535;
// A "received" time further than this from the handling time is not believed.
constexpr double kReceivedTolerance = 60.0;

// No radiosonde flies higher than this (balloons burst below 50 km): metres above sea level.
constexpr double kHighestAltitude = 100'000.0;

// Nearest integer, halves away from zero; nothing past the waypoint's stored width.
std::optional<QelWaypointInteger> rounded(double value) {
  return qelRoundedFitting<QelWaypointInteger>(value);
}

// The limit itself fails too, which is how a value of exactly kMissing is dropped.
std::optional<double> above(std::optional<double> value, double limit) {
  return value && *value > limit ? value : std::nullopt;
}
// Zero passes here but not in above(value, 0): a humidity of 0 is kept, a pressure of 0 is not.
std::optional<double> atLeastZero(std::optional<double> value) {
  return value && *value >= 0 ? value : std::nullopt;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// substr throws when `at` lies past the end of the text, so callers check the length first.
std::optional<int> digits(std::string_view text, size_t at, size_t count) {
  return qelParseDigits<int>(text.substr(at, count));
}

// Whole numbers below 1e15 print as integers, so 5.0 gives "5" and 1e3 gives "1000". Others take
// the shortest text that reads back as the same double: 0.10 gives "0.1". A number without a
// double value keeps its text.
std::string decimalText(const QelJsonValue& number) {
  const auto value = number.doubleValue();
  if (!value) return std::string(number.text());
  // The longest results fit: 16 characters for a signed integer below 1e15 and 24 for a shortest
  // double, so the error code of to_chars is not looked at.
  char buffer[32];
  std::to_chars_result result;
  if (std::trunc(*value) == *value && std::fabs(*value) < 1e15)
    result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(*value));
  else
    result = std::to_chars(buffer, buffer + sizeof buffer, *value);
  return std::string(buffer, result.ptr);
}

// A string of JSON text with every forward slash escaped.
void appendEscapedString(std::string& out, std::string_view text) {
  const std::string json = QelJsonValue::string(std::string(text)).jsonText();
  for (const char c : json) {
    if (c == '/') out += '\\';
    out += c;
  }
}

// Calls itself for nested values, so keys are sorted at every level: {"b":1,"a":[2]} gives
// {"a":[2],"b":1}. Pointers are sorted instead of the members, which leaves the value untouched,
// and the stable sort keeps repeated keys in the order they came.
void appendSortedJson(std::string& out, const QelJsonValue& value) {
  switch (value.kind()) {
    case QelJsonValue::Kind::object: {
      std::vector<const QelJsonValue::Member*> members;
      members.reserve(value.members().size());
      for (const auto& member : value.members()) members.push_back(&member);
      std::stable_sort(members.begin(), members.end(),
                       [](const auto* a, const auto* b) { return a->key < b->key; });
      out += '{';
      for (size_t i = 0; i < members.size(); ++i) {
        if (i) out += ',';
        appendEscapedString(out, members[i]->key);
        out += ':';
        appendSortedJson(out, members[i]->value);
      }
      out += '}';
      break;
    }
    case QelJsonValue::Kind::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value.elements()) {
        if (!first) out += ',';
        first = false;
        appendSortedJson(out, element);
      }
      out += ']';
      break;
    }
    case QelJsonValue::Kind::string:
      appendEscapedString(out, value.text());
      break;
    case QelJsonValue::Kind::number:
      out += decimalText(value);
      break;
    default:
      value.appendJsonText(out);
      break;
  }
}

}  // namespace sonde_decoder_detail

// Each key listed is read by waypoint(). A key newly read there must be added here as well, or its
// value also turns up in the extras. The views point at string literals, so they stay valid for
// the whole process.
const std::unordered_set<std::string_view>& QelSondeDecoder::knownKeys() {
  static const std::unordered_set<std::string_view> keys = {
      "type",           "subtype",           "id",            "frame",           "datetime",
      "lat",            "lon",               "alt",           "vel_h",           "vel_v",
      "heading",        "sats",              "temp",          "humidity",        "pressure",
      "batt",           "bt",                "aux",           "encrypted",       "freq",
      "freq_float",     "tx_frequency",      "ref_datetime",  "ref_position",    "rs41_mainboard",
      "rs41_mainboard_fw", "rs41_subframe",  "rs41_calconf51x16", "rs41_conf0x32", "dfmcode",
      "rawid",          "aprsid",            "gpsutc_leapsec", "diff_GPS_MSL",   "gpstow",
      "snr",            "fest",              "f_centre",      "f_error",         "ppm",
      "sdr_device_idx", "version",           "received"};
  return keys;
}

// Text of only spaces and tabs counts as absent, so callers never get an empty string.
std::optional<std::string> QelSondeDecoder::text(const QelJsonValue* value) {
  if (!value || !value->isString()) return std::nullopt;
  const std::string_view trimmed = qelTrimSpacesAndTabs(value->text());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<double> QelSondeDecoder::number(const QelJsonValue* value) {
  if (!value || !value->isNumber()) return std::nullopt;
  return value->doubleValue();  // finite only
}

// Halves round away from zero: 2.5 gives 3. The bound lies just under 2^53, up to which a double
// holds every integer exactly, and it keeps the cast within int64_t.
std::optional<int64_t> QelSondeDecoder::integer(const QelJsonValue* value) {
  const auto n = number(value);
  if (!n || !(std::fabs(*n) < 9e15)) return std::nullopt;
  return static_cast<int64_t>(std::round(*n));
}

std::optional<bool> QelSondeDecoder::flag(const QelJsonValue* value) {
  if (!value || !value->isBool()) return std::nullopt;
  return value->boolValue();
}

// Text gives its leading number, so "404.500 MHz" reads as 404.5. A JSON number above 100000 is
// divided by 1000: 404500 also gives 404.5, while 404.5 stays as it is. Text is not scaled.
std::optional<double> QelSondeDecoder::frequency(const QelJsonValue* value) {
  if (!value) return std::nullopt;
  if (value->isString()) {
    const std::string_view text = value->text();
    size_t end = 0;
    // `end` moves past whole code points only, so the cut cannot fall inside a multi-byte
    // character.
    while (end < text.size()) {
      size_t next = end;
      const char32_t c = qelNextCodePoint(text, next);
      if (c != U'.' && !qelIsUnicodeNumber(c)) break;
      end = next;
    }
    if (end == 0) return std::nullopt;
    return qelParseDouble(text.substr(0, end));  // digits other than ASCII do not parse
  }
  auto n = number(value);
  if (n && *n > 100000.0) *n /= 1000.0;
  return n;
}

// A string at the top level comes out bare, while one inside an array or object is quoted and
// escaped: "a/b" gives a/b, but ["a/b"] gives ["a\/b"].
std::string QelSondeDecoder::extraText(const QelJsonValue& value) {
  switch (value.kind()) {
    case QelJsonValue::Kind::string:
      return std::string(value.text());
    case QelJsonValue::Kind::null:
      return "null";
    case QelJsonValue::Kind::boolean:
      return value.boolValue().value_or(false) ? "true" : "false";
    case QelJsonValue::Kind::number:
      return sonde_decoder_detail::decimalText(value);
    default: {
      std::string out;
      sonde_decoder_detail::appendSortedJson(out, value);
      return out;
    }
  }
}

// Date and time sit at fixed positions in the first 19 characters; a fraction and a zone may
// follow. Without a zone the time is taken as UTC.
std::optional<QelDate> QelSondeDecoder::parseTimestamp(std::string_view text) {
  using sonde_decoder_detail::digits;
  using sonde_decoder_detail::isDigit;
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
      text[13] != ':' || text[16] != ':')
    return std::nullopt;
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Second 60 is let through for leap seconds; the sum below carries it into the next minute.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
    return std::nullopt;

  double fraction = 0;
  int64_t offset = 0;
  size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    // Each digit counts a tenth of the one before: ".25" adds 2 x 0.1 and 5 x 0.01.
    double weight = 0.1;
    for (++at; at < text.size() && isDigit(text[at]); ++at) {
      fraction += (text[at] - '0') * weight;
      weight /= 10;
    }
  }
  if (at < text.size()) {
    const char designator = text[at];
    if (designator == 'Z') {
      if (at + 1 != text.size()) return std::nullopt;
    } else if (designator == '+' || designator == '-') {
      // Two hour digits are required after the sign, the colon and the minutes are optional: +02,
      // +0200 and +02:00 all give 7200 seconds.
      if (at + 3 > text.size()) return std::nullopt;
      const auto hours = digits(text, at + 1, 2);
      if (!hours) return std::nullopt;
      at += 3;
      if (at < text.size() && text[at] == ':') ++at;
      int minutes = 0;
      if (at + 2 <= text.size())
        if (const auto m = digits(text, at, 2)) minutes = *m;
      // The offset is subtracted below, so 12:00:00+02:00 becomes 10:00:00 UTC and 12:00:00-02:00
      // becomes 14:00:00.
      offset = (designator == '-' ? -1 : 1) * (int64_t(*hours) * 3600 + int64_t(minutes) * 60);
    } else {
      return std::nullopt;
    }
  }
  const int64_t days = qelDaysFromCivil(*year, *month, *day);
  const int64_t seconds = days * 86400 + int64_t(*hour) * 3600 + int64_t(*minute) * 60 + *second - offset;
  return QelDate::fromUnixSeconds(static_cast<double>(seconds) + fraction);
}

std::optional<QelWaypoint> QelSondeDecoder::waypoint(std::string_view line, QelDate now) {
  using namespace sonde_decoder_detail;
  const auto parsed = QelJsonValue::parse(line);
  if (!parsed || !parsed->isObject()) return std::nullopt;
  const QelJsonValue& json = *parsed;
  const auto serial = text(json.find("id"));
  if (!serial) return std::nullopt;
  const QelJsonValue* type = json.find("type");
  if (!type || !type->isString() || type->text().empty()) return std::nullopt;

  QelSonde sonde;
  sonde.serial = serial;
  sonde.type = std::string(type->text());
  const auto at = [&json](std::string_view key) { return json.find(key); };
  sonde.subtype = text(at("subtype"));
  sonde.dfmCode = text(at("dfmcode"));
  sonde.rawId = text(at("rawid"));
  sonde.aprsId = text(at("aprsid"));
  sonde.mainboard = text(at("rs41_mainboard"));
  if (const auto firmware = integer(at("rs41_mainboard_fw")); firmware && *firmware > 0)
    sonde.mainboardFirmware = firmware;
  sonde.calibration = text(at("rs41_subframe"));
  if (!sonde.calibration) sonde.calibration = text(at("rs41_calconf51x16"));
  sonde.conf0x32 = text(at("rs41_conf0x32"));
  sonde.isEncrypted = flag(at("encrypted"));
  sonde.frame = integer(at("frame"));
  if (const auto time = text(at("datetime"))) sonde.sondeTime = parseTimestamp(*time);
  sonde.timeReference = text(at("ref_datetime"));
  sonde.positionReference = text(at("ref_position"));
  sonde.gpsUtcLeapSeconds = integer(at("gpsutc_leapsec"));
  sonde.gpsToMslDifference = number(at("diff_GPS_MSL"));
  sonde.gpsTimeOfWeek = number(at("gpstow"));
  if (const auto time = text(at("received"))) sonde.received = parseTimestamp(*time);
  // Both limits apply to metres, before the conversion to feet; an altitude of exactly 100000 is
  // kept.
  if (const auto altitude = above(number(at("alt")), kMissing); altitude && *altitude <= kHighestAltitude)
    sonde.altitude = altitude;
  sonde.horizontalSpeed = above(number(at("vel_h")), kMissing);
  sonde.verticalSpeed = above(number(at("vel_v")), kMissing);
  // Whole turns are taken off: 370 becomes 10 and 360 becomes 0.
  if (const auto heading = atLeastZero(number(at("heading")))) sonde.heading = std::fmod(*heading, 360.0);
  if (const auto satellites = integer(at("sats")); satellites && *satellites >= 0) sonde.satellites = satellites;
  sonde.temperature = above(number(at("temp")), -273.0);
  sonde.humidity = atLeastZero(number(at("humidity")));
  sonde.pressure = above(number(at("pressure")), 0);
  sonde.battery = atLeastZero(number(at("batt")));
  sonde.xdata = text(at("aux"));
  // The sign is tested before the cast, because a negative timer would wrap to a huge unsigned
  // number and pass as different from the unset value.
  if (const auto timer = integer(at("bt")); timer && *timer >= 0 && uint64_t(*timer) != kBurstTimerUnset)
    sonde.burstTimer = timer;
  // freq_float wins and is stored unscaled; freq is read only when it gives no number.
  sonde.frequency = number(at("freq_float"));
  if (!sonde.frequency) sonde.frequency = frequency(at("freq"));
  if (const auto tx = integer(at("tx_frequency")); tx && *tx > 0) sonde.transmitFrequency = tx;
  sonde.centreFrequency = number(at("f_centre"));
  sonde.frequencyError = number(at("f_error"));
  // Elements that are not numbers are skipped, and a list with none left stays absent rather than
  // empty.
  if (const QelJsonValue* fest = at("fest"); fest && fest->isArray()) {
    std::vector<double> tones;
    for (const auto& element : fest->elements())
      if (const auto tone = number(&element)) tones.push_back(*tone);
    if (!tones.empty()) sonde.toneEstimates = std::move(tones);
  }
  sonde.ppm = number(at("ppm"));
  sonde.snr = above(number(at("snr")), -999.0);
  sonde.sdrDevice = text(at("sdr_device_idx"));
  // The index may arrive as text or as a number; the number 0 is stored as "0".
  if (!sonde.sdrDevice)
    if (const auto index = integer(at("sdr_device_idx"))) sonde.sdrDevice = std::to_string(*index);
  sonde.decoderVersion = text(at("version"));

  const auto& known = knownKeys();
  // extras is created at the first unknown key, so its absence means there was none. A known key
  // whose value was refused above is not listed here either.
  for (const auto& member : json.members()) {
    if (known.contains(member.key)) continue;
    if (!sonde.extras) sonde.extras.emplace();
    sonde.extras->emplace(member.key, extraText(member.value));
  }

  // A position of exactly 0, 0 is taken as no position, but a single zero is fine: latitude 0 with
  // longitude 10 is kept. An absent encrypted flag counts as not encrypted.
  std::optional<QelLocation> location;
  const auto latitude = number(at("lat")), longitude = number(at("lon"));
  if (latitude && longitude && std::fabs(*latitude) <= 90 && std::fabs(*longitude) <= 180 &&
      !(*latitude == 0 && *longitude == 0) && !sonde.isEncrypted.value_or(false))
    location = QelLocation{*latitude, *longitude};

  QelWaypoint waypoint;
  waypoint.id = qelNewUuidText();
  // The tolerance works both ways: with now at 1000 s, a received time of 945 or 1055 is used,
  // while 930 gives 1000.
  waypoint.created =
      sonde.received && std::fabs(*sonde.received - now) <= kReceivedTolerance ? *sonde.received : now;
  waypoint.sender = *serial;
  if (sonde.altitude) waypoint.altitude = rounded(*sonde.altitude * kFeetPerMetre);
  if (sonde.horizontalSpeed)
    waypoint.speed = qelRoundedFittingMagnitude<QelWaypointInteger>(*sonde.horizontalSpeed * kKnotsPerMetrePerSecond);
  // Rounding can reach a full turn again: 359.7 rounds to 360, which the remainder turns into 0,
  // while the sonde record keeps 359.7.
  if (sonde.heading)
    if (const auto heading = rounded(*sonde.heading)) waypoint.heading = *heading % 360;
  waypoint.location = location;
  // Moved only now, because the time, altitude, speed and heading above are read from it.
  waypoint.sonde = std::move(sonde);
  return waypoint;
}

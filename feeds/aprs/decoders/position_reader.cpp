/*
 * Reads a position in either form into a Fix, then spreads that Fix over the draft and its
 * station. The parsers touch nothing but their result, so decodeItem can also use parsePosition as
 * a test. decodePositionReport continues from the Fix's length: symbol code "_" leads to the
 * weather fields, other codes to the data extension, storm data and comment.
 */
#include "feeds/aprs/decoders/position_reader.h"

#include <cmath>

#include "common/fitting_number.h"
#include "feeds/aprs/decoders/comment_reader.h"
#include "feeds/aprs/decoders/data_extension_reader.h"
#include "feeds/aprs/decoders/weather_reader.h"

namespace position_reader_detail {

using namespace QelAprsDecoder;

// Minutes added to a coordinate per ambiguity level: the middle of the box the blanked digits
// leave.
constexpr double kCentreOffset[] = {0, 0.05, 0.5, 5, 30};

// Both tables are indexed by bits of the compression type byte, so their order must not change.
constexpr std::string_view kNmeaSources[] = {"other", "GLL", "GGA", "RMC"};
constexpr std::string_view kCompressionOrigins[] = {
    "Compressed", "TNC BText", "Software",      "TBD",
    "KPC3",       "Pico",      "Other tracker", "Digipeater conversion"};

inline bool isSpace(uint8_t b) { return b == ' '; }
inline int digitOrZero(uint8_t b) { return isDigit(b) ? b - '0' : 0; }

// The ambiguity level of a latitude DDMM.hh: blanks in the order hundredths, tenths, units and
// tens of minutes. Any other pattern of spaces is none.
std::optional<int> latitudeAmbiguity(const uint8_t* lat) {
  // Blanks have to fill from the right. "4903.5 " is level 1 and "490 .  " is level 3, while
  // "4903. 5" is refused because its tenths are blank and its hundredths are not.
  const bool s2 = isSpace(lat[2]), s3 = isSpace(lat[3]), s5 = isSpace(lat[5]), s6 = isSpace(lat[6]);
  if (s5 && !s6) return std::nullopt;
  if (s3 && !(s5 && s6)) return std::nullopt;
  if (s2 && !s3) return std::nullopt;
  return int(s2) + int(s3) + int(s5) + int(s6);
}

// Whether a symbol from a position is one a station may carry.
bool isValidSymbol(uint8_t table, uint8_t code) {
  if (code < '!' || code > '~') return false;
  return table == '/' || table == '\\' || isDigit(table) || isUpper(table);
}

}  // namespace position_reader_detail

namespace QelAprsDecoder {

std::optional<Fix> parseUncompressedPosition(Bytes info, size_t start) {
  namespace d = position_reader_detail;
  // Eight latitude bytes, the table, nine longitude bytes and the code make 19. Comparing `start`
  // first keeps the unsigned subtraction from wrapping.
  if (start > info.size() || info.size() - start < 19) return std::nullopt;
  const uint8_t* lat = info.data() + start;
  const uint8_t* lon = lat + 9;

  const auto level = d::latitudeAmbiguity(lat);
  if (!level) return std::nullopt;
  // Latitude: blanked positions in the order 6, 5, 3, 2; the others must be digits.
  constexpr size_t kLatitudeOrder[] = {6, 5, 3, 2};
  if (!isDigit(lat[0]) || !isDigit(lat[1]) || lat[4] != '.') return std::nullopt;
  // Starting at the level skips the blanked digits, which latitudeAmbiguity has already accepted.
  for (size_t k = size_t(*level); k < 4; ++k)
    if (!isDigit(lat[kLatitudeOrder[k]])) return std::nullopt;
  // Keeps minutes below 60; a blank here, possible only at level 4, passes.
  if (isDigit(lat[2]) && lat[2] > '5') return std::nullopt;

  // Longitude: blanked to the same level in the order 7, 6, 4, 3; those may be spaces or digits.
  constexpr size_t kLongitudeOrder[] = {7, 6, 4, 3};
  if (!isDigit(lon[0]) || !isDigit(lon[1]) || !isDigit(lon[2]) || lon[5] != '.')
    return std::nullopt;
  for (size_t k = 0; k < 4; ++k) {
    const uint8_t b = lon[kLongitudeOrder[k]];
    // The latitude alone sets the level. The longitude may still show digits in the blanked
    // places, but a space in any other place is refused.
    if (k < size_t(*level) ? !(isDigit(b) || d::isSpace(b)) : !isDigit(b)) return std::nullopt;
  }
  // At level 4 the tens of minutes are ignored, so their value does not matter.
  if (*level < 4 && lon[3] > '5') return std::nullopt;

  double latSign, lonSign;
  bool lowercase = false;
  switch (lat[7]) {
    case 'n':
      lowercase = true;
      [[fallthrough]];
    case 'N':
      latSign = 1;
      break;
    case 's':
      lowercase = true;
      [[fallthrough]];
    case 'S':
      latSign = -1;
      break;
    default:
      return std::nullopt;
  }
  switch (lon[8]) {
    case 'e':
      lowercase = true;
      [[fallthrough]];
    case 'E':
      lonSign = 1;
      break;
    case 'w':
      lowercase = true;
      [[fallthrough]];
    case 'W':
      lonSign = -1;
      break;
    default:
      return std::nullopt;
  }

  // Blanked positions count as 0 whatever they hold.
  bool latBlank[8] = {}, lonBlank[9] = {};
  // Longitude digits under a blanked latitude place are dropped too, which gives both coordinates
  // the same precision.
  for (int k = 0; k < *level; ++k) {
    latBlank[kLatitudeOrder[k]] = true;
    lonBlank[kLongitudeOrder[k]] = true;
  }
  const auto digit = [](const uint8_t* field, const bool* blank, size_t i) {
    return blank[i] ? 0 : d::digitOrZero(field[i]);
  };
  // The offset is in minutes and is added before the sign, so it moves away from zero in both
  // hemispheres. "4903.5 N" gives 3.5 + 0.05 minutes, about 49.05917; "49  .  N" gives 49.5.
  const double offset = d::kCentreOffset[*level];
  const double latDegrees = 10 * (lat[0] - '0') + (lat[1] - '0');
  const double latMinutes = 10 * digit(lat, latBlank, 2) + digit(lat, latBlank, 3) +
                            digit(lat, latBlank, 5) / 10.0 + digit(lat, latBlank, 6) / 100.0;
  const double lonDegrees = 100 * (lon[0] - '0') + 10 * (lon[1] - '0') + (lon[2] - '0');
  const double lonMinutes = 10 * digit(lon, lonBlank, 3) + digit(lon, lonBlank, 4) +
                            digit(lon, lonBlank, 6) / 10.0 + digit(lon, lonBlank, 7) / 100.0;
  const double latitude = latSign * (latDegrees + (latMinutes + offset) / 60);
  const double longitude = lonSign * (lonDegrees + (lonMinutes + offset) / 60);
  // The offset counts here: 9000.00 passes at level 0, but 90 degrees with a blanked digit goes
  // past the pole and is refused.
  if (std::fabs(latitude) > 90 || std::fabs(longitude) > 180) return std::nullopt;

  Fix fix;
  fix.location = QelLocation{latitude, longitude};
  fix.table = lat[8];
  fix.code = lon[9];
  fix.form = QelStation::PositionForm::uncompressed;
  fix.length = 19;
  fix.ambiguity = *level;
  fix.lowercaseHemisphere = lowercase;
  return fix;
}

std::optional<Fix> parseCompressedPosition(Bytes info, size_t start) {
  namespace d = position_reader_detail;
  if (start > info.size()) return std::nullopt;
  const size_t remaining = info.size() - start;
  // The ten-byte form is accepted only when it ends the field; 11 or 12 remaining bytes fit
  // neither form.
  if (remaining != 10 && remaining < 13) return std::nullopt;
  const Bytes p = info.subspan(start, remaining >= 13 ? 13 : 10);

  uint8_t table = p[0];
  // A leading digit would send parsePosition to the uncompressed parser, so digit overlays arrive
  // as letters: "c" becomes "3".
  if (table >= 'a' && table <= 'j')
    table = uint8_t('0' + (table - 'a'));
  else if (table != '/' && table != '\\' && !isUpper(table))
    return std::nullopt;
  const auto y = base91Value(p.subspan(1, 4));
  const auto x = base91Value(p.subspan(5, 4));
  if (!y || !x) return std::nullopt;
  const double latitude = 90 - double(*y) / 380926;
  const double longitude = -180 + double(*x) / 190463;
  // Still needed after scaling: four base-91 digits reach 68574960, a little more than the
  // 68566680 that spans 180 degrees of latitude or 360 of longitude.
  if (std::fabs(latitude) > 90 || std::fabs(longitude) > 180) return std::nullopt;

  Fix fix;
  fix.location = QelLocation{latitude, longitude};
  fix.table = table;
  fix.code = p[9];
  fix.form = QelStation::PositionForm::compressed;
  fix.length = p.size();
  if (p.size() == 13) {
    const uint8_t c = p[10], s = p[11], t = p[12];
    // The three bytes are used together or not at all, so a space in the first one also discards
    // the compression type.
    if (c >= '!' && c <= '{' && s >= '!' && s <= '{' && t >= '!' && t <= '~') {
      const int cv = c - 33, sv = s - 33, tv = t - 33;
      // Source 2 (GGA) makes the first two bytes an altitude and is tested before "{", so it wins
      // when both apply. For example, "G!" gives 38 * 91 + 0 = 3458, and 1.002 to that power is
      // about 1001 feet.
      const int source = (tv >> 3) & 3;
      if (source == 2) {
        fix.altitudeFeet = qelRoundedFitting<int64_t>(std::pow(1.002, cv * 91 + sv));
      } else if (c == '{') {
        // A second value of 10 gives 2 * 1.08^10, about 4.3 miles.
        fix.rangeMiles = 2 * std::pow(1.08, sv);
      } else {
        // Zero means no course for a moving station, but rawCourse keeps it for the weather
        // branch, where it is a wind direction. A first value of 22 gives 88 degrees.
        if (cv != 0) fix.course = cv * 4;
        fix.rawCourse = cv * 4;
        fix.speedKnots = std::pow(1.08, sv) - 1;
      }
      // Up to 0x60 the value fits in six bits. For example, ";" is 26: bit 5 is clear, the source
      // is 3 (RMC) and the origin is 2 (Software). Above that these three fields stay unset,
      // though the source bits have still chosen the meaning of the first two bytes.
      if (t <= 0x60) {
        fix.gpsFixCurrent = ((tv >> 5) & 1) == 1;
        fix.nmeaSource = std::string(d::kNmeaSources[source]);
        fix.compressionOrigin = std::string(d::kCompressionOrigins[tv & 7]);
      }
    }
  }
  return fix;
}

std::optional<Fix> parsePosition(Bytes info, size_t start) {
  if (start >= info.size()) return std::nullopt;
  return isDigit(info[start]) ? parseUncompressedPosition(info, start)
                              : parseCompressedPosition(info, start);
}

void decodePositionReport(Bytes info, size_t start, Draft& draft,
                          [[maybe_unused]] const Context& context,
                          std::optional<std::string_view> name) {
  namespace d = position_reader_detail;
  const bool objectOrItem =
      draft.kind == QelAprsPacket::Kind::object || draft.kind == QelAprsPacket::Kind::item;
  if (!objectOrItem) draft.kind = QelAprsPacket::Kind::position;
  const auto fix = parsePosition(info, start);
  if (!fix) {
    draft.isInvalid = true;
    return;
  }
  draft.location = fix->location;
  QelStation& station = draft.station;

  // An unusable symbol is only flagged; the position is kept and the code still steers the
  // decoding below.
  if (d::isValidSymbol(fix->table, fix->code)) {
    station.symbol = QelAprsSymbol{byteText(fix->table), byteText(fix->code),
                                   QelAprsSymbol::Source::information};
  } else {
    draft.hasInvalidSymbol = true;
  }
  station.positionForm = fix->form;
  station.ambiguity = fix->ambiguity > 0 ? std::optional<int64_t>(fix->ambiguity) : std::nullopt;
  station.lowercaseHemisphere = fix->lowercaseHemisphere ? std::optional<bool>(true) : std::nullopt;
  station.gpsFixCurrent = fix->gpsFixCurrent;
  station.nmeaSource = fix->nmeaSource;
  station.compressionOrigin = fix->compressionOrigin;

  size_t index = start + fix->length;
  const bool compressed = fix->form == QelStation::PositionForm::compressed;
  // The uncompressed form may have a data extension after it. The compressed form already holds
  // course, speed, altitude or range, so those come from the Fix.
  if (fix->code != '_') {
    if (!compressed) {
      index = decodeDataExtension(info, index, fix->table, fix->code, station);
    } else {
      station.course = fix->course;
      station.speed = fix->speedKnots ? qelRoundedFitting<int64_t>(*fix->speedKnots) : std::nullopt;
      station.altitude = fix->altitudeFeet;
      station.rangeMiles = fix->rangeMiles;
    }
    // Storm data follows the extension, so this needs the index that decodeDataExtension moved on.
    if (fix->code == '@') index = decodeStorm(info, index, station);
    if (index < info.size()) {
      station.comment = decodeComment(info.subspan(index), station, &draft.location, name, true);
    } else if (name) {
      // Nothing behind the position, but the name may still name a frequency.
      (void)decodeComment(Bytes(), station, &draft.location, name, true);
    }
    // Runs last because it takes the comment decodeComment has left and replaces it.
    if (station.symbol && station.symbol->table != "/" && station.symbol->code == "m" &&
        station.comment)
      station.comment = decodeSignpost(*station.comment, station);
    return;
  }

  // A weather station: the weather fields follow the position.
  if (!objectOrItem) draft.kind = QelAprsPacket::Kind::weather;
  // In a weather report the course and speed bytes hold the wind, so they go to decodeWeather and
  // not to the station's own course and speed.
  std::optional<PresetWind> preset;
  if (compressed) {
    // The compressed form gives its speed in knots; the weather record holds mph.
    constexpr double kMphPerKnot = 1.150779;
    preset = PresetWind{fix->rawCourse, fix->speedKnots
                                            ? std::optional<double>(*fix->speedKnots * kMphPerKnot)
                                            : std::nullopt};
  }
  WeatherFields fields = decodeWeather(info, index, preset);
  station.weather = std::move(fields.weather);
  station.altitude = fix->altitudeFeet;
  station.rangeMiles = fix->rangeMiles;
  // Only what the weather decoder left over is comment text; without a rest the comment is not
  // set.
  if (fields.rest)
    station.comment = decodeComment(*fields.rest, station, &draft.location, name, false);
}

}  // namespace QelAprsDecoder

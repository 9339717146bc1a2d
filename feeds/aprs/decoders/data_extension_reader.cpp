/*
 * Reads the seven-byte extension that may stand at a given index of the information field, stores
 * its values in the station and returns the index behind what it consumed. Getting the same index
 * back means nothing was recognised and the bytes still belong to the text. The symbol decides
 * whether an area object is tried first; course and speed come next, then the forms that start
 * with letters. Some forms take further bytes behind the seven when these fit. The signpost reader
 * works separately, on comment text that is already decoded.
 */
#include "feeds/aprs/decoders/data_extension_reader.h"

#include <cmath>

namespace data_extension_reader_detail {

using namespace QelAprsDecoder;

// A PHG or DFS height code "0"..."N": 10 × 2^h feet.
std::optional<int64_t> heightFeet(uint8_t code) {
  // "3" gives 80 feet. The upper limit "N" means a shift by 30, whose result no longer fits 32
  // bits, hence the 64-bit ten.
  if (code < '0' || code > 'N') return std::nullopt;
  return int64_t(10) << (code - '0');
}

// Area object: shape, yy, "/" or "1", colour, xx, and an optional corridor "{n}" behind.
std::optional<size_t> areaObject(Bytes info, size_t index, QelStation& station) {
  // The seven bytes are read without a check here; the caller must have made sure they exist.
  const uint8_t* e = info.data() + index;
  if (!isDigit(e[0]) || !isDigit(e[1]) || !isDigit(e[2]) || (e[3] != '/' && e[3] != '1') ||
      !isDigit(e[4]) || !isDigit(e[5]) || !isDigit(e[6]))
    return std::nullopt;
  const int yy = 10 * (e[1] - '0') + (e[2] - '0');
  const int xx = 10 * (e[5] - '0') + (e[6] - '0');
  QelAreaObject area;
  area.shape = e[0] - '0';
  // A "1" in place of the slash adds 8 to the colour: "12" in these two places is colour 10.
  area.colour = (e[4] - '0') + (e[3] == '1' ? 8 : 0);
  // Offsets are sent as scaled square roots: yy = 30 gives 900 / 1500 = 0.6.
  area.latitudeOffset = double(yy * yy) / 1500;
  area.longitudeOffset = double(xx * xx) / 1500;
  size_t end = index + 7;
  if (end < info.size() && info[end] == '{') {
    // The closing brace may come at most four bytes behind the opening one, which allows three
    // digits. With "{12}" the index moves on by four; with "{}" or non-digits the braces stay in
    // the text.
    for (size_t k = 1; k <= 4 && end + k < info.size(); ++k) {
      if (info[end + k] != '}') continue;
      if (const auto corridor = decimalValue(info.subspan(end + 1, k - 1))) {
        area.corridorMiles = *corridor;
        end += k + 1;
      }
      break;
    }
  }
  station.area = area;
  return end;
}

// Course/speed, and for a DF station the bearing and report behind it.
std::optional<size_t> courseSpeed(Bytes info, size_t index, uint8_t table, uint8_t code,
                                  QelStation& station) {
  const Bytes e = info.subspan(index, 7);
  if (e[3] != '/') return std::nullopt;
  const auto course = courseSpeedNumber(e.subspan(0, 3));
  const auto speed = courseSpeedNumber(e.subspan(4, 3));
  using K = CourseSpeedNumber::Kind;
  // Blanks, dashes or points count as unknown and leave that one field absent, whereas a part that
  // is no number rejects the whole extension, so the lettered forms are still tried.
  if (course.kind == K::notNumber || speed.kind == K::notNumber) return std::nullopt;
  // Course 0 is outside the range and stays absent: "000/000" gives no course but a speed of 0.
  station.course = course.kind == K::number && course.value >= 1 && course.value <= 360
                       ? std::optional<int64_t>(course.value)
                       : std::nullopt;
  station.speed = speed.kind == K::number ? std::optional<int64_t>(speed.value) : std::nullopt;
  // Eight more bytes follow for the DF symbol. In "088/036/270/729" the bearing is 270, hits 7,
  // range 2^2 = 4 miles and quality 9. If the bearing is not all digits, only the first seven
  // bytes are consumed.
  if (table == '/' && code == '\\' && info.size() >= index + 15 && info[index + 7] == '/' &&
      info[index + 11] == '/' && isDigit(info[index + 12]) && isDigit(info[index + 13]) &&
      isDigit(info[index + 14])) {
    if (const auto bearing = decimalValue(info.subspan(index + 8, 3))) {
      station.dfBearing = *bearing;
      station.dfHits = info[index + 12] - '0';
      station.dfRangeMiles = std::pow(2.0, info[index + 13] - '0');
      station.dfQuality = info[index + 14] - '0';
      return index + 15;
    }
  }
  return index + 7;
}

}  // namespace data_extension_reader_detail

namespace QelAprsDecoder {

CourseSpeedNumber courseSpeedNumber(Bytes bytes) {
  bool allUnknown = true;
  for (const uint8_t b : bytes)
    if (b != ' ' && b != '-' && b != '.') allUnknown = false;
  // An empty run also ends here, so the read of the first byte below has a byte to read.
  if (allUnknown) return {CourseSpeedNumber::Kind::unknown, 0};
  if (!isDigit(bytes[0])) return {};
  int64_t value = 0;
  // Reading stops at the first non-digit, so "12." counts as 12.
  for (size_t i = 0; i < bytes.size() && isDigit(bytes[i]); ++i)
    value = value * 10 + (bytes[i] - '0');
  return {CourseSpeedNumber::Kind::number, value};
}

size_t decodeDataExtension(Bytes info, size_t index, uint8_t table, uint8_t code,
                           QelStation& station) {
  namespace d = data_extension_reader_detail;
  // The first test keeps the unsigned subtraction from wrapping when the index is past the end.
  if (index > info.size() || info.size() - index < 7) return index;
  // An area object with a slash in fourth place would also pass as course and speed, so it must be
  // tried first.
  if (table != '/' && code == 'l')
    if (const auto end = d::areaObject(info, index, station)) return *end;
  if (const auto end = d::courseSpeed(info, index, table, code, station)) return *end;

  const uint8_t* e = info.data() + index;
  if (e[0] == 'D') {
    if (e[1] != 'F' || e[2] != 'S') return index;
    const auto height = d::heightFeet(e[4]);
    // Bad codes leave `dfs` unset, yet the seven bytes are consumed and do not show up in the
    // comment.
    if (isDigit(e[3]) && height && isDigit(e[5]) && isDigit(e[6])) {
      const int directivity = e[6] - '0';
      // Digits 1 to 8 are steps of 45 degrees, so 2 is 90; 0 and 9 give no direction.
      station.dfs = QelStation::DFS{e[3] - '0', *height, e[5] - '0',
                                    directivity == 0 || directivity == 9
                                        ? std::nullopt
                                        : std::optional<int64_t>(directivity * 45)};
    }
    return index + 7;
  }
  if (e[0] == 'R') {
    if (e[1] != 'N' || e[2] != 'G') return index;
    station.rangeMiles = [&]() -> std::optional<double> {
      const auto miles = decimalValue(info.subspan(index + 3, 4));
      return miles ? std::optional<double>(double(*miles)) : std::nullopt;
    }();
    return index + 7;
  }
  if (e[0] == 'P') {
    if (e[1] != 'H' || e[2] != 'G') return index;
    const auto height = d::heightFeet(e[4]);
    if (!isDigit(e[3]) || !height || !isDigit(e[5]) || !(isDigit(e[6]) || e[6] == ' '))
      return index + 7;
    QelStation::PHG phg;
    // The power code is a square root: "5" means 25 watts.
    phg.power = int64_t(e[3] - '0') * (e[3] - '0');
    phg.heightFeet = *height;
    phg.gainDb = e[5] - '0';
    if (e[6] != ' ' && e[6] != '0' && e[6] != '9') phg.directivity = int64_t(e[6] - '0') * 45;
    size_t end = index + 7;
    // A beacon rate counts only with a slash behind it. Digits stand for themselves and letters go
    // on from "A" = 10; any other byte leaves both bytes in the text.
    if (info.size() >= index + 9 && info[index + 8] == '/') {
      const uint8_t rate = info[index + 7];
      if (isDigit(rate))
        phg.beaconsPerHour = rate - '0';
      else if (isUpper(rate))
        phg.beaconsPerHour = rate - 55;
      if (phg.beaconsPerHour) end = index + 9;
    }
    // For "PHG5132" power is 25, height 20 and gain 3: the inner root is about 1.58, and the root
    // of 2 × 20 × 1.58 gives about 7.9 miles.
    phg.rangeMiles =
        std::sqrt(2.0 * double(phg.heightFeet) *
                  std::sqrt(double(phg.power) / 10 * std::pow(10.0, double(phg.gainDb) / 10) / 2));
    station.phg = phg;
    return end;
  }
  return index;
}

// Looks at the first "{" and the first "}" behind it. Without such a pair, or with more than three
// characters between them, the comment comes back unchanged.
std::optional<std::string> decodeSignpost(const std::string& comment, QelStation& station) {
  const size_t open = comment.find('{');
  if (open == std::string::npos) return comment;
  const size_t close = comment.find('}', open + 1);
  if (close == std::string::npos) return comment;
  size_t characters = 0;  // between the braces; continuation bytes of UTF-8 do not count
  for (size_t i = open + 1; i < close; ++i)
    if ((uint8_t(comment[i]) & 0xC0) != 0x80) ++characters;
  if (characters > 3) return comment;
  station.signpost = comment.substr(open + 1, close - open - 1);
  // The parts on either side are joined with nothing between them, then trimmed; a comment that
  // held just the signpost gives nothing.
  std::string rest = comment.substr(0, open) + comment.substr(close + 1);
  const std::string_view kept = trimBlanks(rest);
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

}  // namespace QelAprsDecoder

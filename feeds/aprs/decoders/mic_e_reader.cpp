/*
 * Decodes a position whose latitude sits in the destination call and whose other parts sit in the
 * information field. decodeMicE reads the six call characters through character(), then the
 * longitude, and does all its rejecting before it touches the station. After that it fills the
 * station and works through the remaining bytes: device suffix, type byte and altitude are cut off
 * in that order, and what is left goes to decodeComment.
 */
#include "feeds/aprs/decoders/mic_e_reader.h"

#include <algorithm>
#include <cmath>

#include "common/fitting_number.h"
#include "feeds/aprs/decoders/comment_reader.h"
#include "feeds/aprs/decoders/maidenhead.h"
#include "model/aprs/device_table.h"

namespace mic_e_reader_detail {

using namespace QelAprsDecoder;

// One destination character.
struct Character {
  int digit = 0;
  bool blank = false;
  enum class Bit { none, custom, standard } bit = Bit::none;
  bool north = false;  // position 4; position 5: +100 degrees; position 6: west
};

// One character carries a digit and its flags together: "S" is digit 3, a standard message bit and
// north. K, L and Z are blanks, which count as digit 0 and lower the precision.
std::optional<Character> character(uint8_t c) {
  using Bit = Character::Bit;
  if (isDigit(c)) return Character{c - '0', false, Bit::none, false};
  if (c >= 'A' && c <= 'J') return Character{c - 'A', false, Bit::custom, false};
  if (c == 'K') return Character{0, true, Bit::custom, false};
  if (c == 'L') return Character{0, true, Bit::none, false};
  if (c >= 'P' && c <= 'Y') return Character{c - 'P', false, Bit::standard, true};
  if (c == 'Z') return Character{0, true, Bit::standard, true};
  return std::nullopt;
}

constexpr const char* kStandardMessages[] = {"Emergency", "Priority",   "Special",  "Committed",
                                             "Returning", "In Service", "En Route", "Off Duty"};
constexpr const char* kCustomMessages[] = {"Emergency", "Custom-6", "Custom-5", "Custom-4",
                                           "Custom-3",  "Custom-2", "Custom-1", "Custom-0"};
// Half the span the blanks leave open, in minutes, indexed by ambiguity level: level 2 hides both
// decimals, so 0.5 puts the position in mid-minute.
constexpr double kCentreOffset[] = {0, 0.05, 0.5, 5, 30};

bool isTypeByte(uint8_t b) { return b == '\'' || b == '>' || b == ']' || b == '`' || b == ' '; }
bool isSymbolTable(uint8_t b) { return b == '/' || b == '\\' || isUpper(b) || isDigit(b); }

}  // namespace mic_e_reader_detail

namespace QelAprsDecoder {

void decodeMicE(Bytes info, Draft& draft, const Context& context) {
  namespace d = mic_e_reader_detail;
  draft.kind = QelAprsPacket::Kind::micE;
  const std::string& call = context.destination.call;
  if (call.size() != 6 || info.size() < 9) {
    draft.isInvalid = true;
    return;
  }
  d::Character c[6];
  for (size_t i = 0; i < 6; ++i) {
    const auto read = d::character(uint8_t(call[i]));
    if (!read) {
      draft.isInvalid = true;
      return;
    }
    c[i] = *read;
  }
  // The first three characters are worth 4, 2 and 1. "S32" sets only the first, as a standard bit,
  // so the sum 4 picks "Returning". Custom bits are summed apart, as a mix of both kinds is
  // reported as "Unknown".
  int standard = 0, custom = 0;
  for (size_t i = 0; i < 3; ++i) {
    const int worth = 4 >> i;
    if (c[i].bit == d::Character::Bit::standard) standard += worth;
    if (c[i].bit == d::Character::Bit::custom) custom += worth;
  }
  int level = 0;
  // Counts blanks from the sixth character back to the third at the furthest, so the level is at
  // most 4 and stays within kCentreOffset.
  for (size_t i = 6; i-- > 2 && c[i].blank;) ++level;

  const double latDegrees = 10 * c[0].digit + c[1].digit;
  const double latMinutes = 10 * c[2].digit + c[3].digit + (10 * c[4].digit + c[5].digit) / 100.0 +
                            d::kCentreOffset[level];
  if (latDegrees > 90 || latMinutes >= 60) {
    draft.isInvalid = true;
    return;
  }
  double latitude = latDegrees + latMinutes / 60;
  if (!c[3].north) latitude = -latitude;

  // These bytes carry their value plus 28, so a smaller one would turn negative below.
  for (size_t i = 1; i <= 6; ++i)
    if (info[i] < 28) {
      draft.isInvalid = true;
      return;
    }
  int lonDegrees = info[1] - 28 + (c[4].north ? 100 : 0);
  // Byte 112 with the offset flag gives 84 + 100 = 184, which stands for 104 degrees; byte 118
  // gives 190, which stands for 0.
  if (lonDegrees >= 180 && lonDegrees <= 189)
    lonDegrees -= 80;
  else if (lonDegrees >= 190 && lonDegrees <= 199)
    lonDegrees -= 190;
  // Bytes 28 to 87 are minutes 0 to 59; from 88 on the count starts again at 0.
  const int lonMinutes = info[2] >= 88 ? info[2] - 88 : info[2] - 28;
  if (lonDegrees > 180 || lonMinutes > 59 || info[3] >= 128) {
    draft.isInvalid = true;
    return;
  }
  const int hundredths = info[3] - 28;
  // The minutes as a count of hundredths, cut to the precision the ambiguity leaves.
  int cut = lonMinutes * 100 + hundredths;
  // The blanks in the call apply to the longitude as well: 12.34 minutes at level 2 is 1234, cut
  // to 1200, and the centre offset makes it 12.5.
  switch (level) {
    case 1:
      cut -= cut % 10;
      break;
    case 2:
      cut -= cut % 100;
      break;
    case 3:
      cut -= cut % 1000;
      break;
    case 4:
      cut = 0;
      break;
    default:
      break;
  }
  double longitude = lonDegrees + (cut / 100.0 + d::kCentreOffset[level]) / 60;
  if (std::fabs(longitude) > 180) {
    draft.isInvalid = true;
    return;
  }
  if (c[5].north) longitude = -longitude;

  // Speed and course are each a value below 100 plus 28, so a byte past 127 is no Mic-E byte;
  // a symbol table outside the Mic-E set marks a field mangled on its way (bytes written out as
  // text), whose speed and course would be inventions.
  const uint8_t table = info[8];
  if (info[4] > 127 || info[5] > 127 || info[6] > 127 || !d::isSymbolTable(table)) {
    draft.isInvalid = true;
    return;
  }

  // Nothing below fails, so the station is changed in place.
  QelStation& station = draft.station;
  const int sp = info[4] - 28, dc = info[5] - 28, se = info[6] - 28;
  // dc holds the units of the speed and the hundreds of the course. With sp 82, dc 17 and se 51
  // the speed is 821, less 800 is 21, and the course is 751, less 400 is 351.
  int speed = 10 * sp + dc / 10;
  if (speed >= 800) speed -= 800;
  int course = 100 * (dc % 10) + se;
  if (course >= 400) course -= 400;
  draft.location = QelLocation{latitude, longitude};
  station.positionForm = QelStation::PositionForm::micE;
  station.ambiguity = level > 0 ? std::optional<int64_t>(level) : std::nullopt;
  station.speed = speed;
  station.course = course >= 1 && course <= 360 ? std::optional<int64_t>(course) : std::nullopt;

  const uint8_t code = info[7];
  if (code >= '!' && code <= '~')
    station.symbol =
        QelAprsSymbol{byteText(table), byteText(code), QelAprsSymbol::Source::information};
  else
    draft.hasInvalidSymbol = true;
  station.micEPathCode = QelAx25Address::ssidNumber(context.destination.ssid);

  if (standard == 0 && custom == 0) {
    station.micEMessage = "Emergency";
    station.micEMessageIsCustom = false;
  } else if (custom == 0) {
    station.micEMessage = d::kStandardMessages[standard];
    station.micEMessageIsCustom = false;
  } else if (standard == 0) {
    station.micEMessage = d::kCustomMessages[custom];
    station.micEMessageIsCustom = true;
  } else {
    station.micEMessage = "Unknown";
  }

  // The rest, taken off at both ends as its parts are recognised.
  Bytes rest = tail(info, 9);
  std::optional<uint8_t> type;
  if (rest.empty()) {
    station.micEStatusText.reset();
  } else {
    // Saved whole, before suffix, type byte and altitude are cut away.
    station.micEStatusText = escapedText(rest);
    if (d::isTypeByte(rest[0])) {
      station.micEType = byteText(rest[0]);
      type = rest[0];
    } else if (rest[0] == 0x1D) {
      draft.extraCounts.push_back("micETelemetry");
      // Emptied so that the telemetry bytes are not read as a suffix, altitude or comment.
      rest = Bytes();
    }
  }

  // The size still includes the type byte; the minimums of 3 and 2 keep that byte from being taken
  // for part of the suffix.
  const size_t n = rest.size();
  const auto device = QelAprsDevices::shared().deviceForMicE(
      type, n >= 3 ? std::optional<uint8_t>(rest[n - 2]) : std::nullopt,
      n >= 2 ? std::optional<uint8_t>(rest[n - 1]) : std::nullopt);
  if (device) {
    station.deviceVendor = device->device->vendor;
    station.deviceModel = device->device->model;
    station.deviceClass = device->device->deviceClass;
    station.deviceOS = device->device->os;
    rest = rest.first(n - std::min(n, size_t(device->suffixLength)));
  } else if (type && (*type == '`' || *type == '\'') && n >= 3) {
    const uint8_t marker = rest[n - 2];
    if (marker == '(' || marker == ':' || marker == '_' || marker == '|')
      station.unknownMicESuffix = escapedText(rest.subspan(n - 2));
  }

  if (type) {
    rest = tail(rest, 1);
    if (*type == '\'')
      station.canMessage = false;
    else if (*type != ' ')
      station.canMessage = true;
  }
  station.gpsFixCurrent = info[0] == '`' || station.deviceModel == "TM-D700";

  if (rest.size() >= 4 && rest[3] == '}')
    if (const auto value = base91Value(rest.first(3))) {
      // The value counts metres from 10000 below zero and is stored in feet: 10061 is 61 metres,
      // stored as 200.
      station.altitude = qelRoundedFitting<int64_t>(double(*value - 10000) * 3.28084);
      rest = rest.subspan(4);
    }

  const Maidenhead grid = parseMaidenhead(rest);
  // A locator counts only with a symbol table and one more byte behind it, then the end or a
  // space, so that fewer ordinary words are taken for one. Its bytes stay in the comment's input.
  if (grid.length > 0 && rest.size() >= grid.length + 2 && d::isSymbolTable(rest[grid.length]) &&
      (rest.size() == grid.length + 2 || rest[grid.length + 2] == ' '))
    station.gridSquare = grid.locator;

  station.comment = decodeComment(rest, station, &draft.location, std::nullopt, true);
}

}  // namespace QelAprsDecoder

/*
 * Turns the leading bytes of a text into a grid locator, and a locator into the coordinates of its
 * centre.
 */
#include "feeds/aprs/decoders/maidenhead.h"

namespace QelAprsDecoder {

Maidenhead parseMaidenhead(Bytes bytes) {
  const auto field = [](uint8_t b) { return upper(b) >= 'A' && upper(b) <= 'R'; };
  const auto subsquare = [](uint8_t b) { return upper(b) >= 'A' && upper(b) <= 'X'; };
  if (bytes.size() < 4 || !field(bytes[0]) || !field(bytes[1]) || !isDigit(bytes[2]) ||
      !isDigit(bytes[3]))
    return {};
  std::string locator{char(upper(bytes[0])), char(upper(bytes[1])), char(bytes[2]), char(bytes[3])};
  // A fifth and sixth byte that make no subsquare are left unread: "JO62zz" gives "JO62" and
  // length 4.
  if (bytes.size() >= 6 && subsquare(bytes[4]) && subsquare(bytes[5])) {
    locator += char(lower(bytes[4]));
    locator += char(lower(bytes[5]));
    return {std::move(locator), 6};
  }
  return {std::move(locator), 4};
}

std::optional<QelLocation> maidenheadLocation(std::string_view locator) {
  if (locator.size() != 4 && locator.size() != 6) return std::nullopt;
  const auto at = [&](size_t i) { return int(upper(uint8_t(locator[i]))); };
  // The south-west corner, 12 and 52 for "JO62" (J is 9, O is 14); the half square added below
  // makes it 13 and 52.5.
  double longitude = (at(0) - 'A') * 20 - 180 + 2 * (at(2) - '0');
  double latitude = (at(1) - 'A') * 10 - 90 + (at(3) - '0');
  if (locator.size() == 4) {
    longitude += 1.0;
    latitude += 0.5;
  } else {
    // A subsquare is 1/12 degree wide and 1/24 high, so half of each reaches its centre.
    longitude += 2.0 * (at(4) - 'A') / 24 + 1.0 / 24;
    latitude += double(at(5) - 'A') / 24 + 1.0 / 48;
  }
  return QelLocation{latitude, longitude};
}

}  // namespace QelAprsDecoder

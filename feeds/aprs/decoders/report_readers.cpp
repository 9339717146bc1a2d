/*
 * Decodes the short report types straight into station fields. Each function skips the type byte
 * and works on what is left. decodeStatus narrows one view from both ends, prefix first and beam
 * suffix second, and stores the remainder as the status; it shares placeAtLocator with the grid
 * beacon.
 */
#include "feeds/aprs/decoders/report_readers.h"

#include <string>

#include "feeds/aprs/decoders/maidenhead.h"
#include "feeds/aprs/decoders/timestamps.h"

namespace report_readers_detail {

using namespace QelAprsDecoder;

bool isSymbolTable(uint8_t b) { return b == '/' || b == '\\' || isUpper(b) || isDigit(b); }

void placeAtLocator(Draft& draft, std::string locator) {
  // The location has to be worked out before the locator is moved into the station.
  draft.location = maidenheadLocation(locator);
  draft.station.gridSquare = std::move(locator);
  draft.station.positionForm = QelStation::PositionForm::gridSquare;
}

}  // namespace report_readers_detail

namespace QelAprsDecoder {

void decodeStatus(Bytes info, Draft& draft) {
  namespace d = report_readers_detail;
  draft.kind = QelAprsPacket::Kind::status;
  QelStation& station = draft.station;
  // The time stamp has no month or year, so the receive time serves as its reference.
  const QelDate now = station.received.value_or(QelDate{});
  Bytes text = tail(info, 1);

  bool stamped = false;
  if (text.size() >= 7 && text[6] == 'z') {
    stamped = true;
    for (size_t i = 0; i < 6; ++i) stamped = stamped && isDigit(text[i]);
  }
  if (stamped) {
    station.statusTime = parseTimestamp(text, 0, now).date;
    text = text.subspan(7);
  } else if (const Maidenhead grid = parseMaidenhead(text); grid.length > 0) {
    // Without a symbol only a six-character locator counts, and it must stand alone or be followed
    // by a space. "JO62 is quiet" therefore stays plain status text.
    if (grid.length == 6 && (text.size() == 6 || text[6] == ' ')) {
      d::placeAtLocator(draft, *grid.locator);
      text = text.subspan(6);
    } else if (text.size() >= grid.length + 2 && d::isSymbolTable(text[grid.length])) {
      // In "JO62QN/- Hello" the symbol is "/-"; the locator, symbol and one space are dropped,
      // nine bytes in all, leaving "Hello".
      station.symbol = QelAprsSymbol{byteText(text[grid.length]), byteText(text[grid.length + 1]),
                                     QelAprsSymbol::Source::information};
      d::placeAtLocator(draft, *grid.locator);
      size_t dropped = grid.length + 2;
      if (dropped < text.size() && text[dropped] == ' ') ++dropped;
      text = text.subspan(dropped);
    }
  }

  // Measured after the prefix is gone, so the "^" cannot be found inside a stamp or locator.
  const size_t n = text.size();
  if (n >= 3 && text[n - 3] == '^') {
    const uint8_t heading = text[n - 2], power = text[n - 1];
    std::optional<int64_t> degrees;
    if (isDigit(heading))
      degrees = 10 * (heading - '0');
    else if (isUpper(heading))
      degrees = 100 + 10 * (heading - 'A');
    // "^C5" gives 100 + 20 = 120 degrees and 10 * 5 * 5 = 250 watts. If either byte is out of
    // range, the three bytes stay in the status text.
    if (degrees && power >= '1' && power <= 'K') {
      const int64_t code = power - 48;
      station.beamHeading = degrees;
      station.erpWatts = 10 * code * code;
      text = text.first(n - 3);
    }
  }
  station.status = trimmedText(text);
  station.statusReceived = station.received;
}

void decodeCapabilities(Bytes info, Draft& draft) {
  draft.kind = QelAprsPacket::Kind::capabilities;
  const std::string text = escapedText(tail(info, 1));
  QelStation::Capabilities capabilities;
  std::string_view rest = text;
  // Each turn takes one piece; the last has no comma and empties `rest`, which ends the loop.
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string_view piece = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // At most one split at "=", empty segments dropped: leading "=" signs are skipped.
    while (!piece.empty() && piece.front() == '=') piece.remove_prefix(1);
    if (piece.empty()) continue;
    // Only the first "=" after the key splits: "=a=b=c" gives key "a" and value "b=c".
    const size_t equals = piece.find('=');
    const std::string_view key = trimBlanks(piece.substr(0, equals));
    if (key.empty()) continue;
    const std::string_view value = equals == std::string_view::npos
                                       ? std::string_view()
                                       : trimBlanks(piece.substr(equals + 1));
    // A repeated key keeps its last value; a key without "=" gets an empty one.
    capabilities.insert_or_assign(std::string(key), std::string(value));
  }
  draft.station.capabilities = std::move(capabilities);
}

void decodeQuery(Bytes info, Draft& draft) {
  draft.kind = QelAprsPacket::Kind::query;
  std::string text = escapedText(tail(info, 1));
  const size_t mark = text.find('?');
  // Normalizes the blanks around what follows the first "?": "WX?  abc " becomes "WX? abc", and a
  // bare "WX?" stays as it is. Text with no "?" is kept whole.
  if (mark != std::string::npos) {
    const std::string tailText(trimBlanks(std::string_view(text).substr(mark + 1)));
    text.resize(mark);
    text += tailText.empty() ? "?" : "? " + tailText;
  }
  draft.station.query = std::move(text);
}

void decodeUserDefined(Bytes info, Draft& draft) {
  draft.kind = QelAprsPacket::Kind::userDefined;
  QelStation& station = draft.station;
  // Each field depends on its own byte being there, so a three-byte packet has an id and a type
  // but no data.
  station.userDefinedId =
      info.size() >= 2 ? std::optional<std::string>(byteText(info[1])) : std::nullopt;
  station.userDefinedType =
      info.size() >= 3 ? std::optional<std::string>(byteText(info[2])) : std::nullopt;
  station.userDefinedData =
      info.size() >= 4 ? std::optional<std::string>(escapedText(info.subspan(3))) : std::nullopt;
}

void decodeGridBeacon(Bytes info, Draft& draft) {
  namespace d = report_readers_detail;
  draft.kind = QelAprsPacket::Kind::position;
  draft.extraCounts.push_back("maidenheadBeacon");
  const Bytes text = tail(info, 1);
  const Maidenhead grid = parseMaidenhead(text);
  // The length test comes before the index, since the text may end right after the locator.
  if (grid.length == 0 || text.size() <= grid.length || text[grid.length] != ']') {
    draft.isInvalid = true;
    return;
  }
  d::placeAtLocator(draft, *grid.locator);
  draft.station.comment = trimmedText(text.subspan(grid.length + 1));
}

}  // namespace QelAprsDecoder

/*
 * Turns an APRS packet, already decoded, and its raw line into a QelOgn::Report. parse leads: it
 * repairs the text, cuts out the information field, fills what every kind of packet shares, splits
 * the rest into tokens and then takes the status, receiver or aircraft branch. The small parsers
 * return nothing for text that is not wholly of their form, so a token can be offered to one after
 * another. Tokens are views into the line, and what the report keeps is copied. In the aircraft
 * branch, words that no parser takes gather in `unparsed`, from which applyTrackerDestination then
 * draws, so that order is fixed.
 */
#include "feeds/ogn/decoders/ogn.h"

#include <array>
#include <cmath>
#include <utility>

#include "common/decimal_digits.h"
#include "feeds/ogn/decoders/ogn_text.h"
#include "model/aprs/aprs_path.h"

namespace ogn_detail {

using namespace qel_ogn_text;

constexpr double kHalfDay = 43200;
constexpr double kDay = 86400;

// The APRS datum extension "!W..!": already applied to the position by the APRS decoder.
bool isDao(std::string_view token) {
  // The length test comes first, so front() and back() are not reached with an empty token.
  // "!W12!" passes; "!123!" does not, as its second character is no letter.
  if (codePoints(token) != 5 || token.front() != '!' || token.back() != '!') return false;
  size_t at = 1;
  return qelIsUnicodeLetter(qelNextCodePoint(token, at));
}

template <class Text>
std::string joined(const std::vector<Text>& words, size_t from = 0) {
  std::string text;
  for (size_t i = from; i < words.size(); ++i) {
    if (i > from) text += ' ';
    text += words[i];
  }
  return text;
}

// The information field: after the first ":", without trailing line ends.
std::string_view informationField(std::string_view line) {
  const size_t colon = line.find(':');
  // Later colons belong to the text. Without any colon the field is empty, and parse goes on with
  // no tokens.
  if (colon == std::string_view::npos) return {};
  std::string_view field = line.substr(colon + 1);
  while (!field.empty() && (field.back() == '\r' || field.back() == '\n')) field.remove_suffix(1);
  return field;
}

// The first `count` code points of the text.
std::string_view prefixCodePoints(std::string_view text, size_t count) {
  size_t at = 0;
  // Stepping by code points keeps a multi-byte character whole; a text shorter than `count` comes
  // back entire.
  for (size_t n = 0; n < count && at < text.size(); ++n) qelNextCodePoint(text, at);
  return text.substr(0, at);
}

}  // namespace ogn_detail

bool QelOgn::isReceiverDestination(std::string_view toCall) {
  static constexpr std::array<std::string_view, 3> kReceivers = {"OGNSDR", "OGNSXR", "OGNDVS"};
  // The comparison is exact, so the caller passes the destination in upper case, as parse does.
  for (const auto receiver : kReceivers)
    if (toCall == receiver) return true;
  return false;
}

// Undoes UTF-8 that was taken for Latin-1 and encoded a second time. Each code point is turned
// back into one byte, and the result counts only if it is valid UTF-8 itself. The bytes C3 83 C2
// BC become C3 BC, a proper "ü"; a "ü" encoded once becomes the lone byte FC, which is not valid,
// so nothing is returned and the caller keeps the line as it is.
std::optional<std::string> QelOgn::repairedLine(std::string_view line) {
  bool nonAscii = false;
  for (const char c : line) nonAscii |= static_cast<unsigned char>(c) >= 0x80;
  if (!nonAscii) return std::nullopt;
  std::string latin1;
  latin1.reserve(line.size());
  for (size_t i = 0; i < line.size();) {
    const char32_t c = qelNextCodePoint(line, i);
    // A character above 0xFF cannot stand for a single Latin-1 byte, so this line was not encoded
    // twice.
    if (c > 0xFF) return std::nullopt;
    latin1 += static_cast<char>(c);
  }
  if (!qelIsUtf8(latin1)) return std::nullopt;
  return latin1;
}

std::optional<int64_t> QelOgn::parseInteger(std::string_view text, Sign sign) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    if (sign == Sign::none) return std::nullopt;
    negative = text.front() == '-';
    text.remove_prefix(1);
  } else if (sign == Sign::required) {
    return std::nullopt;
  }
  // Twelve digits, counted after the sign is gone, stay far inside int64_t, so neither the value
  // nor its negation can overflow.
  const auto value = text.size() <= 12 ? qelParseDigits<int64_t>(text) : std::nullopt;
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

std::optional<double> QelOgn::parseDecimal(std::string_view text, Sign sign) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    if (sign == Sign::none) return std::nullopt;
    negative = text.front() == '-';
    text.remove_prefix(1);
  } else if (sign == Sign::required) {
    return std::nullopt;
  }
  // A bare sign and a leading dot are refused: "+0.5" gives 0.5, ".5" gives nothing. As the loop
  // below admits only digits and dots, exponents, "inf" and "nan" do not reach qelParseDouble.
  if (text.empty() || text.size() > 16 || text.front() == '.') return std::nullopt;
  int dots = 0;
  for (const char c : text) {
    if (c == '.') ++dots;
    else if (!qel_ogn_text::isDigit(c)) return std::nullopt;
  }
  if (dots > 1) return std::nullopt;
  const auto value = qelParseDouble(text);
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

// Splits at spaces outside double quotes, so Name="A B" stays one token, with its quotes still in
// it for parseName to strip. Runs of spaces make no empty tokens. A quote that is not closed
// carries its token on to the end of the body.
std::vector<std::string_view> QelOgn::tokenize(std::string_view body) {
  std::vector<std::string_view> tokens;
  tokens.reserve(16);
  size_t start = std::string_view::npos;  // of the open token
  bool quoted = false;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) {
      if (start != std::string_view::npos) tokens.push_back(body.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
  }
  if (start != std::string_view::npos) tokens.push_back(body.substr(start));
  return tokens;
}

// The text has a time of day but no date, so the day is chosen that puts it within twelve hours of
// the reference. With a reference of 00:00:10, "235958h" first lands 86388 s ahead, more than
// 43200, and is moved back to the day before.
std::optional<QelDate> QelOgn::parseTime(std::string_view text, QelDate reference) {
  if (text.size() != 7 || text[6] != 'h' || !qel_ogn_text::allDigits(text.substr(0, 6))) return std::nullopt;
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[2] - '0') * 10 + (text[3] - '0');
  const int seconds = (text[4] - '0') * 10 + (text[5] - '0');
  if (hours >= 24 || minutes >= 60 || seconds >= 60) return std::nullopt;
  const double unix = reference.unixSeconds();
  if (!std::isfinite(unix)) return std::nullopt;
  // floor, unlike truncation, also finds the start of the day for times before 1970.
  const double dayStart = std::floor(unix / ogn_detail::kDay) * ogn_detail::kDay;
  double candidate = dayStart + hours * 3600.0 + minutes * 60.0 + seconds;
  if (candidate - unix > ogn_detail::kHalfDay)
    candidate -= ogn_detail::kDay;
  else if (unix - candidate > ogn_detail::kHalfDay)
    candidate += ogn_detail::kDay;
  return QelDate::fromUnixSeconds(candidate);
}

// The last six digits are the address and those before it the flags, two or four digits.
// "id06DDA5BA" gives details "06" and address "DDA5BA"; 0x06 is binary 00000110, so both top bits
// are clear, the aircraft type is 1 and the address type 2.
std::optional<QelOgn::Id> QelOgn::parseId(std::string_view token) {
  if (!token.starts_with("id")) return std::nullopt;
  const std::string_view digits = token.substr(2);
  if ((digits.size() != 8 && digits.size() != 10) || !qel_ogn_text::allHex(digits)) return std::nullopt;
  const size_t flagDigits = digits.size() - 6;
  uint32_t flags = 0;
  for (size_t i = 0; i < flagDigits; ++i) {
    const char c = digits[i];
    // Setting bit 0x20 folds "A" to "a", so one subtraction serves both cases; allHex has already
    // ruled out other characters.
    flags = flags * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  Id id;
  id.details = qel_ogn_text::upper(digits.substr(0, flagDigits));
  id.address = qel_ogn_text::upper(digits.substr(flagDigits));
  if (flagDigits == 2) {
    id.stealth = (flags >> 7) & 1;
    id.noTracking = (flags >> 6) & 1;
    id.aircraftType = (flags >> 2) & 0xF;
    id.addressType = flags & 0x3;
  } else {
    // The longer form has a six-bit address type: flags 0x0850 give aircraft type 2 and address
    // type 5. The lowest four bits are not read into a field and remain only in `details`.
    id.stealth = (flags >> 15) & 1;
    id.noTracking = (flags >> 14) & 1;
    id.aircraftType = (flags >> 10) & 0xF;
    id.addressType = (flags >> 4) & 0x3F;
  }
  return id;
}

std::optional<std::string> QelOgn::parseName(std::string_view token) {
  if (!token.starts_with("Name=")) return std::nullopt;
  std::string_view value = token.substr(5);
  // Each quote is stripped on its own, so a name with only one is accepted too. An empty name
  // gives an empty string, not nothing, and the token still counts as read.
  if (value.starts_with('"')) value.remove_prefix(1);
  if (value.ends_with('"')) value.remove_suffix(1);
  return std::string(value);
}

// Tries the known forms in turn and returns true once one has been stored. A fitting prefix or
// suffix is not enough: if the number does not parse, the token falls through to the later forms
// and may end as unparsed. "+198fpm" stores a climb rate of 198. When a field occurs twice, the
// later token overwrites the earlier.
bool QelOgn::parseAircraftField(std::string_view token, QelGlider& glider) {
  using namespace qel_ogn_text;
  std::string_view number;
  if (strictSuffix(token, "fpm", number))
    if (auto v = parseInteger(number, Sign::optional)) return glider.climbRate = v, true;
  if (strictSuffix(token, "rot", number))
    if (auto v = parseDecimal(number, Sign::optional)) return glider.turnRate = v, true;
  if (token.starts_with("FL"))
    if (auto v = parseDecimal(token.substr(2), Sign::none)) return glider.flightLevel = v, true;
  if (strictSuffix(token, "mAGL", number))
    if (auto v = parseInteger(number, Sign::optional)) return glider.heightAboveGround = v, true;
  if (strictSuffix(token, "dBm", number))
    if (auto v = parseDecimal(number, Sign::optional)) return glider.transmitPower = v, true;
  if (strictSuffix(token, "dB", number))
    if (auto v = parseDecimal(number, Sign::optional)) return glider.signal = v, true;
  if (strictSuffix(token, "kHz", number))
    if (auto v = parseDecimal(number, Sign::optional)) return glider.frequencyOffset = v, true;
  if (strictSuffix(token, "e", number))
    if (auto v = parseInteger(number, Sign::none)) return glider.bitErrors = v, true;
  if (token.starts_with("gps")) {
    const auto parts = split(token.substr(3), 'x', true);
    if (parts.size() == 2) {
      const auto horizontal = parseInteger(parts[0], Sign::none);
      const auto vertical = parseInteger(parts[1], Sign::none);
      // Both halves must parse before either is stored, so "gps2xA" leaves the two fields
      // untouched.
      if (horizontal && vertical) {
        glider.gpsHorizontal = horizontal;
        glider.gpsVertical = vertical;
        return true;
      }
    }
  }
  // A digit must follow the "s", which keeps ordinary words beginning with that letter out;
  // "s6.01" stores "6.01".
  if (token.size() >= 2 && token[0] == 's' && isDigit(token[1])) {
    bool version = true;
    for (const char c : token.substr(2)) version &= isDigit(c) || c == '.';
    if (version) return glider.softwareVersion = std::string(token.substr(1)), true;
  }
  if (token.size() == 3 && token[0] == 'h' && allHex(token.substr(1)))
    return glider.hardwareVersion = upper(token.substr(1)), true;
  if (token.size() == 7 && token[0] == 'r' && allHex(token.substr(1)))
    return glider.realAddress = upper(token.substr(1)), true;
  if (token.size() >= 3 && token[0] >= 'A' && token[0] <= 'D' && token[1] >= '0' && token[1] <= '7' &&
      token[2] == ':') {
    glider.adsbCategory = std::string(token.substr(0, 2));
    const std::string_view callsign = qelTrimSpacesAndTabs(token.substr(3));
    // With nothing after the colon, the category is stored and the callsign is made absent rather
    // than empty.
    glider.adsbCallsign = callsign.empty() ? std::nullopt : std::optional<std::string>(callsign);
    return true;
  }
  if (token.size() == 6 && token.starts_with("Sq")) {
    bool octal = true;
    for (const char c : token.substr(2)) octal &= c >= '0' && c <= '7';
    if (octal) return glider.squawk = std::string(token.substr(2)), true;
  }
  return false;
}

void QelOgn::parseAircraftTokens(const std::vector<std::string_view>& tokens, Report& report) {
  using namespace qel_ogn_text;
  QelGlider& glider = report.glider;
  std::vector<std::string> heard, unparsed;
  for (const std::string_view token : tokens) {
    if (ogn_detail::isDao(token)) continue;
    // This goes before the tracker test below, which would also accept "id12345678": eight or ten
    // hex digits are always read as flags and address.
    if (auto id = parseId(token)) {
      glider.idDetails = id->details;
      glider.address = id->address;
      glider.addressType = id->addressType;
      glider.aircraftType = id->aircraftType;
      report.id = std::move(id);
      continue;
    }
    if (token.size() > 2 && token.starts_with("id")) {
      bool tracker = true;
      for (const char c : token.substr(2)) tracker &= isDigit(c) || c == '-';
      if (tracker) {
        glider.trackerId = std::string(token.substr(2));
        continue;
      }
    }
    if (token.size() == 8 && token.starts_with("hear") && allHex(token.substr(4))) {
      heard.emplace_back(token.substr(4));
      continue;
    }
    if (parseAircraftField(token, glider)) continue;
    if (auto name = parseName(token)) {
      glider.fanetName = std::move(name);
      continue;
    }
    // Words keep the order they were sent in, on which applyTrackerDestination relies.
    unparsed.emplace_back(token);
  }
  // Empty lists leave their fields absent.
  if (!heard.empty()) glider.heard = std::move(heard);
  if (!unparsed.empty()) glider.unparsed = std::move(unparsed);
}

// Moves leftover words into tracker fields according to the destination. Words it does not use
// stay in `unparsed`; other destinations leave the list alone.
void QelOgn::applyTrackerDestination(std::string_view toCall, QelGlider& glider) {
  using ogn_detail::joined;
  if (!glider.unparsed || glider.unparsed->empty()) return;
  // A reference into glider.unparsed, so the reset must stay the last step.
  std::vector<std::string>& words = *glider.unparsed;
  // Takes the model only if the first word has the prefix, then the status only if the word now
  // first is all letters. "SPOT3 GOOD" gives model "SPOT3" and status "GOOD"; either can be absent
  // without hindering the other.
  const auto modelAndStatus = [&](std::string_view prefix) {
    if (!words.empty() && words.front().starts_with(prefix)) {
      glider.trackerModel = words.front();
      words.erase(words.begin());
    }
    if (!words.empty() && qel_ogn_text::allLetters(words.front())) {
      glider.trackerStatus = words.front();
      words.erase(words.begin());
    }
  };
  if (toCall == "OGSPOT") {
    modelAndStatus("SPOT");
  } else if (toCall == "OGINRE" || toCall == "OGNINRE") {
    modelAndStatus("inReac");
    if (!words.empty()) glider.pilotName = joined(words);
    words.clear();
  } else if (toCall == "OGSPID") {
    glider.trackerRegistration = words.front();
    if (words.size() > 1) glider.trackerText = joined(words, 1);
    words.clear();
  } else if (toCall == "OGLT24") {
    glider.trackerText = joined(words);
    words.clear();
  }
  if (words.empty()) glider.unparsed.reset();
}

QelOgn::Report QelOgn::parse(const QelAprsPacket& packet, std::string_view rawLine, QelDate received) {
  using namespace ogn_detail;
  // Must live as long as the function: when a repair was made, `information`, `body` and the
  // tokens are views into this string.
  const std::optional<std::string> repaired = repairedLine(rawLine);
  const std::string_view information = informationField(repaired ? std::string_view(*repaired) : rawLine);

  QelGlider common;
  const std::string toCall = upper(packet.destination);
  common.toCall = toCall;
  common.messageCounts = QelGlider::Counts{{toCall, 1}};
  if (!information.empty()) common.lastInformation = std::string(information);
  common.received = received;
  const QelStation& station = packet.station;
  if (station.symbol) common.symbol = station.symbol->table + station.symbol->code;
  if (station.path) {
    common.receiver = station.path->gateway;
    common.qConstruct = station.path->qConstruct;
    // The relay is the first hop marked as used whose call is not a generic alias.
    for (const auto& hop : station.path->hops)
      if (hop.used && !QelAprsPath::isGenericAlias(hop.call)) {
        common.relay = hop.call;
        break;
      }
  }

  Report report;
  report.isStatus = information.starts_with('>');
  // Drops the leading type character, such as the ">" that marks a status.
  const std::string_view body = information.substr(prefixCodePoints(information, 1).size());
  std::vector<std::string_view> tokens = tokenize(body);
  report.time = parseTime(prefixCodePoints(body, 7), received);
  // Outside a status the first token holds the position data, which the packet already carries, so
  // it always goes. In a status it goes only if it is the time alone: ">120000h v1" loses
  // "120000h", while "120000hv1" stays a token.
  if (!tokens.empty() && (!report.isStatus || (report.time && codePoints(tokens.front()) == 7)))
    tokens.erase(tokens.begin());
  // `common` is moved from here on; later steps must use `glider`.
  report.glider = std::move(common);
  QelGlider& glider = report.glider;
  const bool receiverKind = isReceiverDestination(toCall) || glider.symbol == kReceiverSymbol;

  if (report.isStatus) {
    parseStatusTokens(tokens, toCall, glider);
    // When `davis` is set, neither the status time nor the status text is stored.
    if (!glider.davis) {
      glider.statusTime = report.time;
      std::string_view text = body;
      if (report.time) {
        // Cutting seven bytes is right here because parseTime accepted seven ASCII characters.
        text = body.substr(7);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      }
      if (!text.empty()) glider.statusText = std::string(text);
    }
    if (receiverKind) glider.isReceiver = true;
    return report;
  }

  // A packet without a readable time counts as reported when it was received.
  glider.reported = report.time.value_or(received);
  glider.weather = station.weather;
  if (receiverKind) {
    std::vector<std::string_view> comment;
    // A receiver's words are not tried as aircraft fields; they are joined with single spaces into
    // its comment.
    for (const auto token : tokens)
      if (!isDao(token)) comment.push_back(token);
    if (!comment.empty()) glider.receiverComment = joined(comment);
    glider.isReceiver = true;
  } else {
    parseAircraftTokens(tokens, report);
    applyTrackerDestination(toCall, glider);
  }
  return report;
}

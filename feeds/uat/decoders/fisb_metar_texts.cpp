// METAR and SPECI, the token reader and the weather-group rules TAF periods share.

#include <array>

#include "feeds/uat/decoders/fisb_text_decoder.h"
#include "feeds/uat/decoders/fisb_text_rules.h"

namespace fisb_metar_texts_detail {

using namespace qel_fisb_text_rules;

// Descriptors and phenomena are matched as one set, so isWeatherGroup does not check which comes
// first.
constexpr std::array<std::string_view, 8> kDescriptors = {"MI", "PR", "BC", "DR", "BL", "SH", "TS", "FZ"};
constexpr std::array<std::string_view, 22> kPhenomena = {"DZ", "RA", "SN", "SG", "IC", "PL", "GR", "GS",
                                                         "UP", "BR", "FG", "FU", "VA", "DU", "SA", "HZ",
                                                         "PY", "PO", "SQ", "FC", "SS", "DS"};

bool isWeatherCode(std::string_view code) {
  for (auto c : kDescriptors)
    if (c == code) return true;
  for (auto c : kPhenomena)
    if (c == code) return true;
  return false;
}

// The bound makes the narrowing to int lossless and leaves room for callers that multiply by 100,
// as the cloud and vertical visibility heights do.
std::optional<int> smallInt(std::string_view text) {
  const auto n = wholeNumber(text);
  if (!n || *n > 1000000 || *n < -1000000) return std::nullopt;
  return int(*n);
}

// Not a temperature; a temperature with its value missing; a temperature.
struct Temperature {
  bool isTemperature = false;
  std::optional<int> value;
};

// Reads one half of a pair such as "M05/M10". An empty or "//" half still counts as a temperature,
// so parseMetar can keep the other half. "M05" gives -5, while "5" is no temperature because two
// characters must remain after the M.
Temperature temperaturePart(std::string_view text) {
  if (text.empty() || text == "//") return {true, std::nullopt};
  bool minus = false;
  if (text.front() == 'M') {
    minus = true;
    text.remove_prefix(1);
  }
  if (text.size() != 2) return {};
  const auto n = smallInt(text);
  if (!n) return {};
  return {true, minus ? -*n : *n};
}

// The sign digit 1 makes the value negative and anything else leaves it positive: 1 with "017"
// gives -1.7.
std::optional<double> preciseTenths(char sign, std::string_view digits) {
  const auto n = wholeNumber(digits);
  if (!n) return std::nullopt;
  return sign == '1' ? -double(*n) / 10 : double(*n) / 10;
}

std::optional<double> decimalNumber(std::string_view text) {
  // Plain decimals only ("10", "1.5"): no sign, exponent or words.
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (!isDigit(c) && c != '.') return std::nullopt;
  return qelParseDouble(text);
}

}  // namespace fisb_metar_texts_detail

// The first word must match whole; an unknown or empty one gives otherText.
QelFisbKind QelFisbTextDecoder::kindFromHeader(std::string_view text) {
  const size_t end = text.find_first_of(" \n");
  const std::string_view word = text.substr(0, end);
  if (word == "METAR") return QelFisbKind::metar;
  if (word == "SPECI") return QelFisbKind::speci;
  if (word == "TAF" || word == "TAF.AMD" || word == "TAF.COR") return QelFisbKind::taf;
  if (word == "PIREP") return QelFisbKind::pirep;
  if (word == "WINDS") return QelFisbKind::winds;
  return QelFisbKind::otherText;
}

std::vector<std::string> QelFisbTextDecoder::reportTokens(std::string_view text) {
  using namespace qel_fisb_text_rules;
  text = trimmedWithNewlines(text);
  // One closing "=" is dropped so that it does not cling to the last token, where it would defeat
  // suffix tests such as the one for SM.
  if (endsWith(text, "=")) text.remove_suffix(1);
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = text.find_first_of(" \n\t", i);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    // Two separators in a row make stop equal i; skipping that case keeps empty tokens out of the
    // list.
    if (stop > i) tokens.emplace_back(text.substr(i, stop - i));
    i = stop + 1;
  }
  return tokens;
}

// Takes the unit off the end, then reads by position: "27015G25KT" gives direction 270, speed 15
// and gust 25. If one part fails, nothing is returned, so parseElement can try its other rules on
// the token.
std::optional<QelFisbTextDecoder::Wind> QelFisbTextDecoder::parseWind(std::string_view t) {
  using namespace fisb_metar_texts_detail;
  Wind wind;
  bool found = false;
  for (const std::string_view unit : {"KT", "MPS", "KMH"})
    if (endsWith(t, unit)) {
      wind.unit = std::string(unit);
      t.remove_suffix(unit.size());
      found = true;
      break;
    }
  // Five characters are three for the direction and at least two for the speed.
  if (!found || t.size() < 5) return std::nullopt;
  const std::string_view direction = t.substr(0, 3);
  if (direction != "VRB") {
    wind.direction = smallInt(direction);
    if (!wind.direction) return std::nullopt;
  }
  const std::string_view rest = t.substr(3);
  const size_t g = rest.find('G');
  const std::string_view speed = rest.substr(0, g);
  if (speed.size() < 2 || speed.size() > 3) return std::nullopt;
  const auto s = smallInt(speed);
  if (!s) return std::nullopt;
  wind.speed = *s;
  if (g != std::string_view::npos) {
    wind.gust = smallInt(rest.substr(g + 1));
    if (!wind.gust) return std::nullopt;
  }
  return wind;
}

std::optional<double> QelFisbTextDecoder::parseVisibilityValue(std::string_view text) {
  using namespace fisb_metar_texts_detail;
  // A plain number is tried first; otherwise the text must be one fraction, so "3/4" gives 0.75. A
  // zero denominator is refused before the division.
  if (const auto value = decimalNumber(text)) return value;
  const auto parts = split(text, '/', false);
  if (parts.size() != 2) return std::nullopt;
  const auto a = decimalNumber(parts[0]);
  const auto b = decimalNumber(parts[1]);
  if (!a || !b || *b <= 0) return std::nullopt;
  return *a / *b;
}

// After an optional sign or VC, the token must split entirely into known two-letter codes: "+TSRA"
// becomes TS and RA. A bare "-" or "VC" fails the length test. NSW needs its own test because
// three letters would fail too.
bool QelFisbTextDecoder::isWeatherGroup(std::string_view t) {
  using namespace fisb_metar_texts_detail;
  if (t == "NSW") return true;
  if (startsWith(t, "-") || startsWith(t, "+"))
    t.remove_prefix(1);
  else if (startsWith(t, "VC"))
    t.remove_prefix(2);
  if (t.size() < 2 || t.size() % 2 != 0) return false;
  for (size_t i = 0; i < t.size(); i += 2)
    if (!isWeatherCode(t.substr(i, 2))) return false;
  return true;
}

// The rules run in order and the first match returns the number of tokens it used; on 0 the caller
// must deal with the token and advance by itself. The index must be below tokens.size(). A
// repeated wind or visibility overwrites the earlier one, while clouds, weather and runway ranges
// accumulate.
int QelFisbTextDecoder::parseElement(const std::vector<std::string>& tokens, size_t index, QelWeatherElements& e) {
  using namespace fisb_metar_texts_detail;
  const std::string_view t = tokens[index];
  if (const auto wind = parseWind(t)) {
    e.windDirection = wind->direction;
    e.isWindVariable = !wind->direction;
    e.windSpeed = wind->speed;
    e.windGust = wind->gust;
    e.windUnit = wind->unit;
    return 1;
  }
  if (t.size() == 7 && t[3] == 'V') {
    const auto from = smallInt(t.substr(0, 3));
    const auto to = smallInt(t.substr(4, 3));
    if (from && to) {
      e.windFrom = from;
      e.windTo = to;
      return 1;
    }
  }
  if (endsWith(t, "SM")) {
    std::string_view v = t.substr(0, t.size() - 2);
    if (startsWith(v, "P")) {
      e.isVisibilityPlus = true;
      v.remove_prefix(1);
    }
    if (startsWith(v, "M")) {
      e.isVisibilityMinus = true;
      v.remove_prefix(1);
    }
    if (const auto value = parseVisibilityValue(v)) {
      e.visibility = value;
      e.visibilityText = std::string(t);
      return 1;
    }
  }
  // A mixed number comes as two tokens: "1" followed by "1/2SM" gives 1.5. The slash is required
  // so that a lone digit before a whole value such as "3SM" is not added to it. Returning 2 makes
  // the caller skip the fraction.
  if (index + 1 < tokens.size()) {
    const std::string_view next = tokens[index + 1];
    const auto n = wholeNumber(t);
    if (n && *n <= 9 && endsWith(next, "SM") && next.find('/') != std::string_view::npos) {
      if (const auto fraction = parseVisibilityValue(next.substr(0, next.size() - 2))) {
        e.visibility = double(*n) + *fraction;
        e.visibilityText = std::string(t) + " " + std::string(next);
        return 2;
      }
    }
  }
  if (t.size() == 4 && allDigits(t)) {
    const int n = *smallInt(t);
    // Four digits are metres, turned into statute miles: "4000" gives about 2.49. 9999 is stored
    // as 6.2 with the plus flag.
    e.visibility = n < 9999 ? n / 1609.344 : 6.2;
    e.isVisibilityPlus = n >= 9999;
    e.visibilityText = std::string(t);
    return 1;
  }
  if (t.size() >= 3 && t[0] == 'R' && t.find('/') != std::string_view::npos && isDigit(t[1]) && isDigit(t[2])) {
    e.runwayVisualRanges.emplace_back(t);
    return 1;
  }
  for (const std::string_view cover : {"FEW", "SCT", "BKN", "OVC"}) {
    if (!startsWith(t, cover)) continue;
    // Three height characters must follow the cover. "BKN025CB" gives BKN, 2500 and CB; "OVC///"
    // is kept as a cloud without a height. The break hands a token of another shape to the later
    // rules.
    if (t.size() < 6) break;
    const std::string_view height = t.substr(3, 3);
    bool shape = true;
    for (char c : height) shape = shape && (isDigit(c) || c == '/');
    const std::string_view type = t.substr(6);
    if (!shape || !(type.empty() || type == "CB" || type == "TCU" || type == "///")) break;
    QelWeatherElements::Cloud cloud;
    cloud.cover = std::string(cover);
    if (const auto h = smallInt(height)) cloud.height = *h * 100;
    if (type == "CB" || type == "TCU") cloud.type = std::string(type);
    e.clouds.push_back(std::move(cloud));
    return 1;
  }
  if (t.size() == 5 && startsWith(t, "VV")) {
    const auto h = smallInt(t.substr(2));
    // "VV004" gives 400; "VV///" is still consumed, with no value.
    e.verticalVisibility = h ? std::optional<int>(*h * 100) : std::nullopt;
    return 1;
  }
  if (t == "CLR" || t == "SKC" || t == "NCD" || t == "NSC") {
    e.clearSky = std::string(t);
    return 1;
  }
  // A token such as "WS020/24045KT" gets this far because parseWind finds no direction in "WS0".
  if (startsWith(t, "WS") && t.find('/') != std::string_view::npos && endsWith(t, "KT")) {
    e.windShear = std::string(t);
    return 1;
  }
  if (isWeatherGroup(t)) {
    e.weather.emplace_back(t);
    return 1;
  }
  return 0;
}

// Reads the header by position, then offers each body token to parseElement before the temperature
// and altimeter rules, and keeps what none accepts in unparsed.
std::optional<QelMetar> QelFisbTextDecoder::parseMetar(std::string_view text, QelDate reference) {
  using namespace fisb_metar_texts_detail;
  const auto tokens = reportTokens(text);
  if (tokens.size() < 3 || (tokens[0] != "METAR" && tokens[0] != "SPECI")) return std::nullopt;
  QelMetar metar;
  metar.type = tokens[0];
  metar.station = tokens[1];
  metar.timeText = tokens[2].substr(0, 6);
  metar.observed = parseGroupTime(tokens[2], reference);
  size_t i = 3;
  for (; i < tokens.size();) {
    const std::string_view t = tokens[i];
    // The remarks are free text, so their words must not reach the weather rules.
    if (t == "RMK") break;
    if (t == "AUTO" || t == "COR") {
      metar.modifier = std::string(t);
      ++i;
      continue;
    }
    if (const int n = parseElement(tokens, i, metar.elements); n > 0) {
      i += size_t(n);
      continue;
    }
    // The index moves on before the last rules so that their continue statements cannot loop on
    // the same token.
    ++i;
    const auto pieces = split(t, '/', true);
    if (pieces.size() == 2 && !pieces[0].empty()) {
      const auto a = temperaturePart(pieces[0]);
      const auto b = temperaturePart(pieces[1]);
      if (a.isTemperature && b.isTemperature) {
        metar.temperature = a.value;
        metar.dewpoint = b.value;
        continue;
      }
    }
    if (t.size() == 5 && (t[0] == 'A' || t[0] == 'Q')) {
      if (const auto n = smallInt(t.substr(1))) {
        if (t[0] == 'A')
          metar.altimeterInHg = *n / 100.0;
        else
          metar.altimeterHpa = *n;
        continue;
      }
    }
    metar.unparsed.emplace_back(t);
  }
  // Here i points at RMK, so the remarks begin one token later. The groups picked out below also
  // stay in the remarks text.
  if (i < tokens.size()) {
    std::string remarks;
    for (size_t r = i + 1; r < tokens.size(); ++r) {
      if (r > i + 1) remarks += ' ';
      remarks += tokens[r];
    }
    metar.remarks = std::move(remarks);
    for (size_t r = i + 1; r < tokens.size(); ++r) {
      const std::string_view t = tokens[r];
      if (t == "AO1" || t == "AO2") {
        metar.stationType = std::string(t);
        continue;
      }
      if (t.size() == 6 && startsWith(t, "SLP")) {
        if (const auto n = smallInt(t.substr(3))) {
          // The group leaves out the leading digits, with 500 as the dividing line: "SLP132" gives
          // 1013.2 and "SLP982" gives 998.2.
          metar.seaLevelPressure = *n < 500 ? 1000.0 + *n / 10.0 : 900.0 + *n / 10.0;
          continue;
        }
      }
      // Each half is a sign digit and three digits of tenths: "T10171028" gives -1.7 and -2.8.
      if (t.size() == 9 && t[0] == 'T' && allDigits(t.substr(1))) {
        metar.preciseTemperature = preciseTenths(t[1], t.substr(2, 3));
        metar.preciseDewpoint = preciseTenths(t[5], t.substr(6, 3));
      }
    }
  }
  return metar;
}

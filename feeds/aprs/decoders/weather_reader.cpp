#include "feeds/aprs/decoders/weather_reader.h"

#include <algorithm>
#include <cmath>

#include "common/fitting_number.h"
#include "feeds/aprs/decoders/comment_reader.h"
#include "feeds/aprs/decoders/timestamps.h"

namespace weather_reader_detail {

using namespace QelAprsDecoder;

std::optional<int64_t> integer(const std::optional<double>& value) {
  return value ? cutToInteger(*value) : std::nullopt;
}

std::optional<double> scaled(const std::optional<double>& value, double divisor) {
  return value ? std::optional<double>(*value / divisor) : std::nullopt;
}

// The letters of the weather fields and their widths.
size_t fieldWidth(uint8_t letter) {
  switch (letter) {
    case 'g': case 't': case 'r': case 'p': case 'P': case 'L': case 'l': case 's': case '#':
    case 'X': case 'V':
      return 3;
    case 'h': case 'Z':
      return 2;
    case 'b':
      return 5;
    case 'F':
      return 4;
    default:
      return 0;
  }
}

bool isFieldLetter(uint8_t letter) { return fieldWidth(letter) != 0; }

// Widely used station software writes a few fields narrower than the standard: the pressure with
// four digits (b9822 for 982.2 hPa), the humidity with one (h5). Such a width is read only where
// the standard one does not read, so a field in the standard width reads as it always did.
size_t narrowDigits(uint8_t letter) {
  switch (letter) {
    case 'b': return 4;
    case 'h': return 1;
    default: return 0;
  }
}

// The widest a field is written: humidity also as three digits (h100).
size_t widestWidth(uint8_t letter) { return letter == 'h' ? 3 : fieldWidth(letter); }

// How many bytes from `from`, at most `limit`, equal `b`.
size_t runOf(Bytes info, size_t from, size_t limit, uint8_t b) {
  size_t n = 0;
  while (n < limit && from + n < info.size() && info[from + n] == b) ++n;
  return n;
}

size_t digitRun(Bytes info, size_t from, size_t limit) {
  size_t n = 0;
  while (n < limit && from + n < info.size() && isDigit(info[from + n])) ++n;
  return n;
}

// The value behind the field letter at `at` and the bytes it took, or nothing when it does not
// read. Dots or spaces in any width up to the widest stand for a value the station lacks; spaces
// narrower than the standard only before another field or the end, so that a letter followed
// by a blank in the comment is not taken for a field.
struct FieldValue {
  std::optional<double> value;
  size_t width = 0;
};
std::optional<FieldValue> fieldValue(Bytes info, size_t at) {
  const uint8_t letter = info[at];
  const size_t from = at + 1;
  const size_t width = fieldWidth(letter);
  const WeatherNumber standard = weatherNumber(info, from, width);
  if (standard.readable) {
    // "h..." is an absent humidity in the three-digit width.
    if (!standard.value && info[from] == '.')
      return FieldValue{std::nullopt, std::max(width, runOf(info, from, widestWidth(letter), '.'))};
    return FieldValue{standard.value, width};
  }
  const size_t narrow = narrowDigits(letter);
  if (narrow != 0 && digitRun(info, from, width) == narrow)
    return FieldValue{double(*decimalValue(info.subspan(from, narrow))), narrow};
  if (from >= info.size()) return std::nullopt;
  const uint8_t filler = info[from];
  if (filler != '.' && filler != ' ') return std::nullopt;
  const size_t run = runOf(info, from, widestWidth(letter), filler);
  const size_t behind = from + run;
  if (filler == ' ' && behind < info.size() && !isFieldLetter(info[behind])) return std::nullopt;
  return FieldValue{std::nullopt, run};
}

// Reads one field at `at` (its letter); the index behind it, or nothing when the loop stops here.
std::optional<size_t> field(Bytes info, size_t at, QelStationWeather& w) {
  const uint8_t letter = info[at];
  if (!isFieldLetter(letter)) return std::nullopt;
  if (letter == 'Z') {
    if (info.size() - at < 3) return std::nullopt;
    const auto ok = [](uint8_t b) { return isUpper(b) || isDigit(b); };
    if (!ok(info[at + 1]) || !ok(info[at + 2])) return std::nullopt;
    w.deviceType = escapedText(info.subspan(at + 1, 2));
    return at + 3;
  }
  if (letter == 'h') {
    // Three digits of at most 100 followed by the end or another field are a humidity of 100.
    const size_t behind = at + 4;
    if (info.size() >= behind && isDigit(info[at + 1]) && isDigit(info[at + 2]) &&
        isDigit(info[at + 3]) && (behind == info.size() || isFieldLetter(info[behind]))) {
      const int64_t three = *decimalValue(info.subspan(at + 1, 3));
      if (three <= 100) {
        w.humidity = three == 0 ? 100 : three;
        return behind;
      }
    }
  }
  const auto read = fieldValue(info, at);
  if (!read) return std::nullopt;
  const std::optional<double>& v = read->value;
  switch (letter) {
    case 'g': w.windGust = v; break;
    case 't': w.temperature = v; break;
    case 'r': w.rainLastHour = scaled(v, 100); break;
    case 'p': w.rainLast24Hours = scaled(v, 100); break;
    case 'P': w.rainSinceMidnight = scaled(v, 100); break;
    case 'b': w.pressure = scaled(v, 10); break;
    case 'L': w.luminosity = integer(v); break;
    case 'l': w.luminosity = v ? integer(*v + 1000) : std::nullopt; break;
    case 's': w.snowLast24Hours = v; break;
    case '#': w.rainCounter = integer(v); break;
    case 'F': w.floodLevel = scaled(v, 10); break;
    case 'V': w.batteryVolts = scaled(v, 10); break;
    case 'X': {
      if (!v) {
        w.radiation.reset();
        break;
      }
      const auto n = cutToInteger(*v);
      if (n && *n >= 0 && *n < 1000)
        w.radiation = double(*n / 10) * std::pow(10.0, double(*n % 10));
      break;
    }
    case 'h': {
      // Two digits cannot hold 100 %, so "00" stands for it. Any other zero (a one-digit "0",
      // "0." or ".0") is the zero it reads as, not a value the station never sent.
      const bool hundred = read->width == 2 && info[at + 1] == '0' && info[at + 2] == '0';
      w.humidity = hundred ? std::optional<int64_t>(100) : integer(v);
      break;
    }
    default: break;
  }
  return at + 1 + read->width;
}

// The hexadecimal value of four bytes with an optional sign, as a 16-bit signed number.
std::optional<int64_t> ultimeterValue(Bytes group) {
  size_t i = 0;
  bool negative = false;
  if (group[0] == '+' || group[0] == '-') {
    negative = group[0] == '-';
    i = 1;
  }
  if (i == group.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < group.size(); ++i) {
    const uint8_t c = group[i];
    int digit;
    if (isDigit(c)) digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * 16 + digit;
  }
  if (negative) value = -value;
  if (value >= 32768) value -= 65536;
  return value;
}

}  // namespace weather_reader_detail

namespace QelAprsDecoder {

WeatherNumber weatherNumber(Bytes info, size_t index, size_t width) {
  if (index > info.size() || info.size() - index < width) return {};
  if (width == 0) return {true, std::nullopt};
  const Bytes run = info.subspan(index, width);
  const auto all = [&](uint8_t b) {
    for (const uint8_t c : run)
      if (c != b) return false;
    return true;
  };
  if (all('.') || all(' ') || all('-')) return {true, std::nullopt};
  for (const uint8_t c : run)
    if (!isDigit(c) && c != '-' && c != '.') return {};
  const auto value = numberValue(textOf(run));
  if (!value) return {};
  return {true, value};
}

WeatherFields decodeWeather(Bytes info, size_t index, std::optional<PresetWind> preset) {
  namespace d = weather_reader_detail;
  WeatherFields out;
  QelStationWeather& w = out.weather;
  if (preset) {
    w.windDirection = preset->direction;
    w.windSpeed = preset->speed;
  }

  size_t at = index;
  if (at <= info.size() && info.size() - at >= 7 && info[at + 3] == '/') {
    const WeatherNumber direction = weatherNumber(info, at, 3);
    const WeatherNumber speed = weatherNumber(info, at + 4, 3);
    if (direction.readable && speed.readable) {
      if (direction.value) w.windDirection = d::integer(direction.value);
      else if (!(preset && preset->direction)) w.windDirection.reset();
      if (speed.value || !(preset && preset->speed)) w.windSpeed = speed.value;
      at += 7;
    }
  } else if (!preset && at < info.size() && info[at] == 'c') {
    const WeatherNumber direction = weatherNumber(info, at + 1, 3);
    if (direction.readable) {
      w.windDirection = d::integer(direction.value);
      at += 4;
      if (at < info.size() && info[at] == 's') {
        const WeatherNumber speed = weatherNumber(info, at + 1, 3);
        if (speed.readable) {
          w.windSpeed = speed.value;
          at += 4;
        }
      }
    }
  }

  while (at < info.size()) {
    const auto next = d::field(info, at, w);
    if (!next) break;
    at = *next;
  }

  if (at >= info.size()) return out;
  const Bytes rest = info.subspan(at);
  if (rest.size() >= 3 && rest.size() <= 5 && rest[0] >= '!' && rest[0] <= '~') {
    bool unit = true;
    for (size_t i = 1; i < rest.size(); ++i)
      unit = unit && (isLetter(rest[i]) || isDigit(rest[i]) || rest[i] == '-');
    if (unit) {
      w.software = escapedText(rest.subspan(0, 1));
      w.unitType = escapedText(rest.subspan(1));
      return out;
    }
  }
  out.rest = rest;
  return out;
}

void decodePositionlessWeather(Bytes info, Draft& draft, const Context& context) {
  draft.kind = QelAprsPacket::Kind::weather;
  if (info.size() < 9) {
    draft.isInvalid = true;
    return;
  }
  WeatherFields fields = decodeWeather(info, 9, std::nullopt);
  fields.weather.observed = parseMdhmTimestamp(info, 1, context.received);
  draft.station.weather = std::move(fields.weather);
  if (fields.rest)
    draft.station.comment =
        decodeComment(*fields.rest, draft.station, nullptr, std::nullopt, false);
}

void decodeUltimeter(Bytes info, Draft& draft) {
  namespace d = weather_reader_detail;
  draft.kind = QelAprsPacket::Kind::weather;
  draft.extraCounts.push_back("ultimeter");
  const bool logging = !info.empty() && info[0] == '$';
  const size_t start = logging ? 5 : 2;
  const size_t groups = info.size() > start ? (info.size() - start) / 4 : 0;
  if (groups < 4) {
    draft.isInvalid = true;
    return;
  }
  const auto group = [&](size_t number) -> std::optional<int64_t> {  // counted from 1
    if (number > groups) return std::nullopt;
    return d::ultimeterValue(info.subspan(start + (number - 1) * 4, 4));
  };
  const auto mph = [](int64_t tenthsOfKmh) { return double(tenthsOfKmh) * 0.1 * 0.621371; };
  QelStationWeather w;
  w.rawFormat = "Ultimeter";
  if (logging) {
    // The logging record leads with the peak wind of the last five minutes; the average wind
    // speed comes in its thirteenth field, which older units do not send.
    if (const auto v = group(1)) w.windGust = mph(*v);
    if (const auto v = group(13)) w.windSpeed = mph(*v);
  } else if (const auto v = group(1)) {
    w.windSpeed = mph(*v);
  }
  if (const auto v = group(2)) w.windDirection = qelRoundedFitting<int64_t>(double(*v & 0xFF) * 360 / 256);
  if (const auto v = group(3)) w.temperature = double(*v) / 10;
  if (const auto v = group(4)) w.rainCounter = *v;
  if (const auto v = group(5); v && groups > 4) w.pressure = double(*v) / 10;
  if (const auto v = group(logging ? 9 : 7)) w.humidity = qelRoundedFitting<int64_t>(double(*v) / 10);
  if (const auto v = group(logging ? 12 : 11)) w.rainSinceMidnight = double(*v) / 100;
  draft.station.weather = std::move(w);
}

size_t decodeStorm(Bytes info, size_t index, QelStation& station) {
  if (index > info.size() || info.size() - index < 3 || info[index] != '/') return index;
  const std::string type = escapedText(info.subspan(index + 1, 2));
  bool known = false;
  for (const std::string_view candidate : stormTypes) known = known || type == candidate;
  if (!known) return index;

  QelStationWeather::Storm storm;
  size_t j = index + 3;
  const auto element = [&](uint8_t marker, size_t digits, std::optional<int64_t>& field) {
    if (j < info.size() && info[j] == marker && info.size() - j - 1 >= digits) {
      field = decimalValue(info.subspan(j + 1, digits));
      j += 1 + digits;
    }
  };
  element('/', 3, storm.sustainedKnots);
  element('^', 3, storm.gustKnots);
  element('/', 4, storm.pressureMbar);
  element('>', 3, storm.hurricaneRadius);
  element('&', 3, storm.stormRadius);
  element('%', 3, storm.galeRadius);
  storm.type = type;
  storm.directionDegrees = station.course;
  storm.speedKnots = station.speed;
  QelStationWeather weather = station.weather ? *station.weather : QelStationWeather{};
  weather.storm = std::move(storm);
  station.weather = std::move(weather);
  return j;
}

}  // namespace QelAprsDecoder

// The status beacons: receivers' and trackers' status tokens, the receiver's RF token and the
// Davis weather gateways' tokens.

#include <utility>

#include "feeds/ogn/decoders/ogn.h"
#include "feeds/ogn/decoders/ogn_text.h"

namespace ogn_status_detail {

// Compares with a fresh Status, so the parsers need not report separately whether they set a
// field.
bool isEmpty(const QelGlider::Status& s) { return s == QelGlider::Status{}; }

}  // namespace ogn_status_detail

// Splits at the first three dots at most, so a platform may contain dots itself: "0.2.8.RPI.GPU"
// gives "0.2.8" and "RPI.GPU", while "0.2.8" gives a version without a platform. A body that does
// not begin with three numeric parts comes back whole as the version.
std::pair<std::string, std::optional<std::string>> QelOgn::splitVersion(std::string_view body) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (parts.size() < 3) {
    const size_t dot = body.find('.', start);
    if (dot == std::string_view::npos) break;
    parts.push_back(body.substr(start, dot - start));
    start = dot + 1;
  }
  parts.push_back(body.substr(start));
  if (parts.size() < 3) return {std::string(body), std::nullopt};
  for (size_t i = 0; i < 3; ++i)
    if (parts[i].empty() || !qel_ogn_text::allNumeric(parts[i])) return {std::string(body), std::nullopt};
  std::string version = std::string(parts[0]) + "." + std::string(parts[1]) + "." + std::string(parts[2]);
  if (parts.size() == 4) return {std::move(version), std::string(parts[3])};
  return {std::move(version), std::nullopt};
}

bool QelOgn::parseRf(std::string_view text, QelGlider::Status& status) {
  using qel_ogn_text::split;
  // All changes go to a copy that replaces `status` only at the end, so a token that fails halfway
  // leaves no partial values. Fields the token does not mention keep their earlier values.
  QelGlider::Status s = status;
  std::string_view remainder = text;
  if (const size_t ppm = text.find("ppm/"); ppm != std::string_view::npos) {
    const std::string_view head = text.substr(0, ppm);
    // The search starts at 1 to skip the first number's own sign. In "+38+2.4ppm/+1.7dB" the head
    // is "+38+2.4", the sign is found at 3, and the two corrections are +38 and +2.4.
    const size_t sign = head.size() > 1 ? head.find_first_of("+-", 1) : std::string_view::npos;
    if (sign == std::string_view::npos) return false;
    s.rfCorrectionManual = parseInteger(head.substr(0, sign), Sign::required);
    s.rfCorrectionAutomatic = parseDecimal(head.substr(sign), Sign::required);
    if (!s.rfCorrectionManual || !s.rfCorrectionAutomatic) return false;
    remainder = text.substr(ppm + 4);
  }
  // The correction part may be missing, but the noise figure may not. In
  // "+1.7dB/-7.5dB@10km[22365]" the first "dB" ends the noise, and the signal segments follow.
  const size_t dB = remainder.find("dB");
  if (dB == std::string_view::npos) return false;
  s.noise = parseDecimal(remainder.substr(0, dB), Sign::optional);
  if (!s.noise) return false;
  std::string_view rest = remainder.substr(dB + 2);
  static constexpr std::string_view kMarker = "dB@10km[";
  // Each round takes one segment from its slash through its closing bracket, so `rest` must be
  // empty or start with the next slash.
  while (!rest.empty()) {
    if (rest.front() != '/') return false;
    const std::string_view segment = rest.substr(1);
    const size_t marker = segment.find(kMarker);
    const size_t close = segment.find(']');
    // The bracket must close after the marker, otherwise the length computed for the list below
    // would wrap around, being unsigned.
    if (marker == std::string_view::npos || close == std::string_view::npos || close < marker + kMarker.size())
      return false;
    const auto signal = parseDecimal(segment.substr(0, marker), Sign::optional);
    const auto list = split(segment.substr(marker + kMarker.size(), close - marker - kMarker.size()), '/', false);
    if (!signal) return false;
    // The count of numbers in the brackets tells the two segment kinds apart:
    // "/-7.5dB@10km[22365]" sets the signal and messages of the senders, "/+11.2dB@10km[89/177]"
    // sets the good senders' signal, 89 good senders and 177 good and bad.
    if (list.size() == 1) {
      s.sendersSignal = signal;
      s.sendersMessages = parseInteger(list[0], Sign::none);
      if (!s.sendersMessages) return false;
    } else if (list.size() == 2) {
      s.goodSendersSignal = signal;
      s.goodSenders = parseInteger(list[0], Sign::none);
      s.goodAndBadSenders = parseInteger(list[1], Sign::none);
      if (!s.goodSenders || !s.goodAndBadSenders) return false;
    } else {
      return false;
    }
    rest = segment.substr(close + 1);
  }
  status = std::move(s);
  return true;
}

// Tries the known token shapes in turn and returns true once one has been stored. `s` is unchanged
// when the result is false, because values that belong together are all parsed before the first is
// assigned. Some shapes reject a malformed token at once, others let it go on to the tests below;
// either way the caller keeps an unmatched token as text.
bool QelOgn::parseStatusField(std::string_view token, QelGlider::Status& s) {
  using namespace qel_ogn_text;
  std::string_view inside;
  if (token.starts_with("CPU:"))
    if (auto v = parseDecimal(token.substr(4), Sign::none)) return s.cpuLoad = v, true;
  if (between(token, "RAM:", "MB", inside)) {
    const auto parts = split(inside, '/', false);
    if (parts.size() != 2) return false;
    const auto available = parseDecimal(parts[0], Sign::none), total = parseDecimal(parts[1], Sign::none);
    if (!available || !total) return false;
    s.ramFree = available;
    s.ramTotal = total;
    return true;
  }
  // For "NTP:0.4ms/-1.5ppm" the text inside is "0.4ms/-1.5", so "ms" still has to be cut from the
  // first part before it is read.
  if (between(token, "NTP:", "ppm", inside)) {
    const auto parts = split(inside, '/', false);
    std::string_view offsetText;
    if (parts.size() != 2 || !parts[0].ends_with("ms")) return false;
    offsetText = parts[0].substr(0, parts[0].size() - 2);
    const auto offset = parseDecimal(offsetText, Sign::optional), correction = parseDecimal(parts[1], Sign::optional);
    if (!offset || !correction) return false;
    s.ntpOffset = offset;
    s.ntpCorrection = correction;
    return true;
  }
  if (token.ends_with("Acfts[1h]")) {
    // The 9 is the length of "Acfts[1h]": "4/5Acfts[1h]" leaves "4/5", which gives 4 visible
    // senders and 5 senders.
    const auto parts = split(token.substr(0, token.size() - 9), '/', false);
    if (parts.size() != 2) return false;
    const auto visible = parseInteger(parts[0], Sign::none), heard = parseInteger(parts[1], Sign::none);
    if (!visible || !heard) return false;
    s.visibleSenders = visible;
    s.senders = heard;
    return true;
  }
  if (between(token, "Lat:", "s", inside))
    if (auto v = parseDecimal(inside, Sign::none)) return s.latency = v, true;
  if (token.starts_with("RF:")) return parseRf(token.substr(3), s);
  if (between(token, "GeoidSepar:", "m", inside))
    if (auto v = parseInteger(inside, Sign::optional)) return s.geoidSeparation = v, true;
  if (token.starts_with("EGM") && token.ends_with('m')) {
    const size_t colon = token.find(':');
    // The colon must stand before the final "m", which keeps the length below from wrapping
    // around. "EGM96:+49m" has 10 characters and its colon at 5, so 3 characters, "+49", are read
    // and "EGM96" becomes the model.
    if (colon != std::string_view::npos && colon < token.size() - 1) {
      if (auto v = parseInteger(token.substr(colon + 1, token.size() - colon - 2), Sign::optional)) {
        s.geoidModel = std::string(token.substr(0, colon));
        s.geoidSeparation = v;
        return true;
      }
    }
  }
  if (token.ends_with("dBm")) {
    const size_t slash = token.find('/');
    // Ensures that the slash lies before "dBm" and that the length below cannot go under zero.
    // "14/-110.5dBm" has 12 characters and its slash at 2, so 6 characters, "-110.5", are read as
    // the noise level.
    if (slash != std::string_view::npos && slash + 3 < token.size()) {
      const auto power = parseInteger(token.substr(0, slash), Sign::none);
      const auto noise = parseDecimal(token.substr(slash + 1, token.size() - slash - 4), Sign::optional);
      if (power && noise) {
        s.transmitPower = power;
        s.noiseLevel = noise;
        return true;
      }
    }
  }
  if (strictSuffix(token, "degC", inside))
    if (auto v = parseDecimal(inside, Sign::optional)) return s.temperature = v, true;
  if (strictSuffix(token, "hPa", inside))
    if (auto v = parseDecimal(inside, Sign::none)) return s.pressure = v, true;
  if (strictSuffix(token, "%", inside))
    if (auto v = parseDecimal(inside, Sign::none)) return s.humidity = v, true;
  if (strictSuffix(token, "/min", inside))
    if (auto v = parseInteger(inside, Sign::none)) return s.packetsPerMinute = v, true;
  // "10sat/2/41dB" gives 10 satellites, fix quality 2 and signal 41. The third part may be absent,
  // and an earlier signal then stays, but a third part that cannot be read rejects the whole
  // token.
  if (token.find("sat/") != std::string_view::npos) {
    const auto parts = split(token, '/', true);
    if ((parts.size() != 2 && parts.size() != 3) || !parts[0].ends_with("sat")) return false;
    const auto satellites = parseInteger(parts[0].substr(0, parts[0].size() - 3), Sign::none);
    const auto fix = parseInteger(parts[1], Sign::none);
    if (!satellites || !fix) return false;
    std::optional<double> signal;
    if (parts.size() == 3) {
      if (!parts[2].ends_with("dB")) return false;
      signal = parseDecimal(parts[2].substr(0, parts[2].size() - 2), Sign::optional);
      if (!signal) return false;
    }
    s.satellites = satellites;
    s.fixQuality = fix;
    if (signal) s.satelliteSignal = signal;
    return true;
  }
  if (token.starts_with("Soft=")) return s.software = std::string(token.substr(5)), true;
  if (token.starts_with("UP:")) return s.uptime = std::string(token.substr(3)), true;
  // Keeps the whole token, suffix included, whereas "UP:" above is cut off. Readers of `uptime`
  // therefore meet both forms.
  if (token.ends_with("_d_uptime")) return s.uptime = std::string(token), true;
  if (strictSuffix(token, "dB", inside))
    if (auto v = parseDecimal(inside, Sign::optional)) return s.signal = v, true;
  if (strictSuffix(token, "kHz", inside))
    if (auto v = parseDecimal(inside, Sign::optional)) return s.frequencyOffset = v, true;
  if (strictSuffix(token, "e", inside))
    if (auto v = parseInteger(inside, Sign::none)) return s.bitErrors = v, true;
  if (strictSuffix(token, "V", inside))
    if (auto v = parseDecimal(inside, Sign::optional)) return s.voltage = v, true;
  if (strictSuffix(token, "A", inside))
    if (auto v = parseDecimal(inside, Sign::none)) return s.amperage = v, true;
  // The sign is required here, unlike for "degC" above, so "+51.9C" is a temperature and "51.9C"
  // is not. Both forms write the same field, and the later token wins.
  if (strictSuffix(token, "C", inside))
    if (auto v = parseDecimal(inside, Sign::required)) return s.temperature = v, true;
  if (strictSuffix(token, "m", inside))
    if (auto v = parseInteger(inside, Sign::optional)) return s.altitudeMetres = v, true;
  return false;
}

void QelOgn::parseStatusTokens(const std::vector<std::string_view>& tokens, std::string_view toCall,
                               QelGlider& glider) {
  using namespace qel_ogn_text;
  // Davis tokens have a grammar of their own and go to parseDavis() whole; `glider.status` is not
  // touched on this path.
  if (toCall == kDavisDestination) {
    glider.davis = parseDavis(tokens);
    glider.isReceiver = true;
    return;
  }
  const bool tracker = toCall == kTrackerDestination;
  QelGlider::Status s;
  // Set by tokens that mark the sender as a receiver even when its destination does not say so.
  bool taken = false;
  std::vector<std::string> other;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view token = tokens[i];
    if (i == 0 && token.size() >= 2 && token.front() == 'v') {
      const std::string_view body = token.substr(1);
      // A tracker's digits-only "v05" is a software version, kept as the text "05". Any other
      // first token starting with "v" is split into version and platform.
      if (tracker && allNumeric(body)) {
        glider.softwareVersion = std::string(body);
      } else {
        auto [version, platform] = splitVersion(body);
        s.version = std::move(version);
        s.platform = std::move(platform);
        taken = true;
      }
      continue;
    }
    // Later version tokens of a tracker are one letter and two digits: "h03" sets the hardware
    // version to "03". The length test also keeps front() away from an empty token.
    if (tracker && codePoints(token) == 3 && (token.front() == 'h' || token.front() == 'v') &&
        allNumeric(token.substr(1))) {
      (token.front() == 'h' ? glider.hardwareVersion : glider.softwareVersion) = std::string(token.substr(1));
      continue;
    }
    if (auto name = parseName(token)) {
      glider.fanetName = std::move(name);
      continue;
    }
    if (parseStatusField(token, s)) {
      // Reached only when the token was parsed, so a malformed "CPU:" does not mark a receiver.
      // Other fields, such as voltage or satellites, do not settle it either.
      if (token.starts_with("CPU:") || token.starts_with("UP:") || token.starts_with("RF:") ||
          token.ends_with("Acfts[1h]") || token.ends_with("_d_uptime"))
        taken = true;
      continue;
    }
    // Copies the text, so the glider does not depend on the buffer behind `tokens`.
    other.emplace_back(token);
  }
  if (!other.empty()) s.other = std::move(other);
  // Replaces the glider's status as a whole rather than merging the two, but leaves it alone when
  // these tokens gave nothing. Unrecognised tokens count as content, which is why `other` is moved
  // in first.
  if (!ogn_status_detail::isEmpty(s)) glider.status = std::move(s);
  // Only ever sets the flag; a glider already marked as a receiver stays one.
  if (taken || isReceiverDestination(toCall)) glider.isReceiver = true;
}

// Matches each token against the gateway's shapes and keeps the rest in `other`. A token whose
// shape fits but whose numbers do not parse falls through to the later tests, and a repeated kind
// overwrites the earlier values.
QelGlider::Davis QelOgn::parseDavis(const std::vector<std::string_view>& tokens) {
  using namespace qel_ogn_text;
  QelGlider::Davis d;
  std::vector<std::string> other;
  for (const std::string_view token : tokens) {
    const auto parts = split(token, '/', true);
    std::string_view inside;
    if (const size_t colon = token.find(':'); colon != std::string_view::npos) {
      const auto packets = parseInteger(token.substr(0, colon), Sign::none);
      // "120:7" means 120 packets from transmitter 7. Both sides must be integers, or the token is
      // tried against the other shapes.
      const auto transmitter = parseInteger(token.substr(colon + 1), Sign::none);
      if (packets && transmitter) {
        d.packets = packets;
        d.transmitter = transmitter;
        continue;
      }
    }
    // "2.6s/15ms" gives interval 2.6 and jitter 15, each kept in the unit it was sent in.
    if (parts.size() == 2 && parts[0].ends_with('s') && parts[1].ends_with("ms")) {
      const auto interval = parseDecimal(parts[0].substr(0, parts[0].size() - 1), Sign::none);
      const auto jitter = parseInteger(parts[1].substr(0, parts[1].size() - 2), Sign::none);
      if (interval && jitter) {
        d.interval = interval;
        d.jitter = jitter;
        continue;
      }
    }
    if (parts.size() == 2 && parts[0].ends_with("dB") && parts[1].ends_with("kHz")) {
      const auto signal = parseDecimal(parts[0].substr(0, parts[0].size() - 2), Sign::optional);
      const auto offset = parseDecimal(parts[1].substr(0, parts[1].size() - 3), Sign::optional);
      if (signal && offset) {
        d.signal = signal;
        d.frequencyOffset = offset;
        continue;
      }
    }
    if (token.ends_with("kt") && (parts.size() == 2 || parts.size() == 3)) {
      std::string_view speedText = parts[1];
      // The unit stands on the last part only: in "290/7.5kt" it follows the speed and is cut
      // here, in "290/7.5/12kt" it follows the gust and is cut below.
      if (speedText.ends_with("kt")) speedText.remove_suffix(2);
      const auto direction = parseInteger(parts[0], Sign::none);
      const auto speed = parseDecimal(speedText, Sign::none);
      if (direction && speed) {
        d.windDirection = direction;
        d.windSpeed = speed;
        // An unreadable gust is dropped without losing the direction and speed already stored.
        if (parts.size() == 3 && parts[2].size() >= 2)
          if (auto gust = parseDecimal(parts[2].substr(0, parts[2].size() - 2), Sign::none)) d.windGust = gust;
        continue;
      }
    }
    if (strictSuffix(token, "W/m2", inside))
      if (auto v = parseDecimal(inside, Sign::none)) {
        d.solar = v;
        continue;
      }
    if (strictSuffix(token, "mm/h", inside))
      if (auto v = parseDecimal(inside, Sign::none)) {
        d.rainRate = v;
        continue;
      }
    // The number is stored as sent, without conversion: "71F" gives 71, while the temperature in
    // Status comes from Celsius tokens.
    if (strictSuffix(token, "F", inside))
      if (auto v = parseDecimal(inside, Sign::optional)) {
        d.temperature = v;
        continue;
      }
    if (strictSuffix(token, "%", inside))
      if (auto v = parseDecimal(inside, Sign::none)) {
        d.humidity = v;
        continue;
      }
    other.emplace_back(token);
  }
  if (!other.empty()) d.other = std::move(other);
  return d;
}

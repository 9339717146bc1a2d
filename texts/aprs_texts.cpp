/*
 * Turns the optional fields of one station, object or item into short one-line texts, keeping no
 * state between calls. The kind, wind, device and path functions each derive one fact, and the
 * traffic line and summary parts are assembled from them. Both assemblers deal with objects and
 * items first and return early, so the later branches see stations only. Absent input gives either
 * an absent result or a part left out of the line, while the kind name falls back to a general
 * word.
 */
#include "texts/aprs_texts.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/text.h"
#include "texts/aprs_vocabulary.h"
#include "texts/display_formats.h"

namespace aprs_texts_detail {

constexpr std::string_view kSeparator = " · ";

// Adds a part to a " · " line; empty parts are left out.
void appendPart(std::string& line, std::string_view part) {
  // The empty check comes before the separator, so an empty part can't leave a dangling dot. The
  // separator is added only when the line already holds text.
  if (part.empty()) return;
  if (!line.empty()) line += kSeparator;
  line += part;
}

bool isObjectOrItem(const QelStation& station) {
  return station.kind == QelStation::Kind::object || station.kind == QelStation::Kind::item;
}

// The two plain symbol tables, slash and a single backslash. Any other table text is treated as an
// overlay by qelKindName.
bool isBaseTable(std::string_view table) { return table == "/" || table == "\\"; }

// Counts code points, not bytes. The loop has no step for i because qelNextCodePoint moves it on
// through the reference.
size_t characterCount(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) qelNextCodePoint(text, i);
  return count;
}

// A vendor short and plain enough to stand before a radio's model ("Yaesu FT5D").
bool isShortPlainVendor(std::string_view vendor) {
  size_t count = 0;
  for (size_t i = 0; i < vendor.size(); ++count) {
    const char32_t c = qelNextCodePoint(vendor, i);
    // The count rises after the body, so it is 12 when the thirteenth character is reached: twelve
    // letters or blanks pass, thirteen fail. A digit, hyphen or dot fails at any place.
    if (count >= 12) return false;
    if (c != U' ' && !qelIsUnicodeLetter(c)) return false;
  }
  return true;
}

bool isVendorClass(std::string_view deviceClass) {
  return deviceClass == "ht" || deviceClass == "rig" || deviceClass == "tracker" ||
         deviceClass == "dstar";
}

// Keeps what follows the last blank, so a heading ending in " NE" gives "NE" and one without a
// blank is kept whole. The result is a view into the argument's characters and must not outlive
// them.
std::string_view compassPoint(std::string_view heading) {
  const size_t blank = heading.rfind(' ');
  return blank == std::string_view::npos ? heading : heading.substr(blank + 1);
}

std::string kindAndOriginator(const QelStation& station) {
  std::string text = qelKindName(station);
  if (station.originator && !station.originator->empty()) text += " by " + *station.originator;
  return text;
}

}  // namespace aprs_texts_detail

namespace aprs_texts_d = aprs_texts_detail;

// Temperature and wind speed are tested for presence, not value, so a reported 0 still counts as
// weather.
bool qelHasWeather(const QelStation& station) {
  if (!station.weather) return false;
  const QelStationWeather& w = *station.weather;
  return w.temperature || w.windSpeed || w.humidity || w.pressure || w.rainLastHour || w.storm ||
         w.floodLevel;
}

// The checks run from most to least specific: object or item, overlay description, symbol
// category, symbol description. The weather and movement tests at the end are reached only without
// a symbol, because the symbol branch returns on every route.
std::string qelKindName(const QelStation& station) {
  if (station.kind == QelStation::Kind::item) return "Item";
  if (station.kind == QelStation::Kind::object) return "Object";
  if (station.symbol) {
    const QelAprsSymbol& symbol = *station.symbol;
    const bool baseTable = aprs_texts_d::isBaseTable(symbol.table);
    if (!baseTable) {
      const auto& overlays = QelAprsSymbol::overlayDescriptions();
      // Overlay descriptions are keyed by the table text followed by the code, and a match wins
      // over the symbol's category.
      if (const auto it = overlays.find(symbol.table + symbol.code); it != overlays.end())
        return it->second;
    }
    using Category = QelAprsSymbol::Category;
    switch (symbol.category()) {
      case Category::vehicle:
        return "Mobile";
      case Category::weather:
        return "Weather station";
      case Category::digipeater:
        return "Digipeater";
      case Category::gateway:
        return baseTable ? "HF gateway" : "Gateway";
      case Category::home:
        return "Home station";
      case Category::emergency:
        return "Emergency";
      case Category::aircraft:
      case Category::balloon:
      case Category::boat:
      case Category::person:
      case Category::other:
        break;
    }
    return symbol.symbolDescription().value_or("Station");
  }
  if (qelHasWeather(station)) return "Weather station";
  return station.isMobile() ? "Mobile" : "Station";
}

std::optional<std::string> qelWindText(const QelStation& station) {
  if (!station.weather || !station.weather->windSpeed) return std::nullopt;
  const double speed = *station.weather->windSpeed;
  // The limit matches the rounding below: 0.4 reads "Calm", while 0.5 rounds up to "1 mph", so "0
  // mph" doesn't appear.
  if (speed < 0.5) return "Calm";
  std::string text = std::to_string(qelRoundedInteger(speed)) + " mph";
  if (const auto& direction = station.weather->windDirection) {
    text += ' ';
    text += aprs_texts_d::compassPoint(headingText(*direction));
  }
  return text;
}

std::optional<std::string> qelDeviceText(const QelStation& station) {
  // A model given as "Unknown" counts as no model, which lets the weather unit supply the name
  // instead.
  if (station.deviceModel && *station.deviceModel != "Unknown") {
    const std::string_view deviceClass =
        station.deviceClass ? std::string_view(*station.deviceClass) : "";
    if (aprs_texts_d::isVendorClass(deviceClass) && station.deviceVendor &&
        aprs_texts_d::isShortPlainVendor(*station.deviceVendor))
      return *station.deviceVendor + " " + *station.deviceModel;
    return *station.deviceModel;
  }
  if (station.weather && station.weather->unitType) {
    const std::string& code = *station.weather->unitType;
    std::string name = weatherUnitName(code);
    // weatherUnitName returns an unlisted code unchanged, so equality means there is no name to
    // show: "Dvs" gives "Davis", an unlisted code gives nothing.
    if (name == code) return std::nullopt;
    return name;
  }
  return std::nullopt;
}

std::optional<std::string> qelPathText(const QelStation& station) {
  if (!station.path) return std::nullopt;
  const QelAprsPath& path = *station.path;
  // Either mark of network delivery settles the answer before the hops are looked at.
  if (path.network || path.qConstruct) {
    if (!path.gateway) return "Internet";
    return "via " + *path.gateway;
  }
  const QelAprsPath::Hop* lastUsed = nullptr;
  // Keeps overwriting, so the last used hop wins: with A and B used and C unused, B remains. Its
  // call serves only when lastDigipeater names nobody.
  for (const auto& hop : path.hops)
    if (hop.used) lastUsed = &hop;
  if (!lastUsed) return "Direct";
  if (auto digipeater = path.lastDigipeater()) return "via " + *digipeater;
  return "via " + lastUsed->call;
}

std::optional<double> qelAmbiguityMinutes(const QelStation& station) {
  // A position sent as a grid square ignores the ambiguity digit: four characters give 60 minutes,
  // any other length 3.
  if (station.positionForm == QelStation::PositionForm::gridSquare && station.gridSquare)
    return aprs_texts_d::characterCount(*station.gridSquare) == 4 ? 60.0 : 3.0;
  if (!station.ambiguity || *station.ambiguity < 1) return std::nullopt;
  static constexpr std::array<double, 4> radii = {0.1, 1, 10, 60};
  // Ambiguity 2 reads index 1, a radius of 1 minute, and 7 is capped to 4 and gives 60. The test
  // for values below 1 keeps the index from going negative.
  return radii[size_t(std::min<int64_t>(*station.ambiguity, 4) - 1)];
}

std::string qelTrafficDetail(const QelStation& station) {
  std::string line;
  if (aprs_texts_d::isObjectOrItem(station)) {
    line = aprs_texts_d::kindAndOriginator(station);
    // The comment stands in only when there is no frequency.
    if (station.frequencyMHz)
      aprs_texts_d::appendPart(line, frequencyText(*station.frequencyMHz));
    else if (station.comment)
      aprs_texts_d::appendPart(line, *station.comment);
    return line;
  }
  // Weather is tested before movement, so a moving station that reports weather gets the weather
  // line.
  if (qelHasWeather(station)) {
    line = "Weather";
    if (station.weather->temperature)
      aprs_texts_d::appendPart(line, fahrenheitText(*station.weather->temperature));
    if (const auto wind = qelWindText(station)) aprs_texts_d::appendPart(line, *wind);
    return line;
  }
  line = qelKindName(station);
  if (station.isMobile()) {
    if (station.speed) aprs_texts_d::appendPart(line, std::to_string(*station.speed) + " kt");
    if (station.course) {
      char course[32];
      // Course 7 is written "007°", and 360 wraps to "000°".
      std::snprintf(course, sizeof course, "%03lld°",
                    static_cast<long long>(*station.course % 360));
      aprs_texts_d::appendPart(line, course);
    }
    if (station.micEMessage && *station.micEMessage != "Off Duty")
      aprs_texts_d::appendPart(line, *station.micEMessage);
    if (station.deviceModel && *station.deviceModel != "Unknown")
      aprs_texts_d::appendPart(line, *station.deviceModel);
    return line;
  }
  if (const auto path = qelPathText(station)) aprs_texts_d::appendPart(line, *path);
  if (station.frequencyMHz) aprs_texts_d::appendPart(line, frequencyText(*station.frequencyMHz));
  return line;
}

std::vector<std::string> qelSummaryParts(const QelStation& station) {
  std::vector<std::string> parts;
  if (aprs_texts_d::isObjectOrItem(station)) {
    parts.push_back(aprs_texts_d::kindAndOriginator(station));
    // Comparing with true leaves out both an absent flag and an explicit false.
    if (station.isKilled == true) parts.emplace_back("Killed");
    return parts;
  }
  parts.push_back(qelKindName(station));
  if (auto device = qelDeviceText(station); device && !device->empty())
    parts.push_back(std::move(*device));
  // "Off Duty" is dropped for mobile stations only; a station that isn't mobile still shows it.
  if (station.micEMessage && !station.micEMessage->empty() &&
      !(*station.micEMessage == "Off Duty" && station.isMobile()))
    parts.push_back(*station.micEMessage);
  return parts;
}

std::string roundedUnitText(double value, std::string_view suffix) {
  // Rounding to an integer first means -0.4 is written "0", without a minus sign.
  std::string text = std::to_string(qelRoundedInteger(value));
  text += suffix;
  return text;
}

std::string fahrenheitText(double fahrenheit) { return roundedUnitText(fahrenheit, " °F"); }

std::string hectopascalText(double hectopascals) { return roundedUnitText(hectopascals, " hPa"); }

std::string inchesText(double inches) { return qelLocaleNumberText(inches, 2, 2) + " in"; }

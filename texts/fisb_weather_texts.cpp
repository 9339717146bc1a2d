/*
 * Words weather elements, times and temperatures, and provides the row helper that the detail
 * sections are built with. The same elements are worded twice: weatherSummaryParts keeps them
 * short for a list row, while appendWeatherRows spells them out through the description functions.
 * Missing data travels as an empty optional or an empty text, and appendUniqueRow drops both, so a
 * row exists only when there is something to show.
 */
#include "texts/fisb_weather_texts.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "common/decimal_text.h"
#include "common/text.h"
#include "texts/display_formats.h"

namespace {

// Pads to the three digits customary for directions and cloud heights: 70 becomes "070".
std::string padded3(int64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%03lld", static_cast<long long>(value));
  return buffer;
}

// Rejects values that are not finite or are beyond 1e15, since converting a double that time_t
// can't hold is undefined. Rounding down keeps times before 1970 in the right second: -0.5 becomes
// -1, not 0.
std::optional<std::time_t> timeOf(QelDate date) {
  const double unix = date.unixSeconds();
  if (!std::isfinite(unix) || std::fabs(unix) > 1e15) return std::nullopt;
  return static_cast<std::time_t>(std::floor(unix));
}

}  // namespace

// Keeps the labels within one list unique and the rows in call order. An absent or empty value
// adds nothing and uses up no number.
void appendUniqueRow(std::vector<QelDetailRow>& rows, std::string_view label, const std::optional<std::string>& value) {
  if (!value || value->empty()) return;
  const auto taken = [&](const std::string& name) {
    for (const auto& row : rows)
      if (row.label == name) return true;
    return false;
  };
  std::string name(label);
  // Starts at 2 and tests the numbered label as well: with "Altimeter" and "Altimeter (2)"
  // present, the next is "Altimeter (3)".
  for (int n = 2; taken(name); ++n) name = std::string(label) + " (" + std::to_string(n) + ")";
  rows.push_back({std::move(name), *value});
}

// Gives one moment in both zones, as in "Jan 5 18:30 UTC (19:30 CET)". Month and day are those of
// UTC, and the local part follows the time zone of the process.
std::string utcAndLocalTimeText(QelDate date) {
  static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto seconds = timeOf(date);
  std::tm utc{};
  std::tm local{};
  // An unusable time gives an empty text, which makes appendUniqueRow leave the row out. The _r
  // functions fill the caller's structs, so the two results don't overwrite each other.
  if (!seconds || !gmtime_r(&*seconds, &utc) || !localtime_r(&*seconds, &local)) return "";
  char zone[64] = "";
  std::strftime(zone, sizeof zone, "%Z", &local);
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%s %d %02d:%02d UTC (%02d:%02d %s)", months[size_t(utc.tm_mon) % 12],
                utc.tm_mday, utc.tm_hour, utc.tm_min, local.tm_hour, local.tm_min, zone);
  return buffer;
}

std::string productTimeText(const QelFisbProduct& product) {
  char sent[64];
  // Puts the time fields as sent next to the product time. Month and day are shown only when both
  // are there; otherwise the hour and minute stand alone.
  if (product.apduMonth && product.apduDay)
    std::snprintf(sent, sizeof sent, " (sent as %02d/%02d %02d:%02d)", *product.apduMonth, *product.apduDay,
                  product.apduHour, product.apduMinute);
  else
    std::snprintf(sent, sizeof sent, " (sent as %02d:%02d)", product.apduHour, product.apduMinute);
  return utcAndLocalTimeText(product.productTime) + sent;
}

// Keeps close to the coded form and to the order of a report: wind, visibility, weather, sky.
std::vector<std::string> weatherSummaryParts(const QelWeatherElements& e) {
  std::vector<std::string> parts;
  if (e.windSpeed) {
    // Zero speed is tested first, so a direction or gust sent with it is not shown.
    if (*e.windSpeed == 0) {
      parts.emplace_back("Calm");
    } else {
      // Direction, speed and gust combine as in "270@15G25", or "VRB@5" for a variable wind.
      std::string wind = e.isWindVariable ? "VRB" : padded3(e.windDirection.value_or(0));
      wind += "@" + std::to_string(*e.windSpeed);
      if (e.windGust) wind += "G" + std::to_string(*e.windGust);
      parts.push_back(std::move(wind));
    }
  }
  if (e.visibilityText) parts.push_back(*e.visibilityText);
  for (const auto& weather : e.weather) parts.push_back(weather);
  if (e.clearSky) parts.push_back(*e.clearSky);
  if (e.verticalVisibility) parts.push_back("VV" + std::to_string(*e.verticalVisibility / 100));
  // Only the first two layers are listed, to keep the line short. Heights are in hundreds of feet,
  // so BKN at 2500 with type CB gives "BKN025CB", and a missing height gives "///".
  for (size_t i = 0; i < e.clouds.size() && i < 2; ++i) {
    const auto& cloud = e.clouds[i];
    parts.push_back(cloud.cover + (cloud.height ? padded3(*cloud.height / 100) : "///") + cloud.type.value_or(""));
  }
  return parts;
}

std::optional<std::string> windDescription(const QelWeatherElements& e) {
  if (!e.windSpeed) return std::nullopt;
  if (*e.windSpeed == 0) return "Calm";
  // Any unit other than MPS or KMH, an empty one included, is shown as knots.
  const std::string unit = e.windUnit == "MPS" ? "m/s" : e.windUnit == "KMH" ? "km/h" : "kt";
  std::string text = e.isWindVariable ? "Variable at " : headingText(e.windDirection.value_or(0)) + " at ";
  text += std::to_string(*e.windSpeed) + " " + unit;
  if (e.windGust) text += ", gusting " + std::to_string(*e.windGust);
  return text;
}

std::optional<std::string> visibilityDescription(const QelWeatherElements& e) {
  if (!e.visibility) return std::nullopt;
  const double miles = *e.visibility;
  const std::string number =
      miles < 10 ? qelLocaleNumberText(miles, 0, 2) : qelLocaleNumberText(std::trunc(miles), 0, 0);
  const std::string prefix = e.isVisibilityPlus ? "More than " : e.isVisibilityMinus ? "Less than " : "";
  std::string text = prefix + number + " SM";
  if (e.visibilityText) text += " (" + *e.visibilityText + ")";
  return text;
}

std::optional<std::string> skyDescription(const QelWeatherElements& e) {
  std::vector<std::string> parts;
  if (e.clearSky) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> names = {{
        {"CLR", "Clear below 12,000 ft (CLR)"},
        {"SKC", "Sky clear (SKC)"},
        {"NCD", "No clouds detected (NCD)"},
        {"NSC", "No significant cloud (NSC)"},
    }};
    // Starts from the code as sent, so one without an entry in the table still appears.
    std::string text = *e.clearSky;
    for (const auto& [code, name] : names)
      if (code == *e.clearSky) text = name;
    parts.push_back(std::move(text));
  }
  if (e.verticalVisibility) parts.push_back("Vertical visibility " + groupedFeetText(*e.verticalVisibility));
  for (const auto& cloud : e.clouds) {
    // An unknown cover code is kept as it is.
    std::string text = cloud.cover == "FEW"   ? "Few"
                       : cloud.cover == "SCT" ? "Scattered"
                       : cloud.cover == "BKN" ? "Broken"
                       : cloud.cover == "OVC" ? "Overcast"
                                              : cloud.cover;
    // Any type other than CB is worded as towering cumulus.
    if (cloud.type) text += *cloud.type == "CB" ? " cumulonimbus" : " towering cumulus";
    text += " at ";
    text += cloud.height ? groupedFeetText(*cloud.height) : "unknown height";
    parts.push_back(std::move(text));
  }
  if (parts.empty()) return std::nullopt;
  return qelJoined(parts, ", ");
}

// Reads a group from left to right: sign, then VC, then pairs of letters. "-SHRA" gives "Light
// showers of rain". The order matters, because the sign and VC must be gone before the rest is cut
// into pairs.
std::string weatherPhenomenonDescription(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 30> words = {{
      {"MI", "shallow"}, {"PR", "partial"}, {"BC", "patches of"}, {"DR", "low drifting"},
      {"BL", "blowing"}, {"SH", "showers of"}, {"TS", "thunderstorm"}, {"FZ", "freezing"},
      {"DZ", "drizzle"}, {"RA", "rain"}, {"SN", "snow"}, {"SG", "snow grains"},
      {"IC", "ice crystals"}, {"PL", "ice pellets"}, {"GR", "hail"}, {"GS", "small hail"},
      {"UP", "unknown precipitation"}, {"BR", "mist"}, {"FG", "fog"}, {"SS", "sandstorm"},
      {"FU", "smoke"}, {"VA", "volcanic ash"}, {"DU", "dust"}, {"SA", "sand"},
      {"HZ", "haze"}, {"PY", "spray"}, {"PO", "dust whirls"}, {"SQ", "squalls"},
      {"FC", "funnel cloud"}, {"DS", "duststorm"},
  }};
  if (code == "NSW") return "No significant weather";
  std::vector<std::string> parts;
  if (code.starts_with("-")) {
    parts.emplace_back("Light");
    code.remove_prefix(1);
  } else if (code.starts_with("+")) {
    parts.emplace_back("Heavy");
    code.remove_prefix(1);
  }
  const bool vicinity = code.starts_with("VC");
  if (vicinity) code.remove_prefix(2);
  // Stops when fewer than two characters are left, so a single trailing one is ignored. An unknown
  // pair stays as its letters.
  for (; code.size() >= 2; code.remove_prefix(2)) {
    const auto pair = code.substr(0, 2);
    std::string word(pair);
    for (const auto& [key, name] : words)
      if (key == pair) word = name;
    parts.push_back(std::move(word));
  }
  // With nothing after it, "showers of" loses its "of". This must happen before the vicinity words
  // are added: "VCSH" gives "Showers in the vicinity".
  if (!parts.empty() && parts.back() == "showers of") parts.back() = "showers";
  if (vicinity) parts.emplace_back("in the vicinity");
  std::string text = qelJoined(parts, " ");
  // Without a sign the first word comes from the table in lower case, so "BR" turns from "mist"
  // into "Mist". Only ASCII letters are changed.
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = char(text.front() - 'a' + 'A');
  return text;
}

// Shared by the METAR section and the TAF periods, which puts the weather in the same order in
// both. Elements that a report lacks add no row.
void appendWeatherRows(std::vector<QelDetailRow>& rows, const QelWeatherElements& e) {
  appendUniqueRow(rows, "Wind", windDescription(e));
  if (e.windFrom && e.windTo)
    appendUniqueRow(rows, "Wind varies", padded3(*e.windFrom) + "° to " + padded3(*e.windTo) + "°");
  appendUniqueRow(rows, "Visibility", visibilityDescription(e));
  appendUniqueRow(rows, "Runway visual range", qelJoined(e.runwayVisualRanges, ", "));
  std::vector<std::string> weather;
  // The code follows its description, so "-RA" reads "Light rain (-RA)".
  for (const auto& group : e.weather) weather.push_back(weatherPhenomenonDescription(group) + " (" + group + ")");
  appendUniqueRow(rows, "Weather", qelJoined(weather, ", "));
  appendUniqueRow(rows, "Sky", skyDescription(e));
  if (const auto ceiling = e.ceiling()) appendUniqueRow(rows, "Ceiling", groupedFeetText(*ceiling) + " AGL");
  appendUniqueRow(rows, "Wind shear", e.windShear);
}

std::string fixedTemperatureText(double celsius, int fractionDigits) {
  // The arithmetic is in double, so 9 / 5 loses nothing: 12 °C is 53.6 °F, shown as 54. The digits
  // asked for apply to Celsius only.
  const double fahrenheit = celsius * 9 / 5 + 32;
  return qelLocaleNumberText(celsius, fractionDigits, fractionDigits) + " °C (" + qelLocaleNumberText(fahrenheit, 0, 0) +
         " °F)";
}

std::string plainFixedText(double value, int fractionDigits) {
  // NaN is answered here and never reaches the decimal formatter.
  return std::isnan(value) ? "nan" : qelFixedDecimalText(value, fractionDigits);
}

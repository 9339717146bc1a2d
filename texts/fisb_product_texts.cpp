/*
 * Builds the title and the one-line summary of a stored product from its decoded report, and falls
 * back on the product kind, report number and graphics when there is none. The two public
 * functions check `product.report` first and only then hand over to a visitor that picks a branch
 * by the report's type. The visitors dereference the report unchecked, so they must not be called
 * without one. Wording for codes, weather, altitudes and wind levels comes from the shared text
 * helpers, which keeps the row in line with the detail sections.
 */
#include "texts/fisb_product_texts.h"

#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/text.h"
#include "texts/display_formats.h"
#include "texts/fisb_report_sections.h"
#include "texts/fisb_vocabulary.h"
#include "texts/fisb_weather_texts.h"

namespace {

std::string kindTitle(const QelFisbProduct& product) { return std::string(qelFisbKindTitle(product.kind)); }

// Returns a string of its own because callers pass temporaries, which are gone at the end of the
// statement.
std::string trimmed(const std::string& text) { return std::string(qelTrimWhitespaceAndNewlines(text)); }

// Only appends an "s", so it suits regular nouns: 1 gives "1 period", 0 gives "0 periods".
std::string plural(size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Needs `product.report` to be set. The branches are chosen at compile time, so each may use the
// members of its own report type only.
std::string reportTitle(const QelFisbProduct& product) {
  return std::visit(
      [&](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, QelMetar> || std::is_same_v<R, QelTaf> || std::is_same_v<R, QelWindsAloft>) {
          return r.station;
        } else if constexpr (std::is_same_v<R, QelPirep>) {
          return r.station ? "PIREP " + *r.station : "PIREP";
        } else if constexpr (std::is_same_v<R, QelNotam>) {
          // Without a number the text would end in a space; trimming leaves plain "TFR".
          if (product.kind == QelFisbKind::notamTfr) return trimmed("TFR " + r.number.value_or(""));
          // Collecting the parts first keeps a missing location or number from leaving a stray
          // space.
          std::vector<std::string> parts;
          if (product.location) parts.push_back(*product.location);
          if (r.number) parts.push_back(*r.number);
          return qelJoined(parts, " ");
        } else if constexpr (std::is_same_v<R, QelAdvisory>) {
          if (r.series) return *r.series;
          return kindTitle(product) + " " + r.office.value_or("");
        } else if constexpr (std::is_same_v<R, QelSuaSchedule>) {
          return r.name.value_or("SUA");
        } else if constexpr (std::is_same_v<R, QelFisbUnavailable>) {
          return r.product ? *r.product : kindTitle(product);
        } else {
          // Stops the build when the variant gains a report type that has no branch here, instead
          // of titling it as a G-AIRMET.
          static_assert(std::is_same_v<R, QelGAirmet>);
          return trimmed("G-AIRMET " + (r.element ? overlayElementName(*r.element) : std::string()));
        }
      },
      *product.report);
}

// Adds the facts in reading order to `parts`; the caller joins them. Needs `product.report` to be
// set. Unlike in reportTitle, the last branch has no type check, so a new report type needs its
// own branch ahead of it.
void appendReportSummary(std::vector<std::string>& parts, const QelFisbProduct& product) {
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, QelMetar>) {
          if (r.type == "SPECI") parts.emplace_back("SPECI");
          for (auto& token : weatherSummaryParts(r.elements)) parts.push_back(std::move(token));
          if (r.temperature) parts.push_back(std::to_string(*r.temperature) + "°C");
          if (r.altimeterInHg) parts.push_back("A" + plainFixedText(*r.altimeterInHg, 2));
        } else if constexpr (std::is_same_v<R, QelTaf>) {
          if (r.type != "TAF") {
            std::string type = r.type;
            // Strips each "TAF." so that only the qualifier is left: "TAF.AMD" becomes "AMD".
            for (size_t at; (at = type.find("TAF.")) != std::string::npos;) type.erase(at, 4);
            parts.push_back(std::move(type));
          }
          parts.push_back(r.validFromText + "/" + r.validToText);
          parts.push_back(plural(r.periods.size(), "period"));
        } else if constexpr (std::is_same_v<R, QelPirep>) {
          if (r.isUrgent) parts.emplace_back("Urgent");
          // The prefix is added only when the field lacks it, so "085" and "FL085" both read
          // "FL085".
          if (const auto level = r.fieldValue("FL")) parts.push_back(level->starts_with("FL") ? *level : "FL" + *level);
          if (const auto aircraft = r.fieldValue("TP")) parts.push_back(*aircraft);
          if (const auto turbulence = r.fieldValue("TB")) parts.push_back("Turb " + *turbulence);
          if (const auto icing = r.fieldValue("IC")) parts.push_back("Ice " + *icing);
        } else if constexpr (std::is_same_v<R, QelWindsAloft>) {
          if (r.forecastHours) parts.push_back(std::to_string(*r.forecastHours) + "-hour forecast");
          parts.push_back("valid " + r.validText + "Z");
          if (!r.levels.empty()) {
            // One level stands for the whole forecast: the first in list order at 9,000 ft or
            // higher, else the first of the list. With 3000, 6000, 9000 and 12000 it is 9000; with
            // 3000 and 6000 it is 3000. The result is the lowest such level only while the list is
            // in ascending order.
            const QelWindsAloft::Level* shown = &r.levels.front();
            for (const auto& level : r.levels) {
              if (level.altitude >= 9000) {
                shown = &level;
                break;
              }
            }
            parts.push_back(altitudeText(shown->altitude) + " " + windsLevelSummaryText(*shown));
          }
        } else if constexpr (std::is_same_v<R, QelNotam>) {
          parts.push_back(kindTitle(product));
          if (r.keyword) parts.push_back(*r.keyword);
          if (r.airspace) parts.push_back(*r.airspace);
        } else if constexpr (std::is_same_v<R, QelAdvisory>) {
          parts.push_back(kindTitle(product));
          if (r.hazard) parts.push_back(*r.hazard);
          if (r.validUntilText) parts.push_back("until " + *r.validUntilText + "Z");
        } else if constexpr (std::is_same_v<R, QelSuaSchedule>) {
          if (r.airspaceType) parts.push_back(suaAirspaceTypeName(*r.airspaceType));
          if (r.status) parts.push_back(suaStatusName(*r.status));
          // A range needs both ends; with one missing no altitude is shown.
          if (r.lowAltitude && r.highAltitude)
            parts.push_back(altitudeText(*r.lowAltitude) + " to " + altitudeText(*r.highAltitude));
        } else if constexpr (std::is_same_v<R, QelFisbUnavailable>) {
          parts.push_back(qelJoined(r.centers, ", "));
        } else {
          if (r.forecastHours) parts.push_back(std::to_string(*r.forecastHours) + "-hour");
          for (const auto& condition : r.conditions) parts.push_back(condition);
        }
      },
      *product.report);
}

}  // namespace

std::string fisbProductTitle(const QelFisbProduct& product) {
  if (product.report) return reportTitle(product);
  // The text record's number wins over that of the first graphic record. With neither, the kind
  // title stands alone.
  std::optional<int> reportNumber;
  if (product.textRecord) reportNumber = product.textRecord->reportNumber;
  else if (!product.graphics.empty()) reportNumber = product.graphics.front().reportNumber;
  if (!reportNumber) return kindTitle(product);
  std::string title = kindTitle(product) + " ";
  if (product.location) title += *product.location + " ";
  return title + std::to_string(*reportNumber);
}

std::string fisbProductSummaryText(const QelFisbProduct& product) {
  std::vector<std::string> parts;
  if (!product.report) {
    parts.push_back(kindTitle(product));
    // Tells a product that has only overlays from one whose text arrived but has no decoded
    // report.
    if (!product.graphics.empty() && !product.textRecord) parts.emplace_back("graphics only so far");
  } else {
    appendReportSummary(parts, product);
  }
  // The null check must come first, since the variant is dereferenced right after it.
  const bool isGAirmet = product.report && std::holds_alternative<QelGAirmet>(*product.report);
  // Runs for products without a report too, so one can read "graphics only so far" followed by "1
  // overlay".
  if (!product.graphics.empty() && !isGAirmet) parts.push_back(plural(product.graphics.size(), "overlay"));
  return qelJoinedNonEmpty(parts, " · ");
}

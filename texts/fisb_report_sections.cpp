/*
 * Turns each kind of decoded report into titled sections of label and value rows. All rows go
 * through appendUniqueRow, directly or by way of appendWeatherRows, and it drops absent or empty
 * values and numbers repeated labels; the builders can therefore pass optional fields straight on
 * and test only those they must dereference. Rows appear in the order of the calls. Times prefer
 * the decoded date over the text as sent, and METARs and TAF periods share the weather rows and
 * the flight category.
 */
#include "texts/fisb_report_sections.h"

#include <cstdio>
#include <optional>

#include "common/text.h"
#include "texts/display_formats.h"
#include "texts/fisb_vocabulary.h"
#include "texts/fisb_weather_texts.h"

namespace {

using Rows = std::vector<QelDetailRow>;

// Classifies by ceiling and visibility together. When the classifier gives no category the result
// is empty and the row is left out.
std::optional<std::string> flightCategoryText(const QelWeatherElements& elements) {
  const auto category = qelFlightCategoryClassify(elements.ceiling(), elements.visibility);
  if (!category) return std::nullopt;
  return std::string(qelFlightCategoryToString(*category));
}

// The date in UTC and local time, else the text as sent (with a suffix), else nothing.
std::optional<std::string> dateOrText(const std::optional<QelDate>& date, const std::optional<std::string>& text,
                                      const char* suffix = "") {
  // A decoded date wins, and its text already names UTC. The suffix is therefore put only on the
  // raw text, where "281651" with "Z" becomes "281651Z".
  if (date) return utcAndLocalTimeText(*date);
  if (text) return *text + suffix;
  return std::nullopt;
}

// Passes an absent value on as absent, so the caller needs no test and the row disappears.
std::optional<std::string> celsius(const std::optional<int>& value, int digits = 0) {
  if (!value) return std::nullopt;
  return fixedTemperatureText(*value, digits);
}

// The arguments go through C varargs: they must match the format's specifiers, and a std::string
// can't be passed.
template <typename... Args>
std::string formatted(const char* format, Args... args) {
  // Longer results are cut to 127 bytes, not overrun.
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace

// The light and variable flag is tested first and hides any direction or speed. Both numbers are
// needed for the formatted text, and the direction is padded to three digits, so 70 and 15 give
// "070° 15 kt".
std::string windsLevelSummaryText(const QelWindsAloft::Level& level) {
  if (level.isLightAndVariable) return "Light and variable";
  if (level.direction && level.speed) return formatted("%03d° %d kt", *level.direction, *level.speed);
  return level.text;
}

// Builds the rows in reading order: identity and time, then weather, temperatures and pressure,
// and last the remarks and whatever was left unparsed.
QelDetailSection metarDetailSection(const QelMetar& m) {
  Rows rows;
  appendUniqueRow(rows, "Type", m.type == "SPECI" ? "SPECI (special observation)" : "METAR (routine observation)");
  appendUniqueRow(rows, "Station", m.station);
  appendUniqueRow(rows, "Observed", dateOrText(m.observed, m.timeText, "Z"));
  // Any modifier other than AUTO reads as corrected, so a further value would need its own case.
  if (m.modifier) appendUniqueRow(rows, "Report", *m.modifier == "AUTO" ? "Automated (AUTO)" : "Corrected (COR)");
  appendUniqueRow(rows, "Flight category", flightCategoryText(m.elements));
  appendWeatherRows(rows, m.elements);
  appendUniqueRow(rows, "Temperature", celsius(m.temperature));
  appendUniqueRow(rows, "Dew point", celsius(m.dewpoint));
  // Widening to 64 bits before the subtraction rules out int overflow. A temperature of 12 and a
  // dew point of -3 give "15 °C".
  if (m.temperature && m.dewpoint)
    appendUniqueRow(rows, "Spread", std::to_string(int64_t(*m.temperature) - *m.dewpoint) + " °C");
  // The unit as sent comes first and the converted one in parentheses: 29.92 inHg times 33.8639 is
  // 1013.2, shown as "1013 hPa".
  if (m.altimeterInHg)
    appendUniqueRow(rows, "Altimeter", plainFixedText(*m.altimeterInHg, 2) + " inHg (" + plainFixedText(*m.altimeterInHg * 33.8639, 0) + " hPa)");
  // The reverse conversion: 1013 hPa gives "29.91 inHg". If a report has both settings, this row
  // becomes "Altimeter (2)".
  if (m.altimeterHpa)
    appendUniqueRow(rows, "Altimeter", std::to_string(*m.altimeterHpa) + " hPa (" + plainFixedText(*m.altimeterHpa / 33.8639, 2) + " inHg)");
  if (m.stationType)
    appendUniqueRow(rows, "Station type", *m.stationType == "AO2" ? "Automated, with precipitation sensor (AO2)"
                                                                  : "Automated, without precipitation sensor (AO1)");
  if (m.seaLevelPressure) appendUniqueRow(rows, "Sea level pressure", plainFixedText(*m.seaLevelPressure, 1) + " hPa");
  // The tenths values get labels of their own and stand beside the whole-degree rows without
  // replacing them.
  if (m.preciseTemperature) appendUniqueRow(rows, "Temperature, exact", fixedTemperatureText(*m.preciseTemperature, 1));
  if (m.preciseDewpoint) appendUniqueRow(rows, "Dew point, exact", fixedTemperatureText(*m.preciseDewpoint, 1));
  appendUniqueRow(rows, "Remarks", m.remarks);
  appendUniqueRow(rows, "Not decoded", qelJoined(m.unparsed, " "));
  return {"Observation", std::move(rows)};
}

// The first section covers the whole forecast. Each period then gets a section with a fresh row
// list, so labels such as "Wind" start again without a number.
std::vector<QelDetailSection> tafDetailSections(const QelTaf& taf) {
  std::vector<QelDetailSection> sections;
  Rows rows;
  appendUniqueRow(rows, "Type", taf.type == "TAF" ? taf.type : taf.type + " (amended or corrected)");
  appendUniqueRow(rows, "Station", taf.station);
  appendUniqueRow(rows, "Issued", dateOrText(taf.issued, taf.issuedText, "Z"));
  // The validity texts get no "Z", unlike the issue time, so undecoded ones appear exactly as
  // sent.
  appendUniqueRow(rows, "Valid from", dateOrText(taf.validFrom, taf.validFromText));
  appendUniqueRow(rows, "Valid to", dateOrText(taf.validTo, taf.validToText));
  sections.push_back({"Forecast", std::move(rows)});
  for (size_t i = 0; i < taf.periods.size(); ++i) {
    const auto& period = taf.periods[i];
    Rows periodRows;
    appendUniqueRow(periodRows, "Change", tafChangeName(period.change));
    appendUniqueRow(periodRows, "From", dateOrText(period.from, period.fromText));
    appendUniqueRow(periodRows, "To", dateOrText(period.to, period.toText));
    appendWeatherRows(periodRows, period.elements);
    appendUniqueRow(periodRows, "Flight category", flightCategoryText(period.elements));
    appendUniqueRow(periodRows, "Other groups", qelJoined(period.other, " "));
    // Numbers start at 1, and the title keeps the change code as sent while the "Change" row
    // spells it out: a second period with FM is titled "Period 2: FM".
    sections.push_back({"Period " + std::to_string(i + 1) + ": " + period.change, std::move(periodRows)});
  }
  return sections;
}

// Shows the fields as sent first and the values worked out from them afterwards, so a reader can
// compare the two.
QelDetailSection pirepDetailSection(const QelPirep& p) {
  Rows rows;
  appendUniqueRow(rows, "Type", p.isUrgent ? "Urgent (UUA)" : "Routine (UA)");
  appendUniqueRow(rows, "Reporting station", p.station);
  appendUniqueRow(rows, "Reported", dateOrText(p.reported, p.timeText));
  // The code stays in the label, as in "Remarks (/RM)". A field that occurs twice is kept, the
  // second as "Remarks (/RM) (2)".
  for (const auto& field : p.fields)
    appendUniqueRow(rows, pirepFieldName(field.name) + " (/" + field.name + ")", field.value);
  if (const auto feet = p.altitudeFeet()) appendUniqueRow(rows, "Altitude", groupedFeetText(*feet));
  appendUniqueRow(rows, "Air temperature", celsius(p.temperatureCelsius()));
  if (const auto wind = p.wind())
    appendUniqueRow(rows, "Wind aloft", headingText(wind->first) + " at " + std::to_string(wind->second) + " kt");
  return {"Pilot report", std::move(rows)};
}

// Station and validity go into one section and the levels into another, where the altitude is the
// label. Two entries for the same altitude are both kept, the second with a number.
std::vector<QelDetailSection> windsDetailSections(const QelWindsAloft& w) {
  Rows rows;
  appendUniqueRow(rows, "Station", w.station);
  appendUniqueRow(rows, "Valid", dateOrText(w.valid, w.validText, "Z"));
  if (w.forecastHours) appendUniqueRow(rows, "Forecast", std::to_string(*w.forecastHours) + " hours");
  Rows levels;
  for (const auto& level : w.levels) {
    std::string value = windsLevelSummaryText(level);
    if (level.temperature) value += ", " + std::to_string(*level.temperature) + " °C";
    // The group as sent always closes the value, so the decoded wind can be checked against it.
    value += " (" + level.text + ")";
    appendUniqueRow(levels, groupedFeetText(level.altitude), value);
  }
  return {{"Winds aloft", std::move(rows)}, {"Levels", std::move(levels)}};
}

QelDetailSection notamDetailSection(const QelNotam& n) {
  Rows rows;
  appendUniqueRow(rows, "Type", "NOTAM-" + n.type);
  appendUniqueRow(rows, "Identifier", n.identifier);
  appendUniqueRow(rows, "Number", n.number);
  if (n.issuedText) appendUniqueRow(rows, "Issued", *n.issuedText + "Z");
  appendUniqueRow(rows, "Accountable", n.accountable);
  appendUniqueRow(rows, "Affected", n.affected);
  appendUniqueRow(rows, "Keyword", n.keyword);
  appendUniqueRow(rows, "Starts", dateOrText(n.start, n.startText));
  // The permanent flag outranks any end date or text. Otherwise the row appears only when there is
  // an end, and an estimated one is marked, as in "<end>, estimated".
  if (n.isPermanent) {
    appendUniqueRow(rows, "Ends", "Permanent (PERM)");
  } else if (auto end = dateOrText(n.end, n.endText)) {
    if (n.isEstimatedEnd) *end += ", estimated";
    appendUniqueRow(rows, "Ends", end);
  }
  appendUniqueRow(rows, "Airspace", n.airspace);
  appendUniqueRow(rows, "Altitudes", n.altitudeText);
  return {"NOTAM", std::move(rows)};
}

QelDetailSection advisoryDetailSection(const QelAdvisory& a) {
  Rows rows;
  // Only WST is spelled out; other types are shown by their code.
  appendUniqueRow(rows, "Type", a.type == "WST" ? "Convective SIGMET (WST)" : a.type);
  appendUniqueRow(rows, "Office", a.office);
  appendUniqueRow(rows, "Issued", dateOrText(a.issued, a.issuedText, "Z"));
  appendUniqueRow(rows, "Series", a.series);
  if (a.update) appendUniqueRow(rows, "Update", std::to_string(*a.update));
  appendUniqueRow(rows, "For", a.hazard);
  appendUniqueRow(rows, "Valid until", dateOrText(a.validUntil, a.validUntilText, "Z"));
  return {"Advisory", std::move(rows)};
}

QelDetailSection gAirmetDetailSection(const QelGAirmet& g) {
  Rows rows;
  // The tests on element, hours and times are needed because the text functions take plain values,
  // not optionals.
  if (g.element) appendUniqueRow(rows, "Hazard", overlayElementName(*g.element));
  appendUniqueRow(rows, "Conditions", qelJoined(g.conditions, ", "));
  if (g.forecastHours) appendUniqueRow(rows, "Forecast", std::to_string(*g.forecastHours) + " hours");
  if (g.start) appendUniqueRow(rows, "From", utcAndLocalTimeText(*g.start));
  if (g.stop) appendUniqueRow(rows, "To", utcAndLocalTimeText(*g.stop));
  return {"G-AIRMET", std::move(rows)};
}

QelDetailSection unavailableDetailSection(const QelFisbUnavailable& u) {
  Rows rows;
  appendUniqueRow(rows, "Product", u.product);
  appendUniqueRow(rows, "Centers", qelJoined(u.centers, ", "));
  appendUniqueRow(rows, "Issued", dateOrText(u.issued, u.issuedText, "Z"));
  return {"FIS-B unavailable", std::move(rows)};
}

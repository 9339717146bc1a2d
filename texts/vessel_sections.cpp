/*
 * Builds the inspector's sections for a vessel, base station or aid to navigation from its AIS
 * record and its MMSI. Small helpers turn optional fields into optional texts, so an absent value
 * travels through as "nothing" instead of a made-up default. qelDetailSections gathers those texts
 * into rows, one scoped block per topic, and appendSection keeps only the topics that have rows.
 * The weather section is built by its own function. Sections come out in the order of the blocks.
 */
#include "texts/vessel_sections.h"

#include <cstdio>
#include <optional>
#include <string>

#include "texts/ais_vocabulary.h"
#include "texts/display_formats.h"
#include "texts/mmsi.h"
#include "texts/vessel_texts.h"

namespace vessel_sections_detail {

using Text = std::optional<std::string>;
using Rows = std::vector<QelDetailRow>;

// Calls `format` only when there is a value. What it returns must convert implicitly to an
// optional string, so a function giving a string_view needs a wrapper, as the flag's country name
// has.
template <class T, class F>
Text map(const std::optional<T>& value, F&& format) {
  if (!value) return std::nullopt;
  return format(*value);
}

// "Cargo (70)": the name of a code followed by the code.
template <class Name>
Text coded(const std::optional<int64_t>& code, Name&& name) {
  if (!code) return std::nullopt;
  return name(*code) + " (" + std::to_string(*code) + ")";
}

// Three outcomes: yes, no, or nothing when the field was not reported. An unknown flag therefore
// does not show up as "No".
Text flag(const std::optional<bool>& value, const char* yes = "Yes", const char* no = "No") {
  if (!value) return std::nullopt;
  return *value ? yes : no;
}

std::string decimal(int64_t n) { return std::to_string(n); }

std::string padded2(int64_t n) {
  // A 64-bit number takes at most 20 characters with its sign, so 32 bytes hold it and the
  // terminator. 5 becomes "05"; longer numbers are not shortened.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(n));
  return buffer;
}

void appendSection(std::vector<QelDetailSection>& sections, std::string_view title, Rows rows) {
  if (!rows.empty()) sections.push_back({std::string(title), std::move(rows)});
}

// A sum of two dimensions of at least one metre, when both are present and the sum fits.
Text dimensionText(const std::optional<int64_t>& a, const std::optional<int64_t>& b) {
  if (!a || !b) return std::nullopt;
  int64_t sum = 0;
  // The overflow test runs first because signed overflow is undefined in C++. Distances of 0 and 0
  // give no text, so an unset size does not appear as zero metres; 120 and 30 give 150.
  if (__builtin_add_overflow(*a, *b, &sum) || sum < 1) return std::nullopt;
  return metresText(double(sum));
}

// Rounding can reach a full circle: 359.6 becomes 360, and the remainder brings it back to 0.
std::string courseText(double degrees) { return headingText(qelRoundedInteger(degrees) % 360); }

Text aisVersionText(const std::optional<int64_t>& version) {
  if (!version) return std::nullopt;
  switch (*version) {
    case 0:
      return "ITU-R M.1371-1";
    case 1:
      return "ITU-R M.1371-3";
    case 2:
      return "ITU-R M.1371-5";
    case 3:
      return "A future edition of ITU-R M.1371";
    // An unlisted version gives no row rather than a guess.
    default:
      return std::nullopt;
  }
}

Text maneuverText(const std::optional<int64_t>& maneuver) {
  // Zero is treated like an absent field and gives no row, whereas a value other than 0, 1 or 2 is
  // spelled out as "Not available".
  if (!maneuver || *maneuver == 0) return std::nullopt;
  if (*maneuver == 1) return "No special manoeuvre";
  if (*maneuver == 2) return "Special manoeuvre";
  return "Not available";
}

Text fixSecondText(const std::optional<int64_t>& second) {
  if (!second) return std::nullopt;
  // The field carries two things: a second of the minute, shown as ":07" for 7, and from 60 to 63
  // a state of the positioning system.
  switch (*second) {
    case 60:
      return "Not available";
    case 61:
      return "Manual input";
    case 62:
      return "Dead reckoning";
    case 63:
      return "Positioning inoperative";
    default:
      return ":" + padded2(*second);
  }
}

// An optional without a value equals none of these numbers, so an absent trend falls through to an
// empty word. The leading comma is part of the word, which lets callers append the result without
// a test.
std::string_view trendWord(const std::optional<int64_t>& trend) {
  if (trend == 0) return ", steady";
  if (trend == 1) return ", falling";
  if (trend == 2) return ", rising";
  return {};
}

// "12 kt from 270° W".
Text windText(const std::optional<int64_t>& speed, const std::optional<int64_t>& direction) {
  // The speed carries the text: a direction without a speed gives nothing. Gusts use this function
  // too.
  if (!speed) return std::nullopt;
  std::string out = decimal(*speed) + " kt";
  if (direction) out += " from " + headingText(*direction);
  return out;
}

// "1.5 m, 6 s, from 225° SW".
Text seaText(const std::optional<double>& height, const std::optional<int64_t>& period,
             const std::optional<int64_t>& direction) {
  // Without a height there is no text, even if period or direction is known. Waves and swell share
  // this wording.
  if (!height) return std::nullopt;
  std::string out = metresText(*height);
  if (period) out += ", " + decimal(*period) + " s";
  if (direction) out += ", from " + headingText(*direction);
  return out;
}

Text precipitationText(const std::optional<int64_t>& code) {
  if (!code) return std::nullopt;
  // 7 is a report that nothing is falling and gets a row saying "None"; an absent code or one
  // outside 0 to 7 gets no row.
  switch (*code) {
    case 0:
      return "Reserved";
    case 1:
      return "Rain";
    case 2:
      return "Thunderstorm";
    case 3:
      return "Freezing rain";
    case 4:
      return "Mixed or ice";
    case 5:
      return "Snow";
    case 6:
      return "Reserved";
    case 7:
      return "None";
    default:
      return std::nullopt;
  }
}

Rows weatherRows(const QelWeather& w) {
  Rows rows;
  // Day and hour are both required, but a missing minute is read as zero: day 5, hour 7 gives "Day
  // 5, 07:00 UTC". Even three numbers of 20 characters fit the 96 bytes with the fixed text.
  if (w.day && w.hour) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "Day %lld, %02lld:%02lld UTC",
                  static_cast<long long>(*w.day), static_cast<long long>(*w.hour),
                  static_cast<long long>(w.minute.value_or(0)));
    appendDetailRow(rows, "Observed", std::string(buffer));
  }
  appendDetailRow(rows, "Wind", windText(w.windSpeed, w.windDirection));
  appendDetailRow(rows, "Gust", windText(w.windGust, w.gustDirection));
  appendDetailRow(rows, "Air temperature", map(w.airTemperature, temperatureText));
  appendDetailRow(rows, "Humidity", map(w.humidity, [](int64_t h) { return decimal(h) + "%"; }));
  appendDetailRow(rows, "Dew point", map(w.dewPoint, temperatureText));
  // map runs the lambda before it returns, so the reference to `w` is not kept beyond this call.
  // The trend follows the unit, as in "1013 hPa, falling".
  appendDetailRow(rows, "Pressure", map(w.pressure, [&](int64_t p) {
                    return decimal(p) + " hPa" + std::string(trendWord(w.pressureTendency));
                  }));
  appendDetailRow(rows, "Visibility", map(w.visibility, [&](double v) {
                    // "over" marks a reading that is a lower bound. Comparing with true makes an
                    // unreported mark count as an exact value.
                    return (w.visibilityIsAtLeast == true ? "over " : "") +
                           unitValueText(" nmi", v);
                  }));
  appendDetailRow(rows, "Water level", map(w.waterLevel, [&](double m) {
                    return metresText(m) + std::string(trendWord(w.waterLevelTrend));
                  }));
  appendDetailRow(rows, "Current", map(w.currentSpeed, [&](double kt) {
                    std::string out = knotsText(kt);
                    // A current is described by where it flows to, wind and waves by where they
                    // come from. The words "toward" and "from" keep the two conventions apart, so
                    // do not share one helper between them.
                    if (w.currentDirection) out += " toward " + headingText(*w.currentDirection);
                    return out;
                  }));
  appendDetailRow(rows, "Waves", seaText(w.waveHeight, w.wavePeriod, w.waveDirection));
  appendDetailRow(rows, "Swell", seaText(w.swellHeight, w.swellPeriod, w.swellDirection));
  appendDetailRow(rows, "Sea state",
                  map(w.seaState, [](int64_t b) { return "Beaufort " + decimal(b); }));
  appendDetailRow(rows, "Water temperature", map(w.waterTemperature, temperatureText));
  appendDetailRow(rows, "Precipitation", precipitationText(w.precipitation));
  appendDetailRow(rows, "Salinity",
                  map(w.salinity, [](double s) { return unitValueText("‰", s); }));
  appendDetailRow(rows, "Ice", map(w.ice, [](int64_t ice) {
                    // Only 1 and 0 are answers; another code is shown as "Not available", while an
                    // absent field gives no text at all.
                    return std::string(ice == 1 ? "Yes" : ice == 0 ? "No" : "Not available");
                  }));
  appendDetailRow(rows, "Station", map(w.location, [](const QelLocation& l) {
                    return coordinateText(l.latitude, l.longitude);
                  }));
  return rows;
}

Text messagesText(const QelVessel::MessageCounts& counts) {
  if (counts.empty()) return std::nullopt;
  std::string out;
  // Lists each message type with its count in the container's own order: 12 of type 1 and 3 of
  // type 5 read "1 ×12, 5 ×3".
  for (const auto& [type, count] : counts) {
    if (!out.empty()) out += ", ";
    out += decimal(type) + " ×" + decimal(count);
  }
  return out;
}

}  // namespace vessel_sections_detail

namespace vsd = vessel_sections_detail;

// Each block owns its row list, so a list that has been moved into a section goes out of scope and
// cannot be filled again by mistake.
std::vector<QelDetailSection> qelDetailSections(const QelVessel& v, std::string_view mmsiText) {
  using vsd::Text;
  std::vector<QelDetailSection> sections;
  // The MMSI is parsed once, for the country digits behind the flag and for the kind of station
  // behind the row below.
  const QelMmsi mmsi{std::string(mmsiText)};
  {
    vsd::Rows rows;
    appendDetailRow(rows, "MMSI", std::string(mmsiText));
    // The wrapper makes a string of the view, since a string_view does not convert to an optional
    // string by itself.
    appendDetailRow(rows, "Flag", vsd::map(midCountryName(mmsi.mid), [](std::string_view name) {
                      return std::string(name);
                    }));
    Text station;
    // What the record says about the station wins over what the number suggests. An ordinary
    // ship's number gives no text, so the row is kept for the unusual kinds.
    if (v.station)
      station = std::string(qelStationName(*v.station));
    else if (mmsi.kind != QelMmsi::Kind::ship)
      station = std::string(qelToString(mmsi.kind));
    appendDetailRow(rows, "Station", station);
    if (v.isOwnShip == true) appendDetailRow(rows, "Own ship", std::string("Yes"));
    appendDetailRow(rows, "Name", v.name);
    appendDetailRow(rows, "Call sign", v.callsign);
    // A number of 0 stands for none and is skipped. An empty optional also differs from 0 and
    // passes this test, and map then returns nothing for it.
    if (v.imo != 0) appendDetailRow(rows, "IMO", vsd::map(v.imo, vsd::decimal));
    appendDetailRow(rows, "Type", vsd::coded(v.shipType, shipTypeName));
    appendDetailRow(rows, "Aid type", vsd::coded(v.aidType, aidToNavigationTypeName));
    appendDetailRow(rows, "Mothership", v.mothershipMmsi);
    appendDetailRow(rows, "AIS version", vsd::aisVersionText(v.aisVersion));
    appendDetailRow(rows, "Vendor", v.vendorId);
    appendDetailRow(rows, "Unit model", vsd::map(v.unitModel, vsd::decimal));
    appendDetailRow(rows, "Unit serial", vsd::map(v.unitSerial, vsd::decimal));
    vsd::appendSection(sections, "Identity", std::move(rows));
  }
  {
    vsd::Rows rows;
    appendDetailRow(rows, "Status", vsd::coded(v.navigationStatus, navigationStatusName));
    appendDetailRow(rows, "Destination", v.destination);
    appendDetailRow(rows, "ETA", qelEtaText(v));
    appendDetailRow(rows, "Draught", vsd::map(v.draught, metresText));
    appendDetailRow(rows, "Data terminal", vsd::flag(v.dataTerminalReady, "Ready", "Not ready"));
    vsd::appendSection(sections, "Voyage", std::move(rows));
  }
  {
    vsd::Rows rows;
    appendDetailRow(rows, "Length", vsd::dimensionText(v.toBow, v.toStern));
    appendDetailRow(rows, "Beam", vsd::dimensionText(v.toPort, v.toStarboard));
    // Two of the four distances are enough to place the antenna, so this row can appear without a
    // length or beam. With 120 to the bow and 30 to the stern, the length is 150 and the antenna
    // "120 m from bow".
    if (v.toBow && v.toPort)
      appendDetailRow(
          rows, "Antenna",
          vsd::decimal(*v.toBow) + " m from bow, " + vsd::decimal(*v.toPort) + " m from port");
    vsd::appendSection(sections, "Size", std::move(rows));
  }
  {
    vsd::Rows rows;
    appendDetailRow(rows, "Speed", vsd::map(v.speedOverGround, knotsText));
    // The course is fractional and goes through courseText for rounding and wrapping; the heading
    // below is handed to headingText as it is.
    appendDetailRow(rows, "Course", vsd::map(v.courseOverGround, vsd::courseText));
    appendDetailRow(rows, "Heading", vsd::map(v.trueHeading, headingText));
    appendDetailRow(rows, "Rate of turn", qelRateOfTurnText(v));
    // The record holds metres and the row shows whole feet: 100 m is 328.084, shown as 328 ft.
    appendDetailRow(rows, "Altitude", vsd::map(v.altitude, [](int64_t metres) {
                      return qelLocaleIntegerText(qelRoundedInteger(double(metres) * 3.28084)) +
                             " ft";
                    }));
    appendDetailRow(rows, "Manoeuvre", vsd::maneuverText(v.maneuver));
    vsd::appendSection(sections, "Motion", std::move(rows));
  }
  {
    vsd::Rows rows;
    // The second text is shown only for a reported false, so an unreported accuracy is not passed
    // off as low.
    appendDetailRow(rows, "Accuracy",
                    vsd::flag(v.positionAccuracy, "High, under 10 m", "Low, over 10 m"));
    appendDetailRow(rows, "Fix device", vsd::map(v.fixDevice, fixDeviceName));
    appendDetailRow(rows, "RAIM", vsd::flag(v.raim, "In use", "Not in use"));
    appendDetailRow(rows, "Fix second", vsd::fixSecondText(v.utcSecond));
    appendDetailRow(rows, "Long range", vsd::flag(v.isLongRange));
    appendDetailRow(rows, "GNSS position", vsd::flag(v.gnssPosition, "Current", "Not current"));
    appendDetailRow(rows, "Off position", vsd::flag(v.offPosition));
    appendDetailRow(rows, "Virtual aid", vsd::flag(v.virtualAid));
    appendDetailRow(rows, "Assigned mode", vsd::flag(v.assigned));
    vsd::appendSection(sections, "Position fix", std::move(rows));
  }
  {
    vsd::Rows rows;
    // These flags describe Class B equipment. If none was reported there are no rows, and
    // appendSection leaves the whole section out.
    appendDetailRow(rows, "Unit", vsd::flag(v.carrierSense, "Carrier sense", "SOTDMA"));
    appendDetailRow(rows, "Display", vsd::flag(v.hasDisplay, "Has display", "No display"));
    appendDetailRow(rows, "DSC", vsd::flag(v.hasDsc));
    appendDetailRow(rows, "Band", vsd::flag(v.wholeBand, "Whole marine band", "525 kHz"));
    appendDetailRow(rows, "Channel management",
                    vsd::flag(v.acceptsChannelManagement, "Accepts message 22", "No"));
    vsd::appendSection(sections, "Class B unit", std::move(rows));
  }
  {
    vsd::Rows rows;
    appendDetailRow(rows, "UTC time", vsd::map(v.utcTime, utcDateTimeText));
    vsd::appendSection(sections, "Base station", std::move(rows));
  }
  // The text decides: a destination or time of receipt without it makes no section.
  if (v.safetyText) {
    vsd::Rows rows;
    appendDetailRow(rows, "Text", v.safetyText);
    appendDetailRow(rows, "To", v.safetyTextDestination);
    appendDetailRow(rows, "Received", vsd::map(v.safetyTextReceived, utcDateTimeText));
    vsd::appendSection(sections, "Safety message", std::move(rows));
  }
  if (v.weather) vsd::appendSection(sections, "Weather", vsd::weatherRows(*v.weather));
  {
    vsd::Rows rows;
    appendDetailRow(rows, "Channel",
                    vsd::map(v.channel, [](const std::string& c) { return "AIS " + c; }));
    // Zero repeats are not worth a row. As with the IMO number, an absent value passes the test
    // and is dropped by map.
    if (v.repeatIndicator != 0)
      appendDetailRow(rows, "Repeated", vsd::map(v.repeatIndicator, [](int64_t n) {
                        // Only exactly one is singular: "1 time", "2 times".
                        return vsd::decimal(n) + " time" + (n == 1 ? "" : "s");
                      }));
    appendDetailRow(rows, "Last message", vsd::coded(v.lastMessageType, aisMessageTypeName));
    appendDetailRow(rows, "Messages", vsd::messagesText(v.messageCounts));
    appendDetailRow(rows, "Received", vsd::map(v.received, utcDateTimeText));
    vsd::appendSection(sections, "Radio", std::move(rows));
  }
  return sections;
}

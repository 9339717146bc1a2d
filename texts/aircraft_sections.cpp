/*
 * Builds the inspector sections of an aircraft and answers the short questions whether it reports
 * an emergency, which one, and whether it climbs or descends. qelDetailSections() runs one fill
 * function per section through appendSection(), which drops a section that got no rows, so the
 * order of those calls is the order on screen. Quality, signal and UAT rows are made elsewhere and
 * slotted in. The fill functions pass absent values on as nullopt or test them first. Both
 * emergency functions read the same squawk table, which ranks before the emergency field.
 */
#include "texts/aircraft_sections.h"

#include <limits>
#include <utility>

#include "common/icao_address.h"
#include "texts/aircraft_quality.h"
#include "texts/aircraft_uat.h"
#include "texts/aircraft_vocabulary.h"
#include "texts/display_formats.h"

namespace aircraft_sections_detail {

using Emergency = QelAircraft::Emergency;

// The separator is written only between parts, so absent parts leave no gap or stray comma.
void appendPart(std::string& out, std::string_view separator, std::string_view part) {
  if (!out.empty()) out += separator;
  out += part;
}

// Keeps three cases apart: an unset flag gives nothing, while false gives the text for no. A feed
// that reports "off" thus looks different from one that is silent.
std::optional<std::string> yesNo(std::optional<bool> flag, const char* yes, const char* no) {
  if (!flag) return std::nullopt;
  return *flag ? yes : no;
}

// The suffix is added as it is, so a unit has to bring its own leading space, as " kt" does.
std::optional<std::string> plainText(std::optional<int64_t> value, std::string_view suffix = {}) {
  if (!value) return std::nullopt;
  return std::to_string(*value) + std::string(suffix);
}

std::optional<std::string> groupedFeet(std::optional<int64_t> feet) {
  if (!feet) return std::nullopt;
  return groupedFeetText(*feet);
}

// The sign tells climb from descent and is kept in the text.
std::optional<std::string> rateText(std::optional<int64_t> rate) {
  if (!rate) return std::nullopt;
  return signedNumberText(*rate) + " ft/min";
}

// Angles held as doubles are rounded to whole degrees (halves away from zero) first.
std::optional<std::string> angleText(std::optional<double> degrees) {
  if (!degrees) return std::nullopt;
  // The remainder follows the rounding: 359.7 becomes 360 and then 0, where rounding last would
  // leave 360 on screen.
  return headingText(qelRoundedInteger(*degrees) % 360);
}

// The side words are handed over in the order left, right. Swapping them would mirror the turn
// rate and the roll.
std::optional<std::string> sidedText(std::optional<double> value, std::string_view unit) {
  if (!value) return std::nullopt;
  return sidedValueText(*value, unit, "left", "right");
}

// Differences of feed values saturate instead of overflowing.
int64_t difference(int64_t a, int64_t b) {
  // The builtin returns true on overflow. A subtraction can pass the upper limit only with a
  // negative b and the lower limit only with a positive one, so the sign of b picks the limit: the
  // largest value minus -1 stays the largest, the smallest minus 1 stays the smallest.
  int64_t result = 0;
  if (!__builtin_sub_overflow(a, b, &result)) return result;
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// The views point at string literals, which live as long as the program, so they can be returned
// freely. The empty view at the end covers values outside the enumeration.
std::string_view stateWords(Emergency emergency) {
  switch (emergency) {
    case Emergency::none:
      return "None";
    case Emergency::general:
      return "Emergency";
    case Emergency::lifeguard:
      return "Lifeguard, medical";
    case Emergency::minfuel:
      return "Minimum fuel";
    case Emergency::nordo:
      return "No radio";
    case Emergency::unlawful:
      return "Unlawful interference";
    case Emergency::downed:
      return "Downed aircraft";
    case Emergency::reserved:
      return "Emergency, reserved code";
  }
  return {};
}

// The codes are compared as whole strings. An empty view means no emergency code, and both
// qelIsEmergency() and qelEmergencyText() test for exactly that, so a code added here reaches
// both.
std::string_view emergencySquawkText(const std::optional<std::string>& squawk) {
  if (!squawk) return {};
  if (*squawk == "7500") return "7500 · Unlawful interference";
  if (*squawk == "7600") return "7600 · Radio failure";
  if (*squawk == "7700") return "7700 · Emergency";
  return {};
}

// A leading '~' marks an address that is not an ICAO one. It is cut off and put into words:
// "~2ab123" gives "2ab123 (non-ICAO)".
void appendIdentity(std::vector<QelDetailRow>& rows, const QelAircraft& a,
                    std::string_view address) {
  if (address.starts_with('~'))
    appendDetailRow(rows, "ICAO address", std::string(address.substr(1)) + " (non-ICAO)");
  else
    appendDetailRow(rows, "ICAO address", std::string(address));
  // Parsed from the address as it came, with any '~' still in place. Country and derived
  // registration both depend on the parse, so without it those rows are not attempted.
  const auto parsed = QelIcaoAddress::fromHex(address);
  if (parsed)
    if (const auto country = parsed->country())
      appendDetailRow(rows, "Country", std::string(*country));
  // A registration from the database wins and is marked as such. Only without one is it worked out
  // from the address, and then it carries no mark.
  if (a.registration)
    appendDetailRow(rows, "Registration", *a.registration + " (database)");
  else if (parsed)
    appendDetailRow(rows, "Registration", parsed->registration());
  // Code and description are each optional: "B738" alone stays as it is, and with a description a
  // comma joins the two. Without either, an empty string is passed on.
  std::string type;
  if (a.typeCode) appendPart(type, ", ", *a.typeCode);
  if (a.typeDescription) appendPart(type, ", ", *a.typeDescription);
  appendDetailRow(rows, "Type", type);
  appendDetailRow(rows, "Owner", a.owner);
  appendDetailRow(rows, "Year", a.year);
  appendDetailRow(rows, "Callsign", a.callsign);
  if (a.category)
    appendDetailRow(rows, "Category",
                    *a.category + " · " + emitterCategoryDescription(*a.category));
  if (a.addressType)
    appendDetailRow(rows, "Source", addressTypeDescription(a.addressType->rawValue));
  // Versions 0 to 2 are shown with the name of their standard; a higher number is shown bare
  // rather than dropped.
  if (a.adsbVersion) {
    switch (*a.adsbVersion) {
      case 0:
        appendDetailRow(rows, "ADS-B version", std::string("0, DO-260"));
        break;
      case 1:
        appendDetailRow(rows, "ADS-B version", std::string("1, DO-260A"));
        break;
      case 2:
        appendDetailRow(rows, "ADS-B version", std::string("2, DO-260B"));
        break;
      default:
        appendDetailRow(rows, "ADS-B version", std::to_string(*a.adsbVersion));
    }
  }
  if (a.dbFlags) {
    std::string flags;
    for (const std::string& name : databaseFlagNames(*a.dbFlags)) appendPart(flags, ", ", name);
    appendDetailRow(rows, "Flags", flags);
  }
}

// The bracket after the geometric altitude is geometric minus barometric: 35400 ft against 35000
// ft gives a difference of +400. It needs both values, and difference() keeps extreme feed values
// from overflowing.
void appendAltitude(std::vector<QelDetailRow>& rows, const QelAircraft& a) {
  appendDetailRow(rows, "Barometric", groupedFeet(a.baroAltitude));
  if (a.geomAltitude) {
    std::string geometric = groupedFeetText(*a.geomAltitude);
    if (a.baroAltitude)
      geometric += " (" + signedNumberText(difference(*a.geomAltitude, *a.baroAltitude)) + " ft)";
    appendDetailRow(rows, "Geometric", geometric);
  }
  appendDetailRow(rows, "Barometric rate", rateText(a.baroRate));
  appendDetailRow(rows, "Geometric rate", rateText(a.geomRate));
  appendDetailRow(rows, "On ground", yesNo(a.onGround, "Yes", "No"));
}

// The test for the ground speed also fails for a NaN, since comparing with one is always false, so
// that gives no row either.
void appendSpeed(std::vector<QelDetailRow>& rows, const QelAircraft& a) {
  // As on the card: a speed has no sign, so one below zero is none, and negative zero is zero.
  if (a.groundSpeed && *a.groundSpeed >= 0)
    appendDetailRow(rows, "Ground speed", knotsText(*a.groundSpeed == 0 ? 0.0 : *a.groundSpeed));
  appendDetailRow(rows, "Indicated airspeed", plainText(a.indicatedAirspeed, " kt"));
  appendDetailRow(rows, "True airspeed", plainText(a.trueAirspeed, " kt"));
  if (a.mach) appendDetailRow(rows, "Mach", fixedThreeDecimalsText(*a.mach));
}

// Headings and tracks are angles that wrap at 360, while turn rate and roll are signed values and
// are worded by side instead.
void appendDirection(std::vector<QelDetailRow>& rows, const QelAircraft& a) {
  appendDetailRow(rows, "Track", angleText(a.track));
  appendDetailRow(rows, "Track (from positions)", angleText(a.calculatedTrack));
  appendDetailRow(rows, "Turn rate", sidedText(a.trackRate, "°/s"));
  appendDetailRow(rows, "Roll", sidedText(a.roll, "°"));
  appendDetailRow(rows, "Magnetic heading", angleText(a.magneticHeading));
  appendDetailRow(rows, "True heading", angleText(a.trueHeading));
}

// The match is exact, letter case included. A mode that is not in the table is shown as the feed
// spells it, so new modes appear without a change here.
std::string navModeWord(std::string_view mode) {
  static constexpr std::pair<std::string_view, std::string_view> words[] = {
      {"autopilot", "Autopilot"}, {"vnav", "VNAV"}, {"althold", "Altitude hold"},
      {"approach", "Approach"},   {"lnav", "LNAV"}, {"tcas", "TCAS"}};
  for (const auto& [word, text] : words)
    if (word == mode) return std::string(text);
  return std::string(mode);
}

void appendAutopilot(std::vector<QelDetailRow>& rows, const QelAircraft& a) {
  appendDetailRow(rows, "Selected altitude", groupedFeet(a.selectedAltitudeMcp));
  appendDetailRow(rows, "FMS altitude", groupedFeet(a.selectedAltitudeFms));
  appendDetailRow(rows, "Selected heading", angleText(a.selectedHeading));
  if (a.altimeterSetting) appendDetailRow(rows, "Altimeter", pressureText(*a.altimeterSetting));
  // An empty list differs from a missing one: the first says that no mode is engaged and shows
  // "None", the second gives no row. The modes keep the order of the feed, so "autopilot" and
  // "lnav" become "Autopilot, LNAV".
  if (a.navModes) {
    std::string modes;
    for (size_t i = 0; i < a.navModes->size(); ++i) {
      if (i > 0) modes += ", ";
      modes += navModeWord((*a.navModes)[i]);
    }
    appendDetailRow(rows, "Modes", a.navModes->empty() ? std::string("None") : modes);
  }
}

// Only fields that were sent are listed, and a flag that was sent as false still appears: RAT
// false with MTE true gives "RAT 0 · MTE 1". With nothing set the result is an empty string.
std::optional<std::string> advisoryBits(const QelAcasAdvisory& advisory) {
  std::string out;
  const auto add = [&out](std::string_view name, std::string_view value) {
    if (!out.empty()) out += " · ";
    out += name;
    out += ' ';
    out += value;
  };
  if (advisory.ara) add("ARA", *advisory.ara);
  if (advisory.rac) add("RAC", *advisory.rac);
  if (advisory.rat) add("RAT", *advisory.rat ? "1" : "0");
  if (advisory.mte) add("MTE", *advisory.mte ? "1" : "0");
  if (advisory.tti) add("TTI", *advisory.tti);
  return out;
}

// Called only when there is an advisory record, so the first row is written even if the record has
// no text of its own. The general words then stand in, and the advisory does not go unseen.
void appendAdvisory(std::vector<QelDetailRow>& rows, const QelAcasAdvisory& advisory) {
  appendDetailRow(rows, "ACAS advisory",
                  advisory.advisory ? *advisory.advisory : std::string("Resolution advisory"));
  appendDetailRow(rows, "Complement", advisory.complement);
  if (advisory.threatAddress) {
    // The address stays as received. A country is added only if the address can be parsed and has
    // one, so a threat that cannot be resolved is still shown.
    std::string threat = *advisory.threatAddress;
    if (const auto parsed = QelIcaoAddress::fromHex(threat))
      if (const auto country = parsed->country()) (threat += ", ") += *country;
    appendDetailRow(rows, "Threat", threat);
  }
  if (advisory.at) appendDetailRow(rows, "Advisory heard", utcDateTimeText(*advisory.at));
  appendDetailRow(rows, "Advisory bits", advisoryBits(advisory));
  if (advisory.downlinkFormat)
    appendDetailRow(rows, "Advisory format", "DF" + std::to_string(*advisory.downlinkFormat));
  appendDetailRow(rows, "Advisory bytes", advisory.bytes);
  appendDetailRow(rows, "Advisory message", advisory.message);
}

// The emergency row appears whenever the field was sent, with "None" for no emergency. That
// differs from qelEmergencyText(), which stays silent in that case.
void appendTransponder(std::vector<QelDetailRow>& rows, const QelAircraft& a) {
  if (a.squawk) {
    std::string squawk = *a.squawk;
    // The inner += returns the string itself, so comma and meaning are both added in place. A code
    // without a meaning is shown bare.
    if (const auto meaning = squawkMeaning(*a.squawk)) (squawk += ", ") += *meaning;
    appendDetailRow(rows, "Squawk", squawk);
  }
  if (a.emergency) appendDetailRow(rows, "Emergency", std::string(stateWords(*a.emergency)));
  appendDetailRow(rows, "Alert", yesNo(a.alert, "Squawk changed", "No"));
  appendDetailRow(rows, "Ident", yesNo(a.spi, "SPI on", "Off"));
  if (a.acasAdvisory) appendAdvisory(rows, *a.acasAdvisory);
}

// The wind row hangs on the speed: a direction without a speed is not shown. The two temperatures
// are independent of it and of each other.
void appendWindAndAir(std::vector<QelDetailRow>& rows, const QelAircraft& a) {
  if (a.windSpeed) {
    std::string wind = std::to_string(*a.windSpeed) + " kt";
    if (a.windDirection) wind += " from " + headingText(*a.windDirection);
    appendDetailRow(rows, "Wind", wind);
  }
  if (a.outsideAirTemperature)
    appendDetailRow(rows, "Outside air", temperatureText(double(*a.outsideAirTemperature)));
  if (a.totalAirTemperature)
    appendDetailRow(rows, "Total air", temperatureText(double(*a.totalAirTemperature)));
}

// Rows are pushed directly here, so empty values are filtered in the loop. The key of the feed
// serves as the label.
void appendOther(std::vector<QelDetailRow>& rows, const QelAircraft& a) {
  if (!a.extras) return;
  for (const auto& [key, text] : *a.extras)  // the map is ordered by key
    if (!text.empty()) rows.push_back({key, text});
}

// The fill function runs at once, before this returns, so the lambdas below may capture by
// reference. The title is added only after the rows are known, which is how an empty section
// disappears without a trace.
template <class Fill>
void appendSection(std::vector<QelDetailSection>& sections, const char* title, Fill fill) {
  std::vector<QelDetailRow> rows;
  fill(rows);
  if (!rows.empty()) sections.push_back({title, std::move(rows)});
}

}  // namespace aircraft_sections_detail

// Shares its name with the function for the UAT record called further down; the argument types
// tell the two apart, so this is not a recursion.
std::vector<QelDetailSection> qelDetailSections(const QelAircraft& aircraft,
                                                std::string_view address, bool isLive) {
  using Rows = std::vector<QelDetailRow>;
  std::vector<QelDetailSection> sections;
  // Only a capacity to avoid regrowth while filling, not a limit on the number of sections.
  sections.reserve(14);
  aircraft_sections_detail::appendSection(sections, "Identity", [&](Rows& r) {
    aircraft_sections_detail::appendIdentity(r, aircraft, address);
  });
  aircraft_sections_detail::appendSection(sections, "Altitude", [&](Rows& r) {
    aircraft_sections_detail::appendAltitude(r, aircraft);
  });
  aircraft_sections_detail::appendSection(
      sections, "Speed", [&](Rows& r) { aircraft_sections_detail::appendSpeed(r, aircraft); });
  aircraft_sections_detail::appendSection(sections, "Direction", [&](Rows& r) {
    aircraft_sections_detail::appendDirection(r, aircraft);
  });
  aircraft_sections_detail::appendSection(sections, "Autopilot", [&](Rows& r) {
    aircraft_sections_detail::appendAutopilot(r, aircraft);
  });
  aircraft_sections_detail::appendSection(sections, "Transponder", [&](Rows& r) {
    aircraft_sections_detail::appendTransponder(r, aircraft);
  });
  aircraft_sections_detail::appendSection(sections, "Position quality", [&](Rows& r) {
    appendPositionQualityRows(r, aircraft, isLive);
  });
  aircraft_sections_detail::appendSection(sections, "Wind and air", [&](Rows& r) {
    aircraft_sections_detail::appendWindAndAir(r, aircraft);
  });
  aircraft_sections_detail::appendSection(sections, "Signal",
                                          [&](Rows& r) { appendSignalRows(r, aircraft, isLive); });
  if (aircraft.uat) {
    // Tells the UAT sections whether the aircraft record itself has a rate, which the altitude
    // section above shows. A rate of 0 counts too, since only presence is tested.
    const bool hasVerticalRate = aircraft.baroRate || aircraft.geomRate;
    // The returned list is used for nothing else, so its sections are moved out, not copied. They
    // land between the signal and the remaining fields.
    for (auto& section : qelDetailSections(*aircraft.uat, isLive, hasVerticalRate))
      sections.push_back(std::move(section));
  }
  // Comes last, so the unsorted remainder of the feed stays below the sections with known fields.
  aircraft_sections_detail::appendSection(
      sections, "Other", [&](Rows& r) { aircraft_sections_detail::appendOther(r, aircraft); });
  return sections;
}

// Either sign is enough: squawk 7600 counts even while the emergency field says none, and a field
// such as minimum fuel counts with an ordinary squawk.
bool qelIsEmergency(const QelAircraft& aircraft) {
  return !aircraft_sections_detail::emergencySquawkText(aircraft.squawk).empty() ||
         (aircraft.emergency && *aircraft.emergency != QelAircraft::Emergency::none);
}

// The squawk is asked first and hides the field: 7700 together with minimum fuel gives "7700 ·
// Emergency". The conditions mirror those of qelIsEmergency(), so a change to one belongs in the
// other as well.
std::optional<std::string> qelEmergencyText(const QelAircraft& aircraft) {
  if (const auto squawk = aircraft_sections_detail::emergencySquawkText(aircraft.squawk);
      !squawk.empty())
    return std::string(squawk);
  if (!aircraft.emergency || *aircraft.emergency == QelAircraft::Emergency::none)
    return std::nullopt;
  return std::string(aircraft_sections_detail::stateWords(*aircraft.emergency));
}

// The barometric rate is preferred whenever it is present, even if it is too small for an arrow:
// 50 barometric with 800 geometric gives none.
std::optional<std::string> qelVerticalTrendArrow(const QelAircraft& aircraft) {
  const auto& rate = aircraft.baroRate ? aircraft.baroRate : aircraft.geomRate;
  if (!rate) return std::nullopt;
  // Both limits are inclusive and in feet per minute: 100 gives the upward arrow, 99 and -99 give
  // none, -100 gives the downward one. Small swings in level flight therefore show no trend.
  if (*rate >= 100) return "▲";
  if (*rate <= -100) return "▼";
  return std::nullopt;
}

/*
 * Words the UAT part of an aircraft record as up to three titled sections of label and text rows.
 * The helpers in the detail namespace turn record fields into the text of one row each, and they
 * answer with no value when the fields they need are absent. The section builder calls them in
 * display order, collects the rows of one section in a local list, then hands that list over to be
 * added or dropped. No state is kept between calls, so the order of rows and sections is simply
 * the order of the calls.
 */
#include "texts/aircraft_uat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "texts/aircraft_vocabulary.h"
#include "texts/display_formats.h"

namespace aircraft_uat_detail {

using Uat = QelAircraftUat;

// The separator goes in only once `out` holds something, so callers can add optional parts in
// sequence without tracking which came first. "UAT" then "1090ES" with " and " gives "UAT and
// 1090ES"; either one alone gets no separator.
void appendPart(std::string& out, std::string_view separator, std::string_view part) {
  if (!out.empty()) out += separator;
  out += part;
}

// Keeps three states apart: an absent flag gives no text at all, so an unknown value is never
// shown as "No".
std::optional<std::string> yesNo(std::optional<bool> flag) {
  if (!flag) return std::nullopt;
  return *flag ? "Yes" : "No";
}

// The suffix is joined on as it stands, so the caller supplies its leading space: 12 with " (of 0
// to 63)" gives "12 (of 0 to 63)". The number is not checked against the range the suffix names.
std::optional<std::string> plainText(std::optional<int64_t> value, std::string_view suffix = {}) {
  if (!value) return std::nullopt;
  return std::to_string(*value) + std::string(suffix);
}

// The magnitude of a signed value, safe for the most negative one.
std::string magnitudeText(int64_t value) {
  // The subtraction is done unsigned, where wrapping is defined: -5 converts to 2^64 - 5, and 0
  // minus that wraps back to 5. Negating the most negative int64_t as a signed value would
  // overflow.
  const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  return std::to_string(magnitude);
}

// A version without a known document shows as its bare number, so 3 reads "3".
std::optional<std::string> versionText(std::optional<int64_t> version) {
  if (!version) return std::nullopt;
  switch (*version) {
    case 0:
      return "0, DO-282";
    case 1:
      return "1, DO-282A";
    case 2:
      return "2, DO-282B";
    default:
      return std::to_string(*version);
  }
}

// The cases have no default, and the return after the switch gives no text for a value that
// matches none of them.
std::optional<std::string> stateText(std::optional<Uat::AirGroundState> state) {
  if (!state) return std::nullopt;
  switch (*state) {
    case Uat::AirGroundState::airborne:
      return "Airborne";
    case Uat::AirGroundState::supersonic:
      return "Airborne, supersonic";
    case Uat::AirGroundState::ground:
      return "On ground";
    case Uat::AirGroundState::reserved:
      return "Reserved";
  }
  return std::nullopt;
}

// The sign of each component picks the compass word and the number is shown without it: north -120
// and east 85 give "120 kt south, 85 kt east". A missing component is left out, and the text is
// absent only when both are missing. Zero counts as north or east.
std::optional<std::string> velocityText(const Uat& uat) {
  if (!uat.northVelocity && !uat.eastVelocity) return std::nullopt;
  std::string out;
  if (uat.northVelocity)
    appendPart(
        out, ", ",
        magnitudeText(*uat.northVelocity) + " kt " + (*uat.northVelocity < 0 ? "south" : "north"));
  if (uat.eastVelocity)
    appendPart(
        out, ", ",
        magnitudeText(*uat.eastVelocity) + " kt " + (*uat.eastVelocity < 0 ? "west" : "east"));
  return out;
}

// Only barometric is tested for; any other source present reads "Geometric".
std::optional<std::string> rateSourceText(std::optional<Uat::VerticalRateSource> source) {
  if (!source) return std::nullopt;
  return *source == Uat::VerticalRateSource::barometric ? "Barometric" : "Geometric";
}

// Both dimensions are needed, because the sentence has no wording for one alone.
std::optional<std::string> sizeText(const Uat& uat) {
  if (!uat.length || !uat.width) return std::nullopt;
  return "Up to " + metresText(*uat.length) + " long, " + metresText(*uat.width) + " wide";
}

std::optional<std::string> antennaText(const Uat& uat) {
  std::string out;
  // The condition tests whether an offset is present, not whether it is non-zero, so a lateral
  // offset of 0 gets in and reads as the centre line. Otherwise the sign chooses the side,
  // negative being left, and fabs removes it from the figure.
  if (const auto& lateral = uat.gpsLateralOffset) {
    if (*lateral == 0)
      appendPart(out, ", ", "on the centre line");
    else
      appendPart(
          out, ", ",
          metresText(std::fabs(*lateral)) + (*lateral < 0 ? " left" : " right") + " of centre");
  }
  if (const auto& longitudinal = uat.gpsLongitudinalOffset)
    appendPart(out, ", ", metresText(*longitudinal) + " behind the nose");
  // An unknown flag and a false one are both passed over; only a true one adds words.
  if (uat.gpsOffsetApplied.value_or(false)) appendPart(out, ", ", "offset applied by the sensor");
  // Whichever part comes first starts the sentence, so the parts are written in lower case and the
  // capital is set here. A first character outside a to z, such as a digit, stays as it is.
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = char(out[0] - 'a' + 'A');
  return out;
}

// Absent only when both flags are unknown. If at least one is known and neither is true, the text
// is "Neither link", so one false flag beside an unknown one reads that way too.
std::optional<std::string> receivesText(const Uat& uat) {
  if (!uat.receivesUat && !uat.receives1090) return std::nullopt;
  std::string out;
  if (uat.receivesUat.value_or(false)) appendPart(out, " and ", "UAT");
  if (uat.receives1090.value_or(false)) appendPart(out, " and ", "1090ES");
  if (out.empty()) out = "Neither link";
  return out;
}

std::optional<std::string> flagText(std::optional<bool> flag, const char* yes, const char* no) {
  if (!flag) return std::nullopt;
  return *flag ? yes : no;
}

// Follows the same pattern as receivesText: no text when all three flags are unknown, "None" when
// something is known but nothing is set, otherwise the set modes in this fixed order.
std::optional<std::string> modesText(const Uat& uat) {
  if (!uat.tcasAdvisoryActive && !uat.identActive && !uat.atcServices) return std::nullopt;
  std::string out;
  if (uat.tcasAdvisoryActive.value_or(false)) appendPart(out, ", ", "TCAS advisory active");
  if (uat.identActive.value_or(false)) appendPart(out, ", ", "IDENT");
  if (uat.atcServices.value_or(false)) appendPart(out, ", ", "Receiving ATC services");
  if (out.empty()) out = "None";
  return out;
}

// Largest count first; equal counts by name so the row reads the same on every refresh.
std::optional<std::string> messagesText(const std::optional<Uat::MessageCounts>& counts) {
  if (!counts || counts->empty()) return std::nullopt;
  // The names are views, valid here because `counts` outlives the vector. The copy exists so that
  // the entries can be reordered.
  std::vector<std::pair<std::string_view, int64_t>> entries(counts->begin(), counts->end());
  // The comparison looks at the count alone, so ties keep the order in which `counts` yields them.
  // That is why the sort must be stable: a plain sort could swap equal entries.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string out;
  for (const auto& [name, count] : entries)
    appendPart(out, ", ", addressTypeName(name) + " ×" + qelLocaleIntegerText(count));
  return out;
}

// Takes the rows by value so that callers can move their list in. An empty list adds nothing,
// which keeps a title without rows out of the result.
void appendSection(std::vector<QelDetailSection>& sections, const char* title,
                   std::vector<QelDetailRow> rows) {
  if (!rows.empty()) sections.push_back({title, std::move(rows)});
}

}  // namespace aircraft_uat_detail

// Fills one row list per section and moves it into appendSection, after which that list must not
// be read again. Helpers take optional fields as they are, while the fields dereferenced here
// (qualifier, signal, reception time) are each guarded by their own test first.
std::vector<QelDetailSection> qelDetailSections(const QelAircraftUat& uat, bool isLive,
                                                bool hasVerticalRate) {
  std::vector<QelDetailSection> sections;

  std::vector<QelDetailRow> link;
  if (uat.addressQualifier)
    appendDetailRow(link, "Link", addressQualifierDescription(uat.addressQualifier->rawValue));
  appendDetailRow(link, "UAT version", aircraft_uat_detail::versionText(uat.mopsVersion));
  appendDetailRow(link, "State", aircraft_uat_detail::stateText(uat.airGroundState));
  appendDetailRow(link, "Velocity", aircraft_uat_detail::velocityText(uat));
  if (hasVerticalRate)
    appendDetailRow(link, "Rate source",
                    aircraft_uat_detail::rateSourceText(uat.verticalRateSource));
  appendDetailRow(link, "Size", aircraft_uat_detail::sizeText(uat));
  appendDetailRow(link, "GPS antenna", aircraft_uat_detail::antennaText(uat));
  appendDetailRow(link, "NIC supplement", aircraft_uat_detail::yesNo(uat.nicSupplement));
  appendDetailRow(link, "UTC coupled", aircraft_uat_detail::yesNo(uat.utcCoupled));
  aircraft_uat_detail::appendSection(sections, "UAT", std::move(link));

  std::vector<QelDetailRow> capabilities;
  appendDetailRow(capabilities, "Receives", aircraft_uat_detail::receivesText(uat));
  appendDetailRow(
      capabilities, "TCAS",
      aircraft_uat_detail::flagText(uat.tcasOperational, "Operational", "Not operational"));
  appendDetailRow(capabilities, "Modes", aircraft_uat_detail::modesText(uat));
  appendDetailRow(capabilities, "Antenna",
                  aircraft_uat_detail::flagText(uat.singleAntenna, "Single", "Two (diversity)"));
  aircraft_uat_detail::appendSection(sections, "UAT capabilities", std::move(capabilities));

  std::vector<QelDetailRow> reception;
  if (uat.rssi) appendDetailRow(reception, "Signal", dbfsText(*uat.rssi));
  appendDetailRow(reception, "Corrected errors",
                  aircraft_uat_detail::plainText(uat.correctedErrors));
  appendDetailRow(reception, "Transmit MSO",
                  aircraft_uat_detail::plainText(uat.transmitMso, " (of 0 to 63)"));
  appendDetailRow(reception, "Uplink feedback",
                  aircraft_uat_detail::plainText(uat.uplinkFeedback, " (of 0 to 7)"));
  appendDetailRow(reception, "TIS-B site", aircraft_uat_detail::plainText(uat.tisbSiteId));
  appendDetailRow(reception, "Messages", aircraft_uat_detail::messagesText(uat.messageCounts));
  appendDetailRow(reception, "Format", std::string("dump978 JSON"));
  if (uat.received)
    appendDetailRow(reception, isLive ? "Received" : "Last heard", utcDateTimeText(*uat.received));
  appendDetailRow(reception, "Raw timestamp", aircraft_uat_detail::plainText(uat.rawTimestamp));
  aircraft_uat_detail::appendSection(sections, "UAT reception", std::move(reception));

  return sections;
}

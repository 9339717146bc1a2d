/*
 * Turns numeric transit codes into words through constant tables in which a code is the index of
 * its name. lookup answers whether a table has a name, and named supplies a fallback ending in the
 * number, so an unfamiliar code from a feed stays readable. Route types add a second step for the
 * extended ranges. nameWithCode is applied afterwards by callers that want the number beside the
 * word.
 */
#include "texts/transit_vocabulary.h"

#include <array>
#include <optional>

namespace transit_vocabulary_detail {

// The range is checked before the cast and the indexing, so a negative code cannot turn into a
// huge index. An empty entry counts as having no name. The views returned point at constant tables
// and stay valid.
template <size_t N>
std::optional<std::string_view> lookup(const std::array<std::string_view, N>& names, int64_t code) {
  if (code < 0 || code >= int64_t(N) || names[size_t(code)].empty()) return std::nullopt;
  return names[size_t(code)];
}

std::string named(std::optional<std::string_view> name, std::string_view fallback, int64_t code) {
  if (name) return std::string(*name);
  return std::string(fallback) + std::to_string(code);
}

// Position is meaning in all these tables: inserting or reordering an entry renames every code
// after it.
constexpr std::array<std::string_view, 9> kOccupancy = {
    "Empty", "Many seats available", "Few seats available", "Standing room only",
    "Crushed standing room only", "Full", "Not accepting passengers", "No data", "Not boardable"};
// Must keep the order of kOccupancy, as the same code indexes both: 3 is "Standing room only"
// there and "Standing" here.
constexpr std::array<std::string_view, 9> kOccupancyShort = {
    "Empty", "Many seats", "Few seats", "Standing", "Crushed", "Full", "Not boarding", "No data",
    "Not boardable"};
constexpr std::array<std::string_view, 9> kSchedule = {
    "Scheduled", "Added", "Unscheduled", "Canceled", "", "Replacement", "Duplicated", "Deleted", "New"};
constexpr std::array<std::string_view, 3> kStopStatus = {"Incoming at", "Stopped at", "In transit to"};
constexpr std::array<std::string_view, 5> kCongestion = {
    "Unknown", "Running smoothly", "Stop and go", "Congestion", "Severe congestion"};
constexpr std::array<std::string_view, 4> kWheelchair = {
    "No value", "Unknown", "Wheelchair accessible", "Not wheelchair accessible"};
constexpr std::array<std::string_view, 13> kRouteTypes = {
    "Tram, streetcar or light rail", "Subway or metro", "Rail", "Bus", "Ferry", "Cable tram",
    "Aerial lift", "Funicular", "", "", "", "Trolleybus", "Monorail"};

}  // namespace transit_vocabulary_detail

namespace tvd = transit_vocabulary_detail;

std::string occupancyStatusName(int64_t code) {
  return tvd::named(tvd::lookup(tvd::kOccupancy, code), "Occupancy ", code);
}

std::string occupancyStatusShortName(int64_t code) {
  return tvd::named(tvd::lookup(tvd::kOccupancyShort, code), "", code);
}

std::string scheduleRelationshipName(int64_t code) {
  return tvd::named(tvd::lookup(tvd::kSchedule, code), "Schedule relationship ", code);
}

std::string vehicleStopStatusName(int64_t code) {
  return tvd::named(tvd::lookup(tvd::kStopStatus, code), "Status ", code);
}

std::string congestionLevelName(int64_t code) {
  return tvd::named(tvd::lookup(tvd::kCongestion, code), "Congestion ", code);
}

std::string wheelchairAccessibleName(int64_t code) {
  return tvd::named(tvd::lookup(tvd::kWheelchair, code), "Wheelchair ", code);
}

std::string routeTypeName(int64_t code) {
  if (auto name = tvd::lookup(tvd::kRouteTypes, code)) return std::string(*name);
  // Puts the code in the text because one word covers a whole range: 109 gives "Rail (109)". A
  // number in none of the ranges, such as 300, reads "Route type 300".
  const auto ranged = [code](std::string_view word) {
    return std::string(word) + " (" + std::to_string(code) + ")";
  };
  if (code >= 100 && code <= 199) return ranged("Rail");
  if (code >= 200 && code <= 299) return ranged("Coach");
  if (code >= 400 && code <= 499) return ranged("Urban rail");
  if (code >= 700 && code <= 799) return ranged("Bus");
  if (code >= 900 && code <= 999) return ranged("Tram");
  if (code >= 1000 && code <= 1099) return ranged("Water transport");
  return "Route type " + std::to_string(code);
}

std::string nameWithCode(std::string_view name, int64_t code) {
  const std::string number = std::to_string(code);
  // Both endings occur: "Status 7" from a fallback and "Rail (109)" from a range. Each is returned
  // unchanged, while "Bus" with 3 becomes "Bus (3)".
  if (name.ends_with(number) || name.ends_with(number + ")")) return std::string(name);
  return std::string(name) + " (" + number + ")";
}

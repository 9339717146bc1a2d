/*
 * Puts a transit vehicle's record into words: a symbol name, short summaries for lists, and the
 * titled sections of the inspector. Numeric codes go through the naming functions of the transit
 * vocabulary, and the helpers in the detail namespace combine fields that share a row.
 * qelDetailSections fills one row list per topic, hands it to appendSection and starts again with
 * an empty list, so the order of its blocks is the order of the sections. The current time is
 * passed in rather than read from a clock.
 */
#include "texts/transit_texts.h"

#include "common/text.h"
#include "texts/display_formats.h"
#include "texts/transit_vocabulary.h"

namespace transit_texts_detail {

bool inRange(int64_t code, int64_t low, int64_t high) { return code >= low && code <= high; }

// `name` is one of the vocabulary functions. Route type 3 becomes "Bus" and then "Bus (3)"; 715
// already comes back as "Bus (715)" and nameWithCode leaves it alone.
std::optional<std::string> named(const std::optional<int64_t>& code, std::string (*name)(int64_t)) {
  if (!code) return std::nullopt;
  return nameWithCode(name(*code), *code);
}

std::optional<std::string> routeText(const QelTransitVehicle& v) {
  std::vector<std::string> names;
  if (v.routeShortName) names.push_back(*v.routeShortName);
  if (v.routeLongName) names.push_back(*v.routeLongName);
  std::string text = qelJoinedNonEmpty(names, ", ");
  // With no usable name the route ID stands alone, or nothing if that is absent too.
  if (text.empty()) return v.routeId;
  // The ID is left out when it only repeats the short name. Short name "7", long name "Harbour"
  // and ID "R7" give "7, Harbour (ID R7)"; with ID "7" the text stays "7, Harbour".
  if (v.routeId && (!v.routeShortName || *v.routeId != *v.routeShortName))
    text += " (ID " + *v.routeId + ")";
  return text;
}

std::optional<std::string> feedText(const QelTransitVehicle& v) {
  std::vector<std::string> parts;
  if (v.realtimeVersion) parts.push_back(*v.realtimeVersion);
  if (v.incrementality) {
    const int64_t value = *v.incrementality;
    parts.push_back(value == 0   ? "full dataset"
                    : value == 1 ? "differential"
                                 : "incrementality " + std::to_string(value));
  }
  if (parts.empty()) return std::nullopt;
  return qelJoinedNonEmpty(parts, ", ");
}

std::string carriageText(const QelTransitVehicle::Carriage& carriage) {
  std::vector<std::string> parts;
  // The label is preferred and the ID is only its substitute, so the two are not shown together.
  if (carriage.label)
    parts.push_back(*carriage.label);
  else if (carriage.id)
    parts.push_back(*carriage.id);
  if (carriage.occupancyStatus) parts.push_back(occupancyStatusName(*carriage.occupancyStatus));
  // A negative percentage is worded as missing instead of being printed as a number.
  if (carriage.occupancyPercentage)
    parts.push_back(*carriage.occupancyPercentage < 0
                        ? "no percentage"
                        : std::to_string(*carriage.occupancyPercentage) + "%");
  // A carriage that reports nothing still gets a text, so it keeps its row and the train's length
  // can be read from the list.
  return parts.empty() ? "No data" : qelJoinedNonEmpty(parts, ", ");
}

// Drops a section without rows, so callers can close every topic without testing it first. `rows`
// is taken by value and moved on, which spares a copy when the caller moves its list in.
void appendSection(std::vector<QelDetailSection>& sections, std::string title,
                   std::vector<QelDetailRow> rows) {
  if (!rows.empty()) sections.push_back({std::move(title), std::move(rows)});
}

}  // namespace transit_texts_detail

namespace ttd = transit_texts_detail;

std::string qelSymbolName(const QelTransitVehicle& vehicle) {
  if (!vehicle.routeType) return "bus.fill";
  const int64_t type = *vehicle.routeType;
  // Basic route types and the extended ranges in the hundreds are tested together: 1 and 109 both
  // give the tram symbol, 4 and 1050 the ferry. What matches no test, such as 3 or 715, ends at
  // the bus, as does a vehicle without a route type.
  if (type == 0 || type == 1 || type == 2 || type == 5 || type == 12 || ttd::inRange(type, 100, 199) ||
      ttd::inRange(type, 400, 499) || ttd::inRange(type, 900, 999))
    return "tram.fill";
  if (type == 4 || ttd::inRange(type, 1000, 1099)) return "ferry.fill";
  if (type == 6) return "cablecar.fill";
  return "bus.fill";
}

std::vector<std::string> qelSummaryParts(const QelTransitVehicle& vehicle) {
  std::vector<std::string> parts;
  if (vehicle.routeLongName)
    parts.push_back(*vehicle.routeLongName);
  else if (vehicle.routeType)
    parts.push_back(routeTypeName(*vehicle.routeType));
  if (vehicle.headsign) parts.push_back("to " + *vehicle.headsign);
  // Relationship 0 is plain "Scheduled", the ordinary case, so only departures from it are
  // mentioned.
  if (vehicle.scheduleRelationship && *vehicle.scheduleRelationship != 0)
    parts.push_back(scheduleRelationshipName(*vehicle.scheduleRelationship));
  return parts;
}

std::optional<std::string> qelTrafficDetail(const QelTransitVehicle& vehicle,
                                            std::optional<int64_t> speed) {
  std::vector<std::string> parts;
  if (vehicle.headsign)
    parts.push_back("To " + *vehicle.headsign);
  else if (vehicle.routeLongName)
    parts.push_back(*vehicle.routeLongName);
  if (speed) parts.push_back(std::to_string(*speed) + " kt");
  // Occupancy takes the last place on the line, and the stop is shown only without it. The stop
  // text needs both fields, since the status is worded to be followed by a stop: headsign
  // "Harbour", speed 12, status 1 and stop "S4" give "To Harbour · 12 kt · Stopped at S4".
  if (vehicle.occupancyStatus)
    parts.push_back(occupancyStatusShortName(*vehicle.occupancyStatus));
  else if (vehicle.currentStatus && vehicle.stopId)
    parts.push_back(vehicleStopStatusName(*vehicle.currentStatus) + " " + *vehicle.stopId);
  if (parts.empty()) return std::nullopt;
  return qelJoinedNonEmpty(parts, " · ");
}

std::string gtfsDateText(std::string_view text) {
  // Only a text of exactly eight digits is rewritten, cut into four, two and two with hyphens, ten
  // characters in all. Anything else is returned as it came. Month and day are not checked against
  // a calendar.
  if (text.size() != 8) return std::string(text);
  for (char c : text)
    if (c < '0' || c > '9') return std::string(text);
  std::string out;
  out.reserve(10);
  out.append(text.substr(0, 4)).append("-").append(text.substr(4, 2)).append("-").append(text.substr(6, 2));
  return out;
}

std::optional<std::string> qelTripStartText(const QelTransitVehicle& vehicle) {
  std::vector<std::string> parts;
  if (vehicle.startDate) parts.push_back(gtfsDateText(*vehicle.startDate));
  if (vehicle.startTime) {
    std::string time = *vehicle.startTime;
    // Seconds are dropped only when they are zero and the text has the full eight characters:
    // "08:15:00" becomes "08:15", while "08:15:30" and "8:15:00" stay whole. The time is never
    // parsed, so a GTFS time past midnight such as "25:10:00" passes as "25:10".
    if (time.size() == 8 && time.ends_with(":00")) time.resize(5);
    parts.push_back(std::move(time));
  }
  if (parts.empty()) return std::nullopt;
  return qelJoinedNonEmpty(parts, " ");
}

std::string transitSpeedText(double metresPerSecond) {
  // Both figures are computed from the metres per second, so the rounding of one does not carry
  // into the other: 10 m/s gives 19.44 and 22.37, shown as "19 kt (22 mph)".
  return std::to_string(qelRoundedInteger(metresPerSecond * 1.943844)) + " kt (" +
         std::to_string(qelRoundedInteger(metresPerSecond * 2.236936)) + " mph)";
}

std::string qelOdometerText(const QelTransitVehicle& vehicle) {
  // Metres become kilometres. A missing odometer would read as zero, which is why
  // qelDetailSections tests the field before calling.
  return qelLocaleNumberText(vehicle.odometer.value_or(0) / 1000, 1, 1) + " km";
}

std::string utcClockSecondsText(QelDate date) {
  // Eight characters are the length of HH:MM:SS, so the tenths are cut off. This depends on
  // utcTenthsClockText putting the clock time first.
  return utcTenthsClockText(date).substr(0, 8) + " UTC";
}

std::vector<QelDetailSection> qelDetailSections(const QelTransitVehicle& v,
                                                const std::optional<std::string>& fallbackVehicleId,
                                                const std::optional<QelLocation>& location,
                                                QelDate now) {
  std::vector<QelDetailSection> sections;
  std::vector<QelDetailRow> rows;

  appendDetailRow(rows, "Vehicle", v.vehicleId ? v.vehicleId : fallbackVehicleId);
  appendDetailRow(rows, "Label", v.label);
  appendDetailRow(rows, "Licence plate", v.licensePlate);
  appendDetailRow(rows, "Wheelchair", ttd::named(v.wheelchairAccessible, wheelchairAccessibleName));
  appendDetailRow(rows, "Agency", v.agencyName);
  ttd::appendSection(sections, "Vehicle", std::move(rows));

  // The list was moved from just above and its content is unspecified, so it must be assigned anew
  // before rows are added. The same holds for each block below.
  rows = {};
  appendDetailRow(rows, "Route", ttd::routeText(v));
  appendDetailRow(rows, "Route type", ttd::named(v.routeType, routeTypeName));
  // The text colour is shown only beside a route colour. The "#" is added here, so the record's
  // values are expected without it.
  if (v.routeColor)
    appendDetailRow(rows, "Route colour",
                    "#" + *v.routeColor + (v.routeTextColor ? " on text #" + *v.routeTextColor : ""));
  appendDetailRow(rows, "Headsign", v.headsign);
  if (v.tripId)
    appendDetailRow(rows, "Trip", *v.tripId + (v.tripShortName ? " (" + *v.tripShortName + ")" : ""));
  if (v.directionId) appendDetailRow(rows, "Direction", std::to_string(*v.directionId));
  appendDetailRow(rows, "Started", qelTripStartText(v));
  appendDetailRow(rows, "Schedule", ttd::named(v.scheduleRelationship, scheduleRelationshipName));
  if (v.modificationsId)
    appendDetailRow(rows, "Modified trip",
                    *v.modificationsId +
                        (v.affectedTripId ? ", affecting trip " + *v.affectedTripId : ""));
  ttd::appendSection(sections, "Trip", std::move(rows));

  rows = {};
  if (location) appendDetailRow(rows, "Position", coordinateText(location->latitude, location->longitude));
  if (v.bearing) appendDetailRow(rows, "Bearing", headingText(qelRoundedInteger(*v.bearing)));
  if (v.speed) appendDetailRow(rows, "Speed", transitSpeedText(*v.speed));
  if (v.odometer) appendDetailRow(rows, "Odometer", qelOdometerText(v));
  ttd::appendSection(sections, "Position", std::move(rows));

  rows = {};
  if (v.currentStopSequence)
    appendDetailRow(rows, "Stop sequence", "Stop " + std::to_string(*v.currentStopSequence));
  appendDetailRow(rows, "Status", ttd::named(v.currentStatus, vehicleStopStatusName));
  appendDetailRow(rows, "Stop", v.stopId);
  appendDetailRow(rows, "Congestion", ttd::named(v.congestionLevel, congestionLevelName));
  ttd::appendSection(sections, "Progress", std::move(rows));

  rows = {};
  appendDetailRow(rows, "Occupancy", ttd::named(v.occupancyStatus, occupancyStatusName));
  if (v.occupancyPercentage)
    appendDetailRow(rows, "Occupancy percentage", std::to_string(*v.occupancyPercentage) + "%");
  if (v.carriages) {
    for (size_t i = 0; i < v.carriages->size(); ++i) {
      const auto& carriage = (*v.carriages)[i];
      // Without a sequence of its own a carriage is numbered by its place in the list, counted
      // from 1.
      const int64_t number = carriage.sequence ? *carriage.sequence : int64_t(i + 1);
      appendDetailRow(rows, "Carriage " + std::to_string(number), ttd::carriageText(carriage));
    }
  }
  ttd::appendSection(sections, "Occupancy", std::move(rows));

  rows = {};
  if (v.reported) {
    const std::string age = ageText(*v.reported, now);
    // Relies on the exact word "now" from ageText. If that word changes there, this row would gain
    // a stray "ago".
    appendDetailRow(rows, "Reported", (age == "now" ? std::string("just now") : age + " ago") +
                                          ", " + utcClockSecondsText(*v.reported));
  }
  if (v.feedTime) appendDetailRow(rows, "Feed made", utcClockSecondsText(*v.feedTime));
  appendDetailRow(rows, "Feed", ttd::feedText(v));
  appendDetailRow(rows, "Feed version", v.feedVersion);
  appendDetailRow(rows, "Entity", v.entityId);
  // Only a true value makes a row; false and absent are treated alike.
  if (v.isDeleted.value_or(false)) appendDetailRow(rows, "Deleted", std::string("Yes"));
  ttd::appendSection(sections, "Feed", std::move(rows));

  rows = {};
  if (v.unknownFields)
    for (size_t i = 0; i < v.unknownFields->size(); ++i)
      appendDetailRow(rows, "Unknown " + std::to_string(i + 1), (*v.unknownFields)[i]);
  ttd::appendSection(sections, "Other", std::move(rows));
  return sections;
}

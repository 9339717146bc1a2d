/*
 * Turns the integrity, accuracy and reception values of an aircraft into labelled rows. The
 * helpers word one value each and answer nullopt where the deciding field is absent, and the two
 * append functions pass that result on to appendDetailRow(). Rows come out in the order of the
 * calls, which is thus the order of display. Fields whose wording comes from a function without an
 * optional are tested before they are dereferenced.
 */
#include "texts/aircraft_quality.h"

#include "texts/aircraft_vocabulary.h"
#include "texts/display_formats.h"

namespace aircraft_quality_detail {

// The radius only adds to the NIC, so a radius without a NIC gives no text. A radius of 0 stands
// for an unknown one and is worded that way, not as zero metres: NIC 0 with radius 0 gives "0 (Rc
// unknown)".
std::optional<std::string> nicText(const QelAircraft& aircraft) {
  if (!aircraft.nic) return std::nullopt;
  std::string out = std::to_string(*aircraft.nic);
  if (const auto& radius = aircraft.radiusOfContainment) {
    if (*radius == 0)
      out += " (Rc unknown)";
    else
      out += " (Rc " + metresText(double(*radius)) + ")";
  }
  return out;
}

// The switch names each enumerator and has no default, so a compiler can warn when a new one is
// added. The return behind it catches values outside the enumeration.
std::optional<std::string> silBasisText(std::optional<QelAircraft::SilType> silType) {
  if (!silType) return std::nullopt;
  switch (*silType) {
    case QelAircraft::SilType::unknown:
      return "Unknown";
    case QelAircraft::SilType::perhour:
      return "Per flight hour";
    case QelAircraft::SilType::persample:
      return "Per sample";
  }
  return std::nullopt;
}

// The comma is written only when something is already there, so a missing first part leaves none
// at the start.
void appendPart(std::string& out, const std::string& part) {
  if (!out.empty()) out += ", ";
  out += part;
}

// Every part is optional on its own: without a location, an age and a NIC of 7 give the elapsed
// time, then " old, NIC 7". A record with none of the three gives an empty string, not nullopt.
std::optional<std::string> lastPositionText(const QelRecordBox<QelLastPosition>& last) {
  if (!last) return std::nullopt;
  std::string out;
  if (last->location)
    appendPart(out, coordinateText(last->location->latitude, last->location->longitude));
  if (last->age) appendPart(out, elapsedText(*last->age) + " old");
  if (last->nic) appendPart(out, "NIC " + std::to_string(*last->nic));
  return out;
}

// The time decides whether there is a text at all; the last good location is only added to it.
std::optional<std::string> gpsText(const QelAircraft& aircraft) {
  if (!aircraft.gpsOkBefore) return std::nullopt;
  std::string out = "Degraded since " + utcClockText(*aircraft.gpsOkBefore);
  if (const auto& good = aircraft.gpsOkLocation)
    out += ", last good at " + coordinateText(good->latitude, good->longitude);
  return out;
}

std::optional<std::string> locationText(const std::optional<QelLocation>& location) {
  if (!location) return std::nullopt;
  return coordinateText(location->latitude, location->longitude);
}

// An empty list is treated like a missing one, so no bare label comes from it.
std::optional<std::string> fieldsText(const std::optional<std::vector<std::string>>& fields) {
  if (!fields || fields->empty()) return std::nullopt;
  return fieldNamesText(*fields);
}

// "12.4 nmi (14.3 mi) at 045° NE": the bearing is rounded to whole degrees first.
std::optional<std::string> distanceText(std::optional<double> distance,
                                        std::optional<double> bearing) {
  // A bearing alone says nothing useful here, so without a distance it is dropped.
  if (!distance) return std::nullopt;
  std::string out = nauticalMilesText(*distance);
  // The remainder is taken after rounding: 359.6 becomes 360 and then 0, so a full circle is shown
  // as north.
  if (bearing) out += " at " + headingText(qelRoundedInteger(*bearing) % 360);
  return out;
}

std::optional<std::string> formatText(std::optional<QelAircraft::Format> format) {
  if (!format) return std::nullopt;
  switch (*format) {
    case QelAircraft::Format::readsbJson:
      return "readsb JSON";
    case QelAircraft::Format::sbs:
      return "SBS";
    case QelAircraft::Format::readsbApi:
      return "readsb JSON, from the internet";
    case QelAircraft::Format::dump978Json:
      return std::nullopt;  // the UAT section names it
  }
  return std::nullopt;
}

// Kinds are joined as "name ×count". With no counts the result is an empty string, unlike the
// nullopt of the other helpers.
std::string sbsCountsText(const QelAircraft::SbsCounts& counts) {
  std::string out;
  for (const auto& [type, count] : counts)  // the map is ordered by type
    appendPart(out, sbsMessageTypeName(type) + " ×" + std::to_string(count));
  return out;
}

}  // namespace aircraft_quality_detail

// The suffix tells the reader that the age no longer grows: it was measured when the last report
// came in.
std::optional<std::string> reportAgeText(std::optional<double> age, bool isLive) {
  if (!age) return std::nullopt;
  std::string out = elapsedText(*age);
  if (!isLive) out += ", at last report";
  return out;
}

// Both this and appendSignalRows() add to the caller's list and leave the rows already in it
// alone. They may add nothing, which the caller uses to leave the section out.
void appendPositionQualityRows(std::vector<QelDetailRow>& rows, const QelAircraft& aircraft,
                               bool isLive) {
  appendDetailRow(rows, "NIC", aircraft_quality_detail::nicText(aircraft));
  if (aircraft.nacPosition) appendDetailRow(rows, "NACp", nacPositionText(*aircraft.nacPosition));
  if (aircraft.nacVelocity) appendDetailRow(rows, "NACv", nacVelocityText(*aircraft.nacVelocity));
  // At most one of the two rows appears. With a SIL value its basis goes into the same text;
  // without one the basis is still worth a row of its own.
  if (aircraft.sil)
    appendDetailRow(rows, "SIL", silText(*aircraft.sil, aircraft.silType));
  else
    appendDetailRow(rows, "SIL basis", aircraft_quality_detail::silBasisText(aircraft.silType));
  if (aircraft.gva) appendDetailRow(rows, "GVA", gvaText(*aircraft.gva));
  if (aircraft.nicBaro) appendDetailRow(rows, "NIC baro", nicBaroText(*aircraft.nicBaro));
  if (aircraft.sda) appendDetailRow(rows, "SDA", sdaText(*aircraft.sda));
  appendDetailRow(rows, "Position age", reportAgeText(aircraft.positionAge, isLive));
  appendDetailRow(rows, "Last position",
                  aircraft_quality_detail::lastPositionText(aircraft.lastPosition));
  appendDetailRow(rows, "GPS", aircraft_quality_detail::gpsText(aircraft));
  appendDetailRow(rows, "Rough position",
                  aircraft_quality_detail::locationText(aircraft.roughLocation));
  appendDetailRow(rows, "From MLAT", aircraft_quality_detail::fieldsText(aircraft.mlatFields));
  appendDetailRow(rows, "From TIS-B", aircraft_quality_detail::fieldsText(aircraft.tisbFields));
}

void appendSignalRows(std::vector<QelDetailRow>& rows, const QelAircraft& aircraft, bool isLive) {
  if (aircraft.rssi) appendDetailRow(rows, "Signal", dbfsText(*aircraft.rssi));
  if (aircraft.messages)
    appendDetailRow(rows, "Messages", qelLocaleIntegerText(*aircraft.messages));
  appendDetailRow(rows, "Last message", reportAgeText(aircraft.messageAge, isLive));
  // Receiver and query point have separate distances, so either row, both or neither can appear.
  appendDetailRow(
      rows, "From receiver",
      aircraft_quality_detail::distanceText(aircraft.receiverDistance, aircraft.receiverBearing));
  appendDetailRow(
      rows, "From query point",
      aircraft_quality_detail::distanceText(aircraft.pointDistance, aircraft.pointBearing));
  appendDetailRow(rows, "Format", aircraft_quality_detail::formatText(aircraft.format));
  appendDetailRow(rows, "SBS messages", aircraft_quality_detail::sbsCountsText(aircraft.sbsCounts));
  // The same time is shown in both cases; only the label changes once the aircraft is no longer
  // live.
  if (aircraft.received)
    appendDetailRow(rows, isLive ? "Received" : "Last heard", utcDateTimeText(*aircraft.received));
}

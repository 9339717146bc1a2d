/*
 * Builds the detail rows of special use airspace schedules and of graphic overlay records.
 * Optional fields mostly get a row when present, and codes without a known wording are shown as
 * sent, so unfamiliar data stays visible. An overlay record's section takes its altitude range
 * from a pass over its vertices, but its position and radius from the first vertex alone. Its
 * start and stop may lack a month or day, so the caller passes a reference date near which they
 * are resolved.
 */
#include "texts/fisb_overlay_sections.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "common/text.h"
#include "model/records/fisb_record_time.h"
#include "texts/display_formats.h"
#include "texts/fisb_vocabulary.h"
#include "texts/fisb_weather_texts.h"

namespace {

using Rows = std::vector<QelDetailRow>;

// A parsed date wins over the text as received; with neither, the result is empty.
std::optional<std::string> scheduleDateOrText(const std::optional<QelDate>& date, const std::optional<std::string>& text) {
  if (date) return utcAndLocalTimeText(*date);
  return text;
}

// Leaves out an absent part together with its separator, so an ID without a name gets no trailing
// comma.
std::string presentJoined(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  std::vector<std::string> parts;
  if (a) parts.push_back(*a);
  if (b) parts.push_back(*b);
  return qelJoined(parts, ", ");
}

// Zero feet reads "Surface" whether the range is above ground or above sea level.
std::string groundOrFeet(int64_t feet) { return feet == 0 ? "Surface" : groupedFeetText(feet); }

// Pads to two digits, 7 to "07". The buffer has room for any 32-bit int, sign included.
std::string two(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

}  // namespace

QelDetailSection suaDetailSection(const QelSuaSchedule& s) {
  Rows rows;
  appendUniqueRow(rows, "Airspace", s.name);
  if (s.airspaceType) appendUniqueRow(rows, "Type", suaAirspaceTypeName(*s.airspaceType) + " (" + *s.airspaceType + ")");
  if (s.status) appendUniqueRow(rows, "Status", suaStatusName(*s.status) + " (" + *s.status + ")");
  appendUniqueRow(rows, "Starts", scheduleDateOrText(s.start, s.startText));
  appendUniqueRow(rows, "Ends", scheduleDateOrText(s.end, s.endText));
  if (s.lowAltitude) appendUniqueRow(rows, "Lower altitude", groupedFeetText(*s.lowAltitude));
  if (s.highAltitude) appendUniqueRow(rows, "Upper altitude", groupedFeetText(*s.highAltitude));
  // A known code gets its wording with the code in brackets; any other code is shown unchanged.
  if (s.separationRule)
    appendUniqueRow(rows, "Separation rule", *s.separationRule == "A"   ? "Aircraft rule (A)"
                                             : *s.separationRule == "O" ? "Other rule (O)"
                                                                        : *s.separationRule);
  if (s.shapeDefined)
    appendUniqueRow(rows, "Shape defined", *s.shapeDefined == "Y" ? "Yes" : *s.shapeDefined == "N" ? "No" : *s.shapeDefined);
  appendUniqueRow(rows, "Schedule", s.scheduleId);
  appendUniqueRow(rows, "Airspace ID", s.airspaceId);
  if (s.validText) appendUniqueRow(rows, "Validated", *s.validText + "Z");
  appendUniqueRow(rows, "NFDC", presentJoined(s.nfdcId, s.nfdcName));
  appendUniqueRow(rows, "DAFIF", presentJoined(s.dafifId, s.dafifName));
  return {"Special use airspace", std::move(rows)};
}

// Collects the altitudes of every vertex, both ends for a prism, and reports the lowest and
// highest. Geometries 4, 8, 9 and 12 are measured above ground, the others above sea level. A
// prism from 0 to 10000 with geometry 7 gives "Surface to 10,000 ft MSL".
std::optional<std::string> overlayAltitudeRangeText(const QelFisbGraphicRecord& record) {
  const bool aboveGround = record.geometry == 4 || record.geometry == 8 || record.geometry == 9 || record.geometry == 12;
  const std::string reference = aboveGround ? "AGL" : "MSL";
  // The set sorts and removes duplicates, so a flat polygon with 5000 at each corner holds one
  // entry and gets a single altitude instead of a range.
  std::set<int> altitudes;
  for (const auto& vertex : record.vertices) {
    if (const auto* point = vertex.asPoint()) {
      altitudes.insert(point->altitude);
    } else if (const auto* prism = vertex.asPrism()) {
      altitudes.insert(prism->bottomAltitude);
      altitudes.insert(prism->topAltitude);
    }
  }
  if (altitudes.empty()) return std::nullopt;
  if (altitudes.size() == 1) return groundOrFeet(*altitudes.begin()) + " " + reference;
  return groundOrFeet(*altitudes.begin()) + " to " + groupedFeetText(*altitudes.rbegin()) + " " + reference;
}

// Builds the time as sent from the right: "14:05", then "09 14:05" with a day, then "03/09 14:05"
// with a month. That text stays beside the resolved date, because the date is inferred from the
// reference and the reader can compare the two.
std::string recordTimeText(const QelFisbRecordTime& time, QelDate reference) {
  std::string sent = two(time.hour) + ":" + two(time.minute);
  if (time.day) sent = two(*time.day) + " " + sent;
  if (time.month) sent = two(*time.month) + "/" + sent;
  const auto date = qelFisbNearestDate(time, reference);
  if (!date) return sent;
  return utcAndLocalTimeText(*date) + " (sent as " + sent + ")";
}

QelDetailSection graphicRecordDetailSection(const QelFisbGraphicRecord& r, int index, int count, QelDate reference) {
  Rows rows;
  const bool isPrism = r.geometry == 7 || r.geometry == 8;
  // The number is the record's own vertexCount, not the size of the vertices list; the noun is
  // singular for exactly 1.
  appendUniqueRow(rows, "Shape", overlayGeometryName(r.geometry) + ", " + std::to_string(r.vertexCount) +
                                     (isPrism ? " prism" : " point") + (r.vertexCount == 1 ? "" : "s"));
  appendUniqueRow(rows, "Altitude", overlayAltitudeRangeText(r));
  if (!r.vertices.empty()) {
    // The first vertex stands for the position of the whole shape, and its type decides which rows
    // follow.
    const auto& first = r.vertices.front();
    if (const auto* point = first.asPoint()) {
      appendUniqueRow(rows, "First point", coordinateText(point->latitude, point->longitude));
    } else if (const auto* prism = first.asPrism()) {
      appendUniqueRow(rows, "Centre", coordinateText(prism->bottomLatitude, prism->bottomLongitude));
      // Equal radii make a circle, shown as "5.0 NM". Otherwise both radii and the angle are
      // needed: "5.0 by 3.0 NM, 45°".
      const std::string radius =
          prism->majorRadius == prism->minorRadius
              ? plainFixedText(prism->majorRadius, 1) + " NM"
              : plainFixedText(prism->majorRadius, 1) + " by " + plainFixedText(prism->minorRadius, 1) + " NM, " +
                    std::to_string(prism->alpha) + "°";
      appendUniqueRow(rows, "Radius", radius);
      // An upright prism has the same centre at top and bottom, so the second position appears
      // only for a slanted one.
      if (prism->topLatitude != prism->bottomLatitude || prism->topLongitude != prism->bottomLongitude)
        appendUniqueRow(rows, "Top centre", coordinateText(prism->topLatitude, prism->topLongitude));
    }
  }
  static constexpr const char* applies[] = {"No times given", "From the start time", "Until the stop time",
                                            "Between the start and stop times"};
  // The clamp keeps the index within the four entries, whatever number the record holds.
  appendUniqueRow(rows, "Applies", applies[std::clamp(r.applicability, 0, 3)]);
  if (r.start) appendUniqueRow(rows, "Starts", recordTimeText(*r.start, reference));
  if (r.stop) appendUniqueRow(rows, "Stops", recordTimeText(*r.stop, reference));
  if (r.hasElement)
    appendUniqueRow(rows, "Element", overlayElementName(r.element) + " (" + std::to_string(r.element) + ")");
  // Object types and statuses without a wording here keep their number, for example "Type 3,
  // status 7".
  const std::string object = r.objectType == 0    ? "Airport"
                             : r.objectType == 14 ? "Airspace"
                                                  : "Type " + std::to_string(r.objectType);
  const std::string status = r.objectStatus == 15   ? "in effect"
                             : r.objectStatus == 13 ? "cancelled"
                                                    : "status " + std::to_string(r.objectStatus);
  appendUniqueRow(rows, "Object", object + ", " + status);
  if (r.label) appendUniqueRow(rows, "Label", std::string(qelTrimSpacesAndTabs(*r.label)));
  if (r.qualifiers) appendUniqueRow(rows, "Qualifiers", qualifiersText(*r.qualifiers));
  if (r.parameterType) appendUniqueRow(rows, "Parameter", parameterText(*r.parameterType, r));
  appendUniqueRow(rows, "Overlay operator", r.overlayOperator == 0   ? "Independent (0)"
                                            : r.overlayOperator == 1 ? "Combined with the others (1)"
                                                                     : std::to_string(r.overlayOperator));
  appendUniqueRow(rows, "Overlay record", std::to_string(r.overlayRecordId) + ", " + std::to_string(r.length) + " bytes");
  appendUniqueRow(rows, "Report", std::to_string(r.reportNumber) + ", year " + std::to_string(r.reportYear));
  // Shown when either offset is nonzero, and then with both, so "start +0, end +1" is possible.
  if (r.startYearOffset != 0 || r.endYearOffset != 0)
    appendUniqueRow(rows, "Year offsets",
                    "start +" + std::to_string(r.startYearOffset) + ", end +" + std::to_string(r.endYearOffset));
  static constexpr const char* formats[] = {"None", "Month, day, hour, minute", "Day, hour, minute", "Hour, minute"};
  appendUniqueRow(rows, "Date format", formats[std::clamp(r.dateTimeFormat, 0, 3)]);
  // The index counts from 0 and the title from 1: index 1 of 3 gives "Overlay 2".
  return {count == 1 ? "Overlay" : "Overlay " + std::to_string(index + 1), std::move(rows)};
}

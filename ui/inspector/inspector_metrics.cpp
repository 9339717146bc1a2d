/*
 * Turns the records of a track into titled cells. A measured number passes through a finiteness or
 * range check, then a unit conversion and a text helper, and an absent value stays an empty
 * optional all the way into its cell. metrics() picks one row builder by the record the track
 * carries, while stationFacts and sondeFacts build their own rows. The distance arrives as
 * finished text, which distanceText can supply, so the row builders need no user location. The
 * functions keep no changing state; the static empty records are constants.
 */
#include "ui/inspector/inspector_metrics.h"

#include <cmath>
#include <cstdio>

#include "common/decimal_text.h"
#include "texts/aircraft_sections.h"
#include "texts/ais_vocabulary.h"
#include "texts/aprs_texts.h"
#include "texts/display_formats.h"
#include "texts/drone_texts.h"
#include "texts/sonde_formats.h"
#include "texts/track_names.h"
#include "texts/transit_vocabulary.h"
#include "texts/vessel_texts.h"

namespace inspector_metrics_detail {

// Sources report in metres and metres per second, the cells show feet and knots. The last factor
// goes the other way: one foot is 0.3048 m, and 0.3048 / 60 is 0.00508.
constexpr double kFeetPerMetre = 3.28084;
constexpr double kKnotsPerMetrePerSecond = 1.943844;
constexpr double kMetresPerSecondPerFootPerMinute = 0.00508;

// Rounded to the nearest integer (halves away from zero) when the value is finite and fits.
std::optional<int64_t> rounded(double value) {
  // The bound lies just under the largest int64_t (about 9.223e18), so the conversion below cannot
  // overflow. Infinity and NaN are turned away first.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
  return qelRoundedInteger(value);
}
std::optional<int64_t> rounded(const std::optional<double>& value) {
  return value ? rounded(*value) : std::nullopt;
}
// Hands the value back unrounded, for the text helpers that format decimals themselves.
std::optional<double> finite(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? value : std::nullopt;
}

// Speeds, counts and percentages use the plain form; altitudes use the grouped one, whose
// separators follow the locale.
std::string plain(int64_t value) { return std::to_string(value); }
std::string grouped(int64_t value) { return qelLocaleIntegerText(value); }

std::optional<std::string> plainKnots(std::optional<int64_t> knots) {
  return knots ? std::optional(plain(*knots) + " kt") : std::nullopt;
}
std::optional<std::string> groupedFeet(std::optional<int64_t> feet) {
  return feet ? std::optional(grouped(*feet) + " ft") : std::nullopt;
}
// Takes whole degrees as they are, without bringing them into a range; roundedHeading does that
// for fractional courses.
std::optional<std::string> heading(std::optional<int64_t> degrees) {
  return degrees ? std::optional(headingText(*degrees)) : std::nullopt;
}
// A course rounded and brought into 0...359 first (359.6 is 000°).
std::optional<std::string> roundedHeading(const std::optional<double>& degrees) {
  const auto whole = rounded(degrees);
  return whole ? std::optional(headingText(*whole % 360)) : std::nullopt;
}

// Leaves the squawk flag off, so aircraftRow fills in its squawk cell by hand.
QelMetricCell cell(std::string title, std::optional<std::string> value, std::optional<std::string> detail = {}) {
  return QelMetricCell{std::move(title), std::move(value), std::move(detail), false};
}
QelMetricCell distanceCell(const std::optional<std::string>& distance) { return cell("Distance", distance); }

// A climb or descent arrow after an altitude once the rate reaches the threshold in magnitude.
std::string withArrow(std::string text, std::optional<int64_t> rate, int64_t threshold) {
  if (rate && *rate >= threshold) return text + " ▲";
  if (rate && *rate <= -threshold) return text + " ▼";
  return text;
}

QelMetricRow droneRow(const QelTrack&, const QelDrone& drone, const std::optional<std::string>& distance) {
  // The conversion comes before rounding, so precision is lost once: 10 m is 32.8084 ft and shows
  // as 33 ft. A height that is not finite stays so through the product and is dropped by
  // rounded().
  const auto height = drone.height ? rounded(*drone.height * kFeetPerMetre) : std::nullopt;
  const auto speed = drone.speedHorizontal ? rounded(*drone.speedHorizontal * kKnotsPerMetrePerSecond) : std::nullopt;
  // An absent height type does not equal 0, so it gets the neutral "Height" title.
  return {cell(drone.heightType == 0 ? "Above take-off" : "Height", groupedFeet(height)),
          cell("Speed", plainKnots(speed)), cell("Status", qelStatusOrTypeText(drone)), distanceCell(distance)};
}

// Goes from the most specific wording to the least. A navigation status without a short name does
// not end the search; it falls through to the off-position flag and then to the kind name.
std::optional<std::string> vesselStatus(const QelTrack& track, const QelVessel& vessel) {
  if (vessel.navigationStatus)
    if (auto name = navigationStatusShortName(*vessel.navigationStatus)) return name;
  if (vessel.offPosition == true) return "Off position";
  return qelKindName(vessel, qelPlainSender(track));
}

QelMetricRow vesselRow(const QelTrack& track, const QelVessel& vessel, const std::optional<std::string>& distance) {
  std::optional<std::string> speed;
  // The vessel's own speed is preferred and keeps knotsText's format. When it is absent or not
  // finite, the track's whole-knot speed stands in.
  if (const auto over = finite(vessel.speedOverGround)) speed = knotsText(*over);
  else speed = plainKnots(track.speed);
  std::optional<std::string> course = roundedHeading(vessel.courseOverGround);
  // Tests the finished text, not the raw course, so a course that could not be rounded also falls
  // back to the track's heading.
  if (!course) course = heading(track.heading);
  return {cell("Speed", speed), cell("Course", course), cell("Status", vesselStatus(track, vessel)),
          distanceCell(distance)};
}

QelMetricRow gliderRow(const QelTrack& track, const QelGlider& glider, const std::optional<std::string>& distance) {
  std::optional<std::string> altitude;
  if (track.altitude) altitude = QelInspectorMetrics::gliderAltitudeText(*track.altitude, glider);
  std::optional<std::string> level;
  if (glider.flightLevel) level = QelInspectorMetrics::flightLevelText(*glider.flightLevel);
  std::optional<std::string> climb, climbDetail;
  if (glider.climbRate) {
    climb = signedNumberText(*glider.climbRate) + " ft/min";
    const double metres = double(*glider.climbRate) * kMetresPerSecondPerFootPerMinute;
    const std::string text = qelFixedDecimalText(metres, 1);
    // The formatted number brings its own minus sign, so only the plus is added here: 200 ft/min
    // is 1.016 m/s and reads "+1.0 m/s", while -200 reads "-1.0 m/s".
    climbDetail = (text.starts_with('-') ? "" : "+") + text + " m/s";
  }
  return {cell("Altitude", altitude, level), cell("Climb", climb, climbDetail),
          cell("Speed", plainKnots(track.speed), heading(track.heading)), distanceCell(distance)};
}

QelMetricRow receiverRow(const QelTrack& track, const QelGlider& glider, const std::optional<std::string>& distance) {
  const auto& status = glider.status;
  // Without a status these stay absent, and the row still has its four cells. The two counts are
  // independent: the total can appear as the detail while the visible count is missing.
  std::optional<std::string> visible, of, version, platform;
  if (status) {
    if (status->visibleSenders) visible = plain(*status->visibleSenders);
    if (status->senders) of = "of " + plain(*status->senders) + ", last hour";
    version = status->version;
    platform = status->platform;
  }
  return {cell("Altitude", groupedFeet(track.altitude)), cell("Aircraft", visible, of), cell("Version", version, platform),
          distanceCell(distance)};
}

QelMetricRow transitRow(const QelTransitVehicle& vehicle, const std::optional<std::string>& distance) {
  std::optional<std::string> occupancy;
  // A status that is present settles the cell; the percentage is looked at only when there is no
  // status.
  if (vehicle.occupancyStatus) occupancy = occupancyStatusShortName(*vehicle.occupancyStatus);
  else if (vehicle.occupancyPercentage) occupancy = plain(*vehicle.occupancyPercentage) + "%";
  std::optional<std::string> speed;
  if (vehicle.speed) speed = QelInspectorMetrics::speedKnotsText(*vehicle.speed);
  return {cell("Route", vehicle.routeShortName ? vehicle.routeShortName : vehicle.routeId, vehicle.headsign),
          cell("Speed", speed), cell("Occupancy", occupancy), distanceCell(distance)};
}

QelMetricRow aircraftRow(const QelTrack& track) {
  // A track can be of the aircraft kind without an aircraft record. The empty record then leaves
  // the squawk absent, while altitude, speed and heading still come from the track.
  static const QelAircraft empty;
  const QelAircraft& aircraft = track.aircraft ? *track.aircraft : empty;
  // The last argument sets isSquawk, which gives the cell its special look. This cell takes the
  // place the distance has in the other rows, so positionText appends the distance for aircraft
  // instead.
  QelMetricCell squawk{"Squawk", aircraft.squawk, std::nullopt, true};
  return {cell(QelInspectorMetrics::altitudeLabel(aircraft), QelInspectorMetrics::altitudeText(aircraft, track.altitude)),
          cell("Speed", plainKnots(track.speed)), cell("Track", heading(track.heading)), std::move(squawk)};
}

QelMetricRow generalRow(const QelTrack& track, const std::optional<std::string>& distance) {
  return {cell("Altitude", groupedFeet(track.altitude)), cell("Speed", plainKnots(track.speed)),
          cell("Heading", heading(track.heading)), distanceCell(distance)};
}

// The station's range: the first source present decides, and only a positive one counts.
std::optional<std::string> stationRange(const QelStation& station) {
  // A present source that yields no usable range is not replaced by a later one: a PHG range of 0
  // leaves the cell empty even when rangeMiles is 20.
  std::optional<double> miles;
  if (station.phg) miles = station.phg->rangeMiles;
  else if (station.rangeMiles) miles = station.rangeMiles;
  else miles = station.frequencyRangeMiles;
  if (!miles || !std::isfinite(*miles) || *miles <= 0) return std::nullopt;
  return milesText(*miles);
}

std::optional<std::string> stationAltitude(const QelStation& station, const QelTrack& track) {
  // Presence decides, not the value, so a station altitude of 0 is shown instead of the track's
  // altitude.
  return groupedFeet(station.altitude ? station.altitude : track.altitude);
}

}  // namespace inspector_metrics_detail

namespace QelInspectorMetrics {

using namespace inspector_metrics_detail;

std::optional<std::string> distanceText(const QelTrack& track, const std::optional<QelLocation>& myLocation) {
  const auto miles = qelDistance(track, myLocation);
  if (!miles || !std::isfinite(*miles)) return std::nullopt;
  return milesText(*miles);
}

// The first record found decides, so the order matters for a track that carries several. The kind
// is asked only after the drone, vessel, glider and transit records have been ruled out, and each
// record is dereferenced only after its own test.
QelMetricRow metrics(const QelTrack& track, const std::optional<std::string>& distance) {
  if (track.drone) return droneRow(track, *track.drone, distance);
  if (track.vessel) return vesselRow(track, *track.vessel, distance);
  if (track.glider) {
    return track.glider->isReceiver == true ? receiverRow(track, *track.glider, distance)
                                            : gliderRow(track, *track.glider, distance);
  }
  if (track.transit) return transitRow(*track.transit, distance);
  if (track.kind() == QelTrackKind::aircraft) return aircraftRow(track);
  return generalRow(track, distance);
}

std::vector<QelMetricRow> stationFacts(const QelStation& station, const QelTrack& track,
                                       const std::optional<std::string>& distance) {
  // Weather is tested before movement, so a moving station with weather gets the two weather rows
  // and not the speed and course row.
  if (qelHasWeather(station)) {
    // Stands in when the station counts as having weather but holds no weather record; the cells
    // read from the record then stay absent.
    static const QelStationWeather none;
    const QelStationWeather& weather = station.weather ? *station.weather : none;
    // Checked here because the text helpers below are given a bare number. The gust skips this
    // step, since gustText rejects unusable values itself.
    const auto temperature = finite(weather.temperature);
    const auto pressure = finite(weather.pressure);
    QelMetricRow air = {
        cell("Temperature", temperature ? std::optional(fahrenheitText(*temperature)) : std::nullopt),
        cell("Wind", qelWindText(station)),
        cell("Humidity", weather.humidity ? std::optional(plain(*weather.humidity) + " %") : std::nullopt),
        cell("Pressure", pressure ? std::optional(hectopascalText(*pressure)) : std::nullopt)};
    const auto hour = finite(weather.rainLastHour);
    const auto day = finite(weather.rainLast24Hours);
    QelMetricRow rain = {cell("Gust", weather.windGust ? gustText(*weather.windGust) : std::nullopt),
                         cell("Rain 1h", hour ? std::optional(inchesText(*hour)) : std::nullopt),
                         cell("Rain 24h", day ? std::optional(inchesText(*day)) : std::nullopt),
                         distanceCell(distance)};
    return {std::move(air), std::move(rain)};
  }
  if (station.isMobile()) {
    return {{cell("Speed", plainKnots(station.speed)), cell("Course", heading(station.course)),
             cell("Altitude", stationAltitude(station, track)), distanceCell(distance)}};
  }
  return {{cell("Heard", qelPathText(station)), cell("Range", stationRange(station)),
           cell("Altitude", stationAltitude(station, track)), distanceCell(distance)}};
}

std::vector<QelMetricRow> sondeFacts(const QelSonde& sonde, const std::optional<std::string>& distance) {
  std::optional<std::string> altitude, kilometres;
  if (const auto metres = finite(sonde.altitude)) {
    altitude = groupedFeet(rounded(*metres * kFeetPerMetre));
    // The kilometre detail depends on the main value, so a detail does not appear under an empty
    // altitude.
    if (altitude) kilometres = kilometresText(*metres);
  }
  std::optional<std::string> rate, rateDetail;
  // A landed sonde shows the word in place of a rate, even if a rate is still present in the
  // record.
  if (sonde.phase == QelSonde::Phase::landed) {
    rate = "Landed";
  } else if (const auto speed = finite(sonde.ascentRate ? sonde.ascentRate : sonde.verticalSpeed)) {
    rate = metresPerSecondText(*speed);
    rateDetail = feetPerMinuteText(*speed);
  }
  std::optional<std::string> speed;
  if (sonde.horizontalSpeed) speed = speedKnotsText(*sonde.horizontalSpeed);
  QelMetricRow flight = {cell("Altitude", altitude, kilometres), cell("Rate", rate, rateDetail),
                         cell("Speed", speed, roundedHeading(sonde.heading)), distanceCell(distance)};
  const auto humidity = finite(sonde.humidity);
  const auto pressure = finite(sonde.pressure);
  const auto battery = finite(sonde.battery);
  // Temperature needs no finite() step of its own because celsiusText makes that check.
  QelMetricRow sensors = {cell("Temperature", sonde.temperature ? celsiusText(*sonde.temperature) : std::nullopt),
                          cell("Humidity", humidity ? std::optional(percentText(*humidity)) : std::nullopt),
                          cell("Pressure", pressure ? std::optional(hectopascalText(*pressure)) : std::nullopt),
                          cell("Battery", battery ? std::optional(voltsText(*battery)) : std::nullopt)};
  return {std::move(flight), std::move(sensors)};
}

std::string positionText(const QelTrack& track, double latitude, double longitude,
                         const std::optional<std::string>& distance) {
  std::string text = coordinateText(latitude, longitude);
  if (track.kind() == QelTrackKind::aircraft && distance) text += " · " + *distance;
  return text;
}

std::optional<std::string> emergencyText(const QelTrack& track) {
  static const QelAircraft empty;
  // A track without an aircraft record is asked about as an empty aircraft, which spares
  // qelEmergencyText a separate case.
  return qelEmergencyText(track.aircraft ? *track.aircraft : empty);
}

std::string altitudeLabel(const QelAircraft& aircraft) {
  // Must agree with the order in altitudeText: the geometric title applies just when that function
  // would show geomAltitude. On the ground the value is a phrase, so the general title stays.
  const bool geometricOnly = aircraft.onGround != true && !aircraft.baroAltitude && aircraft.geomAltitude;
  return geometricOnly ? "Geometric alt" : "Altitude";
}

std::optional<std::string> altitudeText(const QelAircraft& aircraft, std::optional<int64_t> trackAltitude) {
  if (aircraft.onGround == true) return "On ground";
  // Barometric altitude goes first, then geometric, then the track's own. Each is tested for
  // presence, so an altitude of 0 ft counts as a value.
  const auto feet = aircraft.baroAltitude ? aircraft.baroAltitude : aircraft.geomAltitude ? aircraft.geomAltitude : trackAltitude;
  if (!feet) return std::nullopt;
  // The rate is picked separately from the altitude, so a barometric altitude can carry an arrow
  // from the geometric rate when no barometric rate is there. An altitude of 900 with a rate of
  // -640 reads "900 ft ▼".
  return withArrow(grouped(*feet) + " ft", aircraft.baroRate ? aircraft.baroRate : aircraft.geomRate, 100);
}

std::string gliderAltitudeText(int64_t altitude, const QelGlider& glider) {
  // A glider's arrow asks for more than 100 ft/min either way.
  return withArrow(grouped(altitude) + " ft", glider.climbRate, 101);
}

std::optional<std::string> flightLevelText(double flightLevel) {
  const auto level = rounded(flightLevel);
  if (!level) return std::nullopt;
  // Room for "FL", the longest 64-bit number with its sign and the terminator, 23 characters in
  // all. Short levels are padded to three digits, so 85.4 becomes "FL085".
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "FL%03lld", static_cast<long long>(*level));
  return std::string(buffer);
}

std::optional<std::string> speedKnotsText(double metresPerSecond) {
  // Rounding follows the conversion, so 10 m/s (19.43844 kt) reads "19 kt", and a product too
  // large for an integer becomes an absent value.
  return plainKnots(rounded(metresPerSecond * kKnotsPerMetrePerSecond));
}

std::optional<std::string> gustText(double milesPerHour) {
  const auto mph = rounded(milesPerHour);
  return mph ? std::optional(plain(*mph) + " mph") : std::nullopt;
}

std::optional<std::string> celsiusText(double celsius) {
  if (!std::isfinite(celsius)) return std::nullopt;
  return qelLocaleNumberText(celsius, 1, 1) + " °C";
}

bool isEmergencySquawk(const std::optional<std::string>& squawk) {
  // Compares the whole text, so a code with extra characters around it does not match.
  return squawk && (*squawk == "7500" || *squawk == "7600" || *squawk == "7700");
}

}  // namespace QelInspectorMetrics

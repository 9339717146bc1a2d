/*
 * Builds the wording for drones: a one-line summary, status and type names, operator distance, and
 * measurements in two units. qelTrafficDetail joins height, speed and the result of
 * qelStatusOrTypeText, which falls back to the type name. qelOperatorDistanceText puts a label
 * before distanceAndDirectionText, which combines a distance with one of eight compass points.
 */
#include "texts/drone_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

#include "common/geo.h"
#include "texts/display_formats.h"
#include "texts/remote_id_vocabulary.h"

namespace drone_texts_detail {

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Computes the initial great-circle bearing from the first point to the second and names the
// nearest of eight points.
const char* compassPoint(double fromLatitude, double fromLongitude, double toLatitude,
                         double toLongitude) {
  static constexpr const char* points[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  const double phi1 = radians(fromLatitude), phi2 = radians(toLatitude);
  const double deltaLambda = radians(toLongitude - fromLongitude);
  const double theta = std::atan2(
      std::sin(deltaLambda) * std::cos(phi2),
      std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(deltaLambda));
  // atan2 gives -180 to 180 degrees; adding 360 before the remainder makes it non-negative, so -90
  // becomes 270, index 6, W.
  const double bearing = std::fmod(theta * 180 / std::numbers::pi + 360, 360);
  int64_t index = qelRoundedInteger(bearing / 45) % 8;
  if (index < 0) index += 8;
  return points[index];
}

}  // namespace drone_texts_detail

std::optional<std::string> qelTrafficDetail(const QelDrone& drone,
                                            std::optional<int64_t> speedKnots,
                                            std::optional<int64_t> altitudeFeet) {
  std::string out;
  const auto add = [&out](const std::string& part) {
    if (!out.empty()) out += " · ";
    out += part;
  };
  // The drone's own height in metres takes precedence over the altitude passed in: 30 m gives "98
  // ft".
  if (drone.height)
    add(qelLocaleIntegerText(qelRoundedInteger(*drone.height * 3.28084)) + " ft");
  else if (altitudeFeet)
    add(qelLocaleIntegerText(*altitudeFeet) + " ft");
  if (speedKnots) add(std::to_string(*speedKnots) + " kt");
  if (auto status = qelStatusOrTypeText(drone)) add(*status);
  if (out.empty()) return std::nullopt;
  return out;
}

// A status outside 1 to 4 says nothing here, so it falls through to the aircraft type, as an
// absent one does.
std::optional<std::string> qelStatusOrTypeText(const QelDrone& drone) {
  if (drone.status) {
    switch (*drone.status) {
      case 1:
        return "On ground";
      case 2:
        return "Airborne";
      case 3:
        return "Emergency";
      case 4:
        return "RID failure";
      default:
        break;
    }
  }
  return qelUaTypeName(drone);
}

std::optional<std::string> qelUaTypeName(const QelDrone& drone) {
  // Type 0 counts as no type, so the caller omits it instead of showing a name for it.
  if (!drone.uaType || *drone.uaType == 0) return std::nullopt;
  switch (*drone.uaType) {
    case 2:
      return "Multirotor";
    case 4:
      return "Hybrid lift";
    case 13:
      return "Tethered";
    default:
      return droneUaTypeName(*drone.uaType);
  }
}

std::optional<std::string> qelOperatorDistanceText(const QelDrone& drone,
                                                   const std::optional<QelLocation>& position) {
  if (!position || !drone.operatorLocation) return std::nullopt;
  // An absent location type matches neither comparison and gets the plain "Operator" label.
  std::string out = drone.operatorLocationType == 0   ? "Take-off"
                    : drone.operatorLocationType == 2 ? "Operator (fixed)"
                                                      : "Operator";
  out += ' ';
  out +=
      distanceAndDirectionText(position->latitude, position->longitude,
                               drone.operatorLocation->latitude, drone.operatorLocation->longitude);
  return out;
}

std::string distanceAndDirectionText(double fromLatitude, double fromLongitude, double toLatitude,
                                     double toLongitude) {
  const double miles = qelDistanceMiles(fromLatitude, fromLongitude, toLatitude, toLongitude);
  // Under 10 feet no direction is given. Below a tenth of a mile the distance is rounded to tens
  // of feet, so 0.05 miles, or 264 ft, reads "260 ft".
  if (miles * 5280 < 10) return "here";
  const char* point =
      drone_texts_detail::compassPoint(fromLatitude, fromLongitude, toLatitude, toLongitude);
  if (miles < 0.1)
    return qelLocaleIntegerText(qelRoundedInteger(miles * 5280 / 10) * 10) + " ft " + point;
  return milesText(miles) + " " + point;
}

std::string droneSpeedText(double metresPerSecond) {
  return std::to_string(qelRoundedInteger(metresPerSecond * 1.943844)) + " kt (" +
         qelLocaleNumberText(metresPerSecond, 0, 2) + " m/s)";
}

std::string droneClimbText(double metresPerSecond) {
  if (metresPerSecond == 0) return "Level";
  // Only the plus is added by hand, since qelLocaleNumberText already writes the minus of a
  // descent.
  return feetPerMinuteText(metresPerSecond) + " (" + (metresPerSecond > 0 ? "+" : "") +
         qelLocaleNumberText(metresPerSecond, 0, 2) + " m/s)";
}

std::string droneAltitudeText(double metres) {
  return qelLocaleIntegerText(qelRoundedInteger(metres * 3.28084)) + " ft (" + metresText(metres) +
         ")";
}

std::string secondsAfterHourText(double seconds) {
  // Non-finite input becomes 0 and the rest is clamped, because the cast to int64_t below is
  // undefined outside its range.
  if (!std::isfinite(seconds)) seconds = 0;
  seconds = std::clamp(seconds, -1e15, 1e15);
  const int64_t minutes = int64_t(std::trunc(seconds)) / 60;
  // "%02d:%04.1f", written without the C library so the process locale cannot change the point.
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%02lld:", static_cast<long long>(minutes));
  char fraction[48];
  // What remains after whole minutes is printed with one decimal: 125.5 gives 2 minutes and 5.5,
  // so the text is "02:05.5".
  const auto result = std::to_chars(fraction, fraction + sizeof fraction,
                                    seconds - double(minutes) * 60, std::chars_format::fixed, 1);
  std::string_view rest(fraction, size_t(result.ptr - fraction));
  std::string out(buffer, size_t(n));
  const bool negative = rest.starts_with('-');
  if (negative) {
    out += '-';
    rest.remove_prefix(1);
  }
  // Pads to four characters with the sign counted, and the zeros go after the sign, as printf
  // would place them.
  for (size_t width = rest.size() + (negative ? 1 : 0); width < 4; ++width) out += '0';
  out += rest;
  return out;
}

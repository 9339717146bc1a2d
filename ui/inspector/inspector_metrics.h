#pragma once
// What the inspector's fact rows say, as plain values: the four-cell metrics row of a track (per
// kind: drone, vessel, glider, OGN receiver, transit vehicle, aircraft or any other), the station
// and radiosonde fact rows, the distance text, the position line and the emergency banner's text.
// Pure functions of the track, the user's location and the current locale; a measured value that
// is not finite, or does not fit a 64-bit integer once converted, counts as absent.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/location.h"
#include "model/track.h"

// One cell: a title, a value (absent: the placeholder) and an optional detail line. The squawk
// cell has a look of its own (monospaced value, red for an emergency code).
struct QelMetricCell {
  std::string title;
  std::optional<std::string> value;
  std::optional<std::string> detail;
  bool isSquawk = false;

  friend bool operator==(const QelMetricCell&, const QelMetricCell&) = default;
};

using QelMetricRow = std::array<QelMetricCell, 4>;

namespace QelInspectorMetrics {

// The distance from the user to the track's last position as milesText; absent without either.
std::optional<std::string> distanceText(const QelTrack& track, const std::optional<QelLocation>& myLocation);

// The metrics row of a track without a station or sonde record.
QelMetricRow metrics(const QelTrack& track, const std::optional<std::string>& distance);
// One row for a fixed or moving station, two for a weather station.
std::vector<QelMetricRow> stationFacts(const QelStation& station, const QelTrack& track,
                                       const std::optional<std::string>& distance);
// The flight row above the sensor row.
std::vector<QelMetricRow> sondeFacts(const QelSonde& sonde, const std::optional<std::string>& distance);

// The coordinates; for an aircraft followed by " · " and the distance, which its row lacks.
std::string positionText(const QelTrack& track, double latitude, double longitude,
                         const std::optional<std::string>& distance);

// The aircraft's emergency wording for the banner; absent without an emergency.
std::optional<std::string> emergencyText(const QelTrack& track);

// Helpers the rows share.
std::string altitudeLabel(const QelAircraft& aircraft);
std::optional<std::string> altitudeText(const QelAircraft& aircraft, std::optional<int64_t> trackAltitude);
std::string gliderAltitudeText(int64_t altitude, const QelGlider& glider);
std::optional<std::string> flightLevelText(double flightLevel);
std::optional<std::string> speedKnotsText(double metresPerSecond);
std::optional<std::string> gustText(double milesPerHour);
std::optional<std::string> celsiusText(double celsius);
// Whether a squawk is one of the three emergency codes.
bool isEmergencySquawk(const std::optional<std::string>& squawk);

}  // namespace QelInspectorMetrics

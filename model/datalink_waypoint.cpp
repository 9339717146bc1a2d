/*
 * Builds a waypoint from the ADS-C part of a datalink message. Position, accuracy and sender are
 * checked before anything is built, so a refused report yields nothing; the flight, speed and
 * track after them are optional and never cause a refusal.
 */
#include "model/datalink_waypoint.h"

#include <cmath>
#include <string>

#include "common/airlines.h"
#include "common/fitting_number.h"
#include "common/uuid.h"

std::optional<QelWaypoint> qelDatalinkAdscWaypoint(const QelDatalinkMessage& message) {
  if (!message.adsc) return std::nullopt;
  const QelAdscReport& report = *message.adsc;
  if (!report.latitude || !report.longitude) return std::nullopt;
  // The comparisons are false for NaN, so a NaN position is refused too.
  if (!(std::fabs(*report.latitude) <= 90) || !(std::fabs(*report.longitude) <= 180)) return std::nullopt;
  // Negated so that NaN is refused like a negative accuracy; an absent accuracy passes.
  if (report.positionAccuracy && !(*report.positionAccuracy >= 0)) return std::nullopt;

  std::optional<std::string> registration = message.effectiveRegistration();
  // An empty registration would otherwise count as a sender when the message has no aircraft
  // address.
  if (registration && registration->empty()) registration.reset();
  const auto& sender = message.aircraftAddress ? message.aircraftAddress : registration;
  if (!sender) return std::nullopt;

  QelWaypoint waypoint;
  waypoint.id = qelNewUuidText();
  waypoint.created =
      report.secondsPastHour ? QelAdscReport::time(*report.secondsPastHour, message.received) : message.received;
  waypoint.sender = *sender;
  if (report.flightId) waypoint.callsign = report.flightId;
  else if (message.flight) waypoint.callsign = QelAirlines::icaoCallsign(*message.flight);
  waypoint.altitude = qelFitting<QelWaypointInteger>(report.altitude);
  // Whole knots and degrees, halves away from zero; only values the stored width holds (a
  // negative speed none).
  if (report.groundSpeed)
    waypoint.speed = qelRoundedFittingMagnitude<QelWaypointInteger>(*report.groundSpeed);
  // Only an explicit false drops the track; an unstated validity is accepted. A track of 359.6
  // rounds to 360, and the remainder makes it 0.
  if (report.trueTrack && report.trueTrackValid != false)
    if (const auto degrees = qelRoundedFitting<int64_t>(*report.trueTrack))
      waypoint.heading = *degrees % 360;
  waypoint.location = QelLocation{*report.latitude, *report.longitude};
  waypoint.adsc = true;
  return waypoint;
}

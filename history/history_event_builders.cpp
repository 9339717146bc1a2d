/*
 * Turns the current state of a merged track into at most one history event per call, for drones,
 * balloons and aircraft. Each builder first tests whether the track is at such a moment and
 * returns nothing if not, then fills a typed payload, takes the shared fields from baseEvent and
 * moves the payload into the event's content. Nothing is remembered between calls: what went
 * before (the last operator mark, the previous sonde, the previous track) comes in as an argument,
 * so the caller must pass the state from before the report.
 */
#include "history/history_event_builders.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "model/records/aircraft.h"
#include "model/records/drone.h"
#include "texts/aircraft_sections.h"
#include "texts/sonde_texts.h"
#include "texts/track_names.h"

namespace history_event_builders_detail {

// At this scale one microdegree of latitude is about 0.11 m, fine enough for the 10 m rule.
constexpr double kMetresPerDegree = 111195;
constexpr double kPi = 3.141592653589793;

// A coordinate in whole microdegrees (halves away from zero); nothing when it is not finite or
// does not fit 32 bits.
std::optional<int64_t> microdegrees(double degrees) {
  // NaN and infinity survive the rounding, so they are refused before the cast to an integer,
  // which would be undefined for them. The bound is that of 32 bits, about 2147 degrees either
  // way, not that of a latitude or longitude.
  const double scaled = std::round(degrees * 1000000.0);
  if (!std::isfinite(scaled) || scaled < std::numeric_limits<int32_t>::min() ||
      scaled > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int64_t>(scaled);
}

// The pointer leads into the track's own waypoints and holds only as long as they are not changed.
const QelTrackPoint* lastWaypoint(const QelTrack& track) {
  return track.waypoints.empty() ? nullptr : &track.waypoints.back();
}

// The event fields every track event shares.
QelHistoryEvent baseEvent(const QelTrack& track, QelHistoryEventType type, QelTrackKind kind,
                          const QelUuid& configId) {
  // Time, subject, peer, position and content are left for the caller to set.
  QelHistoryEvent event;
  event.type = type;
  event.configId = configId;
  event.sender = track.sender;
  event.kind = kind;
  return event;
}

}  // namespace history_event_builders_detail

std::string qelHistoryPlainSender(std::string_view sender) {
  return QelTrack::unescapedSender(sender);
}

std::optional<QelHistoryEvent> qelHistoryDroneOperatorEvent(const QelTrack& track, QelDate time,
                                                            const QelUuid& configId) {
  namespace d = history_event_builders_detail;
  if (!track.drone || !track.drone->operatorLocation) return std::nullopt;
  const QelDrone& drone = *track.drone;
  QelHistoryDroneOperator payload;
  payload.latitude = drone.operatorLocation->latitude;
  payload.longitude = drone.operatorLocation->longitude;
  payload.altitude = drone.operatorAltitude;
  payload.locationType = drone.operatorLocationType;
  payload.uasId = drone.uasId;
  payload.operatorId = drone.operatorId;
  payload.time = time;

  QelHistoryEvent event =
      d::baseEvent(track, QelHistoryEventType::droneOperator, QelTrackKind::drone, configId);
  event.time = time;
  event.subject = qelHistoryPlainSender(track.sender);
  event.latitude = payload.latitude;
  event.longitude = payload.longitude;
  // The payload is moved away here, so the event's own coordinates have to be copied from it
  // first.
  event.content = QelHistoryEventContent::droneOperator(std::move(payload));
  return event;
}

bool qelHistoryShouldRecordOperator(QelDate now, const std::optional<QelHistoryOperatorMark>& last,
                                    double latitude, double longitude) {
  namespace d = history_event_builders_detail;
  const auto newLat = d::microdegrees(latitude);
  const auto newLon = d::microdegrees(longitude);
  // Tested before the rule for a first report, so an unusable position is refused even when
  // nothing has been recorded yet.
  if (!newLat || !newLon) return false;
  if (!last) return true;
  // If the clock has stepped back the difference is negative, and only the distance below can
  // still give an event.
  if (now - last->time >= 60) return true;
  const auto lastLat = d::microdegrees(last->location.latitude);
  const auto lastLon = d::microdegrees(last->location.longitude);
  // No distance can be measured from an unusable mark, so the new position counts as worth
  // recording.
  if (!lastLat || !lastLon) return true;
  // Flat-earth distance, good enough over a few metres. Going north, 89 microdegrees give 9.90 m
  // and no event, 90 give 10.01 m and one. East is scaled by the cosine of the last latitude: at
  // 60 degrees it takes 180 microdegrees of longitude to reach the same 10.01 m.
  const double north = static_cast<double>(*newLat - *lastLat) * 1e-6 * d::kMetresPerDegree;
  const double east = std::cos(static_cast<double>(*lastLat) * 1e-6 * d::kPi / 180) *
                      static_cast<double>(*newLon - *lastLon) * 1e-6 * d::kMetresPerDegree;
  return std::sqrt(north * north + east * east) >= 10;
}

std::optional<QelHistoryEvent> qelHistoryBalloonEvent(const QelTrack& track,
                                                      const QelSonde* previousSonde,
                                                      const QelUuid& configId) {
  namespace d = history_event_builders_detail;
  if (!track.sonde || !track.sonde->phase) return std::nullopt;
  const QelSonde& sonde = *track.sonde;
  if (previousSonde && previousSonde->phase == sonde.phase) return std::nullopt;
  if (*sonde.phase == QelSonde::Phase::ascending) return std::nullopt;

  QelHistoryBalloon payload;
  payload.serial = sonde.serial;
  payload.type = sondeModelName(sonde.type, sonde.subtype);
  // A type without a known model name is kept as the sonde sent it.
  if (!payload.type) payload.type = sonde.type;
  payload.burstAltitude = sonde.burstAltitude;
  payload.burstTime = sonde.burstTime;
  payload.maxAltitude = sonde.maxAltitude;
  // The last waypoint is the default place. A landing keeps it; a burst replaces it below when the
  // waypoint nearest the burst has a location.
  if (const QelTrackPoint* last = d::lastWaypoint(track); last && last->location()) {
    payload.latitude = last->location()->latitude;
    payload.longitude = last->location()->longitude;
  }

  QelHistoryEventType type;
  QelDate time;
  if (*sonde.phase == QelSonde::Phase::descending) {
    if (!sonde.burstTime || !sonde.burstAltitude) return std::nullopt;
    const QelTrackPoint* nearest = nullptr;
    // The strict comparison keeps the earlier entry on a tie: for a burst at 100 s and waypoints
    // at 90 s and 110 s, the one at 90 s stays.
    for (const QelTrackPoint& point : track.waypoints) {
      if (!nearest || std::fabs(point.created() - *sonde.burstTime) <
                          std::fabs(nearest->created() - *sonde.burstTime))
        nearest = &point;
    }
    if (const auto location = nearest ? nearest->location() : std::nullopt) {
      payload.latitude = location->latitude;
      payload.longitude = location->longitude;
    }
    // landedTime stays unset in the payload of a burst; plainSummary words a balloon without it as
    // a burst.
    type = QelHistoryEventType::balloonBurst;
    time = *sonde.burstTime;
  } else {
    // Any phase other than ascending and descending arrives here.
    payload.landedTime = sonde.landedTime;
    payload.landingAltitude = sonde.landingAltitude;
    payload.landingHeard = sonde.landingHeard;
    type = QelHistoryEventType::balloonLanding;
    // The best known time wins: the landing itself, else when the sonde record was received, else
    // the track's last update.
    time = sonde.landedTime.value_or(
        sonde.received.value_or(QelDate::fromReferenceSeconds(track.updated)));
  }

  QelHistoryEvent event = d::baseEvent(track, type, QelTrackKind::balloon, configId);
  event.time = time;
  event.subject = sonde.serial ? *sonde.serial : qelHistoryPlainSender(track.sender);
  event.latitude = payload.latitude;
  event.longitude = payload.longitude;
  event.content = QelHistoryEventContent::balloon(std::move(payload));
  return event;
}

std::optional<QelHistoryEvent> qelHistoryEmergencyEvent(const QelTrack& track,
                                                        const QelTrack* previous,
                                                        const QelUuid& configId) {
  namespace d = history_event_builders_detail;
  if (track.kind() != QelTrackKind::aircraft || !track.aircraft || !qelIsEmergency(*track.aircraft))
    return std::nullopt;
  // A missing previous track or aircraft record counts as no emergency, so an aircraft first heard
  // in one still gives an event. Going from one emergency to another, such as squawk 7600 to 7700,
  // gives none.
  if (previous && previous->aircraft && qelIsEmergency(*previous->aircraft)) return std::nullopt;
  const QelAircraft& aircraft = *track.aircraft;

  std::optional<QelLocation> position;
  QelDate time = QelDate::fromReferenceSeconds(track.updated);
  // Time and position come from the same waypoint so that they belong together. A waypoint without
  // a location still gives its time; the track's update time serves only when there are no
  // waypoints.
  if (const QelTrackPoint* last = d::lastWaypoint(track)) {
    position = last->location();
    time = last->created();
  }

  QelHistoryEmergency payload;
  payload.squawk = aircraft.squawk;
  // Kept as text; emergencySummary turns it back into the enum with qelFromString.
  if (aircraft.emergency) payload.emergency = std::string(qelToString(*aircraft.emergency));
  payload.callsign = track.callsign;
  payload.registration = qelRegistration(track);
  payload.altitude = track.altitude;
  if (position) {
    payload.latitude = position->latitude;
    payload.longitude = position->longitude;
  }

  QelHistoryEvent event =
      d::baseEvent(track, QelHistoryEventType::emergency, QelTrackKind::aircraft, configId);
  event.time = time;
  event.subject = track.callsign ? *track.callsign : qelHistoryPlainSender(track.sender);
  // For an emergency the peer field carries the squawk.
  event.peer = aircraft.squawk;
  event.latitude = payload.latitude;
  event.longitude = payload.longitude;
  event.content = QelHistoryEventContent::emergency(std::move(payload));
  return event;
}

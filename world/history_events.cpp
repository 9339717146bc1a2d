/*
 * Chooses by track kind which history event a merged report may raise and passes it to the world's
 * effects. Aircraft and balloon events are decided from the track and its earlier state alone.
 * Drone operators also need a remembered mark per track, which limits how often a position is
 * written and stays until forgetTrack() or clear() removes it.
 */
#include "world/history_events.h"

#include "texts/aircraft_sections.h"

// Unpacks the aircraft record once and passes a pointer into that local copy, valid only during
// the call.
void QelHistoryEvents::addTrackEvents(const QelTrack& track, const QelTrack* previous,
                                    const QelWaypoint& waypoint, const QelUuid& configId, QelDate time,
                                    const QelWorldEffects& effects) {
  const std::optional<QelAircraft> aircraft = track.aircraft.optional();
  addTrackEvents(track, aircraft ? &*aircraft : nullptr, previous, waypoint, configId, time, effects);
}

void QelHistoryEvents::addTrackEvents(const QelTrack& track, const QelAircraft* aircraft,
                                    const QelTrack* previous, const QelWaypoint& waypoint,
                                    const QelUuid& configId, QelDate time,
                                    const QelWorldEffects& effects) {
  switch (track.kind()) {
    case QelTrackKind::aircraft:
      // This cheap test comes first, so ordinary aircraft reports end before an event is built.
      if (!aircraft || !qelIsEmergency(*aircraft)) return;
      if (auto event = qelHistoryEmergencyEvent(track, previous, configId)) effects.event(*event);
      return;
    case QelTrackKind::balloon: {
      // The report itself must carry sonde data; a track that merely kept it from earlier raises
      // nothing.
      if (!waypoint.sonde) return;
      const QelSonde* previousSonde = previous && previous->sonde ? &*previous->sonde : nullptr;
      if (auto event = qelHistoryBalloonEvent(track, previousSonde, configId)) effects.event(*event);
      return;
    }
    case QelTrackKind::drone: {
      if (!waypoint.drone || !waypoint.drone->operatorLocation) return;
      if (!track.drone || !track.drone->operatorLocation) return;
      const QelLocation reported = *waypoint.drone->operatorLocation;
      // The limit runs on the handling time, while the event carries the report's own time. With a
      // mark set at 0 s, a report at 20 s from 3 m away is dropped, but one from 15 m away is
      // written at once.
      if (!qelHistoryShouldRecordOperator(time, operatorRecorded(track.id), reported.latitude,
                                          reported.longitude))
        return;
      auto event = qelHistoryDroneOperatorEvent(track, waypoint.created, configId);
      if (!event) return;
      // Marked only once an event exists, so a report that yields none does not hold back the
      // next.
      operatorRecorded_[track.id] = QelHistoryOperatorMark{reported, time};
      effects.event(*event);
      return;
    }
    default:
      return;
  }
}

std::optional<QelHistoryOperatorMark> QelHistoryEvents::operatorRecorded(const std::string& trackId) const {
  const auto found = operatorRecorded_.find(trackId);
  if (found == operatorRecorded_.end()) return std::nullopt;
  return found->second;
}

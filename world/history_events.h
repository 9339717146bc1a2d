#pragma once
// The history events that ordinary reports raise once merged into their track: an aircraft
// entering an emergency, a radiosonde bursting or landing, and where a drone's operator stands.
// For operators it remembers, per track, the position last written, so a hovering drone yields
// one event a minute (or one at once after a move of 10 m or more), not one per report.
//
// Main thread, within the ingestion of one report.

#include <optional>
#include <string>
#include <unordered_map>

#include "common/date.h"
#include "common/uuid.h"
#include "history/history_event_builders.h"
#include "model/track.h"
#include "model/waypoint.h"
#include "world/world_effects.h"

class QelHistoryEvents {
 public:
  // `track` after the merge, `previous` before it (null for a new track), `waypoint` the report,
  // `time` the time the ingestion handles it.
  void addTrackEvents(const QelTrack& track, const QelTrack* previous, const QelWaypoint& waypoint,
                      const QelUuid& configId, QelDate time, const QelWorldEffects& effects);
  // The same with the track's aircraft record as the merge left it unpacked (null: none), so that
  // a report of an aircraft not in emergency unpacks it no more.
  void addTrackEvents(const QelTrack& track, const QelAircraft* aircraft, const QelTrack* previous,
                      const QelWaypoint& waypoint, const QelUuid& configId, QelDate time,
                      const QelWorldEffects& effects);

  // The operator position last written for a track, when any.
  std::optional<QelHistoryOperatorMark> operatorRecorded(const std::string& trackId) const;
  // Forgets a removed track's operator position.
  void forgetTrack(const std::string& trackId) { operatorRecorded_.erase(trackId); }
  void clear() { operatorRecorded_.clear(); }

 private:
  std::unordered_map<std::string, QelHistoryOperatorMark> operatorRecorded_;
};

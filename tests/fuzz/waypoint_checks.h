#pragma once
// What every decoded waypoint must hold, whatever bytes it came from: an altitude, speed and
// heading within the width the history stores them in (a value past it is left out, never clamped).

#include "common/fitting_number.h"
#include "model/waypoint.h"

namespace waypoint_checks {

inline bool integersFit(const QelWaypoint& waypoint) {
  for (const auto* value : {&waypoint.altitude, &waypoint.speed, &waypoint.heading})
    if (*value && !qelFitting<QelWaypointInteger>(**value)) return false;
  return true;
}

}  // namespace waypoint_checks

#pragma once
// An ADS-C report as a track report: often the only position an aircraft over the ocean gives.
// The world turns the report of every filed datalink message into a waypoint of the aircraft it
// was matched to (else of its registration) and ingests it like any other report.

#include <optional>

#include "model/records/datalink_message.h"
#include "model/waypoint.h"

// Nothing without a position in range (latitude within ±90°, longitude within ±180°), when the
// report says navigation was lost (a negative accuracy), or without an address or registration
// to file it under. Its time is the report's second past the hour nearest to the reception.
std::optional<QelWaypoint> qelDatalinkAdscWaypoint(const QelDatalinkMessage& message);

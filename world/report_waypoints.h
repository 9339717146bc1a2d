#pragma once
// The waypoints the world makes of reports that are more than a waypoint: an APRS packet and the
// ADS-C position of a datalink message; and what the history reads of a datalink message.

#include <optional>

#include "history/history_event_builders_messages.h"
#include "model/aprs/aprs_packet.h"
#include "model/datalink_waypoint.h"
#include "model/records/datalink_message.h"
#include "model/waypoint.h"

// A fresh identifier, the receive time, the subject as sender, the packet's location, the
// station's altitude, speed and course, and the station record whole; nothing else.
QelWaypoint qelAprsPacketWaypoint(const QelAprsPacket& packet);

QelHistoryDatalinkFacts qelDatalinkHistoryFacts(const QelDatalinkMessage& message);

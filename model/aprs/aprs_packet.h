#pragma once
// One decoded APRS packet, as the KISS reader and the APRS-IS client report it: whom it is about,
// where, the station data it carried, an APRS message when it was one, the packets it wrapped
// (third-party traffic, several objects) and its raw frame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/location.h"
#include "model/aprs/aprs_message.h"
#include "model/aprs/station.h"

struct QelAprsPacket {
  // The packet types the history records differently; every other type is `other`.
  enum class Kind { telemetryDefinition, telemetry, status, other };

  // The identity the packet is about: the sender, or the name of an object or item.
  std::string subject;
  Kind kind = Kind::other;
  std::optional<QelLocation> location;
  std::optional<QelAprsMessage> message;
  QelStation station;
  std::vector<QelAprsPacket> items;
  QelDate received;
  // The raw frame or line as heard; absent when the reader did not keep it.
  std::optional<std::vector<uint8_t>> line;

  // The waypoint the world ingests is made by qelAprsPacketWaypoint (world/report_waypoints.h):
  // waypoints belong to a layer above the APRS records.

  friend bool operator==(const QelAprsPacket&, const QelAprsPacket&) = default;
};

#include "world/report_waypoints.h"

#include <cmath>

#include "common/uuid.h"

QelWaypoint qelAprsPacketWaypoint(const QelAprsPacket& packet) {
  QelWaypoint waypoint;
  waypoint.id = qelNewUuidText();
  waypoint.created = packet.received;
  waypoint.sender = packet.subject;
  waypoint.altitude = packet.station.altitude;
  waypoint.speed = packet.station.speed;
  waypoint.heading = packet.station.course;
  waypoint.location = packet.location;
  waypoint.station = packet.station;
  return waypoint;
}

std::optional<QelWaypoint> qelDatalinkAdscWaypoint(const QelDatalinkMessage& message) {
  if (!message.adsc || !message.adsc->latitude || !message.adsc->longitude) return std::nullopt;
  const double latitude = *message.adsc->latitude;
  const double longitude = *message.adsc->longitude;
  // The comparisons are false for NaN, so a NaN position is refused too.
  if (!(std::fabs(latitude) <= 90) || !(std::fabs(longitude) <= 180)) return std::nullopt;
  const auto& sender = message.aircraftAddress ? message.aircraftAddress : message.adsc->icaoAddress;
  if (!sender || sender->empty()) return std::nullopt;
  QelWaypoint waypoint;
  waypoint.id = qelNewUuidText();
  waypoint.created = message.received;
  waypoint.sender = *sender;
  waypoint.altitude = message.adsc->altitude;
  waypoint.location = QelLocation{latitude, longitude};
  waypoint.adsc = true;
  return waypoint;
}

QelHistoryDatalinkFacts qelDatalinkHistoryFacts(const QelDatalinkMessage& message) {
  QelHistoryDatalinkFacts facts;
  facts.id = message.id;
  facts.received = message.received;
  facts.isVdl2 = message.link == QelDatalinkMessage::Link::vdl2;
  facts.registration = message.registration;
  facts.arinc622Aircraft = message.arinc622Aircraft;
  facts.flight = message.flight;
  facts.frameAddress = message.frameAddress;
  facts.aircraftAddress = message.aircraftAddress;
  facts.sourceAddress = message.sourceAddress;
  if (message.adsc) {
    facts.adsc = QelHistoryDatalinkFacts::Adsc{message.adsc->latitude, message.adsc->longitude,
                                               message.adsc->positionAccuracy};
  }
  return facts;
}

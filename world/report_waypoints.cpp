/*
 * Converts reports field by field: an APRS packet into a new waypoint, a datalink message into the
 * facts the history reads. Neither function keeps state between calls.
 */
#include "world/report_waypoints.h"

#include <cmath>

#include "common/fitting_number.h"
#include "common/uuid.h"

QelWaypoint qelAprsPacketWaypoint(const QelAprsPacket& packet) {
  QelWaypoint waypoint;
  // Drawn anew on each call, so converting the same packet twice gives two waypoints with
  // different identifiers.
  waypoint.id = qelNewUuidText();
  waypoint.created = packet.received;
  waypoint.sender = packet.subject;
  // The station keeps what the packet said; the waypoint only what its stored width holds (an NMEA
  // sentence can carry any altitude).
  waypoint.altitude = qelFitting<QelWaypointInteger>(packet.station.altitude);
  waypoint.speed = qelFitting<QelWaypointInteger>(packet.station.speed);
  waypoint.heading = qelFitting<QelWaypointInteger>(packet.station.course);
  waypoint.location = packet.location;
  waypoint.station = packet.station;
  return waypoint;
}

QelHistoryDatalinkFacts qelDatalinkHistoryFacts(const QelDatalinkMessage& message) {
  QelHistoryDatalinkFacts facts;
  facts.id = message.id;
  facts.received = message.received;
  facts.isVdl2 = message.link == QelDatalinkMessage::Link::vdl2;
  facts.registration = message.registration;
  // The nested records are optional; where one is absent, its fact keeps its default value.
  if (message.arinc622) facts.arinc622Aircraft = message.arinc622->aircraft;
  facts.flight = message.flight;
  facts.frameAddress = message.frameAddress;
  facts.aircraftAddress = message.aircraftAddress;
  if (message.source) facts.sourceAddress = message.source->address;
  // Latitude, longitude and accuracy are taken over together or not at all.
  if (message.adsc) {
    facts.adsc = QelHistoryDatalinkFacts::Adsc{message.adsc->latitude, message.adsc->longitude,
                                               message.adsc->positionAccuracy};
  }
  return facts;
}

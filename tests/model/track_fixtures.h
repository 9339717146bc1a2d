/*
 * Builders that return a value with a few telling fields set and the rest left at their defaults.
 * Moments are given in Unix milliseconds and converted by at(), so a test can write kT0 plus an
 * offset. Where a record has several related fields, the builder derives them from one argument to
 * keep them consistent.
 */
#pragma once
// Small per-kind records and waypoints shared by the waypoint and track tests.

#include <string>

#include "model/track.h"
#include "model/waypoint.h"

namespace track_fixtures {

inline QelDate at(int64_t unixMillis) { return QelDate::fromUnixMillis(unixMillis); }

// 2025-12-16 16:00:00 UTC.
inline constexpr int64_t kT0 = 1765900800000;

inline QelWaypoint waypoint(std::string sender, int64_t millis,
                            std::optional<QelLocation> location = QelLocation{52.5, 13.4}) {
  QelWaypoint w;
  // A new id on each call, so two waypoints built from the same arguments still differ; keep a
  // copy to compare against.
  w.id = qelNewUuidText();
  w.created = at(millis);
  w.sender = std::move(sender);
  w.location = location;
  return w;
}

inline QelVessel vessel() {
  QelVessel v;
  v.name = "EVER GIVEN";
  v.speedOverGround = 12.5;
  v.messageCounts = {{1, 3}};
  return v;
}

inline QelAircraft aircraft() {
  QelAircraft a;
  a.callsign = "DLH4AB";
  a.baroAltitude = 35000;
  a.format = QelAircraft::Format::sbs;
  a.sbsCounts = {{3, 2}};
  return a;
}

inline QelStation station(int64_t receivedMillis) {
  QelStation s;
  s.comment = "on the road";
  s.positionForm = QelStation::PositionForm::uncompressed;
  // Reported one second before it was received, so a test can tell which of the two times was
  // used.
  s.reportedTime = at(receivedMillis - 1000);
  s.course = 90;
  s.packetCounts = {{"position", 1}};
  s.received = at(receivedMillis);
  return s;
}

inline QelDrone drone(int64_t lastMessageType) {
  QelDrone d;
  d.uasId = "1581F5FJD22";
  d.speedHorizontal = 3.5;
  d.lastMessageType = lastMessageType;
  // The counted type is the last type, as after a single message.
  d.messageCounts = QelDrone::Counts{{lastMessageType, 1}};
  return d;
}

inline QelSonde sonde(int64_t frame, int64_t receivedMillis) {
  QelSonde s;
  s.type = "RS41";
  s.serial = "S1234567";
  s.frame = frame;
  s.received = at(receivedMillis);
  // Grows with the frame, so frame 5 gives 1005.0 and two frames can be told apart by altitude.
  s.altitude = 1000.0 + double(frame);
  return s;
}

inline QelTransitVehicle transit(int64_t reportedMillis) {
  QelTransitVehicle t;
  t.vehicleId = "bus-17";
  t.routeId = "M41";
  t.reported = at(reportedMillis);
  t.speed = 8.5;
  return t;
}

inline QelGlider glider(int64_t reportedMillis) {
  QelGlider g;
  g.address = "dd1234";
  g.addressType = 2;
  g.registration = "D-KXYZ";
  g.reported = at(reportedMillis);
  g.climbRate = 120;
  return g;
}

// A bare track of a source and sender, as the identity rules see it.
inline QelTrack track(const char* source, const char* sender,
                      std::optional<QelTrackOrigin> origin = std::nullopt) {
  // Without an origin the field stays empty, and a sender such as "A1B2C3@net" is then the sign of
  // an internet track.
  QelTrack t;
  t.source = source;
  t.sender = sender;
  t.origin = origin;
  return t;
}

}  // namespace track_fixtures

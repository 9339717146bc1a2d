#pragma once
// One report of one target at one moment: what every feed decoder produces and what a track merges
// (QelTrack::add) and stores. `id`, `created` and `sender` are always set; every other field is
// absent unless the report carried it (never zero for "unknown"). A decoder fills only the per-kind
// record of its own feed. The JSON form is the history's stored form: one member per field, named
// as the field, absent fields left out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/date.h"
#include "common/json_value.h"
#include "common/location.h"
#include "common/record_fields.h"
#include "model/aprs/station.h"
#include "model/records/aircraft.h"
#include "model/records/drone.h"
#include "model/records/glider.h"
#include "model/records/record_box.h"
#include "model/records/sonde.h"
#include "model/records/transit_vehicle.h"
#include "model/records/vessel.h"

class QelTrackPoint;

// A track or waypoint that cannot be written as JSON (a number that is not finite); the caller
// keeps no new stored form for it.
class QelTrackEncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `relayed` stands between `station` and `drone`, and `adsc` between `sonde` and `transit`: the
// order is that of equality, hashing and the JSON members.
#define QEL_WAYPOINT_FIELDS(F)                      \
  F(std::string, id)                                \
  F(QelDate, created)                               \
  F(std::string, sender)                            \
  F(std::optional<std::string>, callsign)           \
  F(std::optional<int64_t>, altitude)               \
  F(std::optional<int64_t>, speed)                  \
  F(std::optional<int64_t>, heading)                \
  F(std::optional<QelLocation>, location)           \
  F(QelRecordBox<QelVessel>, vessel)                \
  F(QelRecordBox<QelAircraft>, aircraft)            \
  F(QelRecordBox<QelStation>, station)              \
  F(std::optional<bool>, relayed)                   \
  F(QelRecordBox<QelDrone>, drone)                  \
  F(QelRecordBox<QelSonde>, sonde)                  \
  F(std::optional<bool>, adsc)                      \
  F(QelRecordBox<QelTransitVehicle>, transit)       \
  F(QelRecordBox<QelGlider>, glider)

// The width a waypoint's altitude, speed and heading are stored in (the history keeps them in 32
// bits). A decoder leaves out a value that does not fit (qelFitting), so none is ever stored as the
// nearest end of the range.
using QelWaypointInteger = int32_t;

struct QelWaypoint {
  // id: a new random UUID's text for every report; created: the feed's own time for the report,
  // else the time of receipt; sender: the identity the report is filed under (internet senders end
  // with "@net"); altitude in feet, speed in knots, heading in degrees, each within
  // QelWaypointInteger; relayed: rebroadcast by a ground service; adsc: made from an ADS-C position
  // report. The two flags are true or absent as decoders set them; readers treat absent and false
  // alike.
  QEL_RECORD_FIELDS(QelWaypoint, QEL_WAYPOINT_FIELDS)

  // Called on a new report with the track's last stored point: true when the report must neither
  // replace the track's latest values nor be stored. Needs only sender, created, relayed and adsc.
  bool isOlder(const QelWaypoint* last) const;
  // The same against a track's stored last point.
  bool isOlderThan(const QelTrackPoint& last) const;

  // What a track keeps of an accepted positioned report: the report itself when it carries none of
  // the reducible records; otherwise its identity, time, latest values, location and flags, with
  // the vessel whole, the station and drone reduced to their position parts, the sonde and transit
  // vehicle to their reduced copies, and the aircraft and glider records dropped.
  QelWaypoint storedCopy() const;
  // The kind records of the stored copy, each as that copy holds it.
  struct StoredRecords {
    QelRecordBox<QelVessel> vessel;
    QelRecordBox<QelStation> station;
    QelRecordBox<QelDrone> drone;
    QelRecordBox<QelSonde> sonde;
    QelRecordBox<QelTransitVehicle> transit;
  };
  StoredRecords storedRecords() const;

  // The stored form. Writing throws QelTrackEncodeError for a location that is not finite (it
  // could not be read back); reading throws QelJsonDecodeError and yields no partial record.
  QelJsonValue toJson() const;
  static QelWaypoint fromJson(const QelJsonValue& json);

  friend bool operator==(const QelWaypoint&, const QelWaypoint&) = default;
};

template <>
struct std::hash<QelWaypoint> {
  size_t operator()(const QelWaypoint& waypoint) const noexcept { return qelRecordHash(waypoint); }
};

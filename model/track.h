#pragma once
// One tracked thing: everything known about one sending identity (an aircraft, ship, APRS station,
// object or item, drone, radiosonde, glider, transit vehicle or the GPS), held as the merged latest
// state plus a thinned list of the reports that carried a position. A plain value: copying a track
// copies its header and shares its records and points until either copy changes them (see
// QelRecordBox and QelTrackPoints).
//
// The field order is the order of equality, hashing and the JSON members; the JSON form is the one
// the history stores for a sighting.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "common/mercator_projection.h"
#include "common/point.h"
#include "common/record_fields.h"
#include "common/uuid.h"
#include "model/packed_record.h"
#include "model/point_schedule.h"
#include "model/sender.h"
#include "model/track_kind.h"
#include "model/track_points.h"
#include "model/waypoint.h"

#define QEL_TRACK_FIELDS(F)                         \
  F(std::string, id)                                \
  F(std::string, sender)                            \
  F(std::string, source)                            \
  F(std::optional<QelUuid>, configId)               \
  F(std::optional<QelTrackOrigin>, origin)          \
  F(QelDate, created)                               \
  F(std::optional<std::string>, callsign)           \
  F(std::optional<int64_t>, altitude)               \
  F(std::optional<int64_t>, speed)                  \
  F(std::optional<int64_t>, heading)                \
  F(QelRecordBox<QelVessel>, vessel)                \
  F(QelPackedRecord<QelAircraft>, aircraft)         \
  F(QelRecordBox<QelStation>, station)              \
  F(QelRecordBox<QelDrone>, drone)                  \
  F(QelRecordBox<QelSonde>, sonde)                  \
  F(QelRecordBox<QelTransitVehicle>, transit)       \
  F(QelRecordBox<QelGlider>, glider)                \
  F(double, updated)                                \
  F(bool, expired)                                  \
  F(QelTrackPoints, waypoints)                      \
  F(uint64_t, revision)

struct QelTrack {
  // id: identity of the track record (a new UUID's text for a new track); sender: the identity it
  // is filed under; source: the short name of the feed that heard it (the kind derives from it);
  // configId: the configured source; created: when the track was made; callsign, altitude (feet),
  // speed (knots), heading (degrees): the latest values; the seven kind records: merged state,
  // never cleared once present, the aircraft record packed (a flood of new addresses holds
  // thousands of them: packed, each takes a few dozen bytes, where the record is over a kilobyte);
  // updated: last update in seconds since 2001-01-01 (expiry counts from it); expired: set and
  // cleared by the live world; waypoints: stored copies of accepted positioned reports, oldest
  // first, thinned; revision: one more after every add and in every rebuilt copy.
  //
  // A default-constructed track is blank (empty id, updated 0): the form decoding fills in.
  // Creators use make().
  QEL_RECORD_FIELDS(QelTrack, QEL_TRACK_FIELDS)

  QelTrack() = default;

  // A new track of `sender` heard by `source`: a fresh id, created and updated at `now`, nothing
  // merged yet. The creator then adds the first report.
  static QelTrack make(std::string sender, std::string source, std::optional<QelUuid> configId,
                       std::optional<QelTrackOrigin> origin, QelDate now);

  // A copy of `track` with `waypoints` as its point list (used unchanged) and the revision one
  // higher (wrapping): how the history rebuilds a recorded track.
  QelTrack(const QelTrack& track, QelTrackPoints waypoints);

  // Merges one report: the latest callsign (a non-empty one, always), altitude, speed and heading
  // (unless the report is superseded by the last stored point), each kind record by its kind's
  // merge, a stored copy when the report has a location and is not superseded (then the update
  // time and the thinning of the last three points at `projection`, when one is given), and one
  // more revision. `now` is the current time. With a `pointInterval` (seconds), the track opens
  // at most one point per interval: a report that comes sooner replaces the last point, as the
  // thinning does (see QelPointSchedule). Returns whether a point was stored.
  //
  // `aircraft`, when given, is the track's aircraft record as the caller unpacked it (or nothing
  // while the track has none): the merge works on it, so that a report unpacks the record once,
  // and leaves the merged record there. The record is packed again only when it changed.
  bool add(const QelWaypoint& waypoint, const QelMercatorProjection* projection, QelDate now,
           double pointInterval = 0, std::optional<QelAircraft>* aircraft = nullptr);

  // Kind, origin and expiry -----------------------------------------------------------------

  QelTrackKind kind() const { return qelTrackKindFromSource(source); }

  // Seconds the track may stay silent (after `updated`) before it counts as expired.
  double expiryInterval() const;
  // For an internet aircraft track the interval of its internet rules (90 s, or 60 s once its
  // record has a position age); nothing for every other track.
  std::optional<double> internetExpiryInterval() const;
  // The default interval of a source name.
  static double sourceExpiryInterval(std::string_view source);

  // Senders and identity -------------------------------------------------------------------

  // The internet form of a sender: "%" escaped as "%25", then "@" as "%40", then "@net" appended.
  static std::string internetSender(std::string_view sender);
  // The local form: the internet form undone; a text without the "@net" suffix is returned as is.
  static std::string unescapedSender(std::string_view sender);
  // The ICAO address of an OGN sender "ICA" + six hex digits, else the glider record's address of
  // the ICAO address type; upper-cased, or nothing.
  static std::optional<std::string> icaoFromOgnSender(std::string_view sender,
                                                      const QelGlider* glider);

  // Internet-fed: the origin is internet or the sender has the internet form.
  bool isInternet() const;
  // The sender under which the same target is filed in the other domain.
  std::string counterpartSender() const;
  // The six-digit ICAO address of an aircraft or glider track, upper-cased, or nothing.
  std::optional<std::string> icaoAddress() const;
  // The keys of the same target's other tracks, in order: the counterpart (not for gliders); for
  // a glider with an ICAO address the address and its internet form as aircraft; then, when there
  // is an address, each OGN sender other than this track's own, ascending, as a glider.
  std::vector<QelTrackIdentityKey> identityKeys(const std::set<std::string>& ognSenders) const;

  // JSON -----------------------------------------------------------------------------------

  // Writing throws QelTrackEncodeError when a number cannot be written (an `updated` or a
  // location that is not finite); reading throws QelJsonDecodeError and yields no partial track.
  QelJsonValue toJson() const;
  static QelTrack fromJson(const QelJsonValue& json);

  friend bool operator==(const QelTrack&, const QelTrack&) = default;

 private:
  // Map points of the points last thinned and the projection they were computed at: consecutive
  // thinnings share two of their three points, and projecting is the dear part. Not part of the
  // record: equality ignores it, and hashing and JSON never see it. Held apart and made by the
  // first thinning, so that a track heard once, and every copy of a track (each published version,
  // each history record), carries a pointer rather than the whole; copies share it until one of
  // them thins again.
  struct ProjectedPoints {
    struct Entry {
      QelLocation location;
      QelPoint point;
    };
    std::array<Entry, 3> entries{};
    size_t count = 0;
    double minX = 0, minY = 0, xRatio = 0, yRatio = 0, height = 0, zoom = 0;
  };
  // Copy on write, as a record box is: copies share the memo until one of them thins.
  class ProjectedMemo {
   public:
    const ProjectedPoints* get() const { return held_.get(); }
    // The memo for writing: this track's own, a new one while none is held or a copy shares it.
    ProjectedPoints& own();
    friend bool operator==(const ProjectedMemo&, const ProjectedMemo&) { return true; }

   private:
    std::shared_ptr<ProjectedPoints> held_;
  };

  // Whether the last stored point adds nothing visible between the one before it and `next`.
  bool thinsLast(const QelMercatorProjection& projection, const QelLocation& next);
  ProjectedMemo projected_;
  // When the next point is due: not part of the record, as the memo is not.
  QelPointSchedule pointSchedule_;
};

template <>
struct std::hash<QelTrack> {
  size_t operator()(const QelTrack& track) const noexcept { return qelRecordHash(track); }
};

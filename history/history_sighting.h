#pragma once
// One recorded sighting as the History window sees it (a row of `sighting` joined with its
// vehicle's sender), and how often a vehicle was seen.

#include <cstdint>
#include <optional>
#include <string>

#include "common/location.h"
#include "history/history_area.h"
#include "model/track_kind.h"

class QelHistoryStatement;

// The 24 columns QelHistorySighting::fromRow reads, in order; the statement joins `sighting s`
// with `vehicle v`.
inline constexpr const char* kQelHistorySightingColumns =
    "s.id, s.vehicle_id, s.kind, v.sender, s.source_id, s.feed, s.t_first, s.t_last, s.positions, "
    "s.reports, s.events, s.lat_min, s.lat_max, s.lon_min, s.lon_max, s.alt_min, s.alt_max, "
    "s.first_lat, s.first_lon, s.last_lat, s.last_lon, s.name, s.detail, s.flags";

// The kind of a stored kind id (1 aircraft ... 8 glider); nothing for any other id.
std::optional<QelTrackKind> qelHistoryKindFromId(int64_t id);
// The stored id of a kind: its position in the case order plus one.
constexpr int64_t qelHistoryKindId(QelTrackKind kind) { return static_cast<int64_t>(kind) + 1; }

struct QelHistorySighting {
  int64_t id = 0;
  int64_t vehicleId = 0;
  QelTrackKind kind = QelTrackKind::aircraft;
  std::string sender;
  int64_t sourceId = 0;
  std::string feed;
  int64_t tFirst = 0;
  int64_t tLast = 0;
  int64_t positions = 0;
  int64_t reports = 0;
  int64_t events = 0;
  std::optional<QelHistoryArea> area;
  std::optional<int64_t> altMin;
  std::optional<int64_t> altMax;
  std::optional<QelLocation> first;
  std::optional<QelLocation> last;
  std::optional<std::string> name;
  std::optional<std::string> detail;
  int64_t flags = 0;  // QelHistorySightingFlags

  // The current row of a statement selecting kQelHistorySightingColumns. An unknown kind id reads
  // as aircraft, a NULL sender or feed as empty text; the area only when all four bounds are
  // present (clamped to the globe), a location only when both of its columns are. Never fails.
  static QelHistorySighting fromRow(const QelHistoryStatement& row);

  friend bool operator==(const QelHistorySighting&, const QelHistorySighting&) = default;
};

// How many sightings a vehicle has, and the start times of its first and latest one.
struct QelHistorySeen {
  int64_t count = 0;
  int64_t first = 0;
  int64_t latest = 0;
  friend bool operator==(const QelHistorySeen&, const QelHistorySeen&) = default;
};

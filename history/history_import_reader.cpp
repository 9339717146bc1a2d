// Reading the previous store: records paged by rowid, the waypoint index, points, pieces cut by
// per-kind gaps and day rules, and waypoints without a known track gathered by sender.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "common/fitting_number.h"
#include "common/record_fields.h"
#include "history/history_date.h"
#include "history/history_extra.h"
#include "history/history_import.h"
#include "history/history_statement.h"

namespace history_import_reader_detail {

// Turns the old store's key-value rows into pieces ready for writing. readStore() loads the
// tracks, then an index that links waypoints to tracks, then the waypoints, whose points go either
// to their track or to a list of orphans by sender. Points of a track are sorted and cut into
// pieces, and after that the orphans are fitted into those pieces or start new ones. That order is
// needed because a waypoint can be assigned only once the tracks and links are known, and an
// orphan only once the pieces exist. Damaged records are counted in the shared Result and don't
// stop the reading.
constexpr int kPage = 5000;
constexpr int64_t kDay = 86400000;

struct KindRule {
  // The longest pause in milliseconds between two neighbouring points of one piece; a pause of
  // exactly this length doesn't cut.
  int64_t gap;
  bool midnight;  // ends at the next local midnight, else 24 h after its first point
  // The feed given to a piece built from orphans, which have no track to take a source from.
  const char* orphanFeed;
};

// The return after the switch answers for a value outside the listed kinds.
KindRule ruleOf(QelTrackKind kind) {
  switch (kind) {
    case QelTrackKind::aircraft: return {600000, false, "adsb"};
    case QelTrackKind::station: return {3600000, true, "aprs"};
    case QelTrackKind::vessel: return {3600000, true, "ais"};
    case QelTrackKind::gps: return {3600000, true, "nmea"};
    case QelTrackKind::drone: return {300000, false, "rid"};
    case QelTrackKind::balloon: return {3600000, false, "sonde"};
    case QelTrackKind::transit: return {3600000, true, "transit"};
    case QelTrackKind::glider: return {900000, false, "ogn"};
  }
  return {3600000, false, "adsb"};
}

// The gap within which a waypoint without a track joins a piece of its sender.
int64_t orphanGap(QelTrackKind kind) {
  // These are the same lengths as the gaps in ruleOf(), so orphans join under the same pause that
  // cuts a track's points. A change to one belongs in the other.
  switch (kind) {
    case QelTrackKind::glider: return 900000;
    case QelTrackKind::drone: return 300000;
    case QelTrackKind::aircraft: return 600000;
    default: return 3600000;
  }
}

// Each failure gives an empty vector, which parsedObject() turns into nothing, so such a row is
// still counted as read and then as unreadable.
std::vector<uint8_t> recordBytes(std::string_view value) {
  const auto json = QelJsonValue::parse(value);
  if (!json || !json->isObject()) return {};
  const QelJsonValue* data = json->find("objectData");
  if (!data || !data->isString()) return {};
  return qelBase64Decode(data->text()).value_or(std::vector<uint8_t>{});
}

// The record's own dates brought to milliseconds since 1970 (the old store wrote seconds since
// 2001); throws for a date no form explains.
QelJsonValue withHistoryDates(const QelJsonValue& object) {
  // Only the outermost "created" is converted. A track's "updated" keeps its seconds since the
  // reference date, and readStore() converts it when it needs it.
  std::vector<QelJsonValue::Member> members = object.members();
  for (auto& member : members)
    if (member.key == "created") member.value = QelJsonValue::integer(decodeHistoryDate(member.value).unixMillis());
  return QelJsonValue::object(std::move(members));
}

std::optional<QelJsonValue> parsedObject(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto json = QelJsonValue::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!json || !json->isObject()) return std::nullopt;
  return json;
}

// For example 52.520008 degrees become 52520008. The test is whether the number fits 32 bits, not
// whether it is a possible latitude or longitude.
std::optional<int32_t> microdegrees(double degrees) {
  return qelRoundedFitting<int32_t>(degrees * 1000000.0);
}

int64_t roundedMillis(double seconds) {
  const double millis = std::round(seconds * 1000.0);
  // The limit lies just under the largest 64-bit integer, about 9.22e18, because converting a
  // double beyond that range is undefined. The caller takes the larger of this result and the
  // piece's start, so 0 works as "no usable end".
  if (!std::isfinite(millis) || std::fabs(millis) > 9.2e18) return 0;
  return static_cast<int64_t>(millis);
}

QelDate systemNow() {
  using namespace std::chrono;
  return QelDate::fromUnixMillis(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Empty parts are kept, so the positions stay countable: "a----b" gives "a", an empty part and
// "b". A key without a double dash comes back as one part.
std::vector<std::string> splitAtDoubleDash(const std::string& key) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t found = key.find("--", start);
    if (found == std::string::npos) {
      parts.push_back(key.substr(start));
      return parts;
    }
    parts.push_back(key.substr(start, found - start));
    start = found + 2;
  }
}

}  // namespace history_import_reader_detail

std::optional<QelHistoryPoint> QelHistoryImport::point(const QelWaypoint& waypoint) {
  namespace d = history_import_reader_detail;
  if (!waypoint.location) return std::nullopt;
  const double seconds = waypoint.created.unixSeconds();
  const double millis = std::round(seconds * 1000.0);
  const auto lat = d::microdegrees(waypoint.location->latitude);
  const auto lon = d::microdegrees(waypoint.location->longitude);
  // Unlike roundedMillis(), an impossible time rejects the point, since 0 would place it in 1970.
  // NaN needs the isfinite test because each comparison with it is false.
  if (!std::isfinite(millis) || std::fabs(millis) > 9.2e18 || !lat || !lon) return std::nullopt;
  QelHistoryPoint point;
  point.t = static_cast<int64_t>(millis);
  point.lat = *lat;
  point.lon = *lon;
  // Past the stored width a value is left out, never clamped into it.
  point.alt = qelFitting<int32_t>(waypoint.altitude);
  point.speed = qelFitting<int32_t>(waypoint.speed);
  point.heading = qelFitting<int32_t>(waypoint.heading);
  // An absent value counts as false, so the writer's flags for a whole sighting need each point to
  // say so explicitly.
  point.relayed = waypoint.relayed.value_or(false);
  point.adsc = waypoint.adsc.value_or(false);
  if (const auto extra = QelHistoryExtra::fromWaypoint(waypoint)) point.extra = extra->encoded();
  return point;
}

// The first detail present decides, so the order matters for a waypoint that carries several.
// Gliders and GPS aren't recognised here; a waypoint without these details counts as an aircraft.
QelTrackKind QelHistoryImport::waypointKind(const QelWaypoint& waypoint) {
  if (waypoint.vessel) return QelTrackKind::vessel;
  if (waypoint.station) return QelTrackKind::station;
  if (waypoint.drone) return QelTrackKind::drone;
  if (waypoint.sonde) return QelTrackKind::balloon;
  if (waypoint.transit) return QelTrackKind::transit;
  return QelTrackKind::aircraft;
}

std::optional<QelTrack> QelHistoryImport::salvageTrack(std::span<const uint8_t> bytes) {
  const auto json = history_import_reader_detail::parsedObject(bytes);
  if (!json) return std::nullopt;
  const QelJsonValue* sender = json->find("sender");
  const QelJsonValue* source = json->find("source");
  // Without a sender the piece couldn't be matched to a vehicle, and without a source it would
  // have no kind or feed.
  if (!sender || !sender->isString() || !source || !source->isString()) return std::nullopt;
  QelTrack track;
  track.id = qelNewUuidText();
  track.sender = std::string(sender->text());
  track.source = std::string(source->text());
  const QelJsonValue* configId = json->find("configId");
  std::optional<QelUuid> parsed = configId && configId->isString() ? QelUuid::parse(configId->text()) : std::nullopt;
  // A missing or malformed id is replaced by a random one, under which the writer then finds or
  // adds a source row.
  track.configId = parsed ? *parsed : QelUuid::random();
  const QelDate now = history_import_reader_detail::systemNow();
  // The record's own dates aren't used, so a salvaged track without points is placed at the time
  // of the import. With points, their times set the piece's span.
  track.created = now;
  if (const QelJsonValue* callsign = json->find("callsign"); callsign && callsign->isString())
    track.callsign = std::string(callsign->text());
  track.updated = now.sinceReference;
  return track;
}

void QelHistoryImport::pageRows(
    QelHistoryDatabase& old, const std::string& table, const std::string& prefix,
    const std::function<void(const std::string& id, std::span<const uint8_t> bytes)>& row) {
  namespace d = history_import_reader_detail;
  // In ASCII "." follows "-" directly, so for "track--byid--" the upper bound is "track--byid-."
  // and the range holds exactly the keys with that prefix. This needs a prefix that ends in "-".
  const std::string upper = prefix.substr(0, prefix.size() - 1) + ".";
  auto statement = old.prepareUncached("SELECT rowid, key, value FROM " + table +
                                       " WHERE key >= ?1 AND key < ?2 AND rowid > ?3 ORDER BY rowid LIMIT " +
                                       std::to_string(d::kPage));
  // Each page starts after the last rowid seen, so no offset has to be counted through again.
  int64_t last = -1;
  while (true) {
    statement->bind(prefix, upper, last);
    int rows = 0;
    while (statement->step()) {
      // Counted before the NULL check: a page with skipped rows would otherwise look short and end
      // the reading too early.
      ++rows;
      last = statement->int64(0);
      if (statement->isNull(1) || statement->isNull(2)) continue;
      const std::string key = statement->text(1);
      const std::vector<uint8_t> bytes = d::recordBytes(statement->text(2));
      row(key.substr(std::min(prefix.size(), key.size())), bytes);
    }
    // A short page is the last one. When the rows end exactly on a page, one more query finds none
    // and ends the loop.
    if (rows < d::kPage) return;
  }
}

// The points must be in ascending time. The piece serves as a template whose sender, track and
// other members are copied into each result, while its points and times are replaced. No points
// give no pieces.
std::vector<QelHistoryImport::Piece> QelHistoryImport::cutPieces(const std::vector<QelHistoryPoint>& points,
                                                                 const Piece& piece,
                                                                 const QelHistoryCalendar& calendar) {
  namespace d = history_import_reader_detail;
  const d::KindRule rule = d::ruleOf(piece.kind);
  std::vector<Piece> out;
  std::optional<Piece> open;
  std::optional<int64_t> dayEnd;
  for (const QelHistoryPoint& point : points) {
    if (open) {
      // With an aircraft's gap of 600000, points at 0, 500000 and 1200000 give two pieces, because
      // the last pause is 700000. A point exactly at the day's end starts a new piece, while one
      // exactly 24 hours after the first still belongs.
      const bool cut = point.t - open->tLast > rule.gap ||
                       (dayEnd ? point.t >= *dayEnd : point.t - open->tFirst > d::kDay);
      if (!cut) {
        open->points.push_back(point);
        open->tLast = point.t;
        continue;
      }
      out.push_back(std::move(*open));
      open.reset();
    }
    open = piece;
    open->points = {point};
    open->tFirst = open->tLast = point.t;
    // If the calendar offers no next day, dayEnd stays empty and the 24-hour limit applies
    // instead.
    dayEnd = rule.midnight && calendar.nextDayStart ? calendar.nextDayStart(point.t) : std::nullopt;
  }
  if (open) out.push_back(std::move(*open));
  return out;
}

std::vector<QelHistoryImport::Piece> QelHistoryImport::readStore(QelHistoryDatabase& old,
                                                                 const QelHistoryCalendar& calendar,
                                                                 Result& result) {
  namespace d = history_import_reader_detail;
  std::unordered_map<std::string, QelTrack> tracks;
  // The map has no order of its own, so this list keeps the tracks in rowid order and makes the
  // result repeatable.
  std::vector<std::string> trackOrder;
  pageRows(old, "track", "track--byid--", [&](const std::string& id, std::span<const uint8_t> bytes) {
    ++result.tracksRead;
    std::optional<QelTrack> track;
    try {
      if (const auto json = d::parsedObject(bytes)) track = QelTrack::fromJson(d::withHistoryDates(*json));
    } catch (const std::exception&) {
    }
    // Also reached when decoding threw, for example on a date that can't be explained.
    if (!track) track = salvageTrack(bytes);
    if (!track) {
      ++result.unreadableTracks;
      return;
    }
    // The points come from the waypoint records; waypoints kept here would be copied into each
    // piece's track.
    track->waypoints.clear();
    if (!tracks.count(id)) trackOrder.push_back(id);
    // For a repeated id the later record wins, but it keeps the earlier one's place in the order.
    tracks.insert_or_assign(id, std::move(*track));
  });

  std::unordered_map<std::string, std::string> waypointTrack;
  {
    auto index = old.prepareUncached(
        "SELECT key FROM waypoint WHERE key >= 'waypoint--bytrack--' AND key < 'waypoint--bytrack-.'");
    index->bind();
    while (index->step()) {
      if (index->isNull(0)) continue;
      const auto parts = d::splitAtDoubleDash(index->text(0));
      // A link key has seven parts, with the track's id third and the waypoint's id last. Keys of
      // another shape are skipped, and their waypoints end up as orphans unless another key links
      // them.
      if (parts.size() == 7) waypointTrack.insert_or_assign(parts[6], parts[2]);
    }
  }

  std::unordered_map<std::string, std::vector<QelHistoryPoint>> pointsByTrack;
  std::map<std::string, std::vector<std::pair<QelHistoryPoint, QelWaypoint>>> orphans;
  pageRows(old, "waypoint", "waypoint--byid--", [&](const std::string& id, std::span<const uint8_t> bytes) {
    ++result.waypointsRead;
    std::optional<QelWaypoint> waypoint;
    try {
      if (const auto json = d::parsedObject(bytes)) waypoint = QelWaypoint::fromJson(d::withHistoryDates(*json));
    } catch (const std::exception&) {
    }
    if (!waypoint) {
      ++result.unreadableWaypoints;
      return;
    }
    if (!waypoint->location) {
      ++result.waypointsWithoutPosition;
      return;
    }
    auto point = QelHistoryImport::point(*waypoint);
    if (!point) {
      // A time or position that does not fit the history's integers.
      ++result.unreadableWaypoints;
      return;
    }
    const auto link = waypointTrack.find(id);
    // A link alone isn't enough: if its track was unreadable, the waypoint is treated as an orphan
    // and its point is kept.
    if (link != waypointTrack.end() && tracks.count(link->second)) {
      pointsByTrack[link->second].push_back(std::move(*point));
    } else {
      orphans[waypoint->sender].emplace_back(std::move(*point), std::move(*waypoint));
    }
  });

  std::vector<Piece> pieces;
  for (const std::string& id : trackOrder) {
    const QelTrack& track = tracks.at(id);
    std::vector<QelHistoryPoint> points = std::move(pointsByTrack[id]);
    // cutPieces() relies on this order; being stable, the sort leaves points of the same
    // millisecond in rowid order.
    std::stable_sort(points.begin(), points.end(),
                     [](const QelHistoryPoint& a, const QelHistoryPoint& b) { return a.t < b.t; });
    Piece piece;
    piece.sender = track.sender;
    piece.kind = qelTrackKindFromSource(track.source);
    piece.feed = track.source;
    piece.configId = track.configId ? track.configId->text() : "imported";
    piece.isInternet = track.isInternet();
    piece.track = track;
    // A track without points still becomes a sighting, with its span taken from its own dates and
    // its end no earlier than its start.
    if (points.empty()) {
      piece.tFirst = track.created.unixMillis();
      piece.tLast = std::max(piece.tFirst, d::roundedMillis(QelDate{track.updated}.unixSeconds()));
      pieces.push_back(std::move(piece));
    } else {
      for (Piece& cut : cutPieces(points, piece, calendar)) pieces.push_back(std::move(cut));
    }
  }

  for (auto& [sender, list] : orphans) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first.t < b.first.t; });
    for (auto& [point, waypoint] : list) {
      ++result.orphanWaypoints;
      Piece* taker = nullptr;
      // The first fitting piece wins. Pieces added for earlier orphans are searched too, so a run
      // of orphans from one sender gathers in one piece.
      for (Piece& piece : pieces) {
        if (piece.sender != sender) continue;
        const int64_t gap = d::orphanGap(piece.kind);
        // An aircraft piece from 10:00 to 10:20 takes orphans from 09:50 to 10:30. The last
        // condition refuses a point more than 24 hours after the piece's start.
        if (point.t >= piece.tFirst - gap && point.t <= piece.tLast + gap && point.t - piece.tFirst <= d::kDay) {
          // Points into the vector, so it must not be used after a push_back; a new piece is added
          // only when there is no taker.
          taker = &piece;
          break;
        }
      }
      if (taker) {
        taker->points.push_back(point);
        // Sorted again at once, because the writer takes the first and last point as the ends and
        // builds chunks from neighbouring points.
        std::stable_sort(taker->points.begin(), taker->points.end(),
                         [](const QelHistoryPoint& a, const QelHistoryPoint& b) { return a.t < b.t; });
        taker->tFirst = std::min(taker->tFirst, point.t);
        taker->tLast = std::max(taker->tLast, point.t);
        continue;
      }
      Piece piece;
      piece.sender = sender;
      piece.kind = waypointKind(waypoint);
      piece.feed = d::ruleOf(piece.kind).orphanFeed;
      piece.configId = "imported";
      // The length is tested first, since the subtraction would wrap around for a shorter sender.
      piece.isInternet = sender.size() >= 4 && sender.compare(sender.size() - 4, 4, "@net") == 0;
      piece.points = {point};
      piece.tFirst = piece.tLast = point.t;
      pieces.push_back(std::move(piece));
    }
  }
  // The writer numbers sightings in this order, and the first piece to use a new source supplies
  // its starting time.
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.tFirst < b.tFirst; });
  return pieces;
}

/*
 * Turns rows of the history file into points, waypoints and tracks, over a connection that is
 * opened on first use and watches a stop flag. Stored records pass through storedRecord to
 * decodeTrack, which also accepts the date forms of older writers; freshTrack builds a bare track
 * from a sighting's own fields. applyPrivacy applies the device database's choices to gliders.
 * Decoding trouble costs the record, not the read, while database() throws once the reader is
 * stopped.
 */
#include "history/history_reader.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "common/json_value.h"
#include "history/history_chunk.h"
#include "history/history_date.h"
#include "history/history_extra.h"
#include "history/history_open.h"
#include "history/history_statement.h"
#include "history/history_text.h"

namespace history_reader_detail {

int64_t systemNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Older writers put dates into a record in other forms (seconds or milliseconds since 2001, text);
// the track's own date and its points' are brought to milliseconds since 1970 before reading.
// Throws QelJsonDecodeError for a date no form explains.
QelJsonValue normalizedDate(const QelJsonValue& object) {
  // Only members named "created" are rewritten; an object without one comes back with the same
  // members. A date that cannot be explained throws, and decodeTrack then gives up on the whole
  // record.
  std::vector<QelJsonValue::Member> members = object.members();
  for (auto& member : members)
    if (member.key == "created")
      member.value = QelJsonValue::integer(decodeHistoryDate(member.value).unixMillis());
  return QelJsonValue::object(std::move(members));
}

QelJsonValue normalizedTrack(const QelJsonValue& track) {
  std::vector<QelJsonValue::Member> members = normalizedDate(track).members();
  for (auto& member : members) {
    if (member.key != "waypoints" || !member.value.isArray()) continue;
    std::vector<QelJsonValue> points = member.value.elements();
    // Elements that are not objects are passed on untouched, leaving it to QelTrack::fromJson to
    // accept or refuse them.
    for (auto& point : points)
      if (point.isObject()) point = normalizedDate(point);
    member.value = QelJsonValue::array(std::move(points));
  }
  return QelJsonValue::object(std::move(members));
}

// A whole number read as milliseconds since 1970 that lies before 1e12 (2001-09-09) was written in
// one of the older forms: below 1e10 seconds since 2001, else local milliseconds since 2001.
void readLegacyDate(QelDate& date) {
  // For example 700000000 is below 1e10 and so counts seconds since 2001: 978307200 + 700000000 =
  // 1678307200 seconds since 1970. A value of exactly 1e12 is left alone.
  const int64_t value = date.unixMillis();
  if (value < 1000000000000) date = historyDateFromNumber(static_cast<double>(value));
}

}  // namespace history_reader_detail

QelWaypoint qelHistoryPointWaypoint(const QelHistoryPoint& point, std::string id,
                                    std::string sender) {
  QelWaypoint waypoint;
  waypoint.id = std::move(id);
  waypoint.created = QelDate::fromUnixMillis(point.t);
  waypoint.sender = std::move(sender);
  // Altitude, speed and heading are set only when recorded, so a missing value is not mistaken for
  // a measured 0.
  if (point.alt) waypoint.altitude = *point.alt;
  if (point.speed) waypoint.speed = *point.speed;
  if (point.heading) waypoint.heading = *point.heading;
  // Points hold whole millionths of a degree: 47123456 becomes 47.123456.
  waypoint.location = QelLocation{point.lat / 1e6, point.lon / 1e6};
  if (point.extra) {
    // Extras that don't decode are dropped, and the point keeps its time, position and other
    // values.
    if (auto extra = QelHistoryExtra::decode(*point.extra)) {
      waypoint.vessel = std::move(extra->vessel);
      waypoint.station = std::move(extra->station);
      waypoint.drone = std::move(extra->drone);
      waypoint.sonde = std::move(extra->sonde);
      waypoint.transit = std::move(extra->transit);
    }
  }
  if (point.relayed) waypoint.relayed = true;
  if (point.adsc) waypoint.adsc = true;
  return waypoint;
}

// Reads columns 1 to 8 by position, so the query must list time, latitude, longitude, altitude,
// speed, heading, flags and extra in that order, with one other column before them.
QelHistoryPoint qelHistoryTailPoint(const QelHistoryStatement& row) {
  QelHistoryPoint point;
  point.t = row.int64(1);
  point.lat = static_cast<int32_t>(row.int64(2));
  point.lon = static_cast<int32_t>(row.int64(3));
  if (!row.isNull(4)) point.alt = static_cast<int32_t>(row.int64(4));
  if (!row.isNull(5)) point.speed = static_cast<int32_t>(row.int64(5));
  if (!row.isNull(6)) point.heading = static_cast<int32_t>(row.int64(6));
  const int64_t flags = row.int64(7);
  // Bit 1 stands for relayed and bit 2 for adsc, so a flags value of 3 sets both.
  point.relayed = (flags & 1) != 0;
  point.adsc = (flags & 2) != 0;
  point.extra = row.blob(8);
  return point;
}

std::vector<QelHistoryPoint> qelHistoryChunkPoints(const QelHistoryStatement& row, int pointsColumn,
                                                   int extrasColumn, int tStartColumn,
                                                   int latMinColumn, int lonMinColumn) {
  // The spans don't own their bytes, so the points are decoded here, while the statement still
  // stands on this row. A missing or empty blob gives no points.
  const std::span<const uint8_t> points = row.blobBytes(pointsColumn);
  if (points.empty()) return {};
  // A negative extras column means that the query didn't select the extras; the points are then
  // decoded without them.
  return QelHistoryChunk::decodePoints(
      points, extrasColumn >= 0 ? row.blobBytes(extrasColumn) : std::span<const uint8_t>(),
      row.int64(tStartColumn), static_cast<int32_t>(row.int64(latMinColumn)),
      static_cast<int32_t>(row.int64(lonMinColumn)));
}

// Opens nothing yet; database() does that on first use. In the initializers `clock` is the
// parameter, and an empty one is replaced by the system time so that later calls can rely on it.
QelHistoryReader::QelHistoryReader(std::filesystem::path fileURL,
                                   std::shared_ptr<QelHistoryGliderDevices> devices, Clock clock)
    : fileURL(std::move(fileURL)),
      devices(std::move(devices)),
      clock(clock ? std::move(clock) : Clock(history_reader_detail::systemNow)) {}

namespace history_reader_detail {

// The connection's progress handler: a stopped reader's statement ends as interrupted.
int stopWhenAsked(void* stopped) {
  // A result other than 0 makes SQLite abandon the running statement with SQLITE_INTERRUPT. The
  // flag is atomic, so it can be set from another thread while a query runs.
  return static_cast<std::atomic<bool>*>(stopped)->load() ? 1 : 0;
}

}  // namespace history_reader_detail

QelHistoryDatabase& QelHistoryReader::database() {
  // Tested before the cached connection, so a stopped reader starts no further work even while its
  // connection is still open.
  if (stopped_) throw QelHistoryError(SQLITE_INTERRUPT, "the history is closing");
  if (db) return *db;
  // Read-write without create: a missing file fails instead of appearing empty, and query_only
  // keeps this connection from ever writing.
  db = qelOpenHistoryReader(fileURL);
  // SQLite calls the handler about every 1000 virtual machine instructions, which bounds how long
  // a stop takes to be noticed. It keeps the address of stopped_, so the connection must not
  // outlive this reader.
  sqlite3_progress_handler(db->handle(), 1000, &history_reader_detail::stopWhenAsked, &stopped_);
  return *db;
}

void QelHistoryReader::close() {
  if (db) db->close();
  db.reset();
  // Emptied together with the connection, so entries from before the close don't carry over to one
  // that database() may open later.
  records.entries.clear();
}

void QelHistoryReader::note(const std::string& line) const {
  if (debugLog) debugLog(clock(), line);
}

// Tries the strict form first and parses the text a second time only when that throws. A
// whole-number date from an older writer passes the strict reading with a wrong meaning, so dates
// are checked after a success too. Returns nothing when both attempts fail.
std::optional<QelTrack> QelHistoryReader::decodeTrack(std::span<const uint8_t> bytes) const {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  try {
    QelTrack track = qelRecordFromJsonText<QelTrack>(text);
    history_reader_detail::readLegacyDate(track.created);
    // Points are rewritten only when one of them carries an older writer's date, all at once.
    const auto legacy = [](QelDate date) {
      // Works on a copy: the date counts as legacy exactly when readLegacyDate would change it.
      const QelDate read = date;
      history_reader_detail::readLegacyDate(date);
      return date != read;
    };
    if (std::any_of(track.waypoints.begin(), track.waypoints.end(),
                    [&](const QelTrackPoint& point) { return legacy(point.created()); })) {
      // One legacy date is enough to rebuild the whole list; points with current dates go through
      // readLegacyDate unchanged.
      std::vector<QelWaypoint> waypoints = track.waypoints.plainForm();
      for (QelWaypoint& waypoint : waypoints) history_reader_detail::readLegacyDate(waypoint.created);
      track.waypoints = QelTrackPoints(waypoints);
    }
    return track;
  } catch (const std::exception&) {
  }
  // The lenient date forms of older writers, for the track's and its points' own dates.
  try {
    const auto json = QelJsonValue::parse(text);
    if (!json || !json->isObject()) return std::nullopt;
    return QelTrack::fromJson(history_reader_detail::normalizedTrack(*json));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QelTrack QelHistoryReader::freshTrack(const std::string& sender, const std::string& feed,
                                      int64_t flags,
                                      const std::optional<std::string>& configId) const {
  // A missing or unreadable id is replaced by a random one, so the track always gets a config.
  std::optional<QelUuid> config = configId ? QelUuid::parse(*configId) : std::nullopt;
  if (!config) config = QelUuid::random();
  std::optional<QelTrackOrigin> origin;
  // Either sign is enough: the stored flag, or a sender that ends in "@net".
  if ((flags & QelHistorySightingFlags::internet) != 0 ||
      std::string_view(sender).ends_with("@net"))
    origin = QelTrackOrigin::internet;
  // The creation date is the clock's present time, not the time of the sighting.
  return QelTrack::make(sender, feed, config, origin, QelDate::fromUnixMillis(clock()));
}

bool QelHistoryReader::applyPrivacy(QelTrack& track, bool& loaded) const {
  if (track.kind() != QelTrackKind::glider || !devices) return true;
  // `loaded` belongs to the caller, so a run over many tracks loads the device database once, and
  // not at all when no glider turns up.
  if (!loaded) {
    devices->loadCached();
    loaded = true;
  }
  return qelApplyGliderPrivacy(track, *devices);
}

std::optional<QelTrack> QelHistoryReader::storedRecord(int64_t sightingId,
                                                       const QelHistoryStatement& row,
                                                       int formatColumn, int recordColumn) const {
  // A row without a record, or with a format other than 1, is skipped silently; only a format 1
  // record that fails to decode is noted.
  if (row.isNull(recordColumn) || row.int64(formatColumn) != 1) return std::nullopt;
  auto track = decodeTrack(row.blobBytes(recordColumn));
  if (!track)
    note("History couldn't decode the record of sighting " + std::to_string(sightingId) +
         "; it is shown without it");
  return track;
}

// The life of a sighting: which sighting a report belongs to, when it ends, which positions it
// keeps, and how a stored sighting is found and resumed after a restart.

#include "history/history_sighting_book.h"

#include <algorithm>
#include <cmath>

#include "common/case_folding.h"
#include "common/fitting_number.h"
#include "common/text.h"
#include "history/history_millis.h"
#include "history/history_text.h"
#include "history/recorder_helpers.h"

namespace history_sighting_book_detail {

// The settings handed to keepTest for one point. In mode 0 offerPoint also reads limitB itself, as
// the milliseconds after the last kept point during which a repeat of the same place is passed
// over.
struct Thinning {
  int mode = 2;
  double tolerance = 0;
  int64_t limitA = 0;
  int64_t limitB = 0;
};

// Chosen anew for each point, not once per sighting: an aircraft heard by radio is thinned in mode
// 0, yet an ADS-C position within the same sighting gets mode 2. A glider's choice follows its
// variant, so it changes when the variant does.
Thinning thinningFor(const QelHistorySightingBook::Sighting& s, const QelHistoryPoint& p) {
  using Variant = QelHistorySightingBook::Variant;
  switch (s.kind) {
    case QelTrackKind::aircraft:
      if (s.isInternet || p.adsc) return {2, 0, 0, 0};
      return {0, 25, 100, 30000};
    case QelTrackKind::station:
      return {1, 5, 1800000, 0};
    case QelTrackKind::vessel:
      return {0, 25, 2147483647, 600000};
    case QelTrackKind::gps:
      return {1, 10, 600000, 0};
    case QelTrackKind::drone:
    case QelTrackKind::balloon:
      return {2, 0, 0, 0};
    case QelTrackKind::transit:
      return {1, 10, 300000, 0};
    case QelTrackKind::glider:
      switch (s.variant) {
        case Variant::standard: return {0, 25, 100, 30000};
        case Variant::soaring: return {2, 0, 0, 0};
        case Variant::ognReceiver: return {1, 10, 3600000, 0};
      }
  }
  return {2, 0, 0, 0};
}

// Degrees as millionths; nothing when the result does not fit (no valid report gives that).
std::optional<int32_t> microdegrees(double degrees) {
  // 52.5 degrees becomes 52500000.
  return qelRoundedFitting<int32_t>(degrees * 1000000.0);
}

// The LEFT JOIN still gives a row for a vehicle without sightings, with a NULL sighting id, so
// that its vehicle id can be used again. The inner query picks the sighting that started last, and
// the final column tells whether a record is stored. loadLastSighting reads the columns by number,
// so their order must match it.
constexpr const char* kLoadLastSighting =
    "SELECT v.id, s.id, s.source_id, s.feed, s.t_first, s.t_last, s.positions, s.reports, s.events,\n"
    "       s.lat_min, s.lat_max, s.lon_min, s.lon_max, s.alt_min, s.alt_max, s.first_lat, s.first_lon, "
    "s.last_lat, s.last_lon,\n"
    "       s.name, s.detail, s.flags, (SELECT count(*) FROM sighting_record r WHERE r.sighting_id = "
    "s.id)\n"
    "FROM vehicle v LEFT JOIN sighting s ON s.id = (SELECT id FROM sighting WHERE vehicle_id = v.id "
    "ORDER BY t_first DESC LIMIT 1)\n"
    "WHERE v.sender = ?1 AND v.kind = ?2";

// The plain JOIN gives no row for a vehicle without sightings, unlike the query above.
constexpr const char* kLastSightingId =
    "SELECT s.id, s.t_first, s.t_last, s.flags FROM vehicle v JOIN sighting s ON s.vehicle_id = v.id\n"
    "WHERE v.sender = ?1 AND v.kind = ?2 ORDER BY s.t_first DESC LIMIT 1";

constexpr const char* kStoredRecord = "SELECT record FROM sighting_record WHERE sighting_id = ?1";

constexpr const char* kStoredText = "SELECT ids, text FROM sighting_text WHERE rowid = ?1";

std::optional<int32_t> optionalInt32(const QelHistoryStatement& statement, int column) {
  if (statement.isNull(column)) return std::nullopt;
  return static_cast<int32_t>(statement.int64(column));
}

// The words of a stored full-text column (joined with single spaces when written).
std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t space = text.find(' ', start);
    const size_t end = space == std::string::npos ? text.size() : space;
    // Empty pieces are skipped, so a doubled or trailing space adds no word.
    if (end > start) out.push_back(text.substr(start, end - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return out;
}

}  // namespace history_sighting_book_detail

// The extra data is not part of a Position and stays unset here; closeSighting adds it from the
// waiting partial when it keeps the point.
QelHistoryPoint QelHistorySightingBook::Position::point() const {
  QelHistoryPoint p;
  p.t = t;
  p.lat = lat;
  p.lon = lon;
  p.alt = alt;
  p.speed = speed;
  p.heading = heading;
  p.relayed = relayed;
  p.adsc = adsc;
  return p;
}

QelHistorySightingBook::QelHistorySightingBook(QelHistoryCalendar calendar,
                                               std::function<void(const std::string&)> note)
    : calendar_(std::move(calendar)), note_(std::move(note)) {}

std::optional<QelTrackKind> QelHistorySightingBook::kindOfId(int kind) {
  // Stored ids start at 1 and the case array at 0; the range check keeps the index inside the
  // array.
  if (kind < 1 || kind > 8) return std::nullopt;
  return kQelTrackKindAllCases[static_cast<size_t>(kind - 1)];
}

// Station, vessel, gps and transit sightings are split at the calendar's day. The other kinds run
// on until their gap or the 24-hour limit in continues ends them.
QelHistorySightingBook::Rules QelHistorySightingBook::rulesFor(QelTrackKind kind) {
  switch (kind) {
    case QelTrackKind::aircraft: return {600000, false, 600000};
    case QelTrackKind::station: return {3600000, true, 3600000};
    case QelTrackKind::vessel: return {3600000, true, 3600000};
    case QelTrackKind::gps: return {3600000, true, 3600000};
    case QelTrackKind::drone: return {300000, false, 600000};
    case QelTrackKind::balloon: return {3600000, false, 600000};
    case QelTrackKind::transit: return {3600000, true, 3600000};
    case QelTrackKind::glider: return {900000, false, 600000};
  }
  return {600000, false, 600000};
}

// Takes one report through the book: finds or opens its sighting, brings the row's fields up to
// date, applies the record and offers the position for keeping. The database is needed only to
// look up what memory does not hold.
QelHistorySightingBook::Heard QelHistorySightingBook::hear(const QelHistoryReport& report,
                                                           int64_t sourceId, bool leftOut,
                                                           QelHistoryDatabase* db) {
  using namespace history_sighting_book_detail;
  const int64_t t = qelHistoryMillis(report.time);
  Heard heard = openSighting(Key{kindId(report.kind), report.sender}, report.kind, sourceId,
                             report.feed, t, leftOut, db);
  Sighting& s = *heard.sighting;
  // A late report must not move the end of the sighting backwards.
  s.tLast = std::max(s.tLast, t);
  s.reports += 1;
  s.rowDirty = true;
  s.rowFieldsDirty = true;
  // Read from the sighting, not from the argument: a report that continues a left-out sighting
  // does not count either, whatever was passed for it.
  heard.counts = (s.flags & QelHistorySightingFlags::leftOut) == 0;
  if (heard.counts) {
    // Times 60000 to 119999 are minute 1. The flag is raised when the minute differs from the last
    // one counted for this sighting, so several reports within a minute raise it once.
    const int64_t minute = qelFloorDivide(t, 60000);
    heard.newMinute = minute != s.lastMinute;
    if (heard.newMinute) s.lastMinute = minute;
  }
  if (report.record) applyRecord(report.record->track, s);
  if (report.position) {
    const QelHistoryPosition& position = *report.position;
    const auto lat = microdegrees(position.latitude);
    const auto lon = microdegrees(position.longitude);
    // Only the position is given up; the report has already been counted and its record applied.
    if (!lat || !lon) return heard;
    QelHistoryPoint point;
    point.t = t;
    point.lat = *lat;
    point.lon = *lon;
    // A value past the stored width is left out: clamped, it would read as a real one (and
    // become the sighting's highest or lowest altitude).
    point.alt = qelFitting<int32_t>(position.altitude);
    point.speed = qelFitting<int32_t>(position.speed);
    point.heading = qelFitting<int32_t>(position.heading);
    point.relayed = position.relayed;
    point.adsc = position.adsc;
    offerPoint(point, s, report.partial);
  }
  return heard;
}

// With a gap of 600000 and a last report at 1000000, a report at 1600000 still continues the
// sighting and one at 1600001 does not. A late report gives a negative difference and so passes
// the gap test. The day's end is exclusive, while the 24 hours from the first report are
// inclusive.
bool QelHistorySightingBook::continues(const Sighting& s, int64_t t) {
  const int64_t d = t - s.tLast;
  if (d > s.rules.gap) return false;
  if (s.dayEnd) return t < *s.dayEnd;
  return t - s.tFirst <= 86400000;
}

// Nothing when the kind is not split daily or the calendar offers no day start; continues then
// falls back to 24 hours from the first report.
std::optional<int64_t> QelHistorySightingBook::dayEnd(int64_t t, QelTrackKind kind) const {
  if (!rulesFor(kind).splitsDaily) return std::nullopt;
  if (!calendar_.nextDayStart) return std::nullopt;
  return calendar_.nextDayStart(t);
}

// Looks for the sender in order of freshness: the live sighting, then a closed one still in
// memory, then the file, and only then makes a new vehicle. A live or stored sighting may be
// continued; a closed one in memory only passes on its vehicle and what is known of it.
QelHistorySightingBook::Heard QelHistorySightingBook::openSighting(const Key& key, QelTrackKind kind,
                                                                  int64_t sourceId,
                                                                  const std::string& feed, int64_t t,
                                                                  bool leftOut,
                                                                  QelHistoryDatabase* db) {
  if (auto found = live_.find(key); found != live_.end()) {
    if (continues(*found->second, t)) return {found->second};
    // Closing files the sighting under the same key in closedByKey_, so the next lookup finds it
    // as the previous one and the file is not asked.
    closeSighting(found->second);
  }
  SightingRef previous;
  int64_t vehicleId = 0;
  if (auto found = closedByKey_.find(key); found != closedByKey_.end()) {
    previous = found->second;
    vehicleId = previous->vehicleId;
  } else if (auto loaded = loadLastSighting(db, key.kind, key.sender)) {
    vehicleId = loaded->vehicleId;
    // A stored sighting that no longer continues still gives its vehicle id to the new one.
    if (loaded->sighting && continues(*loaded->sighting, t)) {
      // The callback sees the sighting before it becomes live and before the report changes it.
      if (resumed) resumed(loaded->sighting);
      live_[key] = loaded->sighting;
      return {loaded->sighting};
    }
  } else {
    vehicleId = nextVehicleId_++;
    newVehicles_.push_back(NewVehicle{vehicleId, key.kind, key.sender, t, std::nullopt});
  }

  auto sighting = std::make_shared<Sighting>();
  Sighting& n = *sighting;
  n.id = nextSightingId_++;
  n.vehicleId = vehicleId;
  n.key = key;
  n.kind = kind;
  n.rules = rulesFor(kind);
  n.sourceId = sourceId;
  n.feed = feed;
  n.tFirst = t;
  n.tLast = t;
  n.dayEnd = dayEnd(t, kind);
  n.isInternet = key.sender.ends_with(kQelInternetSenderSuffix);
  if (previous) {
    // The previous record may have been released from memory once it was stored, so it is fetched
    // through storedRecord. It is marked dirty because the new sighting needs a stored copy of its
    // own.
    n.record = storedRecord(*previous, db);
    n.recordDirty = n.record.has_value();
    n.variant = previous->variant;
    n.name = previous->name;
    n.detail = previous->detail;
    n.ids = previous->ids;
    n.words = previous->words;
    // Only what describes the sender is carried over. Flags about the old sighting's positions,
    // such as allRelayed, would be untrue of a new one, and leftOut is set again from this report.
    n.flags = previous->flags &
              (QelHistorySightingFlags::internet | QelHistorySightingFlags::ognReceiver |
               QelHistorySightingFlags::notIdentified);
  }
  newSightings_.push_back(sighting);
  live_[key] = sighting;
  if (leftOut) {
    n.flags |= QelHistorySightingFlags::leftOut;
  } else {
    n.textDirty = true;
  }
  return {sighting, true};
}

// The reference is taken by value on purpose: openSighting passes the map's own entry, which is
// erased below, and the copy keeps the sighting alive until it is in the closed list.
void QelHistorySightingBook::closeSighting(SightingRef sighting) {
  Sighting& s = *sighting;
  // The waiting point came after the last kept one, so the track ends there unless it is older
  // or the same point. One of the same millisecond counts: receivers often pass two reports of
  // one vessel (a precise one and a coarse one) within a millisecond, and the keep test drops
  // the second as not later.
  const auto endsTrack = [](const Position& waiting, const Position& kept) {
    if (waiting.t != kept.t) return waiting.t > kept.t;
    return waiting.lat != kept.lat || waiting.lon != kept.lon;
  };
  if (s.waiting && (!s.lastKept || endsTrack(*s.waiting, *s.lastKept))) {
    // Copied out before the reset, which destroys the waiting position. Its extra data is encoded
    // only now, since most of the work would be wasted on waiting points that are replaced.
    QelHistoryPoint waiting = s.waiting->point();
    s.waiting.reset();
    if (s.waitingPartial) waiting.extra = s.waitingPartial->extra.encoded();
    s.waitingPartial.reset();
    keepPoint(std::move(waiting), s);
  }
  s.rowDirty = true;
  s.isClosed = true;
  // Erased only if the key still leads to this very sighting, so that another one living under the
  // same key is left alone.
  if (auto found = live_.find(s.key); found != live_.end() && found->second == sighting)
    live_.erase(found);
  closed_.push_back(sighting);
  // The latest closed sighting of a key replaces an earlier one here, while closed_ keeps both
  // until they are finished.
  closedByKey_[s.key] = sighting;
}

QelHistorySightingBook::SightingRef QelHistorySightingBook::find(const Key& key) const {
  // The live sighting goes first, since a key can have a live one and an earlier closed one at the
  // same time.
  if (auto found = live_.find(key); found != live_.end()) return found->second;
  if (auto found = closedByKey_.find(key); found != closedByKey_.end()) return found->second;
  return nullptr;
}

void QelHistorySightingBook::closeExpired(int64_t now) {
  // Gathered first and closed afterwards, because closeSighting erases from the map that is being
  // walked.
  std::vector<SightingRef> expired;
  for (const auto& [key, sighting] : live_)
    if (!continues(*sighting, now)) expired.push_back(sighting);
  // Closed in id order, so that `closed` does not depend on the hash map's order.
  std::sort(expired.begin(), expired.end(),
            [](const SightingRef& a, const SightingRef& b) { return a->id < b->id; });
  for (const auto& sighting : expired) closeSighting(sighting);
}

void QelHistorySightingBook::closeAll() {
  std::vector<SightingRef> open;
  for (const auto& [key, sighting] : live_) open.push_back(sighting);
  // In id order for the same reason as in closeExpired.
  std::sort(open.begin(), open.end(),
            [](const SightingRef& a, const SightingRef& b) { return a->id < b->id; });
  for (const auto& sighting : open) closeSighting(sighting);
}

std::vector<QelHistorySightingBook::SightingRef> QelHistorySightingBook::sightingsInWriteOrder() const {
  std::vector<SightingRef> out;
  out.reserve(live_.size() + closed_.size());
  for (const auto& [key, sighting] : live_) out.push_back(sighting);
  // Live sightings come first by id, then the closed ones in the order they were closed, which
  // makes the order independent of the hash map.
  std::sort(out.begin(), out.end(),
            [](const SightingRef& a, const SightingRef& b) { return a->id < b->id; });
  out.insert(out.end(), closed_.begin(), closed_.end());
  return out;
}

std::vector<QelHistorySightingBook::SightingRef> QelHistorySightingBook::sightingsWithRowFieldsDirty()
    const {
  std::vector<SightingRef> out;
  // Sightings not yet inserted are passed over, as their insert will write these fields anyway.
  for (const auto& [key, sighting] : live_)
    if (sighting->isWritten && sighting->rowFieldsDirty) out.push_back(sighting);
  std::sort(out.begin(), out.end(),
            [](const SightingRef& a, const SightingRef& b) { return a->id < b->id; });
  for (const SightingRef& sighting : closed_)
    if (sighting->isWritten && sighting->rowFieldsDirty) out.push_back(sighting);
  return out;
}

// An estimate of the memory held for data still to be written. The count is clamped at zero before
// the cast, as a negative one would turn into an enormous size. Of the live sightings only the
// unjournaled points are counted.
size_t QelHistorySightingBook::pendingBytes() const {
  size_t total = static_cast<size_t>(std::max<int64_t>(unjournaledCount_, 0)) * sizeof(QelHistoryPoint) +
                 newVehicles_.capacity() * sizeof(NewVehicle);
  for (const SightingRef& sighting : closed_)
    total += sizeof(Sighting) + (sighting->record ? sighting->record->capacity() : 0);
  return total;
}

// The id counters and the count of dropped positions are left as they are; loadIds sets the ids
// from a file.
void QelHistorySightingBook::reset() {
  live_.clear();
  closed_.clear();
  closedByKey_.clear();
  newVehicles_.clear();
  newSightings_.clear();
  unjournaledCount_ = 0;
}

// Continues after the highest stored id, so 41 gives 42 and an empty table gives 1. Called while
// sightings or vehicles are still waiting for their insert, it could hand out their ids a second
// time.
void QelHistorySightingBook::loadIds(QelHistoryDatabase& db) {
  nextSightingId_ = db.scalarInt64("SELECT ifnull(max(id), 0) + 1 FROM sighting").value_or(1);
  nextVehicleId_ = db.scalarInt64("SELECT ifnull(max(id), 0) + 1 FROM vehicle").value_or(1);
}

void QelHistorySightingBook::vehiclesCommitted(size_t n) {
  // New vehicles are appended at the end, so the first n are those committed and any added since
  // stay queued. The minimum keeps the range valid when n is larger than the list.
  newVehicles_.erase(newVehicles_.begin(),
                     newVehicles_.begin() + static_cast<std::ptrdiff_t>(std::min(n, newVehicles_.size())));
}

void QelHistorySightingBook::sightingsCommitted(const std::vector<SightingRef>& inserted,
                                                const std::vector<SightingRef>& withRecord) {
  std::unordered_set<int64_t> ids;
  for (const auto& sighting : inserted) {
    ids.insert(sighting->id);
    sighting->isWritten = true;
    // The insert wrote every field the replay does not bring forward.
    sighting->rowFieldsDirty = false;
  }
  // Matched by id, so sightings opened since the batch was gathered stay in the list.
  std::erase_if(newSightings_, [&](const SightingRef& s) { return ids.contains(s->id); });
  for (const auto& sighting : withRecord) {
    // The insert wrote the record as it stands.
    sighting->recordWritten = true;
    // Must be cleared before recordStored, which keeps the record in memory as long as it is
    // dirty.
    sighting->recordDirty = false;
    recordStored(*sighting);
  }
}

// Frees the record's bytes once the file holds the same ones. recordInFile then tells storedRecord
// to read them back when a following sighting needs them; a record changed since it was written
// stays in memory.
void QelHistorySightingBook::recordStored(Sighting& sighting) {
  if (sighting.recordDirty || !sighting.recordWritten || !sighting.record) return;
  sighting.record.reset();
  sighting.recordInFile = true;
}

std::optional<std::vector<uint8_t>> QelHistorySightingBook::storedRecord(
    const Sighting& sighting, QelHistoryDatabase* db) const {
  // What memory holds wins, as it may be newer than the file. Without a stored record or a
  // database this answers nothing.
  if (sighting.record || !sighting.recordInFile || !db) return sighting.record;
  try {
    auto& statement = db->prepare(history_sighting_book_detail::kStoredRecord)->bind(sighting.id);
    std::optional<std::vector<uint8_t>> bytes;
    if (statement.step()) bytes = statement.blob(0);
    statement.bind();
    return bytes;
  } catch (const QelHistoryError& error) {
    // A failed read costs only the record: the new sighting is still opened, without one.
    if (note_)
      note_("History couldn't read sighting " + std::to_string(sighting.id) +
            "'s record: " + error.description());
    return std::nullopt;
  }
}

// Lets go of closed sightings that need no more writing. From then on the next report of such a
// key looks in the file, so their rows must be there by then, or the vehicle would be taken for a
// new one.
void QelHistorySightingBook::finished(const std::vector<SightingRef>& sightings) {
  if (sightings.empty()) return;
  std::unordered_set<const Sighting*> done;
  done.reserve(sightings.size());
  for (const SightingRef& sighting : sightings) done.insert(sighting.get());
  std::erase_if(closed_, [&](const SightingRef& c) { return done.contains(c.get()); });
  // The key's entry goes only if it is this sighting; a later one closed under the same key stays
  // findable.
  for (const SightingRef& sighting : sightings)
    if (auto found = closedByKey_.find(sighting->key);
        found != closedByKey_.end() && found->second == sighting)
      closedByKey_.erase(found);
}

// Decides whether a point is kept now or held back. Only the latest point held back is remembered,
// so that closeSighting can still keep it as the end of the track.
void QelHistorySightingBook::offerPoint(const QelHistoryPoint& point, Sighting& s,
                                        std::shared_ptr<const QelHistoryPartial> partial) {
  const auto thinning = history_sighting_book_detail::thinningFor(s, point);
  // For an aircraft with a limit of 30000 whose last kept point is at 0, the same place again at
  // 10000 is passed over, and at 30000 it goes on to the keep test. Before anything is kept the
  // time counts as 0. A point passed over here changes neither the last offered nor the waiting
  // one.
  if (thinning.mode == 0 && s.lastOffered && s.lastOffered->lat == point.lat &&
      s.lastOffered->lon == point.lon) {
    const int64_t sinceKept = s.lastKept ? point.t - s.lastKept->t : 0;
    if (sinceKept < thinning.limitB) return;
  }
  s.lastOffered = OfferedAt{point.t, point.lat, point.lon};
  const std::optional<QelHistoryPoint> lastKept =
      s.lastKept ? std::optional(s.lastKept->point()) : std::nullopt;
  if (keepTest(point, lastKept ? &*lastKept : nullptr, thinning.tolerance, thinning.limitA,
               thinning.limitB, thinning.mode)) {
    // A kept point takes the place of the one held back, which must not be added again at closing.
    s.waiting.reset();
    s.waitingPartial.reset();
    QelHistoryPoint kept = point;
    if (partial) kept.extra = partial->extra.encoded();
    keepPoint(std::move(kept), s);
  } else {
    // The partial is stored unencoded beside the point and replaced together with it, so the two
    // belong to the same report.
    s.waiting.emplace(point);
    s.waitingPartial = std::move(partial);
  }
}

// Adds a point to the track and to the sighting's totals. The points waiting for the journal stay
// in time order, even when one arrives late.
void QelHistorySightingBook::keepPoint(QelHistoryPoint p, Sighting& s) {
  // While a retry is waiting, memory is capped at 200000 points over the whole book. The test
  // comes before any total is changed, so a dropped point is not counted among the sighting's
  // positions.
  if (retryWaiting_ && unjournaledCount_ >= 200000) {
    droppedPositions_ += 1;
    return;
  }
  s.positions += 1;
  if (p.relayed) s.relayedPositions += 1;
  if (p.adsc) s.adscPositions += 1;
  s.latMin = std::min(s.latMin, p.lat);
  s.latMax = std::max(s.latMax, p.lat);
  s.lonMin = std::min(s.lonMin, p.lon);
  s.lonMax = std::max(s.lonMax, p.lon);
  if (p.alt) {
    s.altMin = s.altMin ? std::min(*s.altMin, *p.alt) : *p.alt;
    s.altMax = s.altMax ? std::max(*s.altMax, *p.alt) : *p.alt;
  }
  // The first point kept, which a late one with an earlier time does not replace.
  if (!s.firstLat) {
    s.firstLat = p.lat;
    s.firstLon = p.lon;
  }
  // Must come before the point is moved into the list below. It follows the order of keeping, so a
  // late point becomes the last kept one too.
  s.lastKept.emplace(p);
  if (!s.unjournaled.empty() && p.t < s.unjournaled.back().t) {
    // Goes after points of the same time: with 10, 20 and 30 waiting, another 20 lands before the
    // 30. The sighting's last place is left alone, as a later point already set it.
    auto at = std::upper_bound(s.unjournaled.begin(), s.unjournaled.end(), p.t,
                               [](int64_t t, const QelHistoryPoint& q) { return t < q.t; });
    s.unjournaled.insert(at, std::move(p));
  } else {
    s.lastLat = p.lat;
    s.lastLon = p.lon;
    s.unjournaled.push_back(std::move(p));
  }
  s.rowDirty = true;
  // Counted over the whole book, as both the cap above and pendingBytes read it.
  unjournaledCount_ += 1;
}

// Finds the stored sighting that a time belongs to, without loading or resuming it. Unlike
// continues it knows no day limit, only the kind's gap.
std::optional<int64_t> QelHistorySightingBook::lastSightingId(QelHistoryDatabase* db, int kind,
                                                              const std::string& sender, int64_t t) {
  // The range check also makes it valid to dereference kindOfId below.
  if (!db || kind < 1 || kind > 8) return std::nullopt;
  try {
    auto& statement = db->prepare(history_sighting_book_detail::kLastSightingId)->bind(sender, kind);
    if (!statement.step()) return std::nullopt;
    const int64_t id = statement.int64(0);
    const int64_t tFirst = statement.int64(1);
    const int64_t tLast = statement.int64(2);
    const int64_t flags = statement.int64(3);
    statement.bind();
    if ((flags & QelHistorySightingFlags::imported) != 0) return std::nullopt;
    const int64_t gap = rulesFor(*kindOfId(kind)).gap;
    // A minute before the start is allowed as well as the gap after the end: with a gap of 600000,
    // a sighting from 1000000 to 2000000 accepts times from 940000 to 2600000.
    if (t >= tFirst - 60000 && tLast + gap >= t) return id;
    return std::nullopt;
  } catch (const QelHistoryError& error) {
    if (note_) note_("History couldn't look up " + sender + ": " + error.description());
    return std::nullopt;
  }
}

// Has two kinds of empty answer: nothing at all when no vehicle was read, and a vehicle without a
// sighting when only its id can be used again.
std::optional<QelHistorySightingBook::LoadedVehicle> QelHistorySightingBook::loadLastSighting(
    QelHistoryDatabase* db, int kind, const std::string& sender) {
  using history_sighting_book_detail::optionalInt32;
  if (!db || kind < 1 || kind > 8) return std::nullopt;
  try {
    auto& row = db->prepare(history_sighting_book_detail::kLoadLastSighting)->bind(sender, kind);
    if (!row.step()) return std::nullopt;
    LoadedVehicle loaded;
    loaded.vehicleId = row.int64(0);
    // An imported sighting is not resumed, but its vehicle id is still returned.
    if (row.isNull(1) || (row.int64(21) & QelHistorySightingFlags::imported) != 0) {
      row.bind();
      return loaded;
    }
    const QelTrackKind trackKind = *kindOfId(kind);
    auto sighting = std::make_shared<Sighting>();
    Sighting& s = *sighting;
    s.id = row.int64(1);
    s.vehicleId = loaded.vehicleId;
    s.key = Key{kind, sender};
    s.kind = trackKind;
    s.rules = rulesFor(trackKind);
    s.sourceId = row.int64(2);
    s.feed = row.text(3);
    s.tFirst = row.int64(4);
    s.tLast = row.int64(5);
    s.positions = row.int64(6);
    s.sealedPositions = s.positions;
    s.reports = row.int64(7);
    s.events = row.int64(8);
    // The bounds are taken only when all four are stored; otherwise they keep their initial values
    // and grow from the next kept point.
    if (!row.isNull(9) && !row.isNull(10) && !row.isNull(11) && !row.isNull(12)) {
      s.latMin = static_cast<int32_t>(row.int64(9));
      s.latMax = static_cast<int32_t>(row.int64(10));
      s.lonMin = static_cast<int32_t>(row.int64(11));
      s.lonMax = static_cast<int32_t>(row.int64(12));
    }
    s.altMin = optionalInt32(row, 13);
    s.altMax = optionalInt32(row, 14);
    s.firstLat = optionalInt32(row, 15);
    s.firstLon = optionalInt32(row, 16);
    s.lastLat = optionalInt32(row, 17);
    s.lastLon = optionalInt32(row, 18);
    s.name = row.optionalText(19);
    s.detail = row.optionalText(20);
    s.flags = row.int64(21);
    // The row holds flags rather than these counts. With the flag set, 40 stored positions mean 40
    // relayed ones; without it the count starts again at its initial value.
    if ((s.flags & QelHistorySightingFlags::allRelayed) != 0) s.relayedPositions = s.positions;
    if ((s.flags & QelHistorySightingFlags::allAdsc) != 0) s.adscPositions = s.positions;
    s.recordWritten = row.int64(22) > 0;
    s.isWritten = true;
    // Worked out from the first report, not from the time of resuming, so a sighting begun
    // yesterday still ends at yesterday's day end.
    s.dayEnd = dayEnd(s.tFirst, trackKind);
    s.isInternet = sender.ends_with(kQelInternetSenderSuffix);
    row.bind();
    // Comes after the flags and recordWritten are set, since it depends on both. A left-out
    // sighting skips it, just as openSighting does not mark its text for writing.
    if ((s.flags & QelHistorySightingFlags::leftOut) == 0) restoreSearchText(*db, s);
    loaded.sighting = std::move(sighting);
    return loaded;
  } catch (const QelHistoryError& error) {
    if (note_) note_("History couldn't look up " + sender + "'s last sighting: " + error.description());
    return std::nullopt;
  }
}

void QelHistorySightingBook::restoreSearchText(QelHistoryDatabase& db, Sighting& s) {
  using history_sighting_book_detail::splitWords;
  // The full-text row is rewritten whole whenever the resumed sighting's text changes, so what
  // it held before the restart must be gathered again first or it would drop out of the search.
  // A table that keeps its content gives it back; a contentless one answers NULL, and the
  // stored record (the latest track) stands in for it.
  const auto add = [](std::vector<std::string>& list, const std::string& entry) { addSearchEntry(list, entry); };
  auto& stored = db.prepare(history_sighting_book_detail::kStoredText)->bind(s.id);
  if (stored.step()) {
    if (!stored.isNull(0))
      for (const auto& id : splitWords(stored.text(0))) add(s.ids, id);
    if (!stored.isNull(1))
      for (const auto& word : splitWords(stored.text(1))) add(s.words, word);
  }
  stored.bind();
  // Without a stored record there is nothing further to gather, and the variant keeps its initial
  // value.
  if (!s.recordWritten) return;
  auto& record = db.prepare(history_sighting_book_detail::kStoredRecord)->bind(s.id);
  std::optional<std::vector<uint8_t>> bytes;
  if (record.step()) bytes = record.blob(0);
  record.bind();
  if (!bytes) return;
  try {
    // Decoded after the stored text was gathered, so a failure here does not lose those words.
    const QelTrack track = qelRecordFromJsonText<QelTrack>(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    const QelHistoryText text(track);
    for (const auto& id : text.ids) add(s.ids, id);
    for (const auto& word : text.text) add(s.words, word);
    // Brings back a glider's variant, on which thinningFor depends, so that the resumed track is
    // thinned by the right rule.
    s.variant = variantOf(track);
  } catch (const std::exception&) {
    // A record that does not decode adds nothing.
  }
}

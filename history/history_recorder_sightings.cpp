// The item loop and the life of a sighting: which sighting a report belongs to, when it ends,
// which positions it keeps, how records reach it, how it is counted, and the free-space pause.

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/text.h"
#include "history/history_recorder.h"
#include "history/recorder_helpers.h"

namespace history_recorder_sightings_detail {

// Sorts incoming reports into sightings and chooses which of their positions to keep. ingestReport
// finds or starts the sighting through openSighting, applies the record, then sends the position
// through offerPoint, which either holds it back as waiting or hands it to keepPoint for the
// unjournaled list. live holds the open sightings and closedByKey the latest closed one of a
// vehicle; the database is asked when neither has it. Closing a sighting keeps a waiting position
// that is newer than the last kept one, so it must happen before the batch that is meant to finish
// the sighting.
struct Thinning {
  int mode = 2;
  double tolerance = 0;
  int64_t limitA = 0;
  int64_t limitB = 0;
};

// Picks the values keepTest gets for one point. The choice is made per point, since an aircraft's
// point with adsc set gets other values than its next ordinary one. For mode 0 offerPoint also
// reads limitB, as the milliseconds during which an unmoved vehicle's repeats are dropped: 30000
// for aircraft, 600000 for vessels.
Thinning thinningFor(const QelHistoryRecorder::Sighting& s, const QelHistoryPoint& p) {
  using Variant = QelHistoryRecorder::Variant;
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

// Clamping happens in 64 bits before the cast, so 3000000000 becomes 2147483647 instead of
// wrapping; a missing value stays missing.
std::optional<int32_t> clampInt32(const std::optional<int64_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<int32_t>(std::clamp<int64_t>(*value, INT32_MIN, INT32_MAX));
}

// Degrees as millionths; nothing when the result does not fit (no valid report gives that).
std::optional<int32_t> microdegrees(double degrees) {
  // The range is tested on the double, since casting one that does not fit is undefined.
  // 52.1234567 gives 52123457, while 2200 degrees would give 2200000000 and so nothing.
  const double scaled = std::round(degrees * 1000000.0);
  if (!std::isfinite(scaled) || scaled < INT32_MIN || scaled > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(scaled);
}

// The LEFT JOIN returns a row for a vehicle without sightings too, with the sighting columns NULL,
// so its id can be reused. loadLastSighting reads the columns by number, from 0 for v.id to 22 for
// the record count, so a column added in the middle shifts them.
constexpr const char* kLoadLastSighting =
    "SELECT v.id, s.id, s.source_id, s.feed, s.t_first, s.t_last, s.positions, s.reports, s.events,\n"
    "       s.lat_min, s.lat_max, s.lon_min, s.lon_max, s.alt_min, s.alt_max, s.first_lat, s.first_lon, "
    "s.last_lat, s.last_lon,\n"
    "       s.name, s.detail, s.flags, (SELECT count(*) FROM sighting_record r WHERE r.sighting_id = "
    "s.id)\n"
    "FROM vehicle v LEFT JOIN sighting s ON s.id = (SELECT id FROM sighting WHERE vehicle_id = v.id "
    "ORDER BY t_first DESC LIMIT 1)\n"
    "WHERE v.sender = ?1 AND v.kind = ?2";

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
  // Empty pieces are skipped: AB, two spaces, CD and a trailing space give AB and CD. When start
  // reaches the end, find returns npos and the loop stops.
  while (start <= text.size()) {
    const size_t space = text.find(' ', start);
    const size_t end = space == std::string::npos ? text.size() : space;
    if (end > start) out.push_back(text.substr(start, end - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return out;
}

}  // namespace history_recorder_sightings_detail

std::optional<QelTrackKind> QelHistoryRecorder::kindOfId(int kind) {
  if (kind < 1 || kind > 8) return std::nullopt;
  return kQelTrackKindAllCases[static_cast<size_t>(kind - 1)];
}

// A sighting's gap is how long it may go unheard before the next report starts a new one: 600000
// ms, ten minutes, for aircraft and an hour for vessels. Kinds with splitsDaily also end at the
// calendar's next day.
QelHistoryRecorder::Rules QelHistoryRecorder::rulesFor(QelTrackKind kind) {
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

// Adds to the cell of one minute, source, kind and type, creating it at first use. A started
// sighting passes 0, 1, 0; a report passes 1 or 0, then 0 and 1, with type 0.
void QelHistoryRecorder::countActivity(const ActivityKey& key, int64_t active, int64_t started,
                                       int64_t count) {
  ActivityCount& cell = activity[key];
  cell.active += active;
  cell.started += started;
  cell.count += count;
}

void QelHistoryRecorder::ingestItems(const std::vector<QelHistoryItem>& items, int64_t now) {
  if (!status.isRecording() && !retryAt) return;
  for (const QelHistoryItem& item : items) {
    switch (item.index()) {
      case 0:
        ingestReport(std::get<0>(item));
        break;
      case 1:
        if (const auto& record = std::get<1>(item)) ingestRecord(record->track);
        break;
      case 2:
        if (const auto& event = std::get<2>(item)) ingestEvent(*event);
        break;
      case 3:
        applySources(std::get<3>(item), now);
        break;
      case 4: {
        const auto& forget = std::get<4>(item);
        forgetVehicle(kindId(forget.kind), forget.sender);
        break;
      }
      case 5: {
        const auto& attach = std::get<5>(item);
        ingestAttach(attach.messages, kindId(attach.kind), attach.sender,
                     qelHistoryMillis(attach.time));
        break;
      }
      case 6: {
        const auto& raw = std::get<6>(item);
        ingestRawLine(raw.line, raw.configId, qelHistoryMillis(raw.time));
        break;
      }
      default:
        break;
    }
  }
}

// Recording off leaves out everything; otherwise a source missing from knownSources is recorded,
// and a known one follows its records setting.
bool QelHistoryRecorder::isLeftOut(const std::string& configId) const {
  if (!retention.recording) return true;
  auto found = knownSources.find(configId);
  if (found == knownSources.end()) return false;
  return !found->second.records;
}

// The sighting is updated even when it is left out or its position is unusable: tLast, reports and
// the record come first, and a position that microdegrees rejects only ends the method.
void QelHistoryRecorder::ingestReport(const QelHistoryReport& report) {
  using namespace history_recorder_sightings_detail;
  const int64_t t = qelHistoryMillis(report.time);
  const std::string& configId = configIdText(report.configId);
  const int64_t sourceId = sourceIdFor(configId);
  const bool leftOut = isLeftOut(configId);
  const SightingRef sighting = openSighting(Key{kindId(report.kind), report.sender}, report.kind,
                                            sourceId, report.feed, t, leftOut);
  Sighting& s = *sighting;
  s.tLast = std::max(s.tLast, t);
  s.reports += 1;
  s.rowDirty = true;
  if ((s.flags & qel_history_flag::leftOut) == 0) {
    const int64_t minute = qelFloorDivide(t, 60000);
    // active counts a sighting once for a minute in which it is heard: reports in minutes 100, 100
    // and 101 add 1, 0 and 1, while count grows by 1 for each.
    const bool newMinute = minute != s.lastMinute;
    if (newMinute) s.lastMinute = minute;
    countActivity({minute, s.sourceId, s.key.kind, 0}, newMinute ? 1 : 0, 0, 1);
  }
  // The record goes before the position because it sets the variant, which thinningFor reads for
  // gliders.
  if (report.record) applyRecord(report.record->track, s);
  if (report.position) {
    const QelHistoryPosition& position = *report.position;
    const auto lat = microdegrees(position.latitude);
    const auto lon = microdegrees(position.longitude);
    if (!lat || !lon) return;
    QelHistoryPoint point;
    point.t = t;
    point.lat = *lat;
    point.lon = *lon;
    point.alt = clampInt32(position.altitude);
    point.speed = clampInt32(position.speed);
    point.heading = clampInt32(position.heading);
    point.relayed = position.relayed;
    point.adsc = position.adsc;
    offerPoint(point, s, report.partial);
  }
}

// Looks for the vehicle's sighting in live, then closedByKey, then the database. Only the last
// case needs a queued RecordUpdate, because a sighting in memory carries its own dirty flags. A
// record whose time doesn't fit the stored sighting is dropped.
void QelHistoryRecorder::ingestRecord(const QelTrack& track) {
  const QelTrackKind kind = qelTrackKindFromSource(track.source);
  const Key key{kindId(kind), track.sender};
  if (auto found = live.find(key); found != live.end()) {
    applyRecord(track, *found->second);
    return;
  }
  if (auto found = closedByKey.find(key); found != closedByKey.end()) {
    applyRecord(track, *found->second);
    return;
  }
  const int64_t t = qelHistoryMillis(QelDate::fromReferenceSeconds(track.updated));
  const auto id = lastSightingId(key.kind, key.sender, t);
  if (!id) return;
  auto encoded = encodeTrack(track);
  if (!encoded) return;
  QelHistoryText text(track);
  pendingRecordUpdates.push_back(
      RecordUpdate{*id, std::move(*encoded), std::move(text.name), std::move(text.detail), text.flags});
}

// A late report gives a negative d and so passes the gap test. At exactly the gap it still passes:
// for an aircraft last heard at 12:00:00, 12:10:00 does and a millisecond later doesn't. dayEnd is
// exclusive, and without one a report may come at most 24 hours after tFirst.
bool QelHistoryRecorder::continues(const Sighting& s, int64_t t) {
  const int64_t d = t - s.tLast;
  if (d > s.rules.gap) return false;
  if (s.dayEnd) return t < *s.dayEnd;
  return t - s.tFirst <= 86400000;
}

std::optional<int64_t> QelHistoryRecorder::dayEnd(int64_t t, QelTrackKind kind) const {
  if (!rulesFor(kind).splitsDaily) return std::nullopt;
  if (!calendar.nextDayStart) return std::nullopt;
  return calendar.nextDayStart(t);
}

// Returns the sighting a report belongs to: the live one if it continues, else a stored one that
// continues, else a new one. A closed sighting in memory is not reopened; it lends its vehicle id,
// record and texts to the new one. leftOut marks only a new sighting, so a continued one keeps its
// own flag.
QelHistoryRecorder::SightingRef QelHistoryRecorder::openSighting(const Key& key, QelTrackKind kind,
                                                                 int64_t sourceId,
                                                                 const std::string& feed, int64_t t,
                                                                 bool leftOut) {
  if (auto found = live.find(key); found != live.end()) {
    if (continues(*found->second, t)) return found->second;
    closeSighting(found->second);
  }
  SightingRef previous;
  int64_t vehicleId = 0;
  if (auto found = closedByKey.find(key); found != closedByKey.end()) {
    previous = found->second;
    vehicleId = previous->vehicleId;
  } else if (auto loaded = loadLastSighting(key.kind, key.sender)) {
    vehicleId = loaded->vehicleId;
    if (loaded->sighting && continues(*loaded->sighting, t)) {
      // A resumed sighting is already in the database, so it goes into live but not into
      // newSightings.
      live[key] = loaded->sighting;
      return loaded->sighting;
    }
  } else {
    vehicleId = nextVehicleId++;
    newVehicles.push_back(NewVehicle{vehicleId, key.kind, key.sender, t, std::nullopt});
  }

  auto sighting = std::make_shared<Sighting>();
  Sighting& n = *sighting;
  n.id = nextSightingId++;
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
  // What is known of the vehicle carries over, so the new sighting has its name and words before
  // its next record arrives. Only the flags about the vehicle come along; leftOut and those about
  // positions must be set afresh.
  if (previous) {
    n.record = previous->record;
    n.recordDirty = previous->record.has_value();
    n.variant = previous->variant;
    n.name = previous->name;
    n.detail = previous->detail;
    n.ids = previous->ids;
    n.idSet = previous->idSet;
    n.words = previous->words;
    n.wordSet = previous->wordSet;
    n.flags = previous->flags & (qel_history_flag::internet | qel_history_flag::ognReceiver |
                                 qel_history_flag::notIdentified);
  }
  newSightings.push_back(sighting);
  live[key] = sighting;
  if (leftOut) {
    n.flags |= qel_history_flag::leftOut;
  } else {
    n.textDirty = true;
    countActivity({qelFloorDivide(t, 60000), sourceId, key.kind, 0}, 0, 1, 0);
  }
  return sighting;
}

// The sighting is passed by value because openSighting hands in the reference held by live, which
// the erase below destroys. The waiting position is kept only if it is newer than the last kept
// one, so the track reaches the latest position held back.
void QelHistoryRecorder::closeSighting(SightingRef sighting) {
  Sighting& s = *sighting;
  if (s.waiting && (!s.lastKept || s.waiting->t > s.lastKept->t)) {
    QelHistoryPoint waiting = std::move(*s.waiting);
    s.waiting.reset();
    if (s.waitingPartial) waiting.extra = s.waitingPartial->extra.encoded();
    s.waitingPartial.reset();
    keepPoint(std::move(waiting), s);
  }
  s.rowDirty = true;
  s.isClosed = true;
  if (auto found = live.find(s.key); found != live.end() && found->second == sighting)
    live.erase(found);
  closed.push_back(sighting);
  closedByKey[s.key] = sighting;
}

void QelHistoryRecorder::offerPoint(const QelHistoryPoint& point, Sighting& s,
                                    std::shared_ptr<const QelHistoryPartial> partial) {
  const auto thinning = history_recorder_sightings_detail::thinningFor(s, point);
  // In mode 0 an unmoved vehicle's repeat is dropped until limitB has passed since the last kept
  // point: for an aircraft, 10 s after it gives 10000 < 30000 and returns, while 30 s after it
  // goes on to keepTest. With nothing kept yet sinceKept is 0.
  if (thinning.mode == 0 && s.lastOffered && s.lastOffered->lat == point.lat &&
      s.lastOffered->lon == point.lon) {
    const int64_t sinceKept = s.lastKept ? point.t - s.lastKept->t : 0;
    if (sinceKept < thinning.limitB) return;
  }
  s.lastOffered = point;
  const QelHistoryPoint* lastKept = s.lastKept ? &*s.lastKept : nullptr;
  if (keepTest(point, lastKept, thinning.tolerance, thinning.limitA, thinning.limitB,
                         thinning.mode)) {
    s.waiting.reset();
    s.waitingPartial.reset();
    QelHistoryPoint kept = point;
    if (partial) kept.extra = partial->extra.encoded();
    keepPoint(std::move(kept), s);
  } else {
    // Only the newest point held back survives, in case the sighting closes before another is
    // kept.
    s.waiting = point;
    s.waitingPartial = std::move(partial);
  }
}

void QelHistoryRecorder::keepPoint(QelHistoryPoint p, Sighting& s) {
  // While a retry is due, memory is bounded: at 200000 unjournaled positions further ones are
  // counted in droppedPositions and change nothing in the sighting. Without a retry there is no
  // limit here.
  if (retryAt && unjournaledCount >= 200000) {
    droppedPositions += 1;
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
  if (!s.firstLat) {
    s.firstLat = p.lat;
    s.firstLon = p.lon;
  }
  s.lastKept = p;
  // The list stays sorted by time: with 10 and 30 in it, a late 20 goes between them, and an equal
  // time goes after its twin. lastLat and lastLon stay, since a newer point is already there.
  if (!s.unjournaled.empty() && p.t < s.unjournaled.back().t) {
    auto at = std::upper_bound(s.unjournaled.begin(), s.unjournaled.end(), p.t,
                               [](int64_t t, const QelHistoryPoint& q) { return t < q.t; });
    s.unjournaled.insert(at, std::move(p));
  } else {
    s.lastLat = p.lat;
    s.lastLon = p.lon;
    s.unjournaled.push_back(std::move(p));
  }
  s.rowDirty = true;
  unjournaledCount += 1;
}

std::optional<int64_t> QelHistoryRecorder::lastSightingId(int kind, const std::string& sender,
                                                          int64_t t) {
  if (!db || kind < 1 || kind > 8) return std::nullopt;
  try {
    auto& statement = db->prepare(history_recorder_sightings_detail::kLastSightingId)->bind(sender, kind);
    if (!statement.step()) return std::nullopt;
    const int64_t id = statement.int64(0);
    const int64_t tFirst = statement.int64(1);
    const int64_t tLast = statement.int64(2);
    const int64_t flags = statement.int64(3);
    statement.bind();
    if ((flags & qel_history_flag::imported) != 0) return std::nullopt;
    const int64_t gap = rulesFor(*kindOfId(kind)).gap;
    // The window opens a minute before tFirst and closes a gap after tLast: for an aircraft seen
    // from 12:00 to 12:20, times from 11:59 to 12:30 match.
    if (t >= tFirst - 60000 && tLast + gap >= t) return id;
    return std::nullopt;
  } catch (const QelHistoryError& error) {
    note("History couldn't look up " + sender + ": " + error.description());
    return std::nullopt;
  }
}

// Has three outcomes: nothing when there is no database, no vehicle row or a failed lookup; the
// vehicle id alone when there is no sighting to resume; or the id with a rebuilt sighting.
// openSighting decides whether that one still continues.
std::optional<QelHistoryRecorder::LoadedVehicle> QelHistoryRecorder::loadLastSighting(
    int kind, const std::string& sender) {
  using history_recorder_sightings_detail::optionalInt32;
  if (!db || kind < 1 || kind > 8) return std::nullopt;
  try {
    auto& row = db->prepare(history_recorder_sightings_detail::kLoadLastSighting)->bind(sender, kind);
    if (!row.step()) return std::nullopt;
    LoadedVehicle loaded;
    loaded.vehicleId = row.int64(0);
    if (row.isNull(1) || (row.int64(21) & qel_history_flag::imported) != 0) {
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
    // The query has no relayed or adsc counts, only the flags. With 40 positions flagged as
    // relayed the count becomes 40, so a further one that is not relayed makes 41 positions
    // against 40 and the two differ again.
    if ((s.flags & qel_history_flag::allRelayed) != 0) s.relayedPositions = s.positions;
    if ((s.flags & qel_history_flag::allAdsc) != 0) s.adscPositions = s.positions;
    s.recordWritten = row.int64(22) > 0;
    s.isWritten = true;
    // Taken from tFirst, not from the report, so the resumed sighting ends at the boundary of the
    // day it began.
    s.dayEnd = dayEnd(s.tFirst, trackKind);
    s.isInternet = sender.ends_with(kQelInternetSenderSuffix);
    row.bind();
    if ((s.flags & qel_history_flag::leftOut) == 0) restoreSearchText(s);
    loaded.sighting = std::move(sighting);
    return loaded;
  } catch (const QelHistoryError& error) {
    note("History couldn't look up " + sender + "'s last sighting: " + error.description());
    return std::nullopt;
  }
}

// Stored text goes in first, then the ids and words of the stored record. Entries are compared in
// folded case and the first spelling is kept; a list at kMaxSightingEntries takes no more.
void QelHistoryRecorder::restoreSearchText(Sighting& s) {
  using history_recorder_sightings_detail::splitWords;
  // The full-text row is rewritten whole whenever the resumed sighting's text changes, so what
  // it held before the restart must be gathered again first or it would drop out of the search.
  // A table that keeps its content gives it back; a contentless one answers NULL, and the
  // stored record (the latest track) stands in for it.
  const auto add = [](std::vector<std::string>& list, std::unordered_set<std::string>& set,
                      const std::string& entry, bool upper) {
    if (list.size() >= QelHistoryText::kMaxSightingEntries) return;
    if (set.insert(upper ? qelAsciiUpper(entry) : qelAsciiLower(entry)).second) list.push_back(entry);
  };
  auto& stored = db->prepare(history_recorder_sightings_detail::kStoredText)->bind(s.id);
  if (stored.step()) {
    if (!stored.isNull(0))
      for (const auto& id : splitWords(stored.text(0))) add(s.ids, s.idSet, id, true);
    if (!stored.isNull(1))
      for (const auto& word : splitWords(stored.text(1))) add(s.words, s.wordSet, word, false);
  }
  stored.bind();
  if (!s.recordWritten) return;
  auto& record = db->prepare(history_recorder_sightings_detail::kStoredRecord)->bind(s.id);
  std::optional<std::vector<uint8_t>> bytes;
  if (record.step()) bytes = record.blob(0);
  record.bind();
  if (!bytes) return;
  try {
    const QelTrack track = qelRecordFromJsonText<QelTrack>(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    const QelHistoryText text(track);
    for (const auto& id : text.ids) add(s.ids, s.idSet, id, true);
    for (const auto& word : text.text) add(s.words, s.wordSet, word, false);
    // The query loads no variant, so the record has to give it; without this a resumed glider
    // would be thinned under Sighting's starting variant until its next record.
    s.variant = variantOf(track);
  } catch (const std::exception&) {
    // A record that does not decode adds nothing.
  }
}

void QelHistoryRecorder::checkFreeSpace(int64_t now) {
  if (lastSpaceCheck != INT64_MIN && now - lastSpaceCheck < 600000) return;
  lastSpaceCheck = now;
  const auto free = freeSpace ? freeSpace(directory) : std::nullopt;
  if (!free) return;
  if (status == QelHistoryStatus::paused(kQelHistoryDiskNearlyFull)) {
    // Recording resumes above 2000000000 bytes but pauses below 1000000000; the span between keeps
    // the status from flipping when the free space wavers.
    if (*free > 2000000000) status = QelHistoryStatus::recording();
    return;
  }
  if (!status.isRecording()) return;
  if (*free >= 1000000000) return;
  closeAllSightings(now);
  resetPending();
  status = QelHistoryStatus::paused(kQelHistoryDiskNearlyFull);
}

void QelHistoryRecorder::closeAllSightings(int64_t now) {
  std::vector<SightingRef> open;
  // The sightings are copied out of live first, because closeSighting erases from the map being
  // walked. They close in order of id, and the batch comes last so that it includes the waiting
  // positions closing has kept.
  for (const auto& [key, sighting] : live) open.push_back(sighting);
  std::sort(open.begin(), open.end(),
            [](const SightingRef& a, const SightingRef& b) { return a->id < b->id; });
  for (const auto& sighting : open) closeSighting(sighting);
  writeBatch(now, true);
}

/*
 * Lists the calendar days of a range with the number of sightings started on each, and builds the
 * detailed overview of a single day. Both read rolled-up hours first and then only the minutes
 * after the newest of them, so the two tables never count the same hour twice. Hours are counted
 * from 1970 in UTC, while the days come from the caller's time zone, so both methods round day
 * bounds up to whole hours in the same way.
 */
#include <algorithm>
#include <unordered_map>

#include "history/history_reader.h"
#include "history/history_recorder.h"
#include "history/history_statement.h"

namespace history_reader_days_detail {

constexpr int64_t kHour = 3600000;

// Rounds up for a positive `b`: 5400000 over 3600000 is -floor(-1.5) = 2.
int64_t ceilDivide(int64_t a, int64_t b) { return -qelFloorDivide(-a, b); }

constexpr const char* kStartedHours =
    "SELECT hour, sum(started) FROM activity_hour WHERE hour >= ?1 AND hour < ?2 AND type = 0 "
    "GROUP BY hour";
// The integer division by 60 turns a minute number into the hour number that activity_hour uses,
// so rows of both queries can be added up by hour.
constexpr const char* kStartedMinutes =
    "SELECT minute / 60, sum(started) FROM activity WHERE minute >= ?1 AND minute < ?2 AND type = 0 "
    "GROUP BY minute / 60";
constexpr const char* kHourCounts =
    "SELECT hour, kind, type, sum(active), sum(started), sum(count) FROM activity_hour WHERE hour "
    ">= ?1 AND hour < ?2 GROUP BY hour, kind, type";
constexpr const char* kMinuteCounts =
    "SELECT minute, kind, type, sum(active), sum(started), sum(count) FROM activity WHERE minute "
    ">= ?1 AND minute < ?2 GROUP BY minute, kind, type";
// Gives the id, highest altitude and duration of each sighting that began in the range. The
// altitude may be NULL.
constexpr const char* kExtremes =
    "SELECT s.id, s.alt_max, s.t_last - s.t_first FROM sighting s WHERE s.kind = ?1 AND s.t_first "
    ">= ?2 AND s.t_first < ?3 AND s.flags & 2048 = 0";

const std::string& kindListQuery() {
  static const std::string sql =
      std::string("SELECT ") + kQelHistorySightingColumns +
      " FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id WHERE s.kind = ?1 AND s.t_first >= ?2 "
      "AND s.t_first < ?3 AND s.flags & 2048 = 0 ORDER BY s.t_first";
  return sql;
}

// Chosen by the time of the emergency event, not of the sighting, so a sighting that began the day
// before is listed too. The IN keeps a sighting with several such events to one row.
const std::string& emergenciesQuery() {
  static const std::string sql =
      std::string("SELECT ") + kQelHistorySightingColumns +
      " FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id\n"
      "WHERE s.id IN (SELECT sighting_id FROM event WHERE type = ?1 AND t >= ?2 AND t < ?3 AND "
      "sighting_id IS NOT NULL) AND s.flags & 2048 = 0\n"
      "ORDER BY s.t_first";
  return sql;
}

}  // namespace history_reader_days_detail

// Hour and count pairs, each hour at most once; hours without rows are missing. With newest hour
// 100, hours 90 to 103 (end excluded) take 90 to 100 from the hour table and minutes 6060 to 6179,
// which are hours 101 and 102, from the minute table.
std::vector<std::pair<int64_t, int64_t>> QelHistoryReader::startedByHour(QelHistoryDatabase& database,
                                                                         int64_t fromHour,
                                                                         int64_t toHour) {
  namespace d = history_reader_days_detail;
  const int64_t newestHour = database.scalarInt64("SELECT max(hour) FROM activity_hour").value_or(-1);
  std::vector<std::pair<int64_t, int64_t>> pairs;
  auto& hours = database.prepare(d::kStartedHours)->bind(fromHour, toHour);
  while (hours.step()) pairs.emplace_back(hours.int64(0), hours.int64(1));
  // Only the minutes after the newest rolled-up hour: no hour is counted from both tables.
  auto& minutes =
      database.prepare(d::kStartedMinutes)->bind(std::max(newestHour + 1, fromHour) * 60, toHour * 60);
  while (minutes.step()) pairs.emplace_back(minutes.int64(0), minutes.int64(1));
  return pairs;
}

std::vector<QelHistoryDay> QelHistoryReader::days(int64_t from, int64_t to,
                                                  const QelHistoryTimeZone& timeZone) {
  namespace d = history_reader_days_detail;
  std::vector<QelHistoryDay> days;
  // Without a start of day there is no first day, and the list stays empty.
  const std::optional<int64_t> first =
      timeZone.startOfDay ? timeZone.startOfDay(from) : std::nullopt;
  int64_t candidate = first.value_or(0);
  bool more = first.has_value();
  // Each round moves `candidate` strictly forward or clears `more`, so the loop ends. The last day
  // is kept whole and may end after `to`.
  while (more && candidate < to) {
    QelHistoryDay day;
    day.start = candidate;
    const std::optional<int64_t> next = timeZone.nextDay ? timeZone.nextDay(candidate) : std::nullopt;
    // A zone that cannot go on, or does not move forward, ends the list with this day.
    more = next && *next > day.start;
    // When the zone cannot go on, the day ends where it starts, so it covers no hour and its count
    // stays 0.
    day.end = more ? *next : day.start;
    candidate = day.end;
    days.push_back(day);
  }
  if (days.empty()) return days;

  try {
    // This may take in an hour that began before the first day. It does no harm, because the loop
    // below starts at the rounded-up hour and passes over it.
    const int64_t fromHour = days.front().start / d::kHour;
    const int64_t toHour = d::ceilDivide(days.back().end, d::kHour);
    std::unordered_map<int64_t, int64_t> byHour;
    for (const auto& [hour, started] : startedByHour(database(), fromHour, toHour))
      byHour[hour] += started;
    // An hour belongs to the day in which it begins.
    for (QelHistoryDay& day : days) {
      // A day that starts at 5400000, half past an hour, begins with hour 2. Hour 1 goes to the
      // day before, whose end rounds up to the same 2, so neighbouring days neither share an hour
      // nor lose one.
      for (int64_t hour = d::ceilDivide(day.start, d::kHour); hour < d::ceilDivide(day.end, d::kHour);
           ++hour)
        if (const auto found = byHour.find(hour); found != byHour.end()) day.started += found->second;
    }
  } catch (const QelHistoryError& error) {
    note("History couldn't read its days: " + error.description());
    // The days themselves are still returned, only without counts.
    for (QelHistoryDay& day : days) day.started = 0;
  }
  return days;
}

// Filled step by step, so a failure leaves the parts read so far and the rest empty.
QelHistoryDayOverview QelHistoryReader::dayOverview(const QelHistoryDay& day) {
  namespace d = history_reader_days_detail;
  QelHistoryDayOverview overview;
  overview.day = day;
  const int64_t firstHour = d::ceilDivide(day.start, d::kHour);
  const int64_t endHour = d::ceilDivide(day.end, d::kHour);
  // One slot for each hour that begins in the day, so a day of 23 or 25 hours gets 23 or 25. A day
  // without length gets none.
  if (endHour > firstHour) overview.hourly.resize(static_cast<size_t>(endHour - firstHour));

  // Takes hour rows and minute rows alike. Starts and event counts are added up, but active counts
  // keep the highest value: two minutes of one hour with 2 and 1 started and 5 and 7 active give 3
  // started and 7 active.
  auto apply = [&](int64_t hour, int64_t kindId, int64_t type, int64_t active, int64_t started,
                   int64_t count) {
    // Type 0 rows carry the active and started numbers of a kind; other types are event counts,
    // and an unknown one is passed over.
    if (type == 0) {
      const auto kind = qelHistoryKindFromId(kindId);
      if (!kind) return;
      overview.started[*kind] += started;
      const int64_t index = hour - firstHour;
      if (index >= 0 && index < static_cast<int64_t>(overview.hourly.size())) {
        int64_t& value = overview.hourly[static_cast<size_t>(index)][*kind];
        value = std::max(value, active);
      }
      return;
    }
    if (const auto eventType = qelHistoryEventTypeFromId(type)) overview.events[*eventType] += count;
  };

  try {
    QelHistoryDatabase& database = this->database();
    const int64_t newestHour =
        database.scalarInt64("SELECT max(hour) FROM activity_hour").value_or(-1);
    auto& hours = database.prepare(d::kHourCounts)->bind(firstHour, endHour);
    while (hours.step())
      apply(hours.int64(0), hours.int64(1), hours.int64(2), hours.int64(3), hours.int64(4),
            hours.int64(5));
    // Begins after the newest rolled-up hour, or at the day's first hour if that is later. For a
    // day that is fully rolled up the range is empty.
    auto& minutes = database.prepare(d::kMinuteCounts)
                        ->bind(60 * std::max(newestHour + 1, firstHour), 60 * endHour);
    while (minutes.step())
      apply(minutes.int64(0) / 60, minutes.int64(1), minutes.int64(2), minutes.int64(3),
            minutes.int64(4), minutes.int64(5));

    auto& list = *database.prepare(d::kindListQuery());
    // The same statement is bound once per kind, so each list is read to its end before the next
    // bind.
    for (const QelTrackKind kind : {QelTrackKind::balloon, QelTrackKind::drone}) {
      list.bind(qelHistoryKindId(kind), day.start, day.end);
      std::vector<QelHistorySighting> sightings;
      while (list.step()) sightings.push_back(QelHistorySighting::fromRow(list));
      (kind == QelTrackKind::balloon ? overview.balloons : overview.drones) = std::move(sightings);
    }

    auto& emergencies = database.prepare(d::emergenciesQuery())
                            ->bind(qelHistoryEventTypeId(QelHistoryEventType::emergency),
                                   day.start, day.end);
    while (emergencies.step()) overview.emergencies.push_back(QelHistorySighting::fromRow(emergencies));

    // One pass over the day's aircraft finds both the highest and the longest sighting; only the
    // two winners are then read in full.
    auto& extremes = database.prepare(d::kExtremes)
                         ->bind(qelHistoryKindId(QelTrackKind::aircraft), day.start, day.end);
    std::optional<int64_t> highestId, longestId;
    int64_t highestAltitude = INT64_MIN, longestSpan = INT64_MIN;
    while (extremes.step()) {
      // A sighting without an altitude cannot be the highest but still competes for the longest.
      // With equal values the row met first stays, and the query sets no order among them.
      if (!extremes.isNull(1) && (!highestId || extremes.int64(1) > highestAltitude)) {
        highestId = extremes.int64(0);
        highestAltitude = extremes.int64(1);
      }
      if (!longestId || extremes.int64(2) > longestSpan) {
        longestId = extremes.int64(0);
        longestSpan = extremes.int64(2);
      }
    }
    // Stays unset when no aircraft of the day has an altitude; `longest` stays unset only when
    // there was no row at all.
    if (highestId) overview.highest = sighting(*highestId);
    if (longestId) overview.longest = sighting(*longestId);
  } catch (const QelHistoryError& error) {
    note("History couldn't read the day's overview: " + error.description());
  }
  return overview;
}

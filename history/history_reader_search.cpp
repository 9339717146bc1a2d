// The history search: free text over the full-text tables and filters over kinds, time, area and
// source, for sightings and then for stored messages.
//
// Every number in a condition is written by this code as decimal text; the one piece of user text,
// the FTS5 expression (history_search_terms.h), is bound to ?1. Each query asks for one row more
// than the limit, so "more" needs no count. Text queries run newest first by rowid inside an id
// range found through the indexed start times, which keeps a filtered search of one day from
// walking the full-text matches of the whole file.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "history/history_inbox.h"
#include "history/history_reader.h"
#include "history/history_search_terms.h"
#include "history/history_statement.h"
#include "history/history_text.h"

namespace history_reader_search_detail {

constexpr int64_t kIdMargin = 600000;         // ids follow time within about ten minutes
constexpr int64_t kEarlierStart = 90000000;   // a sighting may start 25 hours before `from`
constexpr int64_t kMessageScanRows = 10000;   // message rows read for an area without text
constexpr int64_t kMessageTextScanRows = 1000;
constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();

// Saturating, so that no filter time can overflow.
int64_t plus(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kLargest : std::numeric_limits<int64_t>::min();
  return sum;
}
int64_t minus(int64_t a, int64_t b) {
  int64_t difference = 0;
  if (__builtin_sub_overflow(a, b, &difference)) return b > 0 ? std::numeric_limits<int64_t>::min() : kLargest;
  return difference;
}

constexpr const char* kRecord = "SELECT format, record FROM sighting_record WHERE sighting_id = ?1";

std::string joined(const std::vector<std::string>& conditions) {
  std::string text;
  for (const std::string& condition : conditions) {
    if (!text.empty()) text += " AND ";
    text += condition;
  }
  return text;
}

std::string areaCondition(const std::string& prefix, const QelHistoryArea& area) {
  const auto [south, north, west, east] = area.microdegrees();
  return prefix + "lat_max >= " + std::to_string(south) + " AND " + prefix +
         "lat_min <= " + std::to_string(north) + " AND " + prefix +
         "lon_max >= " + std::to_string(west) + " AND " + prefix +
         "lon_min <= " + std::to_string(east);
}

bool inArea(const QelHistoryMessage& message, const QelHistoryArea& area) {
  if (!message.location) return false;
  const auto [south, north, west, east] = area.microdegrees();
  const double lat = std::round(message.location->latitude * 1000000.0);
  const double lon = std::round(message.location->longitude * 1000000.0);
  return lat >= south && lat <= north && lon >= west && lon <= east;
}

// Prepared for this one run, never cached; a failure names the query.
std::shared_ptr<QelHistoryStatement> prepareOnce(QelHistoryDatabase& database,
                                                 const std::string& sql) {
  return database.prepareUncached(sql);
}

}  // namespace history_reader_search_detail

std::optional<std::vector<QelHistoryEventType>> QelHistoryFilter::eventTypes() const {
  using E = QelHistoryEventType;
  if (kinds.empty()) return std::nullopt;
  std::vector<E> types;
  for (const QelTrackKind kind : kinds) {
    switch (kind) {
      case QelTrackKind::aircraft: types.insert(types.end(), {E::acars, E::vdl2, E::emergency}); break;
      case QelTrackKind::station:
        types.insert(types.end(), {E::aprsMessage, E::aprsStatus, E::aprsWeather, E::aprsTelemetry});
        break;
      case QelTrackKind::vessel: types.push_back(E::aisSafety); break;
      case QelTrackKind::drone: types.push_back(E::droneOperator); break;
      case QelTrackKind::balloon: types.insert(types.end(), {E::balloonBurst, E::balloonLanding}); break;
      case QelTrackKind::gps:
      case QelTrackKind::transit:
      case QelTrackKind::glider: break;
    }
  }
  std::sort(types.begin(), types.end());
  return types;
}

QelHistoryMessage QelHistoryMessage::fromRow(const QelHistoryStatement& row) {
  QelHistoryMessage message;
  message.id = row.int64(0);
  message.t = row.int64(1);
  message.type = qelHistoryEventTypeFromId(row.int64(2));
  message.sourceId = row.int64(3);
  message.sightingId = row.optionalInt64(4);
  message.subject = row.optionalText(5);
  message.peer = row.optionalText(6);
  if (!row.isNull(7) && !row.isNull(8))
    message.location = QelLocation{static_cast<int32_t>(row.int64(7)) / 1000000.0,
                                   static_cast<int32_t>(row.int64(8)) / 1000000.0};
  message.summary = row.optionalText(9);
  return message;
}

std::optional<QelHistorySearchResult> QelHistoryReader::search(const QelHistorySearchRequest& request,
                                                              const QelHistoryGeneration& generation,
                                                              int64_t number) {
  const auto start = std::chrono::steady_clock::now();
  const auto isCurrent = [&] { return generation.isLatest(number); };
  QelHistorySearchResult result;
  try {
    QelHistoryDatabase& database = this->database();
    const QelHistorySearchTerms terms = qelHistorySearchTerms(request.text);
    if (!isCurrent()) return std::nullopt;
    SightingHits sightings = searchSightings(database, terms, request.filter, request.limit, isCurrent);
    if (!sightings.current || !isCurrent()) return std::nullopt;
    MessageHits messages = searchMessages(database, terms, request.filter, request.limit, isCurrent);
    if (!messages.current) return std::nullopt;
    result.sightings = std::move(sightings.found);
    result.moreSightings = sightings.more;
    result.messages = std::move(messages.found);
    result.moreMessages = messages.more;
    result.messagesScanLimited = messages.scanLimited;
  } catch (const QelHistoryError& error) {
    note("History couldn't search for " + request.text + ": " + error.description());
    return QelHistorySearchResult{};
  }
  const auto end = std::chrono::steady_clock::now();
  result.milliseconds =
      static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) /
      1000000.0;
  return result;
}

std::pair<int64_t, int64_t> QelHistoryReader::idRange(QelHistoryDatabase& database,
                                                      const char* table, const char* timeColumn,
                                                      std::optional<int64_t> from,
                                                      std::optional<int64_t> to) {
  namespace d = history_reader_search_detail;
  const std::string t(timeColumn), name(table);
  int64_t low = 0;
  if (from) {
    // The smallest id of the rows from `from` on, not the id of the first of them in time: that
    // one may have been written late (see below), with an id past rows of later times.
    // "+id" keeps SQLite from walking the table in id order until the first match; the index on
    // the time column answers from its own entries.
    low = database
              .scalarInt64Bound("SELECT min(+id) FROM " + name + " WHERE " + t + " >= ?1",
                                d::minus(*from, d::kIdMargin))
              .value_or(d::kLargest);
  }
  int64_t high = d::kLargest;
  if (to) {
    const int64_t bound = d::plus(*to, d::kIdMargin);
    high = database
               .scalarInt64Bound("SELECT id FROM " + name + " WHERE " + t + " <= ?1 ORDER BY " + t +
                                     " DESC LIMIT 1",
                                 bound)
               .value_or(0);
    // Rows are written in time order within minutes, but not all: a balloon's landing is stored
    // at its last reception when it is declared landed, a burst at the burst time, sightings the
    // journal replays or an import adds long after their time. Such a row has a larger id than
    // rows of later times, so it would fall outside the range; look for the largest id of a row
    // of the range's time written after `high`, from the entries of the time column's index.
    if (high < d::kLargest) {
      auto& late = database.prepare("SELECT max(+id) FROM " + name + " WHERE " + t + " <= ?2 AND +id > ?1")
                       ->bind(high, *to);
      if (late.step() && !late.isNull(0)) high = late.int64(0);
      late.bind();
    }
  }
  return {low, high};
}

QelHistoryReader::SightingHits QelHistoryReader::searchSightings(
    QelHistoryDatabase& database, const QelHistorySearchTerms& terms, const QelHistoryFilter& filter,
    int limit, const std::function<bool()>& isCurrent) {
  namespace d = history_reader_search_detail;
  SightingHits hits;
  const size_t cap = static_cast<size_t>(std::max(limit, 0));
  std::vector<std::string> conditions{"s.flags & 2048 = 0"};
  if (!filter.kinds.empty()) {
    std::vector<std::string> ids;
    for (const QelTrackKind kind : filter.kinds) ids.push_back(std::to_string(qelHistoryKindId(kind)));
    std::sort(ids.begin(), ids.end());
    std::string list;
    for (const std::string& id : ids) list += (list.empty() ? "" : ", ") + id;
    conditions.push_back("s.kind IN (" + list + ")");
  }
  if (filter.from)
    conditions.push_back("s.t_last >= " + std::to_string(*filter.from) +
                         " AND s.t_first >= " + std::to_string(d::minus(*filter.from, d::kEarlierStart)));
  if (filter.to) conditions.push_back("s.t_first <= " + std::to_string(*filter.to));
  if (filter.area) conditions.push_back(d::areaCondition("s.", *filter.area));
  if (filter.sourceId) conditions.push_back("s.source_id = " + std::to_string(*filter.sourceId));
  const std::string limitText = std::to_string(static_cast<int64_t>(cap) + 1);

  bool devicesLoaded = false;
  auto collect = [&](QelHistoryStatement& statement, std::vector<QelHistorySighting>& into) {
    while (statement.step()) {
      QelHistorySighting sighting = QelHistorySighting::fromRow(statement);
      if (showsWithPrivacy(database, sighting, devicesLoaded)) into.push_back(std::move(sighting));
    }
  };

  if (terms.terms.empty()) {
    auto statement = d::prepareOnce(
        database, std::string("SELECT ") + kQelHistorySightingColumns +
                      " FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id WHERE " +
                      d::joined(conditions) + " ORDER BY s.t_first DESC LIMIT " + limitText);
    statement->bind();
    collect(*statement, hits.found);
  } else {
    if (filter.from || filter.to) {
      const auto [low, high] =
          idRange(database, "sighting", "t_first",
                  filter.from ? std::optional<int64_t>(d::minus(*filter.from, d::kEarlierStart)) : std::nullopt,
                  filter.to);
      if (high < low) return hits;
      conditions.push_back("t.rowid BETWEEN " + std::to_string(low) + " AND " + std::to_string(high));
    }
    auto statement = d::prepareOnce(
        database, std::string("SELECT ") + kQelHistorySightingColumns +
                      " FROM sighting_text t JOIN sighting s ON s.id = t.rowid JOIN vehicle v ON "
                      "v.id = s.vehicle_id WHERE sighting_text MATCH ?1 AND " +
                      d::joined(conditions) + " ORDER BY t.rowid DESC LIMIT " + limitText);
    if (terms.identifierLike) {
      statement->bind(*qelHistoryMatchExpression("ids", terms.terms));
      collect(*statement, hits.found);
      if (!isCurrent()) {
        hits.current = false;
        return hits;
      }
    }
    if (hits.found.size() <= cap) {
      std::unordered_set<int64_t> seen;
      for (const QelHistorySighting& sighting : hits.found) seen.insert(sighting.id);
      std::vector<QelHistorySighting> all;
      statement->bind(*qelHistoryMatchExpression(std::nullopt, terms.terms));
      collect(*statement, all);
      for (QelHistorySighting& sighting : all)
        if (seen.insert(sighting.id).second) hits.found.push_back(std::move(sighting));
      std::sort(hits.found.begin(), hits.found.end(),
                [](const QelHistorySighting& a, const QelHistorySighting& b) { return a.id > b.id; });
    }
  }
  hits.more = hits.found.size() > cap;
  if (hits.more) hits.found.resize(cap);
  return hits;
}

QelHistoryReader::MessageHits QelHistoryReader::searchMessages(
    QelHistoryDatabase& database, const QelHistorySearchTerms& terms, const QelHistoryFilter& filter,
    int limit, const std::function<bool()>& isCurrent) {
  namespace d = history_reader_search_detail;
  MessageHits hits;
  const size_t cap = static_cast<size_t>(std::max(limit, 0));
  std::vector<std::string> conditions;
  if (const auto types = filter.eventTypes()) {
    if (types->empty()) return hits;
    std::string list;
    for (const QelHistoryEventType type : *types)
      list += (list.empty() ? "" : ", ") + std::to_string(qelHistoryEventTypeId(type));
    conditions.push_back("e.type IN (" + list + ")");
  }
  if (filter.from) conditions.push_back("e.t >= " + std::to_string(*filter.from));
  if (filter.to) conditions.push_back("e.t <= " + std::to_string(*filter.to));
  if (filter.sourceId) conditions.push_back("e.source_id = " + std::to_string(*filter.sourceId));

  bool scanLimited = false;
  // Reads rows until more than `cap` pass the area test, appending those not `known`; every
  // passing row counts toward the cap, known or not. A run that read its whole row cap `n`
  // without filling the limit may have left older matches unread.
  auto run = [&](QelHistoryStatement& statement, int64_t n, const std::unordered_set<int64_t>& known) {
    int64_t read = 0;
    size_t passing = 0;
    bool full = false;
    while (statement.step()) {
      ++read;
      QelHistoryMessage message = QelHistoryMessage::fromRow(statement);
      if (filter.area && !d::inArea(message, *filter.area)) continue;
      ++passing;
      if (!known.count(message.id)) hits.found.push_back(std::move(message));
      if (passing > cap) {
        full = true;
        break;
      }
    }
    statement.bind();  // reset, whether it ran out or stopped early
    if (filter.area && !full && read >= n) scanLimited = true;
  };

  if (terms.terms.empty()) {
    const int64_t n = filter.area ? d::kMessageScanRows : static_cast<int64_t>(cap) + 1;
    auto statement = d::prepareOnce(
        database, std::string("SELECT ") + kQelHistoryMessageColumns + " FROM event e " +
                      (conditions.empty() ? "" : "WHERE " + d::joined(conditions)) +
                      " ORDER BY e.t DESC LIMIT " + std::to_string(n));
    statement->bind();
    run(*statement, n, {});
  } else {
    if (filter.from || filter.to) {
      const auto [low, high] =
          idRange(database, "event", "t", filter.from, filter.to);
      if (high < low) return hits;
      conditions.push_back("x.rowid BETWEEN " + std::to_string(low) + " AND " + std::to_string(high));
    }
    const int64_t n = filter.area ? d::kMessageTextScanRows : static_cast<int64_t>(cap) + 1;
    auto statement = d::prepareOnce(
        database, std::string("SELECT ") + kQelHistoryMessageColumns +
                      " FROM event_text x JOIN event e ON e.id = x.rowid WHERE event_text MATCH ?1 " +
                      (conditions.empty() ? "" : "AND " + d::joined(conditions)) +
                      " ORDER BY x.rowid DESC LIMIT " + std::to_string(n));
    if (terms.identifierLike) {
      statement->bind(*qelHistoryMatchExpression("subject", terms.terms));
      run(*statement, n, {});
      if (!isCurrent()) {
        hits.current = false;
        return hits;
      }
    }
    if (hits.found.size() <= cap) {
      std::unordered_set<int64_t> known;
      for (const QelHistoryMessage& message : hits.found) known.insert(message.id);
      statement->bind(*qelHistoryMatchExpression(std::nullopt, terms.terms));
      run(*statement, n, known);
      std::sort(hits.found.begin(), hits.found.end(),
                [](const QelHistoryMessage& a, const QelHistoryMessage& b) { return a.id > b.id; });
    }
  }
  hits.more = hits.found.size() > cap;
  if (hits.more) hits.found.resize(cap);
  hits.scanLimited = scanLimited && !hits.more;
  return hits;
}

bool QelHistoryReader::showsWithPrivacy(QelHistoryDatabase& database, QelHistorySighting& sighting,
                                        bool& loaded) {
  namespace d = history_reader_search_detail;
  if (sighting.kind != QelTrackKind::glider || !devices) return true;
  if (!loaded) {
    devices->loadCached();
    loaded = true;
  }
  // The record tells the device address of a glider whose sender does not.
  std::optional<QelTrack> track;
  auto& record = database.prepare(d::kRecord)->bind(sighting.id);
  if (record.step()) track = storedRecord(sighting.id, record, 0, 1);
  record.bind();
  const QelGlider* glider = track && track->glider ? &*track->glider : nullptr;
  switch (qelGliderPrivacyDecision(sighting.sender, glider, *devices)) {
    case 2:
      return false;
    case 1:
      // Name and detail carry the registration, competition number and pilot.
      sighting.name.reset();
      sighting.detail.reset();
      sighting.flags |= QelHistorySightingFlags::notIdentified;
      return true;
    default:
      return true;
  }
}

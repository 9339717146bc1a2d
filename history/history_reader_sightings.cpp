/*
 * Turns rows of the sighting, vehicle and source tables into the structs the reader hands out, for
 * lookups by id, the list of sources and the count of a sender's sightings. fromRow reads its
 * columns by position, so it works only on queries that select kQelHistorySightingColumns first;
 * the search relies on it too. A database error is noted and comes back as an empty answer, so a
 * caller can't tell it from nothing found.
 */
#include <algorithm>

#include "history/history_reader.h"
#include "history/history_statement.h"
#include "history/history_text.h"

namespace history_reader_sightings_detail {

// Leaves out rows with flag 2048, as the search does, so an id the search would never list isn't
// found here either. The inner join also drops a sighting without a vehicle row.
const std::string& sightingQuery() {
  static const std::string sql =
      std::string("SELECT ") + kQelHistorySightingColumns +
      " FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id WHERE s.id = ?1 AND s.flags & 2048 = 0";
  return sql;
}

// "removed IS NOT NULL" is 0 or 1, so sources without a removal value come first, and each of the
// two groups is sorted by name.
constexpr const char* kSources =
    "SELECT id, config_id, type, feed, name, internet, removed FROM source "
    "ORDER BY removed IS NOT NULL, name";
// An aggregate without GROUP BY gives one row even when nothing matches, with a count of 0 and
// null times; seenCount relies on the count to tell.
constexpr const char* kSeen =
    "SELECT count(*), min(s.t_first), max(s.t_first) FROM vehicle v JOIN sighting s ON "
    "s.vehicle_id = v.id\n"
    "WHERE v.sender = ?1 AND v.kind = ?2 AND s.flags & 2048 = 0";

// One null bound makes the whole area absent. Stored values are millionths of a degree, so
// 47500000 becomes 47.5. Taking the min and max of each pair keeps south <= north and west <= east
// whatever order the columns hold.
std::optional<QelHistoryArea> area(const QelHistoryStatement& row) {
  for (int column = 11; column <= 14; ++column)
    if (row.isNull(column)) return std::nullopt;
  const double lat1 = static_cast<double>(row.int64(11)) / 1000000.0;
  const double lat2 = static_cast<double>(row.int64(12)) / 1000000.0;
  const double lon1 = static_cast<double>(row.int64(13)) / 1000000.0;
  const double lon2 = static_cast<double>(row.int64(14)) / 1000000.0;
  QelHistoryArea area;
  area.south = std::clamp(std::min(lat1, lat2), -90.0, 90.0);
  area.north = std::clamp(std::max(lat1, lat2), -90.0, 90.0);
  area.west = std::clamp(std::min(lon1, lon2), -180.0, 180.0);
  area.east = std::clamp(std::max(lon1, lon2), -180.0, 180.0);
  return area;
}

std::optional<QelLocation> location(const QelHistoryStatement& row, int latColumn, int lonColumn) {
  if (row.isNull(latColumn) || row.isNull(lonColumn)) return std::nullopt;
  return QelLocation{static_cast<double>(row.int64(latColumn)) / 1000000.0,
                     static_cast<double>(row.int64(lonColumn)) / 1000000.0};
}

}  // namespace history_reader_sightings_detail

// Ids start at 1 and index kQelTrackKindAllCases from 0, so 1 gives its first entry and 8 its
// eighth, while 0 and 9 give nullopt. Reordering that array would change the meaning of stored
// rows.
std::optional<QelTrackKind> qelHistoryKindFromId(int64_t id) {
  if (id < 1 || id > 8) return std::nullopt;
  return kQelTrackKindAllCases[static_cast<size_t>(id - 1)];
}

QelHistorySighting QelHistorySighting::fromRow(const QelHistoryStatement& row) {
  namespace d = history_reader_sightings_detail;
  QelHistorySighting s;
  s.id = row.int64(0);
  s.vehicleId = row.int64(1);
  // An id outside the known kinds reads as aircraft, so the row is kept rather than lost.
  s.kind = qelHistoryKindFromId(row.int64(2)).value_or(QelTrackKind::aircraft);
  s.sender = row.text(3);
  s.sourceId = row.int64(4);
  s.feed = row.text(5);
  s.tFirst = row.int64(6);
  s.tLast = row.int64(7);
  s.positions = row.int64(8);
  s.reports = row.int64(9);
  s.events = row.int64(10);
  s.area = d::area(row);
  s.altMin = row.optionalInt64(15);
  s.altMax = row.optionalInt64(16);
  s.first = d::location(row, 17, 18);
  s.last = d::location(row, 19, 20);
  s.name = row.optionalText(21);
  s.detail = row.optionalText(22);
  s.flags = row.int64(23);
  return s;
}

std::optional<QelHistorySighting> QelHistoryReader::sighting(int64_t id) {
  try {
    auto& statement = database().prepare(history_reader_sightings_detail::sightingQuery())->bind(id);
    if (!statement.step()) return std::nullopt;
    QelHistorySighting sighting = QelHistorySighting::fromRow(statement);
    // One step leaves the statement standing on its row; binding again resets it, which is done
    // only after fromRow has read the columns.
    statement.bind();
    return sighting;
  } catch (const QelHistoryError& error) {
    note("History couldn't read sighting " + std::to_string(id) + ": " + error.description());
    return std::nullopt;
  }
}

std::vector<QelHistorySourceRow> QelHistoryReader::sources() {
  try {
    auto& statement = database().prepare(history_reader_sightings_detail::kSources)->bind();
    std::vector<QelHistorySourceRow> rows;
    while (statement.step()) {
      QelHistorySourceRow row;
      row.id = statement.int64(0);
      row.configId = statement.text(1);
      row.type = statement.text(2);
      row.feed = statement.optionalText(3);
      row.name = statement.text(4);
      row.isInternet = statement.int64(5) != 0;
      row.removed = statement.optionalInt64(6);
      rows.push_back(std::move(row));
    }
    return rows;
  } catch (const QelHistoryError& error) {
    note("History couldn't read its sources: " + error.description());
    return {};
  }
}

std::optional<QelHistorySeen> QelHistoryReader::seenCount(const std::string& sender,
                                                          QelTrackKind kind) {
  try {
    auto& statement = database()
                          .prepare(history_reader_sightings_detail::kSeen)
                          ->bind(sender, qelHistoryKindId(kind));
    if (!statement.step()) return std::nullopt;
    QelHistorySeen seen{statement.int64(0), statement.int64(1), statement.int64(2)};
    statement.bind();
    if (seen.count < 1) return std::nullopt;
    return seen;
  } catch (const QelHistoryError& error) {
    note("History couldn't count " + sender + "'s sightings: " + error.description());
    return std::nullopt;
  }
}

/*
 * Reads one sighting's stored events in time order, one event per row; a database error is noted
 * and gives an empty list, which a caller can't tell from a sighting without events.
 */
#include "history/history_reader.h"
#include "history/history_statement.h"

namespace history_reader_events_detail {

const std::string& eventsQuery() {
  // Built once, on first use. fromRow reads the rows these columns select, so the two must agree.
  static const std::string sql = std::string("SELECT ") + kQelHistoryEventColumns +
                                 " FROM event WHERE sighting_id = ?1 ORDER BY t";
  return sql;
}

}  // namespace history_reader_events_detail

std::vector<QelHistoryStoredEvent> QelHistoryReader::events(int64_t sightingId) {
  try {
    auto& statement =
        database().prepare(history_reader_events_detail::eventsQuery())->bind(sightingId);
    std::vector<QelHistoryStoredEvent> events;
    while (statement.step()) events.push_back(QelHistoryStoredEvent::fromRow(statement));
    return events;
  } catch (const QelHistoryError& error) {
    // A card shows no events rather than some of them.
    note("History couldn't read sighting " + std::to_string(sightingId) +
         "'s events: " + error.description());
    return {};
  }
}

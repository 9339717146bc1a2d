/*
 * Reports the disk space the history takes, the number of reports it counted and the time of its
 * earliest sighting. The space is the database's pages plus its write-ahead log, and the report
 * count joins hourly totals with the minutes after them. A database error is noted and gives
 * nullopt.
 */
#include <system_error>

#include "history/history_reader.h"

std::optional<QelHistorySize> QelHistoryReader::size() {
  try {
    QelHistoryDatabase& database = this->database();
    const int64_t pageCount = database.scalarInt64("PRAGMA page_count").value_or(0);
    const int64_t pageSize = database.scalarInt64("PRAGMA page_size").value_or(4096);
    // The log never makes the report fail: missing or unreadable counts as empty.
    std::error_code error;
    std::filesystem::path log = fileURL;
    // Appends to the file name itself; /= would look for a file inside a directory of that name.
    log += "-wal";
    const auto logSize = std::filesystem::file_size(log, error);
    const int64_t logBytes = error ? 0 : static_cast<int64_t>(logSize);
    QelHistorySize size;
    if (const auto first = database.scalarInt64("SELECT min(t_first) FROM sighting"))
      size.since = QelDate::fromUnixMillis(*first);
    // The minute query below starts after the latest hour stored: if that is hour 100, it counts
    // from minute 101 * 60 = 6060. With no hours stored it starts at 0 and counts every minute.
    const int64_t hours =
        database.scalarInt64("SELECT ifnull(sum(count), 0) FROM activity_hour WHERE type = 0")
            .value_or(0);
    // Minutes already rolled up into an hour are counted there only.
    const int64_t minutes =
        database
            .scalarInt64(
                "SELECT ifnull(sum(count), 0) FROM activity WHERE type = 0 AND minute >= "
                "(SELECT ifnull(max(hour) + 1, 0) FROM activity_hour) * 60")
            .value_or(0);
    size.bytes = pageCount * pageSize + logBytes;
    size.reports = hours + minutes;
    return size;
  } catch (const QelHistoryError& error) {
    note("History couldn't read its size: " + error.description());
    return std::nullopt;
  }
}

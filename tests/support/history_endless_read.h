#pragma once
// A read on a history reader's connection that ends only when the reader is stopped (the quit's
// way to give up a read under way): it tells `reading` once its statement runs.

#include <future>

#include "history/history_reader.h"

// The primary result code the read ended with (SQLITE_INTERRUPT once stopped).
inline int qelReadUntilStopped(QelHistoryReader& reader, std::promise<void>& reading) {
  try {
    reader.database().inReadTransaction([&] {
      auto& endless = reader.database()
                          .prepare(
                              "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                              "SELECT count(*) FROM n")
                          ->bind();
      reading.set_value();
      endless.step();
    });
  } catch (const QelHistoryError& error) {
    return error.primaryCode();
  }
  return SQLITE_OK;
}

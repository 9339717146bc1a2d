#include "history/history_bindable.h"

#include "history/history_error.h"

void qelHistoryBindBlob(sqlite3_stmt* statement, int index, std::span<const uint8_t> bytes) {
  if (bytes.size() >= (uint64_t{1} << 31))
    throw QelHistoryError(SQLITE_TOOBIG, "a blob of " + std::to_string(bytes.size()) +
                                             " bytes is too big to bind");
  if (bytes.empty()) {
    // A null pointer would bind NULL; an empty array is a zero-length blob.
    sqlite3_bind_zeroblob(statement, index, 0);
    return;
  }
  sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()),
                    SQLITE_TRANSIENT);
}

#include "history/history_statement.h"

#include "history/history_error.h"

QelHistoryStatement::~QelHistoryStatement() {
  // Cached statements are finalized only by their connection's close.
  if (finalizesOnRelease_) finalize();
}

void QelHistoryStatement::finalize() noexcept {
  if (isFinalized_) return;
  isFinalized_ = true;
  sqlite3_finalize(handle_);
}

void QelHistoryStatement::throwError() const {
  // The statement's own connection handle: it stays valid while the statement is not finalized,
  // even after the connection object was closed (sqlite3_close_v2 waits for us).
  sqlite3* connection = sqlite3_db_handle(handle_);
  throw QelHistoryError(sqlite3_extended_errcode(connection), sqlite3_errmsg(connection));
}

bool QelHistoryStatement::step() {
  const int result = sqlite3_step(handle_);
  if (result == SQLITE_ROW) return true;
  sqlite3_reset(handle_);
  if (result == SQLITE_DONE) return false;
  throwError();
}

void QelHistoryStatement::run() {
  int result;
  do {
    result = sqlite3_step(handle_);
  } while (result == SQLITE_ROW);
  sqlite3_reset(handle_);
  if (result != SQLITE_DONE) throwError();
}

std::string QelHistoryStatement::text(int column) const {
  const auto* bytes = sqlite3_column_text(handle_, column);
  const int count = sqlite3_column_bytes(handle_, column);
  if (bytes == nullptr || count < 1) return {};
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

std::optional<std::vector<uint8_t>> QelHistoryStatement::blob(int column) const {
  if (sqlite3_column_type(handle_, column) == SQLITE_NULL) return std::nullopt;
  const std::span<const uint8_t> bytes = blobBytes(column);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::span<const uint8_t> QelHistoryStatement::blobBytes(int column) const {
  // The count before the pointer; for blob and UTF-8 text values neither call converts the value.
  const int count = sqlite3_column_bytes(handle_, column);
  if (count < 1) return {};
  const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(handle_, column));
  if (bytes == nullptr) return {};
  return {bytes, static_cast<size_t>(count)};
}

/*
 * Opens a SQLite connection, hands out its statements and drives the checkpoints of its
 * write-ahead log. prepare keeps each statement in statements_ until close, and the scalar queries
 * run through it and firstValue; prepareUncached leaves ownership to the caller. Once
 * installWalCounter has run, SQLite no longer checkpoints by itself: countWalFrames records the
 * log's length at each commit, and the two checkpoint methods copy the log back. After close,
 * prepare, prepareUncached and exec throw SQLITE_MISUSE.
 */
#include "history/history_database.h"

#include <utility>

namespace history_database_detail {

int openFlags(bool readOnly, bool create) {
  if (readOnly) return SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
  if (create) return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  return SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
}

}  // namespace history_database_detail

// Cuts just before a lead byte, so a multi-byte character stays whole: 160 ASCII letters come back
// complete, 161 lose the last one.
std::string qelHistorySqlExcerpt(std::string_view sql) {
  size_t characters = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    // Count UTF-8 lead bytes; stop before the 161st character.
    if ((static_cast<unsigned char>(sql[i]) & 0xC0) != 0x80 && characters++ == 160)
      return std::string(sql.substr(0, i));
  }
  return std::string(sql);
}

QelHistoryDatabase::QelHistoryDatabase(const std::string& path, bool readOnly, bool create)
    : path_(path), isReadOnly_(readOnly) {
  sqlite3* handle = nullptr;
  const int result = sqlite3_open_v2(path.c_str(), &handle,
                                     history_database_detail::openFlags(readOnly, create), nullptr);
  if (result != SQLITE_OK || handle == nullptr) {
    // SQLite usually returns a handle even when opening fails. Its message must be copied before
    // the close, and the close must happen here because a throwing constructor runs no destructor.
    if (handle != nullptr) {
      std::string message = std::string(sqlite3_errmsg(handle)) + ": " + path;
      sqlite3_close_v2(handle);
      throw QelHistoryError(result, std::move(message));
    }
    throw QelHistoryError(result, "can't open: " + path);
  }
  handle_ = handle;
  sqlite3_extended_result_codes(handle_, 1);
  sqlite3_busy_timeout(handle_, kBusyTimeoutMs);
}

QelHistoryDatabase::~QelHistoryDatabase() { close(); }

void QelHistoryDatabase::close() noexcept {
  if (isClosed_) return;
  isClosed_ = true;
  // Finalized explicitly, since callers may still share these statements and clearing the map
  // alone would leave them open.
  for (auto& entry : statements_) entry.second->finalize();
  statements_.clear();
  if (handle_ != nullptr) {
    // The hook's context points into walCounter_, which dies with this object, while held one-off
    // statements can keep SQLite's connection alive longer.
    sqlite3_wal_hook(handle_, nullptr, nullptr);
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
  }
}

void QelHistoryDatabase::throwPrepareError(std::string_view sql) const {
  throw QelHistoryError(sqlite3_extended_errcode(handle_),
                        std::string(sqlite3_errmsg(handle_)) + " in: " + qelHistorySqlExcerpt(sql));
}

std::shared_ptr<QelHistoryStatement> QelHistoryDatabase::prepare(std::string_view sql) {
  if (!statements_.empty()) {
    const auto found = statements_.find(sql);
    // Callers with the same text share one statement, so binding it again while another still
    // reads its rows cuts that reading short.
    if (found != statements_.end()) return found->second;
  }
  if (isClosed_) throw QelHistoryError(SQLITE_MISUSE, "the connection is closed");
  sqlite3_stmt* handle = nullptr;
  // The length is passed because a string_view need not end in a zero byte. The persistent flag
  // tells SQLite that the statement will live long.
  const int result = sqlite3_prepare_v3(handle_, sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &handle, nullptr);
  if (result != SQLITE_OK || handle == nullptr) {
    sqlite3_finalize(handle);
    throwPrepareError(sql);
  }
  auto statement = std::make_shared<QelHistoryStatement>(handle, this, false);
  statements_.emplace(std::string(sql), statement);
  return statement;
}

std::shared_ptr<QelHistoryStatement> QelHistoryDatabase::prepareUncached(std::string_view sql) {
  if (isClosed_) throw QelHistoryError(SQLITE_MISUSE, "the connection is closed");
  sqlite3_stmt* handle = nullptr;
  const int result = sqlite3_prepare_v3(handle_, sql.data(), static_cast<int>(sql.size()), 0,
                                        &handle, nullptr);
  if (result != SQLITE_OK || handle == nullptr) {
    sqlite3_finalize(handle);
    throwPrepareError(sql);
  }
  return std::make_shared<QelHistoryStatement>(handle, this, true);
}

void QelHistoryDatabase::exec(const std::string& sql) {
  if (isClosed_) throw QelHistoryError(SQLITE_MISUSE, "the connection is closed");
  char* error = nullptr;
  const int result = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &error);
  if (result == SQLITE_OK) return;
  // Copied first, because sqlite3_free releases SQLite's text; freeing null does nothing.
  std::string message = error != nullptr ? error : sqlite3_errmsg(handle_);
  sqlite3_free(error);
  const int extended = sqlite3_extended_errcode(handle_);
  throw QelHistoryError(extended != 0 ? extended : result,
                        message + " in: " + qelHistorySqlExcerpt(sql));
}

// SQLite calls this after a commit is already written; any result but SQLITE_OK would make the
// committing statement report an error.
int QelHistoryDatabase::countWalFrames(void* context, sqlite3*, const char*, int frames) {
  if (context != nullptr) static_cast<WalCounter*>(context)->frames = frames;
  return SQLITE_OK;
}

int QelHistoryDatabase::checkpointPassive() {
  int logFrames = 0, checkpointed = 0;
  const int result = sqlite3_wal_checkpoint_v2(handle_, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                               &logFrames, &checkpointed);
  // A checkpoint that could not run reports both counts as -1, which is no log copied.
  if (result != SQLITE_OK || logFrames < 0) return walCounter_->frames;
  // With 100 frames in the log and 60 copied, the count stays and 40 is returned; with all 100
  // copied, it drops to 0.
  if (logFrames == checkpointed) walCounter_->frames = 0;
  return logFrames - checkpointed;
}

namespace history_database_detail {

// The busy handler of a truncating checkpoint: waits a little while `waitOver` says no.
int waitForReaders(void* context, int) {
  if ((*static_cast<const std::function<bool()>*>(context))()) return 0;
  sqlite3_sleep(5);
  return 1;
}

}  // namespace history_database_detail

bool QelHistoryDatabase::checkpointTruncate(const std::function<bool()>& waitOver) {
  if (isClosed_) return false;
  int logFrames = 0, checkpointed = 0;
  // A connection has one busy handler, so this replaces the timeout. Setting the timeout again
  // below also drops the pointer to waitOver, which is valid only during this call.
  sqlite3_busy_handler(handle_, &history_database_detail::waitForReaders,
                       const_cast<std::function<bool()>*>(&waitOver));
  const int result = sqlite3_wal_checkpoint_v2(handle_, nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                               &logFrames, &checkpointed);
  sqlite3_busy_timeout(handle_, kBusyTimeoutMs);
  return result == SQLITE_OK;
}

void QelHistoryDatabase::installWalCounter() {
  if (isClosed_) return;
  // Must come before the hook: SQLite builds automatic checkpoints on the same single WAL hook, so
  // this call afterwards would remove countWalFrames.
  sqlite3_wal_autocheckpoint(handle_, 0);
  sqlite3_wal_hook(handle_, &QelHistoryDatabase::countWalFrames, walCounter_.get());
}

// One-value queries ------------------------------------------------------------------------------

namespace history_database_detail {

// The value is read before the reset discards the row. A statement left on its row would keep its
// read transaction open and could hold back a checkpoint.
std::optional<int64_t> firstValue(QelHistoryStatement& statement) {
  std::optional<int64_t> value;
  if (statement.step()) {
    value = statement.optionalInt64(0);
    // Only the first row counts; leave the statement ready for its next use.
    sqlite3_reset(statement.handle());
  }
  return value;
}

}  // namespace history_database_detail

std::optional<int64_t> QelHistoryDatabase::scalarInt64(std::string_view sql) {
  return history_database_detail::firstValue(prepare(sql)->bind());
}

// The cache key is the SQL text without the value, so calls with different values reuse one
// prepared statement.
std::optional<int64_t> QelHistoryDatabase::scalarInt64Bound(std::string_view sql, int64_t value) {
  return history_database_detail::firstValue(prepare(sql)->bind(value));
}

std::optional<int64_t> QelHistoryDatabase::scalarInt64BoundText(std::string_view sql,
                                                                std::string_view text) {
  return history_database_detail::firstValue(prepare(sql)->bind(text));
}

std::optional<int64_t> QelHistoryDatabase::scalarInt64BoundTextInt(std::string_view sql,
                                                                   std::string_view text,
                                                                   int64_t value) {
  return history_database_detail::firstValue(prepare(sql)->bind(text, value));
}

#pragma once
// A prepared statement of one history connection. Cached statements (QelHistoryDatabase::prepare)
// live until their connection closes and are reused for the same SQL text; one-off statements
// (prepareUncached) are finalized when the last holder drops them. A statement never keeps its
// connection object alive: users keep the QelHistoryDatabase while they use its statements.
//
// Usage: db.prepare(sql)->bind(a, b, c).run();  or  auto& s = db.prepare(sql)->bind(id);
// while (s.step()) { ... s.int64(0) ... }

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_bindable.h"

class QelHistoryDatabase;

class QelHistoryStatement {
 public:
  QelHistoryStatement(sqlite3_stmt* handle, QelHistoryDatabase* database, bool finalizesOnRelease)
      : handle_(handle), database_(database), finalizesOnRelease_(finalizesOnRelease) {}
  ~QelHistoryStatement();
  QelHistoryStatement(const QelHistoryStatement&) = delete;
  QelHistoryStatement& operator=(const QelHistoryStatement&) = delete;

  sqlite3_stmt* handle() const noexcept { return handle_; }
  // The connection it was prepared on (not owned).
  QelHistoryDatabase* database() const noexcept { return database_; }
  bool finalizesOnRelease() const noexcept { return finalizesOnRelease_; }
  bool isFinalized() const noexcept { return isFinalized_; }

  // Resets the statement, clears its bindings and binds the values to ?1, ?2, ... in order. With
  // no values it only resets and clears, which readies a query without parameters.
  template <class... Values>
  QelHistoryStatement& bind(const Values&... values) {
    sqlite3_reset(handle_);
    sqlite3_clear_bindings(handle_);
    int index = 0;
    (QelHistoryBindable<std::decay_t<Values>>::bind(handle_, ++index, values), ...);
    return *this;
  }

  // True when a row is ready. At the end the statement is reset and false returned, so the next
  // step starts the query again. Any other result resets it and throws QelHistoryError.
  bool step();
  // Steps to the end, ignoring rows, then resets; throws QelHistoryError like step.
  void run();

  // Columns of the current row (0-based).
  bool isNull(int column) const { return sqlite3_column_type(handle_, column) == SQLITE_NULL; }
  int64_t int64(int column) const { return sqlite3_column_int64(handle_, column); }
  std::optional<int64_t> optionalInt64(int column) const {
    if (isNull(column)) return std::nullopt;
    return int64(column);
  }
  double real(int column) const { return sqlite3_column_double(handle_, column); }
  std::optional<double> optionalReal(int column) const {
    if (isNull(column)) return std::nullopt;
    return real(column);
  }
  // Text of a column; the empty text for NULL.
  std::string text(int column) const;
  std::optional<std::string> optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
  }
  // Absent for NULL, an empty array for a zero-length value, otherwise a copy of the bytes.
  std::optional<std::vector<uint8_t>> blob(int column) const;
  // The bytes themselves, without a copy: valid until the next step, reset or bind. Empty for NULL
  // and for a zero-length value.
  std::span<const uint8_t> blobBytes(int column) const;

 private:
  friend class QelHistoryDatabase;
  // Finalizes the handle once; later calls do nothing.
  void finalize() noexcept;
  [[noreturn]] void throwError() const;

  sqlite3_stmt* handle_;
  QelHistoryDatabase* database_;
  bool finalizesOnRelease_;
  bool isFinalized_ = false;
};

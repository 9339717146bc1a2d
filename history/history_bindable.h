#pragma once
// How a value binds to a numbered statement parameter. Integers and Bool bind as 64-bit integers,
// floating point as a double, text as a copy that SQLite keeps (ending at the first NUL, as C text
// does), byte arrays as blobs (an empty array is a zero-length blob, not NULL), and an absent
// optional as NULL. Binding reports nothing: a bad index shows up when the statement is stepped.

#include <sqlite3.h>

#include <concepts>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

template <class T>
struct QelHistoryBindable;

template <class T>
concept QelHistoryBindableValue = requires(sqlite3_stmt* statement, int index, const T& value) {
  QelHistoryBindable<T>::bind(statement, index, value);
};

template <std::signed_integral T>
struct QelHistoryBindable<T> {
  static void bind(sqlite3_stmt* statement, int index, T value) {
    sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(value));
  }
};

template <>
struct QelHistoryBindable<bool> {
  static void bind(sqlite3_stmt* statement, int index, bool value) {
    sqlite3_bind_int64(statement, index, value ? 1 : 0);
  }
};

template <std::floating_point T>
struct QelHistoryBindable<T> {
  static void bind(sqlite3_stmt* statement, int index, T value) {
    sqlite3_bind_double(statement, index, static_cast<double>(value));
  }
};

template <>
struct QelHistoryBindable<std::string_view> {
  static void bind(sqlite3_stmt* statement, int index, std::string_view value) {
    // Text ends at its first NUL, as the C string SQLite would otherwise be given.
    const void* nul = value.empty() ? nullptr : std::memchr(value.data(), 0, value.size());
    const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - value.data())
                              : value.size();
    sqlite3_bind_text64(statement, index, value.empty() ? "" : value.data(), length,
                        SQLITE_TRANSIENT, SQLITE_UTF8);
  }
};

template <>
struct QelHistoryBindable<std::string> {
  static void bind(sqlite3_stmt* statement, int index, const std::string& value) {
    QelHistoryBindable<std::string_view>::bind(statement, index, value);
  }
};

template <>
struct QelHistoryBindable<const char*> {
  static void bind(sqlite3_stmt* statement, int index, const char* value) {
    if (value == nullptr) {
      sqlite3_bind_null(statement, index);
      return;
    }
    QelHistoryBindable<std::string_view>::bind(statement, index, std::string_view(value));
  }
};

// String literals arrive decayed to char*.
template <>
struct QelHistoryBindable<char*> : QelHistoryBindable<const char*> {};

// A blob of 2^31 bytes or more cannot be bound; such a bind throws QelHistoryError (code 18,
// SQLITE_TOOBIG) before anything is bound. The history never stores blobs near that size.
void qelHistoryBindBlob(sqlite3_stmt* statement, int index, std::span<const uint8_t> bytes);

template <>
struct QelHistoryBindable<std::span<const uint8_t>> {
  static void bind(sqlite3_stmt* statement, int index, std::span<const uint8_t> value) {
    qelHistoryBindBlob(statement, index, value);
  }
};

template <>
struct QelHistoryBindable<std::span<uint8_t>> : QelHistoryBindable<std::span<const uint8_t>> {};

template <>
struct QelHistoryBindable<std::vector<uint8_t>> {
  static void bind(sqlite3_stmt* statement, int index, const std::vector<uint8_t>& value) {
    qelHistoryBindBlob(statement, index, value);
  }
};

template <>
struct QelHistoryBindable<std::nullopt_t> {
  static void bind(sqlite3_stmt* statement, int index, std::nullopt_t) {
    sqlite3_bind_null(statement, index);
  }
};

template <QelHistoryBindableValue T>
struct QelHistoryBindable<std::optional<T>> {
  static void bind(sqlite3_stmt* statement, int index, const std::optional<T>& value) {
    if (value)
      QelHistoryBindable<T>::bind(statement, index, *value);
    else
      sqlite3_bind_null(statement, index);
  }
};

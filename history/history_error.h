#pragma once
// The one error of every history database operation: the SQLite result code (extended codes are on
// for every connection) and a message. Failures are classed by the primary code, the low 8 bits.

#include <cstdint>
#include <exception>
#include <string>

class QelHistoryError : public std::exception {
 public:
  QelHistoryError(int32_t code, std::string message);

  int32_t code() const noexcept { return code_; }
  const std::string& message() const noexcept { return message_; }
  // The low 8 bits of the code: 5 busy, 11 corrupt, 13 full, 26 not a database ...
  int32_t primaryCode() const noexcept { return code_ & 0xff; }

  // "SQLite " + code + ": " + message.
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const QelHistoryError& a, const QelHistoryError& b) {
    return a.code_ == b.code_ && a.message_ == b.message_;
  }

 private:
  int32_t code_;
  std::string message_;
  std::string description_;
};

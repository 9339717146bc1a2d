#pragma once
// A forward-only reader over JSON text for reading records without building a value tree. It
// reads only the plain form our own writer produces and answers false at anything else, so that
// the caller can fall back to the full parser: it never accepts text the parser would refuse, and
// every value it gives is the one the value tree would give.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace record_json_reader_detail {

// Deeper nesting is left to the full parser, which has its own limit.
inline constexpr int kMaxDepth = 64;

class QelJsonTextCursor {
 public:
  explicit QelJsonTextCursor(std::string_view text) noexcept
      : p_(text.data()), end_(text.data() + text.size()) {}

  // Skips JSON white space, then takes `c` when it comes next.
  [[gnu::always_inline]] bool take(char c) noexcept {
    skipWhitespace();
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }
  [[gnu::always_inline]] bool next(char c) noexcept {
    skipWhitespace();
    return p_ < end_ && *p_ == c;
  }
  bool atEnd() noexcept {
    skipWhitespace();
    return p_ == end_;
  }
  bool literal(std::string_view word) noexcept;
  // At the text of a key (after its quotation mark): takes it when it is `name` exactly.
  [[gnu::always_inline]] bool matchKey(const char* name, size_t length) noexcept {
    if (static_cast<size_t>(end_ - p_) <= length || p_[length] != '"' ||
        std::memcmp(p_, name, length) != 0)
      return false;
    p_ += length + 1;
    return true;
  }
  // A string with no escapes or simple ones only, in valid UTF-8: a view into the text, or into
  // `scratch` when an escape was decoded.
  bool string(std::string_view& out, std::string& scratch);
  // A number as the parser's number rule reads it (not the nan/inf words).
  bool number(std::string_view& out) noexcept;
  // The text of the next value, found without reading it; `nesting` tells how deep it goes.
  bool valueSpan(std::string_view& out, int& nesting) noexcept;

 private:
  [[gnu::always_inline]] void skipWhitespace() noexcept {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  const char* p_;
  const char* end_;
};

// The value of a number's text as QelJsonValue::doubleValue gives it; false where that is absent.
bool numberDouble(std::string_view text, double& out);
// As QelJsonValue::intValue.
bool numberInt(std::string_view text, int64_t& out);

}  // namespace record_json_reader_detail

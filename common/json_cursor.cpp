#include "common/json_cursor.h"

#include <cstring>

#include "common/json_number.h"
#include "common/json_scan.h"

namespace json_cursor_detail {

constexpr int kMaxDepth = 199;  // as the parser: the outermost value has depth 0

bool matches(const char* p, const char* end, std::string_view word) noexcept {
  return static_cast<size_t>(end - p) >= word.size() &&
         std::memcmp(p, word.data(), word.size()) == 0;
}

}  // namespace json_cursor_detail

// --- spans ------------------------------------------------------------------------------------

std::string_view QelJsonSpan::text(std::string& buffer) const {
  if (kind_ == Kind::number) return written();
  if (kind_ != Kind::string) return {};
  const char* body = data_ + 1;
  const char* close = data_ + size_ - 1;
  if (plain_) return std::string_view(body, static_cast<size_t>(close - body));
  buffer.clear();
  json_scan::decodeString(body, close, buffer);
  return buffer;
}

std::optional<double> QelJsonSpan::otherDouble() const {
  if (kind_ == Kind::number) return qelJsonNumberDouble(written());
  if (kind_ != Kind::string) return std::nullopt;
  std::string buffer;
  return qelJsonNumberDouble(text(buffer));
}

std::optional<int64_t> QelJsonSpan::otherInteger() const {
  if (kind_ == Kind::number) return qelJsonNumberInteger(written());
  if (kind_ != Kind::string) return std::nullopt;
  std::string buffer;
  return qelJsonNumberInteger(text(buffer));
}

QelJsonValue QelJsonSpan::tree() const {
  auto value = QelJsonValue::parse(written());
  return value ? std::move(*value) : QelJsonValue();
}

// --- the walk ---------------------------------------------------------------------------------

bool QelJsonCursor::fail() noexcept {
  state_ = State::failed;
  return false;
}

// After the closing bracket of the walked container: only white space may follow.
bool QelJsonCursor::finish() noexcept {
  skipWhitespace();
  state_ = p_ == end_ ? State::done : State::failed;
  return false;
}

bool QelJsonCursor::close(const char* p, char bracket) noexcept {
  p_ = p;
  if (p == end_ || *p != bracket) return fail();
  ++p_;
  return finish();
}

bool QelJsonCursor::start(char open, char close) {
  if (state_ != State::start) return false;
  skipWhitespace();
  if (p_ == end_ || *p_ != open) return fail();
  ++p_;
  skipWhitespace();
  if (p_ < end_ && *p_ == close) {
    ++p_;
    return finish();
  }
  state_ = State::inside;
  return true;
}

void QelJsonCursor::decodeKey(const char* body, const char* close) {
  keyBuffer_.clear();
  json_scan::decodeString(body, close, keyBuffer_);
  key_ = keyBuffer_;
}

bool QelJsonCursor::readOther(int depth, QelJsonSpan& out) {
  using json_cursor_detail::matches;
  using Kind = QelJsonValue::Kind;
  if (depth > json_cursor_detail::kMaxDepth || p_ == end_) return false;
  const char* start = p_;
  Kind kind = Kind::number;
  switch (*p_) {
    case '{':
      if (!skipContainer(depth, '}', true)) return false;
      kind = Kind::object;
      break;
    case '[':
      if (!skipContainer(depth, ']', false)) return false;
      kind = Kind::array;
      break;
    case 't':
      if (!matches(p_, end_, "true")) return false;
      p_ += 4;
      kind = Kind::boolean;
      break;
    case 'f':
      if (!matches(p_, end_, "false")) return false;
      p_ += 5;
      kind = Kind::boolean;
      break;
    case 'n':
      if (matches(p_, end_, "null")) {
        p_ += 4;
        kind = Kind::null;
        break;
      }
      [[fallthrough]];
    default: {
      // What the number rule refused (readValue tried it): the nan/inf words, as the parser.
      const char* stop = json_scan::scanSpecialNumber(p_, end_);
      if (stop == nullptr) return false;
      p_ = stop;
      break;
    }
  }
  out.set(start, p_, kind, true);
  return true;
}

// At the opening bracket of a container at `depth`: checks it to its closing bracket.
bool QelJsonCursor::skipContainer(int depth, char close, bool members) {
  ++p_;
  skipWhitespace();
  if (p_ < end_ && *p_ == close) {
    ++p_;
    return true;
  }
  QelJsonSpan inner;
  for (;;) {
    if (members) {
      if (p_ == end_ || *p_ != '"') return false;
      bool plain = true;
      const char* stop = json_scan::scanString(p_ + 1, end_, plain);
      if (stop == nullptr) return false;
      p_ = stop + 1;
      skipWhitespace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skipWhitespace();
    }
    if (depth + 1 > json_cursor_detail::kMaxDepth || !readValueAt(depth + 1, inner)) return false;
    skipWhitespace();
    if (p_ == end_) return false;
    if (*p_ == ',') {
      ++p_;
      skipWhitespace();
      continue;
    }
    if (*p_ != close) return false;
    ++p_;
    return true;
  }
}

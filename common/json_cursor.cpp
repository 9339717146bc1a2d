#include "common/json_cursor.h"

#include <bit>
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

std::string_view QelJsonSpan::otherText(std::string& buffer) const {
  if (kind_ == Kind::number) return written();
  if (kind_ != Kind::string) return {};
  buffer.clear();
  json_scan::decodeString(data_ + 1, data_ + size_ - 1, buffer);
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
  if (!inner_) skipWhitespace();
  state_ = inner_ || p_ == end_ ? State::done : State::failed;
  return false;
}

QelJsonCursor QelJsonCursor::enter() const noexcept {
  QelJsonCursor inner(std::string_view(p_, static_cast<size_t>(end_ - p_)));
  inner.checked_ = checked_;
  inner.inner_ = true;
  inner.depth_ = depth_ + 1;
  if (inner.depth_ > json_cursor_detail::kMaxDepth) inner.state_ = State::failed;
  return inner;
}

bool QelJsonCursor::leave(const QelJsonCursor& inner, QelJsonSpan& out) noexcept {
  if (!inner.valid()) return fail();
  out.set(p_, inner.p_, QelJsonValue::Kind::object, true);
  p_ = inner.p_;
  return true;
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
    case '[':
      kind = *p_ == '{' ? Kind::object : Kind::array;
      if (checked_)
        skipCheckedContainer();
      else if (!skipContainer(depth))
        return false;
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

bool QelJsonCursor::skipContainer(int depth) {
  using json_cursor_detail::matches;
  // One loop over the nested containers, their kinds on a bit stack (the depth limit bounds it),
  // the position in a register: what the parser checks, without building anything.
  constexpr int kLevels = json_cursor_detail::kMaxDepth + 2;
  uint64_t objects[(kLevels + 63) / 64] = {};
  const char* p = p_;
  const char* const end = end_;
  int level = 0;  // containers open in this call; the innermost holds values at depth + level
  const auto ws = [&](const char* q) { return skipWhitespace(q); };
  const auto inObject = [&] { return (objects[(level - 1) >> 6] >> ((level - 1) & 63)) & 1; };
  bool opening = true;
  for (;;) {
    if (opening) {
      const bool object = *p == '{';
      if (object) objects[level >> 6] |= uint64_t{1} << (level & 63);
      else objects[level >> 6] &= ~(uint64_t{1} << (level & 63));
      ++level;
      p = ws(p + 1);
      opening = false;
      if (p < end && *p == (object ? '}' : ']')) {
        ++p;
        --level;
        if (level == 0) break;
      } else {
        goto value;  // the first member or element
      }
    }
    // After a value (or a container just closed) in the innermost open container.
    p = ws(p);
    if (p == end) return false;
    if (*p == ',') {
      p = ws(p + 1);
      goto value;
    }
    if (*p != (inObject() ? '}' : ']')) return false;
    ++p;
    if (--level == 0) break;
    continue;
  value:
    if (inObject()) {
      bool plain = true;
      if (p == end || *p != '"') return false;
      const char* quote = json_scan::scanString(p + 1, end, plain);
      if (quote == nullptr) return false;
      p = ws(quote + 1);
      if (p == end || *p != ':') return false;
      p = ws(p + 1);
    }
    if (depth + level > json_cursor_detail::kMaxDepth || p == end) return false;
    switch (*p) {
      case '{':
      case '[':
        opening = true;
        break;
      case '"': {
        bool plain = true;
        const char* quote = json_scan::scanString(p + 1, end, plain);
        if (quote == nullptr) return false;
        p = quote + 1;
        break;
      }
      case 't':
        if (!matches(p, end, "true")) return false;
        p += 4;
        break;
      case 'f':
        if (!matches(p, end, "false")) return false;
        p += 5;
        break;
      default: {
        if (*p == 'n' && matches(p, end, "null")) {
          p += 4;
          break;
        }
        // The number rule, then the nan/inf words, as the parser tries them.
        const char* stop = json_scan::scanNumber(p, end);
        if (stop == nullptr) stop = json_scan::scanSpecialNumber(p, end);
        if (stop == nullptr) return false;
        p = stop;
        break;
      }
    }
  }
  p_ = p;
  return true;
}

namespace json_cursor_detail {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// The bytes of `x` equal to `c`: exact for the lowest one, which is all the scans below use.
inline uint64_t bytesEqual(uint64_t x, char c) noexcept {
  const uint64_t v = x ^ (kOnes * static_cast<unsigned char>(c));
  return (v - kOnes) & ~v & kHighs;
}

// The first quotation mark or bracket from `p` on, eight bytes at a time while they last.
inline const char* nextStructural(const char* p, const char* end) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      uint64_t x;
      std::memcpy(&x, p, 8);
      const uint64_t folded = x | (kOnes * 0x20);  // '[' and ']' fold onto '{' and '}'
      if (const uint64_t m = bytesEqual(x, '"') | bytesEqual(folded, '{') | bytesEqual(folded, '}'))
        return p + (std::countr_zero(m) >> 3);
      p += 8;
    }
  }
  while (p < end && *p != '"' && *p != '{' && *p != '}' && *p != '[' && *p != ']') ++p;
  return p;
}

// The closing quotation mark of a well-formed string body from `p` on.
inline const char* closingQuote(const char* p, const char* end) noexcept {
  for (;;) {
    if constexpr (std::endian::native == std::endian::little) {
      while (end - p >= 8) {
        uint64_t x;
        std::memcpy(&x, p, 8);
        if (const uint64_t m = bytesEqual(x, '"') | bytesEqual(x, '\\')) {
          p += std::countr_zero(m) >> 3;
          break;
        }
        p += 8;
      }
    }
    while (*p != '"' && *p != '\\') ++p;
    if (*p == '"') return p;
    p += 2;  // an escape: its second byte is never the end of the string
  }
}

}  // namespace json_cursor_detail

void QelJsonCursor::skipCheckedContainer() noexcept {
  using namespace json_cursor_detail;
  // The text is known to be well formed: only brackets outside strings count.
  const char* p = p_ + 1;
  int open = 1;
  for (;;) {
    p = nextStructural(p, end_);
    const char c = *p++;
    if (c == '"') {
      p = closingQuote(p, end_) + 1;
    } else if (c == '{' || c == '[') {
      ++open;
    } else if (--open == 0) {
      break;
    }
  }
  p_ = p;
}

#include "common/record_json_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "common/json_scan.h"
#include "common/text.h"

namespace record_json_reader_detail {

bool QelJsonTextCursor::literal(std::string_view word) noexcept {
  skipWhitespace();
  if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
    return false;
  p_ += word.size();
  return true;
}

bool QelJsonTextCursor::string(std::string_view& out, std::string& scratch) {
  if (!take('"')) return false;
  const char* p = p_;
  const char* run = p;
  bool buffered = false;
  for (;;) {
    p = json_scan::findSpecial<true>(p, end_);
    if (p == end_) return false;
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"') {
      if (buffered) {
        scratch.append(run, static_cast<size_t>(p - run));
        out = scratch;
      } else {
        out = std::string_view(run, static_cast<size_t>(p - run));
      }
      p_ = p + 1;
      return true;
    }
    if (c >= 0x80) {
      const int n = json_scan::utf8Sequence(reinterpret_cast<const unsigned char*>(p),
                                            reinterpret_cast<const unsigned char*>(end_));
      if (n < 0) return false;  // the parser repairs it: left to the full path
      p += n;
      continue;
    }
    if (c < 0x20) return false;
    if (c != '\\') {
      ++p;
      continue;
    }
    if (end_ - p < 2) return false;
    char simple;
    switch (p[1]) {
      case '"': simple = '"'; break;
      case '\\': simple = '\\'; break;
      case '/': simple = '/'; break;
      case 'b': simple = '\b'; break;
      case 'f': simple = '\f'; break;
      case 'n': simple = '\n'; break;
      case 'r': simple = '\r'; break;
      case 't': simple = '\t'; break;
      default: return false;  // \u and anything else: the full path
    }
    if (!buffered) {
      scratch.clear();
      buffered = true;
    }
    scratch.append(run, static_cast<size_t>(p - run));
    scratch.push_back(simple);
    p += 2;
    run = p;
  }
}

bool QelJsonTextCursor::number(std::string_view& out) noexcept {
  skipWhitespace();
  const char* stop = json_scan::scanNumber(p_, end_);
  if (stop == nullptr) return false;
  out = std::string_view(p_, static_cast<size_t>(stop - p_));
  p_ = stop;
  return true;
}

bool QelJsonTextCursor::valueSpan(std::string_view& out, int& nesting) noexcept {
  skipWhitespace();
  const char* start = p_;
  const char* p = p_;
  int depth = 0;
  nesting = 0;
  // Only the end of the value is found here; the caller has the full parser read the span.
  while (p < end_) {
    const char c = *p;
    if (c == '"') {
      for (++p; p < end_ && *p != '"'; ++p)
        if (*p == '\\' && ++p == end_) break;
      if (p == end_) return false;
      ++p;
    } else if (c == '{' || c == '[') {
      ++p;
      if (++depth > nesting) nesting = depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) break;
      ++p;
      --depth;
    } else if (depth == 0 && (c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
      break;
    } else {
      ++p;
    }
    if (depth == 0 && (c == '"' || c == '}' || c == ']')) break;  // a string or container ended
  }
  if (depth != 0 || p == start) return false;
  out = std::string_view(start, static_cast<size_t>(p - start));
  p_ = p;
  return true;
}

// The same steps as QelJsonValue::doubleValue: a quick exact reading of common texts, otherwise
// strtod's reading in the C locale.
bool numberDouble(std::string_view text, double& out) {
  if (!text.empty() && (json_scan::isDigit(text.front()) || text.front() == '-')) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc() && stop == end && std::isnormal(value)) {
      out = value;
      return true;
    }
  }
  const auto value = qelParseDouble(text, QelNumberRule::anyValue);
  if (!value || !std::isfinite(*value)) return false;
  out = *value;
  return true;
}

// The same steps as QelJsonValue::intValue.
bool numberInt(std::string_view text, int64_t& out) {
  if (!text.empty() && text.size() <= 17) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc() && stop == end && value > -9'000'000'000'000'000 &&
        value < 9'000'000'000'000'000) {
      out = value;
      return true;
    }
  }
  double value = 0;
  if (!numberDouble(text, value) || !(std::fabs(value) < 9e15) || value != std::round(value))
    return false;
  out = static_cast<int64_t>(value);
  return true;
}

}  // namespace record_json_reader_detail

/*
 * Steps through JSON text with one position, handing out strings, number texts and whole value
 * spans without building a tree. A false from string() can leave that position past the opening
 * quotation mark, so a caller that falls back has to start from text it kept itself. The two
 * number functions at the end convert the spans that number() finds.
 */
#include "common/record_json_reader.h"

#include <cstring>

#include "common/json_number.h"
#include "common/json_scan.h"

namespace record_json_reader_detail {

bool QelJsonTextCursor::literal(std::string_view word) noexcept {
  skipWhitespace();
  if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
    return false;
  p_ += word.size();
  return true;
}

// Unescaped text is returned as a view straight into the input. At the first escape the pieces
// move to `scratch`, and the view then lasts only until `scratch` changes. For a\tb the run "a" is
// appended, then a tab, and the closing quotation mark appends the run "b".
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
    // Any other byte the search stops at is plain text and stays in the current run.
    if (c != '\\') {
      ++p;
      continue;
    }
    // A backslash as the last byte has no partner, and reading p[1] would pass the end.
    if (end_ - p < 2) return false;
    const char simple = json_scan::simpleEscape(p[1]);
    if (simple == 0) return false;  // \u and anything else: the full path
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

// Brackets are counted but not matched by kind, so [1} also ends at depth 0 and is left for the
// parser to refuse. For [[1],2] the span is the whole text and `nesting` is 2.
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
      // Brackets and commas inside a string must not count, and an escaped quotation mark must not
      // end it, so the byte after a backslash is skipped.
      for (++p; p < end_ && *p != '"'; ++p)
        if (*p == '\\' && ++p == end_) break;
      if (p == end_) return false;
      ++p;
    } else if (c == '{' || c == '[') {
      ++p;
      if (++depth > nesting) nesting = depth;
    } else if (c == '}' || c == ']') {
      // At depth 0 this bracket closes the container around the value, so it stays unread for the
      // caller.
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

bool numberDouble(std::string_view text, double& out) {
  const auto value = qelJsonNumberDouble(text);
  if (value) out = *value;
  return value.has_value();
}

bool numberInt(std::string_view text, int64_t& out) {
  const auto value = qelJsonNumberInteger(text);
  if (value) out = *value;
  return value.has_value();
}

}  // namespace record_json_reader_detail

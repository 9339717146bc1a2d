/*
 * Cuts typed text into words and builds the full-text query from them. Separators end a piece,
 * pieces without a letter or number are dropped, and the rest are lower-cased with their quotes
 * doubled. The expression builder adds only the outer quotes, so it relies on terms prepared that
 * way.
 */
#include "history/history_search_terms.h"

#include "common/text.h"

namespace history_search_terms_detail {

bool isSeparator(char32_t c) {
  switch (c) {
    case 0: case ',': case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace history_search_terms_detail

QelHistorySearchTerms qelHistorySearchTerms(std::string_view text) {
  namespace d = history_search_terms_detail;
  QelHistorySearchTerms result;
  std::vector<std::string> pieces;
  std::string piece;
  bool meaningful = false;
  auto finish = [&] {
    // A piece such as "--" is dropped here, while "a-" stays whole with its dash.
    if (!piece.empty() && meaningful) pieces.push_back(piece);
    piece.clear();
    meaningful = false;
  };
  for (size_t i = 0; i < text.size();) {
    const char32_t c = qelNextCodePoint(text, i);
    if (d::isSeparator(c)) {
      finish();
      continue;
    }
    if (qelIsUnicodeLetter(c) || qelIsUnicodeNumber(c)) meaningful = true;
    // Written again from the code point: a broken byte becomes U+FFFD, never half a sequence.
    qelAppendUtf8(piece, c);
  }
  finish();

  for (const std::string& word : pieces) {
    std::string term;
    for (const char c : qelAsciiLower(word)) {
      term.push_back(c);
      if (c == '"') term.push_back('"');
    }
    result.terms.push_back(std::move(term));
  }
  if (result.terms.size() == 1) {
    bool digit = false, shape = true;
    for (const char c : result.terms[0]) {
      digit = digit || d::isAsciiDigit(c);
      shape = shape && (d::isAsciiDigit(c) || d::isAsciiLetter(c) || c == '-');
    }
    result.identifierLike = shape && digit;
  }
  return result;
}

bool qelHistoryIsExactTerm(std::string_view term) {
  // The last dash decides: "ab-12" has the tail "12" and is exact, "-12" has no word before the
  // dash and is not.
  const size_t dash = term.rfind('-');
  if (dash == std::string_view::npos || dash == 0) return false;
  const std::string_view tail = term.substr(dash + 1);
  if (tail.empty() || tail.size() > 2) return false;
  for (const char c : tail)
    if (!history_search_terms_detail::isAsciiDigit(c)) return false;
  return true;
}

std::optional<std::string> qelHistoryMatchExpression(const std::optional<std::string>& column,
                                                     const std::vector<std::string>& terms) {
  if (terms.empty()) return std::nullopt;
  std::string joined;
  for (size_t i = 0; i < terms.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += '"' + terms[i] + '"';
    // Terms ab and 12 become "ab" "12" *, so only the word still being typed matches as a prefix.
    if (i + 1 == terms.size() && !qelHistoryIsExactTerm(terms[i])) joined += " *";
  }
  if (!column) return joined;
  // A column filter binds to the next phrase alone; the parentheses stretch it over all the terms.
  return terms.size() == 1 ? *column + " : " + joined : *column + " : (" + joined + ")";
}

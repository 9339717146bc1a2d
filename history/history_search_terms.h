#pragma once
// The words of a search text and the FTS5 expression made of them.
//
// User text never becomes SQL: the expression is bound to a parameter of the MATCH, and inside it
// every term is a quoted phrase with each of its double quotes doubled, so FTS5 reads operators
// (AND, OR, NOT, NEAR), column filters ("ids:"), stars, carets and parentheses typed by the user
// as plain words. Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct QelHistorySearchTerms {
  // Lower-cased (ASCII), each double quote doubled; never empty texts.
  std::vector<std::string> terms;
  // One term of ASCII letters, digits and "-" with at least one digit: the shape of the
  // identifiers in the sightings' "ids" column and the messages' "subject".
  bool identifierLike = false;

  friend bool operator==(const QelHistorySearchTerms&, const QelHistorySearchTerms&) = default;
};

// The pieces between whitespace, "," and NUL (NUL would cut the bound text short), keeping only
// those with at least one Unicode letter or number.
QelHistorySearchTerms qelHistorySearchTerms(std::string_view text);

// A word, a "-" and one or two digits ("ab-12"): matched whole, never as a prefix, so "ab-1" does
// not find "ab-12".
bool qelHistoryIsExactTerm(std::string_view term);

// The terms as phrases joined by spaces (FTS5's AND), the last one a prefix ("…" *) unless exact;
// within `column` when one is given ("ids : …", "ids : (… …)"). None without terms.
std::optional<std::string> qelHistoryMatchExpression(const std::optional<std::string>& column,
                                                     const std::vector<std::string>& terms);

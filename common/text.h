#pragma once
// Small text helpers that every layer shares. Outside text is UTF-8 in std::string.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Removes leading and trailing Unicode space separators (U+0020, U+00A0, U+1680, U+2000..U+200A,
// U+202F, U+205F, U+3000) and tabs. Line breaks are kept: a trailing "\n" makes a text differ.
std::string_view qelTrimSpacesAndTabs(std::string_view text);

// Removes leading and trailing white space of every kind, line breaks included (the Unicode
// White_Space property: tabs, line feeds, U+0085, U+2028, the space separators, ...).
std::string_view qelTrimWhitespaceAndNewlines(std::string_view text);

// The parts joined with `separator` between each two, empty parts included.
std::string qelJoined(const std::vector<std::string>& parts, std::string_view separator);
// The same without the empty parts, so no separator ever stands at an end or next to another.
std::string qelJoinedNonEmpty(const std::vector<std::string>& parts, std::string_view separator);

// Whether a double read from outside may be any value or must be finite (NaN and the infinities
// from a feed are "absent", never a value).
enum class QelNumberRule { anyValue, finiteOnly };

// Reads the whole text as a number in the C locale, as strtod does (sign, decimals, exponent, hex
// floats, "inf" and "nan"). The whole text must be consumed; an empty text or one that starts with
// white space is refused. With finiteOnly, NaN and infinities are refused too.
std::optional<double> qelParseDouble(std::string_view text,
                                     QelNumberRule rule = QelNumberRule::finiteOnly);

// Reads the whole text as a decimal signed 64-bit integer (optional sign, digits, nothing else).
std::optional<int64_t> qelParseInt64(std::string_view text);

// The double as a signed 64-bit integer when it is finite, integral and within the range where
// doubles are exact; otherwise nothing. Never converts NaN or an out-of-range value.
std::optional<int64_t> qelExactInt64(double value);

// Appends the UTF-8 encoding of a Unicode scalar value; appends nothing and returns false for a
// surrogate or a value past U+10FFFF.
bool qelAppendUtf8(std::string& out, char32_t c);

// The longest prefix of at most `maxBytes` bytes that does not end inside a UTF-8 sequence.
std::string_view qelUtf8Prefix(std::string_view text, size_t maxBytes);

// Appends the text cut to `maxBytes` bytes by qelUtf8Prefix, with "…" after a cut.
void qelAppendUtf8Prefix(std::string& out, std::string_view text, size_t maxBytes);

// Reads the UTF-8 code point that starts at `i` (before the end of `text`) and moves `i` past it;
// a byte that cannot start or continue a sequence reads as U+FFFD.
char32_t qelNextCodePoint(std::string_view text, size_t& i);

// Whether the text is well-formed UTF-8: no stray or missing continuation bytes, overlong forms,
// surrogates or values past U+10FFFF.
bool qelIsUtf8(std::string_view text);

// The Unicode general category of a code point: a letter (Lu, Ll, Lt, Lm, Lo), a number (Nd, Nl,
// No).
bool qelIsUnicodeLetter(char32_t c);
bool qelIsUnicodeNumber(char32_t c);
// A lower-case letter in the Unicode sense (the Lowercase property).
bool qelIsUnicodeLowercase(char32_t c);

// Upper-cased code point by code point with the Unicode simple case mapping (so "ß" stays).
std::string qelUnicodeUpper(std::string_view text);

// ICU's full case mappings, which may lengthen a text ("ß" → "SS").
enum class QelFullCaseMapping { upper, fold };
// The text under one full mapping, or nothing when it is not well-formed UTF-8 or too long to map.
std::optional<std::string> qelFullCaseMapped(std::string_view text, QelFullCaseMapping mapping);

// The first user-perceived character upper-cased with the full Unicode mapping, the rest
// unchanged: "élan" → "Élan", "e\u0301x" → "E\u0301x", "ßx" → "SSx". An empty text, or one whose
// first character is not well-formed UTF-8, is returned as it is.
std::string qelCapitalizedFirst(std::string_view text);

// The text cut into user-perceived characters (extended grapheme clusters): "e" with a combining
// accent, or a carriage return with its line feed, is one character. Malformed UTF-8 is cut at
// code points as qelNextCodePoint reads them.
std::vector<std::string_view> qelGraphemeClusters(std::string_view text);

// ASCII case mapping; other bytes (UTF-8 sequences included) are left alone.
std::string qelAsciiUpper(std::string_view text);
std::string qelAsciiLower(std::string_view text);

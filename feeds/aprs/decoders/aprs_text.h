#pragma once
// The text and number helpers every APRS reader shares. Readers take the information field as
// bytes and work by index; these turn runs of those bytes into texts and numbers. Texts from a
// packet never carry control characters: a byte or scalar below 32, or 127, is written as
// "<0x%02x>" (two lower-case hexadecimal digits). None of them allocates beyond its result.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace QelAprsDecoder {

using Bytes = std::span<const uint8_t>;

// A byte from 32 to 126 as that one character; any other byte as "<0x%02x>".
std::string byteText(uint8_t byte);
void appendByteText(std::string& out, uint8_t byte);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or scalars past
// U+10FFFF).
bool isValidUtf8(Bytes bytes);

// The bytes as UTF-8, or as ISO 8859-1 when they are not valid UTF-8; control scalars (below 32
// and 127) escaped, scalars from 128 upward never.
std::string escapedText(Bytes bytes);
// escapedText as a view: on the bytes themselves when they need no change, else on `storage`.
std::string_view escapedView(Bytes bytes, std::string& storage);
// escapedText with spaces, tabs and the other Unicode space separators removed at both ends;
// nothing when nothing is left.
std::optional<std::string> trimmedText(Bytes bytes);
// escapedText for valid UTF-8; otherwise every byte outside 32...126 escaped on its own.
std::string informationText(Bytes bytes);

// Bytes 33...123 as base-91 digits, most significant first; an empty run is 0. Nothing for any
// other byte, or a value past 64 bits.
std::optional<int64_t> base91Value(Bytes bytes);
// ASCII digits only; nothing for an empty run, any other byte or a value past 64 bits.
std::optional<int64_t> decimalValue(Bytes bytes);
// The run equals the text's bytes exactly.
bool bytesMatch(Bytes bytes, std::string_view text);

// Small byte tests and conversions the readers share.
constexpr bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }
constexpr bool isUpper(uint8_t b) { return b >= 'A' && b <= 'Z'; }
constexpr bool isLower(uint8_t b) { return b >= 'a' && b <= 'z'; }
constexpr bool isLetter(uint8_t b) { return isUpper(b) || isLower(b); }
constexpr uint8_t upper(uint8_t b) { return isLower(b) ? uint8_t(b - 'a' + 'A') : b; }
constexpr uint8_t lower(uint8_t b) { return isUpper(b) ? uint8_t(b - 'A' + 'a') : b; }
// The run (of any length) equals the ASCII text ignoring letter case.
bool bytesMatchNoCase(Bytes bytes, std::string_view text);
// The bytes from `from` to the end; empty when `from` is past the end.
inline Bytes tail(Bytes bytes, size_t from) {
  return from < bytes.size() ? bytes.subspan(from) : Bytes();
}
inline std::string_view textOf(Bytes bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
inline Bytes bytesOf(std::string_view text) {
  return Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Removes spaces, tabs and the other Unicode space separators at both ends ("blanks").
std::string_view trimBlanks(std::string_view text);
// A finite number read in the C locale from the whole text; NaN, the infinities and anything
// that is not wholly a number give nothing.
std::optional<double> numberValue(std::string_view text);
// The value cut toward zero; nothing when it does not fit.
std::optional<int64_t> cutToInteger(double value);

}  // namespace QelAprsDecoder

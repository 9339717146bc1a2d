#pragma once
// Diagnostic hex dumps of byte buffers, and two position-based search conveniences.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The dump text of `count` bytes: a ruler line, one line per run of 16 bytes (two halves of
// lowercase "%02x " groups, padded so the bar always stands in the same column, then the printable
// ASCII characters with "." for the rest), and the ruler again. A count of 0 or less, or no
// bytes, gives the two ruler lines only.
std::string qelHexDumpText(const void* bytes, int64_t count);

// Prints the dump text and one more newline to standard output in a single write.
void qelHexDumpBytes(const void* bytes, int64_t count);
void qelHexDumpData(std::span<const uint8_t> data);
void qelHexDumpData(std::string_view data);

// The first position strictly after `position` that holds `byte`, or nothing. A position at or
// beyond the last byte gives nothing.
std::optional<size_t> qelFirstIndexAfter(uint8_t byte, size_t position,
                                         std::span<const uint8_t> data);

// The first byte offset at or after `position` where the UTF-8 text holds `character` as a whole
// code point (never the tail of a longer encoding), or nothing. A position beyond the end, or a
// value that is not a Unicode scalar, gives nothing.
std::optional<size_t> qelFirstIndexFrom(char32_t character, size_t position, std::string_view text);

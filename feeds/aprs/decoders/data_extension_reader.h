#pragma once
// The seven bytes that may stand right behind a plain position (course and speed with an optional
// direction-finding report, DFS, RNG, PHG, or an area object's shape), and the signpost value in a
// comment. Bytes that are no data extension stay part of the comment.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "feeds/aprs/decoders/aprs_text.h"
#include "model/aprs/station.h"

namespace QelAprsDecoder {

// A three-byte course or speed field: not one, one whose value is unknown ("...", "   "), or a
// number.
struct CourseSpeedNumber {
  enum class Kind { notNumber, unknown, number };
  Kind kind = Kind::notNumber;
  int64_t value = 0;
};
CourseSpeedNumber courseSpeedNumber(Bytes bytes);

// Reads at `index` (behind the position) and returns the index behind what it took, `index` when
// it took nothing.
size_t decodeDataExtension(Bytes info, size_t index, uint8_t table, uint8_t code,
                           QelStation& station);

// A signpost's value between braces (at most three characters) is taken out of the comment; the
// rest of the comment, trimmed, is returned (nothing when empty).
std::optional<std::string> decodeSignpost(const std::string& comment, QelStation& station);

}  // namespace QelAprsDecoder

#pragma once
// Maidenhead grid locators: reading one at the start of a byte run, and the centre of its square.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/location.h"
#include "feeds/aprs/decoders/aprs_text.h"

namespace QelAprsDecoder {

struct Maidenhead {
  std::optional<std::string> locator;  // field letters upper case, subsquare letters lower case
  size_t length = 0;                   // bytes it took: 4 or 6, 0 without a locator
};

// Two letters "A" to "R" and two digits, then optionally two letters "A" to "X" (either case).
Maidenhead parseMaidenhead(Bytes bytes);

// The centre of a locator's square (4 characters) or subsquare (6 characters); nothing for any
// other length. The characters are not checked: callers pass what parseMaidenhead accepted.
std::optional<QelLocation> maidenheadLocation(std::string_view locator);

}  // namespace QelAprsDecoder

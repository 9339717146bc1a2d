#pragma once
// Mic-E: a position packed into the destination call (latitude digits, three message bits, the
// hemisphere and longitude offset flags) and the first nine information bytes (longitude, speed,
// course, symbol), then an optional type byte, altitude, device suffix and comment.

#include "feeds/aprs/decoders/aprs_draft.h"
#include "feeds/aprs/decoders/aprs_text.h"

namespace QelAprsDecoder {

// For the identifiers grave accent, apostrophe, 0x1C and 0x1D. A destination that is not six
// valid characters, or a field shorter than nine bytes or out of range, marks the draft invalid
// and leaves its station as it was.
void decodeMicE(Bytes info, Draft& draft, const Context& context);

}  // namespace QelAprsDecoder

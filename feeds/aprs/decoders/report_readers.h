#pragma once
// The small data types that fill station fields without a position report of their own: status
// ">", capabilities "<", general queries "?", user-defined data "{" and grid locator beacons "[".
// Only the beacon can mark a draft invalid; the others read what they cannot parse as text.

#include "feeds/aprs/decoders/aprs_draft.h"
#include "feeds/aprs/decoders/aprs_text.h"

namespace QelAprsDecoder {

// An optional DDHHMMz time stamp or grid locator (with a symbol) first, an optional "^" beam
// heading and power last, the status text between.
void decodeStatus(Bytes info, Draft& draft);
// Comma-separated "key" or "key=value" pieces into a dictionary (an empty one for none).
void decodeCapabilities(Bytes info, Draft& draft);
void decodeQuery(Bytes info, Draft& draft);
void decodeUserDefined(Bytes info, Draft& draft);
// "[", a locator and "]", then a comment; the position is the square's centre.
void decodeGridBeacon(Bytes info, Draft& draft);

}  // namespace QelAprsDecoder

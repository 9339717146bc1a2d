#pragma once
// Objects (";") and items (")"): named things a station places on the map. The name becomes the
// packet's subject, so the world tracks the object under it; the sender becomes its originator.

#include <cstddef>

#include "feeds/aprs/decoders/aprs_draft.h"
#include "feeds/aprs/decoders/aprs_text.h"

namespace QelAprsDecoder {

// ";", a nine-byte name, "*" or "_", a time stamp (or "111111z"), then the position at 18.
void decodeObject(Bytes info, Draft& draft, const Context& context);
// ")" at `offset`, a name of 1 to 9 bytes, "!" or "_", then the position. The terminator is the
// first "!" or "_" within ten bytes that leaves a name of three or more and is followed by a
// readable position, else the first one.
void decodeItem(Bytes info, size_t offset, Draft& draft, const Context& context);

}  // namespace QelAprsDecoder

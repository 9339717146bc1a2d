#pragma once
// NMEA sentences sent as APRS packets ("$"): the sentence text is kept, and RMC, GGA, GLL, VTG
// and WPL sentences give a position, speed, course or altitude; a waypoint sentence becomes an
// item packet of its own inside the packet.

#include "feeds/aprs/decoders/aprs_draft.h"
#include "feeds/aprs/decoders/aprs_text.h"

namespace QelAprsDecoder {

// A sentence that does not parse, has a wrong checksum, is of another type or fails its status
// test keeps only its text.
void decodeNmea(Bytes info, Draft& draft, const Context& context);

}  // namespace QelAprsDecoder

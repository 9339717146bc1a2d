#pragma once
// APRS messages (":"): messages with their numbers and reply-acks, acknowledgements and
// rejections, bulletins, announcements and group bulletins, weather-service bulletins, NTS
// messages, directed queries, telemetry definitions and item reports sent as messages. Only a
// field that is too short, lacks the second ":" or has a blank addressee is invalid.

#include <string_view>

#include "feeds/aprs/decoders/aprs_draft.h"
#include "feeds/aprs/decoders/aprs_text.h"

namespace QelAprsDecoder {

void decodeMessage(Bytes info, Draft& draft, const Context& context);

// At most five characters, each an ASCII letter or digit; the empty text passes.
bool isValidMessageNumber(std::string_view text);

}  // namespace QelAprsDecoder

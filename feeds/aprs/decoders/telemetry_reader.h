#pragma once
// APRS telemetry: "T#" reports, the definition messages "PARM.", "UNIT.", "EQNS." and "BITS.",
// and base-91 telemetry between bars in a comment. A value that reads as NaN or an infinity is no
// value: an absent analog entry, or an equation coefficient's default.

#include <optional>
#include <string_view>

#include "common/date.h"
#include "feeds/aprs/decoders/aprs_draft.h"
#include "feeds/aprs/decoders/aprs_text.h"
#include "model/aprs/telemetry.h"
#include "model/aprs/telemetry_definition.h"

namespace QelAprsDecoder {

// Sequence, up to five analog values, eight bits and a comment, as the station's telemetry; a
// report without a "," (and not "MIC") marks the draft invalid.
void decodeTelemetry(Bytes info, Draft& draft);

// The one part a definition message carries, with its time; `prefix` is "PARM.", "UNIT.",
// "EQNS." or "BITS." and `body` the text behind it.
QelTelemetryDefinition decodeTelemetryDefinition(std::string_view prefix, std::string_view body,
                                                 QelDate received);

// The characters between the bars: an even number from 4 to 14, each "!" to "{".
std::optional<QelTelemetry> decodeBase91Telemetry(Bytes characters,
                                                  std::optional<QelDate> received);

}  // namespace QelAprsDecoder

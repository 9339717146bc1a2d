#pragma once
// Stored raw APRS lines read back: the history keeps each APRS packet's TNC2 text and recovers its
// message by decoding the line again with the APRS decoder, as received at the event's time. The
// application installs this as the history's APRS line decoder (QelHistoryEventDecoders).

#include <cstdint>
#include <optional>
#include <span>

#include "common/date.h"
#include "model/aprs/aprs_message.h"

// The message the line carries (marked via the internet when it came unwrapped from a third-party
// packet); nothing when the line is not TNC2 text or carries no message.
std::optional<QelAprsMessage> qelHistoryAprsMessage(std::span<const uint8_t> line,
                                                    QelDate received);

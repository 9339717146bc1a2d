#pragma once
// The history keeps a datalink message only as its raw line, with its time, its source and the
// aircraft address it was filed under. This rebuilds the message from those: the line decoded
// again with the stored time as its reception time, the source written in, and, when an address
// was stored, the address and the way it was matched worked out again without the live world
// (no learned registrations; the aircraft's stored callsign in place of the live look-up). When
// that gives another address, or none, the match reads "registration learned": the store must
// have known the pair when it filed the message.
//
// Plain C++, any thread.

#include <optional>
#include <string>
#include <string_view>

#include "common/date.h"
#include "common/uuid.h"
#include "model/records/datalink_message.h"

std::optional<QelDatalinkMessage> qelRebuildDatalinkMessage(std::string_view line, QelDate received,
                                                            const std::optional<QelUuid>& configId,
                                                            const std::optional<std::string>& aircraftAddress,
                                                            const std::optional<std::string>& callsign);

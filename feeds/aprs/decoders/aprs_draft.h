#pragma once
// What every APRS data-type reader works with: the read-only context of the frame being decoded,
// and the draft it fills. A reader takes the information field as bytes (the data type identifier
// at index 0, line ends removed), changes only the draft, and never throws: a field it cannot read
// sets `isInvalid`, and the decoder entry turns the packet into an invalid one.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "common/location.h"
#include "model/aprs/aprs_message.h"
#include "model/aprs/aprs_packet.h"
#include "model/aprs/ax25_address.h"
#include "model/aprs/station.h"

namespace QelAprsDecoder {

struct Context {
  std::string source;          // the source address text ("CALL" or "CALL-SSID")
  QelAx25Address destination;  // Mic-E reads its call and SSID
  QelDate received;
  int depth = 0;  // 0 for a frame as heard, 1 inside a third-party packet
};

struct Draft {
  QelAprsPacket::Kind kind = QelAprsPacket::Kind::other;
  std::string subject;
  std::optional<QelLocation> location;
  // Starts empty but for `received`, so readers can take it as the current time.
  QelStation station;
  std::optional<QelAprsMessage> message;
  std::vector<QelAprsPacket> items;
  // Further counters to raise by one in the station's packetCounts, once per entry. Names are
  // string literals.
  std::vector<std::string_view> extraCounts;
  bool isInvalid = false;
  // The symbol characters the reader found were rejected: no symbol is derived from the
  // destination or the SSID either.
  bool hasInvalidSymbol = false;

  // The starting draft for a frame from `context`.
  static Draft start(const Context& context) {
    Draft draft;
    draft.subject = context.source;
    draft.station.received = context.received;
    return draft;
  }
};

}  // namespace QelAprsDecoder

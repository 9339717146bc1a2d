#pragma once
// The APRS decoder: one pure function of (frame or TNC2 line, time received) that dispatches on
// the data type identifier to the reader of that type and assembles one QelAprsPacket. The KISS
// reader, the APRS-IS client and the history's re-decoding of stored raw lines all end here.
//
// Any byte sequence gives a packet (an invalid one, or one with what could be read) or nothing
// for an empty field or a line that is not TNC2 text; nothing is thrown and nothing is read past
// the input. Decoding keeps no state; it reads the shared device table and symbol index, each
// loaded once per process, and may run on any thread.

#include <optional>
#include <span>

#include "common/date.h"
#include "feeds/aprs/decoders/aprs_draft.h"
#include "feeds/aprs/decoders/aprs_text.h"
#include "model/aprs/aprs_packet.h"
#include "model/aprs/ax25_address.h"
#include "model/aprs/ax25_frame.h"

namespace QelAprsDecoder {

// A frame's parts without copying them: from a QelAx25Frame or straight from a TNC2 line.
struct FrameView {
  const QelAx25Address* source = nullptr;
  const QelAx25Address* destination = nullptr;
  std::span<const QelAx25Address> digipeaters;
  Bytes info;
};

// One frame received at `received`; `depth` is 1 only for the inner packet of a third-party
// ("}") packet, which is unwrapped one level deep. Nothing for an empty information field (or one
// of line ends only). The packet's `line` is left absent.
std::optional<QelAprsPacket> decode(const QelAx25Frame& frame, QelDate received, int depth = 0);
std::optional<QelAprsPacket> decode(const FrameView& frame, QelDate received, int depth = 0);

// "SOURCE>DEST,DIGI*,...:information"; nothing when the header is not valid TNC2 text. A "*" on a
// digipeater marks it and every digipeater before it as used.
std::optional<QelAx25Frame> parseTnc2Header(Bytes text);

// One TNC2 line (without line end): its frame decoded, with the line itself as the packet's
// `line`. Nothing when the line is not TNC2 text or its information field is empty.
std::optional<QelAprsPacket> decodeTnc2Line(Bytes line, QelDate received);

// The pass over the station after every reader: destination, device by tocall, path with the q
// construct and gateway, heard directly, the symbol fallback, the originator of objects and items,
// and the counters. Only for packets that speak for their sender or describe the sender's object
// or item; the counters and last information always.
void finishStation(Draft& draft, Bytes info, const FrameView& frame, const Context& context);

}  // namespace QelAprsDecoder

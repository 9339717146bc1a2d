// The APRS decoder over arbitrary TNC2 lines: no crash, no read past the line, no exception, and
// every packet holds what a packet must (tests/fuzz/aprs_packet_checks.h). A line that decodes
// keeps itself as the packet's raw line.

#include <cstddef>
#include <cstdint>
#include <span>

#include "feeds/aprs/decoders/aprs_decoder.h"
#include "tests/fuzz/aprs_packet_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using aprs_packet_checks::check;
  const std::span<const uint8_t> line(data, size);
  // 2024-03-10 12:00 UTC, so every time stamp form finds its dates.
  const QelDate received = QelDate::fromUnixSeconds(1710072000);
  const auto packet = QelAprsDecoder::decodeTnc2Line(line, received);
  if (packet) {
    check(packet->line && packet->line->size() == size);
    check(packet->received == received);
    aprs_packet_checks::checkPacket(*packet);
  }
  if (const auto frame = QelAprsDecoder::parseTnc2Header(line)) {
    check(frame->info.size() < size);
    check(!frame->source.used && !frame->destination.used);
  }
  return 0;
}

// The APRS decoder over AX.25 frames from arbitrary bytes: the bytes as a KISS frame's contents
// (an AX.25 UI frame), and the bytes as the parts of a frame made directly, so that any six-byte
// destination call reaches the Mic-E reader. No crash, no read past the input, no exception, and
// every packet holds what a packet must (tests/fuzz/aprs_packet_checks.h).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "feeds/aprs/decoders/aprs_decoder.h"
#include "model/aprs/ax25_frame.h"
#include "tests/fuzz/aprs_packet_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using aprs_packet_checks::check;
  const std::span<const uint8_t> bytes(data, size);
  const QelDate received = QelDate::fromUnixSeconds(1710072000);

  if (const auto frame = QelAx25Frame::decode(bytes))
    if (const auto packet = QelAprsDecoder::decode(*frame, received)) {
      check(!packet->line);
      aprs_packet_checks::checkPacket(*packet);
    }

  // Six bytes of destination call, one of SSID, the rest information.
  if (size >= 7) {
    QelAx25Frame frame;
    frame.source = QelAx25Address("N0CALL", "7");
    // Calls from frames and TNC2 text are printable ASCII.
    std::string call(6, ' ');
    for (size_t i = 0; i < 6; ++i) call[i] = char(0x21 + data[i] % 0x5E);
    frame.destination = QelAx25Address(call, std::to_string(data[6] % 20));
    frame.digipeaters = {QelAx25Address("WIDE1", "1", true), QelAx25Address("qAR", "")};
    frame.info.assign(data + 7, data + size);
    if (const auto packet = QelAprsDecoder::decode(frame, received))
      aprs_packet_checks::checkPacket(*packet);
    if (const auto inner = QelAprsDecoder::decode(frame, received, 1))
      aprs_packet_checks::checkPacket(*inner, 0);
  }
  return 0;
}

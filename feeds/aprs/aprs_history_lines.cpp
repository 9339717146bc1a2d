/*
 * Decodes the stored line afresh on each call and moves the message out of the temporary packet,
 * keeping no state.
 */
#include "feeds/aprs/aprs_history_lines.h"

#include "feeds/aprs/decoders/aprs_decoder.h"

std::optional<QelAprsMessage> qelHistoryAprsMessage(std::span<const uint8_t> line,
                                                    QelDate received) {
  auto packet = QelAprsDecoder::decodeTnc2Line(line, received);
  if (!packet) return std::nullopt;
  return std::move(packet->message);
}

// Reads arbitrary bytes as the history's stored blobs: a points blob with its extras blob, a
// compressed payload and a point's extra record. Damage must shorten the result, never crash or
// read outside the input; points that decode must survive being stored and read again.
//
// Input layout: byte 0 = length L of the points blob (0-255), then L bytes of points blob, the
// rest is the extras blob. The whole input is also read as a compressed payload and an extra.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "history/history_chunk.h"
#include "history/history_codec.h"
#include "history/history_extra.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);

  if (auto payload = decompressPayload(input)) {
    if (payload->size() >= kQelHistoryInflateLimit) __builtin_trap();
  }
  (void)QelHistoryExtra::decode(input);

  if (input.empty()) return 0;
  const size_t length = std::min<size_t>(input[0], input.size() - 1);
  const auto points = input.subspan(1, length);
  const auto extras = input.subspan(1 + length);
  const auto decoded = QelHistoryChunk::decodePoints(points, extras, 1700000000000, -1000, 2000);
  if (decoded.empty()) return 0;

  // Negative speeds and headings are stored as absent, so only other lists come back unchanged.
  for (const auto& point : decoded) {
    if (point.speed.value_or(0) < 0 || point.heading.value_or(0) < 0) return 0;
  }
  const QelHistoryChunk chunk(decoded);
  const auto again = QelHistoryChunk::decodePoints(chunk.points, chunk.extras.value_or(std::vector<uint8_t>{}),
                                                   chunk.tStart, chunk.latMin, chunk.lonMin);
  if (again != decoded) __builtin_trap();
  return 0;
}

// Reads arbitrary text as a UAT uplink line. Nothing may crash or read outside the message; an
// uplink's frames must fit the application data it reports using, and a frame that failed must say
// why.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "feeds/uat/decoders/uat_uplink_decoder.h"

namespace fuzz_uat_uplink_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzz_uat_uplink_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_uat_uplink_detail::check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const QelDate now = QelDate::fromUnixSeconds(1700000000);
  const auto uplink = QelUatUplinkDecoder::decodeLine(input, now);
  if (!uplink) return 0;
  check(std::abs(uplink->received - now) <= 60);
  int used = 0;
  for (const auto& frame : uplink->frames) {
    check(frame.length >= 1 && frame.length <= 511 && frame.type >= 0 && frame.type <= 15);
    used += 2 + frame.length;
    if (const auto* invalid = std::get_if<QelFisbInvalid>(&frame.content))
      check(!invalid->description.empty() && (frame.type == 0 || frame.type == 14));
    if (const auto* apdu = std::get_if<QelFisbApdu>(&frame.content))
      if (const auto* block = std::get_if<QelFisbBlock>(&apdu->content))
        check(block->isRunLength ? block->bins.size() == 128 : !block->emptyBlocks.empty());
  }
  check(used == uplink->bytesUsed && used <= 424);
  return 0;
}

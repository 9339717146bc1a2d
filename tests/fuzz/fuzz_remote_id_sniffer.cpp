// Reads arbitrary text as a line of a receiver box's Remote ID sniffer. Nothing may crash; a frame
// must carry a non-empty payload, an upper-cased non-empty address and the source's name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/text.h"
#include "feeds/bluetooth/decoders/remote_id_sniffer.h"

namespace fuzz_remote_id_sniffer_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzz_remote_id_sniffer_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_remote_id_sniffer_detail::check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto line = QelRemoteIdSniffer::decodeLine(input, "Box", QelDate::fromUnixSeconds(1.7e9));
  if (const auto* frame = std::get_if<QelRemoteIdFrame>(&line)) {
    check(!frame->payload.empty());
    check(!frame->address.empty() && frame->address == qelAsciiUpper(frame->address));
    check(frame->heardBy == "Box" && !frame->isThisDevice);
    if (frame->ssid) check(!frame->ssid->empty());
    frame->messages();
  } else if (const auto* hello = std::get_if<QelRemoteIdReceiverInfo>(&line)) {
    check(!hello->summaryLines().empty());
  }
  return 0;
}

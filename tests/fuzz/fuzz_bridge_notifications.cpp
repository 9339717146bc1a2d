// Reads arbitrary bytes as Bluetooth bridge notification values: the first byte of each chunk
// gives its length, so one input is a run of values through one reassembler. Nothing may crash,
// a partial notification never holds more than the cap, every payload delivered belongs to a
// stream the sink took, and SEND frames of the same bytes join to them again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "feeds/bluetooth/decoders/bridge_protocol.h"

namespace fuzz_bridge_notifications_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Sink final : QelBridgeProtocol::Sink {
  bool acceptsData(uint8_t id) override { return id % 2 == 0; }
  void data(uint8_t id, std::string_view payload) override {
    check(id % 2 == 0);
    bytes += payload.size();
  }
  void connected(const QelUuid&, uint8_t) override {}
  void disconnected(uint8_t) override {}
  void error(const QelUuid&, std::string_view) override {}
  size_t bytes = 0;
};

}  // namespace fuzz_bridge_notifications_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_bridge_notifications_detail;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Sink sink;
  QelBridgeProtocol::Reassembler reassembler;
  for (size_t at = 0; at < input.size();) {
    const size_t length = std::min<size_t>(uint8_t(input[at]), input.size() - at - 1);
    reassembler.feed(input.substr(at + 1, length), sink);
    check(reassembler.pendingBytes() >= 0 && reassembler.pendingBytes() <= QelBridgeProtocol::kMaxNotification);
    at += 1 + length;
  }
  const auto frames = QelBridgeProtocol::makeSendFrames(input, uint8_t(size), int64_t(size % 64));
  std::string joined;
  for (const auto& frame : frames) {
    const size_t colon = frame.find(':', 5);
    check(colon != std::string::npos && colon + 1 < frame.size());
    joined += frame.substr(colon + 1);
  }
  check(joined == input);
  return 0;
}

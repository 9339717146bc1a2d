// The Bluetooth bridge's frames on one core: DATA notifications that each fit one 244-byte value
// (a feed of short lines), long DATA notifications of 4,000 payload bytes cut into 244-byte values
// and reassembled, and the SEND frames of a 64 KiB payload at a 244-byte write length.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "feeds/bluetooth/decoders/bridge_protocol.h"

namespace {

struct Sink final : QelBridgeProtocol::Sink {
  bool acceptsData(uint8_t) override { return true; }
  void data(uint8_t, std::string_view payload) override { bytes += payload.size(); }
  void connected(const QelUuid&, uint8_t) override {}
  void disconnected(uint8_t) override {}
  void error(const QelUuid&, std::string_view) override {}
  size_t bytes = 0;
};

std::string payload(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) text += "{\"hex\":\"a1b2c3\",\"alt_baro\":" + std::to_string(i) + "}\n";
  text.resize(size);
  return text;
}

// The values a bridge sends for `notifications` DATA notifications of `size` payload bytes each.
std::vector<std::string> values(size_t notifications, size_t size) {
  std::vector<std::string> out;
  const std::string body = payload(size);
  for (size_t n = 0; n < notifications; ++n) {
    const std::string notification = "TVK:DATA:" + std::to_string(n % 4) + ":" + std::to_string(size) + ":" + body;
    for (size_t at = 0; at < notification.size(); at += 244) out.push_back(notification.substr(at, 244));
  }
  return out;
}

void run(benchmark::State& state, const std::vector<std::string>& input) {
  size_t bytes = 0;
  for (const auto& value : input) bytes += value.size();
  for (auto _ : state) {
    Sink sink;
    QelBridgeProtocol::Reassembler reassembler;
    for (const auto& value : input) reassembler.feed(value, sink);
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
  state.SetItemsProcessed(int64_t(state.iterations() * input.size()));
}

void BM_BridgeShortNotifications(benchmark::State& state) { run(state, values(4000, 200)); }
BENCHMARK(BM_BridgeShortNotifications);

void BM_BridgeReassembledNotifications(benchmark::State& state) { run(state, values(250, 4000)); }
BENCHMARK(BM_BridgeReassembledNotifications);

void BM_BridgeSendFrames(benchmark::State& state) {
  const std::string body = payload(65536);
  for (auto _ : state) {
    auto frames = QelBridgeProtocol::makeSendFrames(body, 12, 244);
    benchmark::DoNotOptimize(frames.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * body.size()));
}
BENCHMARK(BM_BridgeSendFrames);

}  // namespace

BENCHMARK_MAIN();

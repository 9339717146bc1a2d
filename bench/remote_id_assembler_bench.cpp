// The Remote ID assembler on one core: frames of 200 identified drones in turn (mostly
// Location/Vector messages, every fifth a Basic ID, System, Self-ID or Operator ID), each frame
// decoded, checked for a repeat and made into its drone waypoint; then the same drones sending
// message packs of four messages (Basic ID, Location/Vector, System, Self-ID). A tick runs for every 1,000 frames, as a reader's one-second
// tick would at that rate. The sniffer benchmark adds the JSON line decoding in front.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "feeds/bluetooth/decoders/remote_id_assembler.h"
#include "feeds/bluetooth/decoders/remote_id_sniffer.h"
#include "tests/support/remote_id_bytes.h"

namespace {

using B = QelRemoteIdBytes;

constexpr int kDrones = 200;
constexpr int kFramesPerDrone = 50;

std::string address(int drone) {
  char text[18];
  std::snprintf(text, sizeof text, "AA:BB:CC:%02X:%02X:%02X", drone >> 16 & 0xFF, drone >> 8 & 0xFF,
                drone & 0xFF);
  return text;
}

B message(int drone, int step) {
  switch (step % 5 == 4 ? (step / 5) % 4 : -1) {
    case 0: return B::basicId(1, "SN-" + std::to_string(drone));
    case 1: return B(4).u8(1, 0x05).i32(2, 475000000 + drone).i32(6, 85000000).u32(20, 1000);
    case 2: return B(3).text(2, "Inspection flight");
    case 3: return B(5).text(2, "FIN87astrdge12k8");
    default:
      return B::location(47 + drone * 1e-4 + step * 1e-6, 8 + step * 1e-6, unsigned(step * 10 % 36000))
          .u8(2, unsigned(step % 180))
          .u8(3, 40);
  }
}

std::vector<QelRemoteIdFrame> frames(bool packs) {
  std::vector<QelRemoteIdFrame> out;
  for (int step = 0; step < kFramesPerDrone; ++step)
    for (int drone = 0; drone < kDrones; ++drone) {
      QelRemoteIdFrame frame;
      frame.transport = packs ? QelDrone::Transport::bt5 : QelDrone::Transport::bt4;
      frame.address = address(drone);
      frame.counter = uint8_t(step);
      frame.rssi = -70;
      frame.heardBy = "Box";
      // A pack: Basic ID, Location/Vector, System and a Self-ID that changes with every pack.
      frame.payload = packs ? qelRemoteIdPack({message(drone, 4), message(drone, step * 5),
                                               message(drone, 9), B(3).u8(2, unsigned(step))})
                            : message(drone, step).vector();
      out.push_back(std::move(frame));
    }
  return out;
}

// Runs the frames through one assembler with times moving on; the drones are identified first.
void run(benchmark::State& state, bool packs) {
  auto all = frames(packs);
  QelRemoteIdAssembler assembler;
  QelDate now = QelDate::fromUnixSeconds(1'750'000'000.0);
  for (int drone = 0; drone < kDrones; ++drone) {
    QelRemoteIdFrame first = all[size_t(drone)];
    first.payload = message(drone, 4).vector();
    first.received = now;
    assembler.ingest(first);
  }
  size_t waypoints = 0;
  size_t at = 0;
  size_t frameCount = 0;
  for (auto _ : state) {
    QelRemoteIdFrame& frame = all[at];
    now = now + 0.001;
    frame.received = now;
    waypoints += assembler.ingest(frame).waypoints.size();
    if (++at == all.size()) at = 0;
    if (++frameCount % 1000 == 0) waypoints += assembler.tick(now).size();
  }
  state.SetItemsProcessed(int64_t(frameCount));
  state.counters["waypoints/frame"] = double(waypoints) / double(frameCount);
}

void BM_RemoteIdAssemblerSingleMessages(benchmark::State& state) { run(state, false); }
void BM_RemoteIdAssemblerMessagePacks(benchmark::State& state) { run(state, true); }

void BM_RemoteIdSnifferLinesThroughTheAssembler(benchmark::State& state) {
  std::vector<std::string> lines;
  for (const auto& frame : frames(false))
    lines.push_back(R"({"v":1,"data":")" + qelHex(frame.payload) + R"(","mac":")" + frame.address +
                    R"(","src":"bt4","ctr":)" + std::to_string(*frame.counter) +
                    R"(,"addr":"random","rssi":-70,"t":1750000000.25})");
  QelRemoteIdAssembler assembler;
  QelDate now = QelDate::fromUnixSeconds(1'750'000'000.0);
  const std::string source = "Box";
  size_t at = 0, count = 0, waypoints = 0;
  for (auto _ : state) {
    now = now + 0.001;
    auto line = QelRemoteIdSniffer::decodeLine(lines[at], source, now);
    if (auto* frame = std::get_if<QelRemoteIdFrame>(&line))
      waypoints += assembler.ingest(*frame).waypoints.size();
    if (++at == lines.size()) at = 0;
    if (++count % 1000 == 0) waypoints += assembler.tick(now).size();
  }
  state.SetItemsProcessed(int64_t(count));
  state.counters["waypoints/line"] = double(waypoints) / double(count);
}

}  // namespace

BENCHMARK(BM_RemoteIdAssemblerSingleMessages);
BENCHMARK(BM_RemoteIdAssemblerMessagePacks);
BENCHMARK(BM_RemoteIdSnifferLinesThroughTheAssembler);
BENCHMARK_MAIN();

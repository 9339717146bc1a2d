// The KISS reader's work on the byte source's thread: cutting 10 MB of KISS frames delivered in
// random chunk sizes (1 to 4096 bytes), unescaping them, and decoding each as AX.25 and APRS. The
// hand-over to the main thread is left out; it is the same for every feed.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "feeds/aprs/decoders/kiss_frame_cutter.h"
#include "feeds/aprs/kiss_waypoint_reader.h"

namespace {

// Appends one seven-byte AX.25 address field: the call cut or space-padded to six characters, each
// shifted left one bit, then the SSID byte.
void address(std::string& out, const std::string& call, int ssid, bool last) {
  for (size_t i = 0; i < 6; ++i) out.push_back(char((i < call.size() ? call[i] : ' ') << 1));
  // 0x60 sets the two reserved bits, the SSID sits in bits 1 to 4 and bit 0 marks the end of the
  // address list. WIDE1-1 as the last address gives 0x60 | 0x02 | 0x01 = 0x63. An SSID above 15
  // would spill into the reserved bits.
  out.push_back(char(0x60 | (ssid << 1) | (last ? 1 : 0)));
}

// Whole frames until at least `bytes` are reached, so the result may run over by part of a frame
// but never ends inside one.
std::string stream(size_t bytes) {
  // The raw 0xC0 in the first text makes every fourth frame need escaping.
  const std::string infos[] = {"!4903.50N/07201.75W-PHG5132 Test station \xC0 escaped",
                               ">Status text of a station",
                               ":N0CALL   :Hello there{12",
                               "@092345z4903.50N/07201.75W_220/004g005t077r000p000P000h50b09900"};
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) {
    // The leading zero is the KISS command byte: a data frame on port 0.
    std::string raw(1, '\0');
    address(raw, "APRS", 0, false);
    // Senders vary with the frame number: frame 1017 comes from N17-9.
    address(raw, "N" + std::to_string(i % 1000), i % 16, false);
    address(raw, "WIDE1", 1, true);
    // Control byte 0x03 (UI frame) and protocol byte 0xF0 (no layer 3), which AX.25 puts between
    // the addresses and the APRS text.
    raw += "\x03\xF0";
    raw += infos[i % 4];
    out += '\xC0';
    for (char c : raw) {
      // 0xC0 delimits frames, so inside one it becomes DB DC; 0xDB, which opens an escape, becomes
      // DB DD.
      if (uint8_t(c) == 0xC0) out += "\xDB\xDC";
      else if (uint8_t(c) == 0xDB) out += "\xDB\xDD";
      else out.push_back(c);
    }
    out += '\xC0';
  }
  return out;
}

void BM_KissReader10MB(benchmark::State& state) {
  const std::string bytes = stream(10'000'000);
  std::vector<std::string_view> chunks;
  std::mt19937 random(42);
  for (size_t at = 0; at < bytes.size();) {
    // The chunks are views into `bytes`, which must outlive them. The minimum trims the last one
    // to what is left.
    const size_t size = std::min<size_t>(bytes.size() - at, 1 + random() % 4096);
    chunks.emplace_back(bytes.data() + at, size);
    at += size;
  }
  const QelDate received = QelDate::fromUnixSeconds(1700000000);
  size_t packets = 0;
  // One cutter serves all passes: the stream ends on a closing delimiter, so the next pass starts
  // between frames.
  QelKissFrameCutter cutter(
      [&](std::span<const uint8_t> frame) {
        bool invalid = false;
        if (auto packet = QelKissWaypointReader::decodeFrame(frame, received, invalid)) {
          ++packets;
          benchmark::DoNotOptimize(packet);
        }
      },
      [](std::span<const uint8_t>) {});
  for (auto _ : state) {
    for (const auto chunk : chunks) cutter.feed(chunk);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  // `packets` adds up over all passes, hence the division.
  state.counters["packets"] = double(packets) / double(state.iterations());
}
BENCHMARK(BM_KissReader10MB)->Unit(benchmark::kMillisecond);

// The cutting and unescaping alone.
void BM_KissFrameCutter10MB(benchmark::State& state) {
  const std::string bytes = stream(10'000'000);
  // The same seed and stream as in BM_KissReader10MB give the same chunks, so the difference
  // between the two times is the cost of decoding.
  std::mt19937 random(42);
  std::vector<std::string_view> chunks;
  for (size_t at = 0; at < bytes.size();) {
    const size_t size = std::min<size_t>(bytes.size() - at, 1 + random() % 4096);
    chunks.emplace_back(bytes.data() + at, size);
    at += size;
  }
  size_t frames = 0;
  QelKissFrameCutter cutter([&](std::span<const uint8_t>) { ++frames; },
                            [](std::span<const uint8_t>) {});
  for (auto _ : state)
    for (const auto chunk : chunks) cutter.feed(chunk);
  benchmark::DoNotOptimize(frames);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_KissFrameCutter10MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

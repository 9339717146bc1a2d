// The FIS-B store under a radar feed: 30,000 decoded uplinks of regional and CONUS NEXRAD blocks
// over the United States filed into the store, the 10-second prune of the filled store, and the
// publication of its snapshot (a copy of the store that views hold).
//
// The working store after a publication shares its parts with the snapshot. The prune and uplink
// timings below take a fresh working copy each time (untimed) and include freeing it at the end of
// the iteration, that is, what the prune or the uplink copied: the world pays about as much when it
// lets the older snapshot go and the parts replaced since are freed.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "feeds/uat/decoders/uat_uplink_decoder.h"
#include "feeds/weather/fisb_ingest.h"
#include "tests/support/fisb_uplink_encoder.h"

namespace fisb_store_bench {

namespace enc = qel_fisb_encoder;
const QelDate kNow = QelDate::fromUnixSeconds(1700000000);
constexpr int kUplinks = 30000;

// The block number of a latitude row (from the equator) and a column of 0.8 degrees.
int blockNumber(int row, int column) { return row * 450 + column; }

// A NEXRAD block of runs; `i` varies the runs and the intensities.
enc::Bytes radarFrame(int i, int minute) {
  const bool conus = i % 5 == 0;
  int number;
  if (conus) {  // scale factor 1: blocks five times as tall and wide
    number = blockNumber(375 + (i / 15 % 75) * 5, 293 + (i % 15) * 5);
  } else {  // 25 to 50 degrees north, 125 to 65 west
    number = blockNumber(375 + (i / 75) % 375, 293 + i % 75);
  }
  enc::Bytes runs;
  int bins = 0;
  for (int r = 0; bins < 128; ++r) {
    const int count = std::min(1 + (i + r * 7) % 16, 128 - bins);
    runs.push_back(uint8_t((count - 1) << 3 | ((i + r) & 7)));
    bins += count;
  }
  return enc::frame(0, enc::apdu(conus ? 64 : 63, enc::concat({enc::blockHeader(true, conus ? 1 : 0, number), runs}),
                                 0, enc::ApduTime{0, 0, 22, minute}));
}

const std::vector<QelUatUplink>& uplinks() {
  static const std::vector<QelUatUplink> all = [] {
    std::vector<QelUatUplink> out;
    out.reserve(kUplinks);
    int block = 0;
    for (int u = 0; u < kUplinks; ++u) {
      std::vector<enc::Bytes> frames;
      size_t used = 8;
      while (true) {
        enc::Bytes frame = radarFrame(block, (u / 3000) % 60);
        if (used + frame.size() > 432) break;
        used += frame.size();
        frames.push_back(std::move(frame));
        ++block;
      }
      const std::string line = enc::line(enc::message(enc::stationHeader(), frames));
      out.push_back(*QelUatUplinkDecoder::decodeLine(line, kNow + u * 0.02));
    }
    return out;
  }();
  return all;
}

const QelFisbStore& filledStore() {
  static const QelFisbStore store = [] {
    QelFisbStore s;
    for (const auto& uplink : uplinks()) QelFisbIngest::ingest(s, uplink);
    return s;
  }();
  return store;
}

void BM_IngestRadarUplinks(benchmark::State& state) {
  const auto& all = uplinks();
  int64_t blocks = 0;
  for (auto _ : state) {
    QelFisbStore store;
    for (const auto& uplink : all) QelFisbIngest::ingest(store, uplink);
    blocks = 0;
    for (const auto& [id, grid] : *store.grids) blocks += int64_t(grid->blocks.size());
    benchmark::DoNotOptimize(store);
  }
  state.counters["stored blocks"] = double(blocks);
  state.SetItemsProcessed(state.iterations() * kUplinks);
}
BENCHMARK(BM_IngestRadarUplinks)->Unit(benchmark::kMillisecond);

// The working store after a publication: the prune copies the parts it changes.
void BM_PruneAfterPublication(benchmark::State& state) {
  const QelFisbStore& filled = filledStore();
  for (auto _ : state) {
    state.PauseTiming();
    QelFisbStore working = filled;
    state.ResumeTiming();
    // Five minutes after the last uplink: nothing is old enough yet but the recent uplink times.
    benchmark::DoNotOptimize(working.prune(kNow + 900));
  }
}
BENCHMARK(BM_PruneAfterPublication)->Unit(benchmark::kMicrosecond);

void BM_PruneDroppingHalfTheBlocks(benchmark::State& state) {
  const QelFisbStore& filled = filledStore();
  for (auto _ : state) {
    state.PauseTiming();
    QelFisbStore working = filled;
    state.ResumeTiming();
    benchmark::DoNotOptimize(working.prune(kNow + 300 + 1800));
  }
}
BENCHMARK(BM_PruneDroppingHalfTheBlocks)->Unit(benchmark::kMicrosecond);

void BM_PublishSnapshot(benchmark::State& state) {
  const QelFisbStore& filled = filledStore();
  for (auto _ : state) {
    auto snapshot = std::make_shared<const QelFisbStore>(filled);
    benchmark::DoNotOptimize(snapshot);
  }
}
BENCHMARK(BM_PublishSnapshot)->Unit(benchmark::kMicrosecond);

// The first uplink after a publication copies the parts it changes (of the grid's block table, the
// chunks it touches); it should cost about what any other uplink costs (the ingest's time per uplink).
void BM_FirstUplinkAfterPublication(benchmark::State& state) {
  const QelFisbStore& filled = filledStore();
  const auto& uplink = uplinks().back();
  for (auto _ : state) {
    state.PauseTiming();
    QelFisbStore working = filled;
    state.ResumeTiming();
    benchmark::DoNotOptimize(QelFisbIngest::ingest(working, uplink));
  }
}
BENCHMARK(BM_FirstUplinkAfterPublication)->Unit(benchmark::kMicrosecond);

}  // namespace fisb_store_bench

BENCHMARK_MAIN();

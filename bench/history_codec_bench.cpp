// The history's stored formats: building and reading a chunk of a typical aircraft sighting, and
// compressing a minute of raw receiver lines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "history/history_chunk.h"
#include "history/history_codec.h"

namespace history_codec_bench_detail {

// Ten minutes of an aircraft thinned to a point every few seconds: steady speed, slowly turning.
std::vector<QelHistoryPoint> flight(size_t count, bool withExtras) {
  std::vector<QelHistoryPoint> points;
  for (size_t i = 0; i < count; ++i) {
    QelHistoryPoint p;
    // At 5 s a step, 120 points span 595 s.
    p.t = 1700000000000 + int64_t(i) * 5000;
    p.lat = 47000000 + int32_t(i * 1800);
    // A full sine period takes about 251 points, so 120 points swing out to the peak near point 63
    // and most of the way back.
    p.lon = 8000000 + int32_t(std::lround(std::sin(double(i) / 40) * 50000));
    // Altitude holds for ten points, then rises by 25: points 0 to 9 have 12000, and point 119 has
    // 12275.
    p.alt = 12000 + int32_t(i / 10) * 25;
    // Speed is 421 at every seventh point, starting with the first, and 420 otherwise, so the
    // column is nearly but not quite constant.
    p.speed = 420 + int32_t(i % 7 == 0);
    p.heading = 10 + int32_t(i / 30);
    if (withExtras) {
      // Only the count differs from one point's extras to the next.
      const std::string json = "{\"vessel\":{\"name\":\"NORDIC STAR\",\"messageCounts\":{\"1\":" +
                               std::to_string(i) + "}}}";
      p.extra = std::vector<uint8_t>(json.begin(), json.end());
    }
    points.push_back(p);
  }
  return points;
}

void BM_BuildChunk(benchmark::State& state) {
  // The first argument is the number of points, the second whether they carry extras. The points
  // are made before the loop, so only building the chunk is timed.
  const auto points = flight(size_t(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(QelHistoryChunk(points));
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BuildChunk)->Args({120, 0})->Args({120, 1});

void BM_DecodeChunk(benchmark::State& state) {
  const QelHistoryChunk chunk(flight(size_t(state.range(0)), state.range(1) != 0));
  // A chunk without extras decodes with an empty vector.
  const std::vector<uint8_t> extras = chunk.extras.value_or(std::vector<uint8_t>{});
  for (auto _ : state)
    benchmark::DoNotOptimize(
        QelHistoryChunk::decodePoints(chunk.points, extras, chunk.tStart, chunk.latMin, chunk.lonMin));
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
  state.counters["blob_bytes"] = double(chunk.points.size());
  state.counters["extras_bytes"] = double(extras.size());
}
BENCHMARK(BM_DecodeChunk)->Args({120, 0})->Args({120, 1});

std::vector<uint8_t> rawMinute() {
  std::string text;
  // Offsets run from 0 to 59850 in steps of 150, so all 400 lines fall within one minute of
  // milliseconds.
  for (int i = 0; i < 400; ++i)
    text += std::to_string(i * 150) + "\t*8D4840D6202CC371C32CE0576098;\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

void BM_CompressPayload(benchmark::State& state) {
  const auto data = rawMinute();
  for (auto _ : state) benchmark::DoNotOptimize(compressPayload(data));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_CompressPayload);

void BM_DecompressPayload(benchmark::State& state) {
  const auto blob = *compressPayload(rawMinute());
  for (auto _ : state) benchmark::DoNotOptimize(decompressPayload(blob));
  // Counts the uncompressed size, as the compression benchmark does, so the two rates compare
  // directly. The text is rebuilt after the timed loop.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rawMinute().size()));
}
BENCHMARK(BM_DecompressPayload);

}  // namespace history_codec_bench_detail

BENCHMARK_MAIN();

// The projection's forward mapping and fitting over the shipped boundaries (296k points), the
// distance, and a hex dump of a typical notification-sized buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/byte_utils.h"
#include "common/geo.h"
#include "common/mercator_projection.h"

namespace geo_bench {

const std::vector<QelLocation>& boundaryPoints() {
  static const std::vector<QelLocation> points = [] {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fs::path(QEL_TEST_DATA_DIR) / "basemap/Boundaries"))
      files.push_back(e.path());
    // Directory iteration has no specified order; sorting the paths keeps the order of the points
    // the same from run to run.
    std::sort(files.begin(), files.end());
    std::vector<QelLocation> out;
    std::string text;
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      const char* at = text.data();
      const char* end = at + text.size();
      while (at < end) {
        const char* lineEnd = std::find(at, end, '\n');
        // The search stops at the line's end, so a line without a comma never borrows one from the
        // next and its latitude is left unset here.
        const char* comma = std::find(at, lineEnd, ',');
        QelLocation l;
        // Longitude comes first: "-73.8,51.47" becomes longitude -73.8, latitude 51.47.
        std::from_chars(at, comma, l.longitude);
        if (comma < lineEnd) std::from_chars(comma + 1, lineEnd, l.latitude);
        out.push_back(l);
        // If the last line has no newline, this steps one past `end`, which still ends the loop.
        at = lineEnd + 1;
      }
    }
    return out;
  }();
  return points;
}

void fitProjection(benchmark::State& state) {
  const auto& points = boundaryPoints();
  for (auto _ : state) {
    // A new projection each iteration, so every pass fits from nothing instead of extending bounds
    // that already hold all the points.
    QelMercatorProjection p;
    for (const QelLocation& l : points) p.extend(l);
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}
BENCHMARK(fitProjection)->Unit(benchmark::kMillisecond);

void forwardMapping(benchmark::State& state) {
  const auto& points = boundaryPoints();
  QelMercatorProjection p;
  // Fitted outside the timed loop to the same points that are mapped below, whose results are read
  // without a check.
  for (const QelLocation& l : points) p.extend(l);
  for (auto _ : state) {
    double sum = 0;
    for (const QelLocation& l : points) {
      const auto at = p.point(l);
      // Summing both coordinates makes every result count, so the compiler cannot drop the
      // mapping.
      sum += at->x + at->y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}
BENCHMARK(forwardMapping)->Unit(benchmark::kMillisecond);

void inverseMapping(benchmark::State& state) {
  QelMercatorProjection p;
  p.extend({-60, -170});
  p.extend({75, 170});
  double x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.location(x, x * 0.7));
    // The input changes each time so the call cannot be computed once and reused. x climbs to
    // 100012.5, then returns to 0: a cycle of 2,668 positions.
    x = x > 100000 ? 0 : x + 37.5;
  }
}
BENCHMARK(inverseMapping);

void distanceMiles(benchmark::State& state) {
  double lat = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qelDistanceMiles(lat, -73.8, 51.47, -0.45));
    // Climbs from 0 until past 80, then sweeps again from -80, so the distances cover both
    // hemispheres.
    lat = lat > 80 ? -80 : lat + 0.37;
  }
}
BENCHMARK(distanceMiles);

void hexDump4KiB(benchmark::State& state) {
  std::vector<uint8_t> bytes(4096);
  // 7 is odd, so the bytes run through all 256 values before repeating, 16 times over the buffer.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  for (auto _ : state)
    benchmark::DoNotOptimize(qelHexDumpText(bytes.data(), int64_t(bytes.size())));
  // The rate counts the bytes dumped, not the longer text made from them.
  state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(hexDump4KiB);

}  // namespace geo_bench

BENCHMARK_MAIN();

// A national GTFS static feed (generated: 4,000 routes, a million trips, 60 agencies, about
// 83 MB of tables in a deflated ZIP) read into its names record, and the record's cache file
// written and read back, as the static store does after a download and at the first look-up.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/json_value.h"
#include "feeds/transit/decoders/gtfs_static_names.h"
#include "tests/support/zip_writer.h"

namespace gtfs_static_bench {

// With 250 trips to each route, the two row counts also serve as the expected sizes the benchmarks
// check after a parse.
constexpr int kRoutes = 4000;
constexpr int kTrips = 1'000'000;
constexpr int kAgencies = 60;

// Built on the first call and kept for the process. Callers fetch it before their timing loop, so
// generating and compressing the tables is not measured.
const std::string& nationalFeed() {
  static const std::string zip = [] {
    std::string routes = "route_id,agency_id,route_short_name,route_long_name,route_desc,route_type,route_color,route_text_color\n";
    // The modulo keeps every agency_id within A0 to A59, the ids written to agency.txt below.
    // Route 901 gets agency A1, short name 1 and colour ff1901. The long name holds a comma, so it
    // has to stay quoted.
    for (int i = 0; i < kRoutes; ++i)
      routes += "R" + std::to_string(i) + ",A" + std::to_string(i % kAgencies) + "," + std::to_string(i % 900) +
                ",\"Line " + std::to_string(i) + ", Central Station - Airport\",,3,ff" + std::to_string(1000 + i % 9000) +
                ",ffffff\n";
    std::string trips = "route_id,service_id,trip_id,trip_headsign,trip_short_name,direction_id,block_id,shape_id,"
                        "wheelchair_accessible,bikes_allowed\n";
    // Rows stay below 90 bytes, so 110 per trip lets the whole table grow without reallocating.
    trips.reserve(size_t(kTrips) * 110);
    // Trip ids are unique while the other columns repeat: trip 4001 becomes route R1, service
    // WKDY-6, direction 1, block B571 and shape S4001.
    for (int i = 0; i < kTrips; ++i)
      trips += "R" + std::to_string(i % kRoutes) + ",WKDY-" + std::to_string(i % 17) + ",T" + std::to_string(i) +
               "-2023-11,Central Station via Market Square," + std::to_string(i % 1000) + "," +
               std::to_string(i % 2) + ",B" + std::to_string(i / 7) + ",S" + std::to_string(i % 12000) + ",1,0\n";
    std::string agency = "agency_id,agency_name,agency_url,agency_timezone\n";
    for (int i = 0; i < kAgencies; ++i)
      agency += "A" + std::to_string(i) + ",Regional Transit " + std::to_string(i) + ",https://example.org,Europe/Berlin\n";
    QelZipWriter writer;
    writer.add("agency.txt", agency, {.level = 1});
    writer.add("routes.txt", routes, {.level = 1});
    writer.add("trips.txt", trips, {.level = 1});
    return writer.finish();
  }();
  return zip;
}

// The largest resident set of the process so far, in MiB.
double peakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The value follows the six-character label in kB. atof skips the padding and stops at the unit,
  // so 524288 kB gives 512.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  // Reached when the status file cannot be read or has no such line, as on systems other than
  // Linux.
  return 0;
}

void parseNationalFeed(benchmark::State& state) {
  const std::string& zip = nationalFeed();
  for (auto _ : state) {
    const auto names = QelGtfsStaticNames::parse(zip, "https://example.org/de.zip", QelDate{}, std::nullopt, std::nullopt);
    // Aborting on a wrong count keeps an incomplete parse from being reported as a fast one.
    if (names.trips().size() != size_t(kTrips) || names.routes().size() != size_t(kRoutes)) std::abort();
    benchmark::DoNotOptimize(names);
  }
  state.counters["trips/s"] = benchmark::Counter(double(state.iterations()) * kTrips, benchmark::Counter::kIsRate);
  state.counters["zipMiB"] = double(zip.size()) / (1 << 20);
  // This is a high-water mark for the whole process, so it includes the memory used to generate
  // the feed, not just the parse.
  state.counters["peakRssMiB"] = peakResidentMiB();
}
BENCHMARK(parseNationalFeed)->Unit(benchmark::kMillisecond)->Iterations(3);

// Shared by both cache benchmarks, so the feed is parsed for them once, outside their timing
// loops.
const QelGtfsStaticNames& nationalNames() {
  static const auto names = QelGtfsStaticNames::parse(nationalFeed(), "https://example.org/de.zip", QelDate{},
                                                      std::nullopt, std::nullopt);
  return names;
}

// Measures only the making of the JSON text in memory; nothing is written to disk.
void writeCacheFile(benchmark::State& state) {
  const auto& names = nationalNames();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string json = names.jsonText();
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.counters["jsonMiB"] = double(bytes) / (1 << 20);
}
BENCHMARK(writeCacheFile)->Unit(benchmark::kMillisecond)->Iterations(2);

void readCacheFile(benchmark::State& state) {
  const std::string json = nationalNames().jsonText();
  for (auto _ : state) {
    const auto read = QelGtfsStaticNames::fromJsonText(json);
    // An empty result is tested first, so the trip count is read only from a record that exists.
    if (!read || read->trips().size() != size_t(kTrips)) std::abort();
  }
  state.counters["peakRssMiB"] = peakResidentMiB();
}
BENCHMARK(readCacheFile)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace gtfs_static_bench

BENCHMARK_MAIN();

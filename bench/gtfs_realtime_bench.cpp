// Decoding GTFS-Realtime vehicle-position feeds: Tolvane's wire decoder and feed model (a fresh
// message per document, and one message decoded again, as the reader does from poll to poll), the
// whole reader's work (decoding and mapping to named waypoints, alone and from poll to poll), and,
// when the build found libprotobuf and protoc, libprotobuf's generated parser on the same documents
// (a fresh message per document, and one message reused, its fastest use). The allocator is set up
// as the application sets it up, since what a freed document costs the next one depends on it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/free_memory.h"
#include "feeds/transit/decoders/gtfs_realtime.h"
#include "feeds/transit/decoders/gtfs_realtime_mapping.h"
#include "feeds/transit/decoders/gtfs_realtime_vehicles.h"
#include "tests/support/protobuf_writer.h"

#ifdef QEL_BENCH_LIBPROTOBUF
#include "gtfs_realtime_bench.pb.h"
#endif

namespace gtfs_realtime_bench {

using W = QelProtobufWriter;

// A feed of `count` vehicles as a busy city's agency publishes it: each with its trip, position,
// vehicle descriptor, timestamp, stop and occupancy. `later` seconds on, every vehicle has moved.
std::string feed(int count, int later = 0) {
  W head;
  head.bytes(1, "2.0").varint(2, 0).varint(3, 1'700'000'000 + uint64_t(later));
  W doc;
  doc.message(1, head);
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    W trip;
    trip.bytes(1, "1043" + n + "-WKDY-2023").bytes(2, "08:15:00").bytes(3, "20231114").varint(4, 0);
    trip.bytes(5, std::to_string(i % 180)).varint(6, uint64_t(i % 2));
    W position;
    position.float32(1, 59.9f + float(i % 100) * 0.001f + float(later) * 1e-4f)
        .float32(2, 10.7f + float(i % 97) * 0.001f);
    position.float32(3, float(i % 360)).float32(5, float(i % 20));
    W vehicle;
    vehicle.bytes(1, "V" + n).bytes(2, "Bus " + n);
    W vp;
    vp.message(1, trip).message(2, position).varint(3, uint64_t(i % 40)).varint(4, 2);
    vp.varint(5, 1'699'999'990 + uint64_t(later));
    vp.bytes(7, "STOP" + std::to_string(i % 3000)).message(8, vehicle).varint(9, 1);
    W entity;
    entity.bytes(1, "E" + n).message(4, vp);
    doc.message(2, entity);
  }
  return doc.data();
}

constexpr int kVehicles = 1000;

const std::string& document() {
  static const std::string bytes = feed(kVehicles);
  return bytes;
}

void setCounters(benchmark::State& state) {
  state.counters["entities/s"] = benchmark::Counter(double(state.iterations()) * kVehicles, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
}

void tolvaneDecoder(benchmark::State& state) {
  const std::string& bytes = document();
  for (auto _ : state) {
    QelGtfsRealtime::FeedMessage decoded(bytes);
    if (decoded.entities.size() != size_t(kVehicles)) std::abort();
    benchmark::DoNotOptimize(decoded);
  }
  setCounters(state);
}
BENCHMARK(tolvaneDecoder);

// One message decoded again and again, as the reader decodes every poll's document.
void tolvaneDecoderReused(benchmark::State& state) {
  const std::string& bytes = document();
  QelGtfsRealtime::FeedMessage decoded;
  for (auto _ : state) {
    decoded.decode(bytes);
    if (decoded.entities.size() != size_t(kVehicles)) std::abort();
    benchmark::DoNotOptimize(decoded);
  }
  setCounters(state);
}
BENCHMARK(tolvaneDecoderReused);

std::shared_ptr<const QelGtfsStaticNames> staticNames() {
  QelGtfsStaticNames::Routes routes;
  for (int i = 0; i < 180; ++i) routes.emplace(std::to_string(i), QelGtfsStaticNames::Route{.agencyId = "A", .shortName = "L" + std::to_string(i)});
  return std::make_shared<const QelGtfsStaticNames>("u", QelDate{}, std::nullopt, std::nullopt, std::move(routes),
                                                    QelGtfsStaticNames::Trips{},
                                                    QelGtfsStaticNames::Agencies{{"A", "Harbour Buses"}});
}

const QelDate kNow = QelDate::fromUnixSeconds(1'700'000'100);

// Every document mapped on its own, as if it were the first.
void tolvaneDecoderToWaypoints(benchmark::State& state) {
  const std::string& bytes = document();
  const auto names = staticNames();
  for (auto _ : state) {
    const auto waypoints = QelGtfsRealtimeMapping::waypoints(QelGtfsRealtime::FeedMessage(bytes), names.get(), kNow);
    if (waypoints.size() != size_t(kVehicles)) std::abort();
    benchmark::DoNotOptimize(waypoints.data());
  }
  setCounters(state);
}
BENCHMARK(tolvaneDecoderToWaypoints);

// The reader's whole work on each poll (decoding into the storage of the poll before last, then the
// waypoints with the previous poll's reused): of a feed that did not change since the last poll (0), or
// whose every vehicle moved (1).
void tolvaneReaderPolls(benchmark::State& state) {
  const bool moving = state.range(0) == 1;
  const std::string& bytes = document();
  static const std::string moved = feed(kVehicles, 30);
  const auto names = staticNames();
  QelGtfsRealtimeVehicles vehicles;
  bool odd = false;
  size_t reused = 0;
  for (auto _ : state) {
    odd = moving && !odd;
    vehicles.decode(odd ? moved : bytes);
    const auto waypoints = vehicles.waypoints(names, kNow);
    if (waypoints.size() != size_t(kVehicles)) std::abort();
    reused = vehicles.reused();
    benchmark::DoNotOptimize(waypoints.data());
  }
  setCounters(state);
  state.counters["reused"] = double(reused);
}
BENCHMARK(tolvaneReaderPolls)->Arg(0)->Arg(1);

#ifdef QEL_BENCH_LIBPROTOBUF
void libprotobufFreshMessage(benchmark::State& state) {
  const std::string& bytes = document();
  for (auto _ : state) {
    qel_bench::FeedMessage message;
    if (!message.ParseFromString(bytes) || message.entity_size() != kVehicles) std::abort();
    benchmark::DoNotOptimize(message);
  }
  setCounters(state);
}
BENCHMARK(libprotobufFreshMessage);

void libprotobufReusedMessage(benchmark::State& state) {
  const std::string& bytes = document();
  qel_bench::FeedMessage message;
  for (auto _ : state) {
    if (!message.ParseFromString(bytes) || message.entity_size() != kVehicles) std::abort();
    benchmark::DoNotOptimize(message);
  }
  setCounters(state);
}
BENCHMARK(libprotobufReusedMessage);
#endif

}  // namespace gtfs_realtime_bench

int main(int argc, char** argv) {
  // As the application sets it up: what the heaps keep from one document to the next decides how
  // many pages each decode faults in.
  qelSetUpAllocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

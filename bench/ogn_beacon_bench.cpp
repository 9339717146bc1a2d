// OGN intake on one core: beacon lines already decoded by the APRS decoder through the OGN parser
// and the privacy decision against a loaded device database (and the same with the APRS decoding
// included), and the device database's load of a 30,000-entry list from its cache file.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "feeds/aprs/decoders/aprs_decoder.h"
#include "feeds/ogn/decoders/ogn.h"
#include "feeds/ogn/decoders/ogn_device_database.h"
#include "feeds/ogn/decoders/ogn_privacy.h"

namespace {

// Two benchmarks walk the same 1,000 synthetic beacons in a ring against one shared device
// database; one takes packets decoded beforehand, the other decodes inside the timed loop, so the
// difference between them is the cost of decoding. The third writes a list to a temporary folder
// and loads it afresh in every iteration. The fixed clock reads 12:00:00 UTC, so beacons stamped
// 11:59:00 to 11:59:59 are 1 to 60 seconds old.
const QelDate kNow = QelDate::fromUnixSeconds(1717243200);

// A device list of `count` FLARM entries at addresses 000000, 000001, ...
std::string deviceList(int count) {
  std::string body = "{\"devices\":[";
  for (int i = 0; i < count; ++i) {
    char entry[200];
    // Every fiftieth entry, counted from the first, has "N" for tracked, 600 of 30,000. The comma
    // goes before each entry but the first, which keeps the array valid JSON.
    std::snprintf(entry, sizeof entry,
                  "%s{\"device_type\":\"F\",\"device_id\":\"%06X\",\"aircraft_model\":\"ASK 21\",\"registration\":"
                  "\"D-%04d\",\"cn\":\"K%d\",\"tracked\":\"%s\",\"identified\":\"Y\",\"aircraft_type\":\"1\"}",
                  i ? "," : "", i, i % 10000, i % 100, i % 50 ? "Y" : "N");
    body += entry;
  }
  return body + "]}";
}

// A mix of aircraft beacons (most), trackers, and receiver position and status beacons.
std::vector<std::string> beaconLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 1000; ++i) {
    char line[400];
    // Steps of 37 spread the addresses over the list. Aircraft lines up to i = 810 (address
    // 29,970) fall within the 30,000 entries and later ones lie past its end, so listed and
    // unlisted aircraft both occur; i = 50 gives 1,850, an entry with tracked "N".
    const int address = i * 37;
    switch (i % 10) {
      case 8:
        std::snprintf(line, sizeof line,
                      "RX%04d>OGNSDR,TCPIP*,qAC,GLIDERN2:>1159%02dh v0.2.8.RPI-GPU CPU:0.5 RAM:300.5/900.0MB "
                      "NTP:0.5ms/-5.0ppm +45.0C 3/5Acfts[1h] RF:+54-1.1ppm/-0.16dB/+7.4dB@10km[19481]",
                      i, i % 60);
        break;
      case 9:
        std::snprintf(line, sizeof line,
                      "RX%04d>OGNSDR,TCPIP*,qAC,GLIDERN2:/1159%02dh4337.40NI00133.25E&/A=000100 !W12!", i, i % 60);
        break;
      default:
        std::snprintf(line, sizeof line,
                      "FLR%06X>OGFLR,qAS,LFNW:/1159%02dh43%02d.40N/001%02d.25E'086/007/A=000607 !W01! id06%06X "
                      "-019fpm +0.4rot 55.2dB 2e -4.3kHz gps3x5 s6.01 h03",
                      address, i % 60, i % 60, i % 60, address);
    }
    lines.emplace_back(line);
  }
  return lines;
}

std::optional<QelAprsPacket> decode(const std::string& line) {
  return QelAprsDecoder::decodeTnc2Line(std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()), kNow);
}

// Built once by the static's initialiser, which callers reach before their timed loops, and never
// deleted, so the reference stays valid until the process ends.
QelOgnDeviceDatabase& loadedDatabase() {
  static QelOgnDeviceDatabase* const db = [] {
    const std::string body = deviceList(30000);
    // The lambda keeps its own copy of the list, because the local body is gone once the
    // initialiser returns; it answers from memory, without the network.
    auto* made = new QelOgnDeviceDatabase("", "https://ddb.example/", [body](const QelOgnDeviceDatabase::Request&) {
      QelOgnDeviceDatabase::Response response;
      response.status = 200;
      response.body = body;
      return response;
    });
    made->download(true, kNow);
    return made;
  }();
  return *db;
}

void BM_OgnBeaconsWithPrivacy(benchmark::State& state) {
  const auto lines = beaconLines();
  std::vector<QelAprsPacket> packets;
  // Every line from beaconLines has to decode, as the optional is dereferenced without a test.
  for (const auto& line : lines) packets.push_back(*decode(line));
  const auto& database = loadedDatabase();
  size_t i = 0;
  for (auto _ : state) {
    QelOgn::Report report = QelOgn::parse(packets[i], lines[i], kNow);
    benchmark::DoNotOptimize(QelOgnPrivacy::decide(report, packets[i].source, database, true));
    benchmark::DoNotOptimize(report);
    i = (i + 1) % lines.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OgnBeaconsWithPrivacy);

void BM_OgnLinesDecodedParsedAndJudged(benchmark::State& state) {
  const auto lines = beaconLines();
  const auto& database = loadedDatabase();
  size_t i = 0;
  for (auto _ : state) {
    auto packet = decode(lines[i]);
    QelOgn::Report report = QelOgn::parse(*packet, lines[i], kNow);
    benchmark::DoNotOptimize(QelOgnPrivacy::decide(report, packet->source, database, true));
    i = (i + 1) % lines.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OgnLinesDecodedParsedAndJudged);

void BM_OgnDeviceDatabaseLoad30000(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / ("qel-ogn-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the first load.
  std::ofstream(folder / "ddb.json", std::ios::binary) << deviceList(30000);
  for (auto _ : state) {
    auto database = std::make_unique<QelOgnDeviceDatabase>(folder, "https://ddb.example/", nullptr);
    benchmark::DoNotOptimize(database->loadCached());
    // Freeing the list is not part of loading it.
    state.PauseTiming();
    // Without this reset the destructor would run at the end of the loop body, after timing has
    // resumed, and be counted.
    database.reset();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OgnDeviceDatabaseLoad30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

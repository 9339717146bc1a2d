// Decoding receiver-box aircraft lines into waypoints, the work every ADS-B and UAT reader does per
// line: readsb JSON lines, BaseStation lines (a mix of the transmission types) and dump978 lines,
// plus one API document of many aircraft, and BaseStation velocity lines as remembered for the
// position lines. Each benchmark cycles through lines of different
// aircraft so that nothing is decoded twice in a row.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/json_touch.h"
#include "feeds/adsb/basestation_velocities.h"
#include "feeds/adsb/decoders/adsb_json_document.h"
#include "feeds/adsb/decoders/adsb_report.h"

namespace aircraft_feeds_bench {

constexpr int kLines = 256;
const QelDate kNow = QelDate::fromUnixSeconds(1700000000);

std::string hex(int i) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", 0xa00000 + i * 37);
  return text;
}

std::string readsbAircraft(int i) {
  const std::string n = std::to_string(i);
  return R"({"now":1700000000.1,"hex":")" + hex(i) + R"(","type":"adsb_icao","flight":"UAL)" + n +
         R"(  ","r":"N)" + n + R"(UA","t":"B738","alt_baro":)" + std::to_string(30000 + i * 25) +
         R"(,"alt_geom":)" + std::to_string(30500 + i * 25) + R"(,"gs":451.)" + n +
         R"(,"ias":270,"tas":460,"mach":0.784,"track":)" + std::to_string(i % 360) +
         R"(.25,"track_rate":-0.03,"roll":-1.5,"mag_heading":260.5,"true_heading":272.75,)"
         R"("baro_rate":-64,"geom_rate":-32,"squawk":"1200","emergency":"none","category":"A3",)"
         R"("nav_qnh":1013.6,"nav_altitude_mcp":35008,"nav_heading":270.7,)"
         R"("nav_modes":["autopilot","vnav","tcas"],"lat":37.)" + n + R"(,"lon":-122.)" + n +
         R"(,"nic":8,"rc":186,"seen_pos":0.4,"version":2,"nic_baro":1,"nac_p":9,"nac_v":1,)"
         R"("sil":3,"sil_type":"perhour","gva":2,"sda":2,"alert":0,"spi":0,"mlat":[],"tisb":[],)"
         R"("messages":)" + std::to_string(1000 + i) +
         R"(,"seen":0.1,"rssi":-18.7,"r_dst":42.3,"r_dir":281.4})";
}

std::vector<std::string> readsbLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back(readsbAircraft(i));
  return lines;
}

std::vector<std::string> baseStationLines() {
  const char* bodies[] = {
      "UAL%d  ,,,,,,,,,,,",
      ",37000,,,51.4%d,-0.4%d,,,0,0,0,0",
      ",,451.5,273.%d,,,-64,,,,,",
      ",37000,,,,,,,0,,0,",
      ",36000,,,,,,7700,-1,-1,0,0",
      ",37125H,,,,,,,,,,",
      ",,,,,,,,,,,0",
      ",0,12.5,90,51.47%d,-0.4543%d,,,,,,-1",
  };
  const int types[] = {1, 3, 4, 5, 6, 7, 8, 2};
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) {
    char body[128];
    std::snprintf(body, sizeof body, bodies[i % 8], i, i);
    lines.push_back("MSG," + std::to_string(types[i % 8]) + ",1,1," + hex(i / 8) +
                    ",1,2023/11/14,22:13:20.000,2023/11/14,22:13:20.050," + body);
  }
  return lines;
}

std::vector<std::string> dump978Lines() {
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) {
    const std::string n = std::to_string(i);
    lines.push_back(
        R"({"address":")" + hex(i) + R"(","address_qualifier":"adsb_icao",)"
        R"("airground_state":"airborne","callsign":"N)" + n + R"(ZT","emitter_category":"A1",)"
        R"("flightplan_id":"1200","geometric_altitude":5575,"ground_speed":129.)" + n +
        R"(,"metadata":{"errors":0,"raw_timestamp":1234,"received_at":1700000000.05,)"
        R"("rssi":-22.3},"nac_p":10,"nac_v":1,"nic":8,"north_velocity":-97,"east_velocity":-85,)"
        R"("position":{"lat":45.)" + n + R"(,"lon":-122.)" + n + R"(},"pressure_altitude":)" +
        std::to_string(5000 + i) + R"(,"sil":3,"sil_supplement":"per_hour","true_track":262.5,)"
        R"("vertical_velocity_barometric":-448,"vv_src":"barometric","mops_version":2})");
  }
  return lines;
}

template <class Decode>
void run(benchmark::State& state, const std::vector<std::string>& lines, Decode decode) {
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ % lines.size()];
    auto report = decode(line);
    if (!report) std::abort();
    QelWaypoint waypoint = std::move(*report).waypoint();
    benchmark::DoNotOptimize(waypoint);
    bytes += line.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(int64_t(bytes));
}

void readsbLineToWaypoint(benchmark::State& state) {
  run(state, readsbLines(),
      [](const std::string& line) { return QelAdsbReport::decodeReadsbLine(line, kNow); });
}
BENCHMARK(readsbLineToWaypoint);

// The same through a value tree of the whole line, as the API documents are read.
void readsbLineThroughTreeToWaypoint(benchmark::State& state) {
  run(state, readsbLines(), [](const std::string& line) {
    const auto tree = QelJsonValue::parse(line);
    return QelAdsbReport::decodeReadsb(*tree, kNow, QelAircraft::Format::readsbJson);
  });
}
BENCHMARK(readsbLineThroughTreeToWaypoint);

// The JSON layer alone: our cursor reading every value of the same lines, making nothing.
template <class Lines>
void cursorTouchEveryValue(benchmark::State& state, Lines makeLines) {
  const auto lines = makeLines();
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    const auto& line = lines[i++ % lines.size()];
    benchmark::DoNotOptimize(json_touch::touchLine(line));
    bytes += line.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK_CAPTURE(cursorTouchEveryValue, readsb, readsbLines);

// The report alone, without its waypoint.
void readsbLineToReport(benchmark::State& state) {
  const auto lines = readsbLines();
  size_t i = 0;
  for (auto _ : state) {
    auto report = QelAdsbReport::decodeReadsbLine(lines[i++ % lines.size()], kNow);
    benchmark::DoNotOptimize(report);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(readsbLineToReport);

#ifdef QEL_BENCH_SIMDJSON
// The yardstick: simdjson On-Demand reading every value of the same lines, making nothing.
template <class Lines>
void simdjsonTouchEveryValue(benchmark::State& state, Lines makeLines) {
  const auto lines = simdjson_walk::padded(makeLines());
  simdjson::ondemand::parser parser;
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    const auto& line = lines[i++ % lines.size()];
    benchmark::DoNotOptimize(simdjson_walk::touchLine(parser, line));
    bytes += line.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK_CAPTURE(simdjsonTouchEveryValue, readsb, readsbLines);
#endif

void baseStationLineToWaypoint(benchmark::State& state) {
  run(state, baseStationLines(),
      [](const std::string& line) { return QelAdsbReport::decodeSbs(line, kNow); });
}
BENCHMARK(baseStationLineToWaypoint);

// BaseStation velocity lines (MSG,4) as a reader handles them: decoded, remembered for the
// position lines, made a waypoint. Of `addresses` aircraft in turn, 2,000 lines a second of feed
// time: 100 is a real sky, 65,536 a feed naming a new aircraft on every line, which fills the
// remembered velocities to their bound within the window.
void baseStationVelocityLines(benchmark::State& state) {
  const int addresses = int(state.range(0));
  std::vector<std::string> lines;
  for (int i = 0; i < addresses; ++i) {
    char address[16];
    std::snprintf(address, sizeof address, "%06X", i);
    lines.push_back(std::string("MSG,4,1,1,") + address +
                    ",1,2023/11/14,22:13:20.000,2023/11/14,22:13:20.050,,,451.5,273.5,,,-64,,,,,");
  }
  QelBaseStationVelocities velocities;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i % lines.size()];
    auto report = QelAdsbReport::decodeSbs(line, kNow);
    if (!report) std::abort();
    velocities.apply(*report, kNow + double(i) / 2000);
    QelWaypoint waypoint = std::move(*report).waypoint();
    benchmark::DoNotOptimize(waypoint);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(baseStationVelocityLines)->ArgName("addresses")->Arg(100)->Arg(65536);

void dump978LineToWaypoint(benchmark::State& state) {
  run(state, dump978Lines(),
      [](const std::string& line) { return QelAdsbReport::decodeDump978Line(line, kNow); });
}
BENCHMARK(dump978LineToWaypoint);

void dump978LineThroughTreeToWaypoint(benchmark::State& state) {
  run(state, dump978Lines(), [](const std::string& line) {
    const auto tree = QelJsonValue::parse(line);
    return QelAdsbReport::decodeDump978(*tree, kNow);
  });
}
BENCHMARK(dump978LineThroughTreeToWaypoint);

BENCHMARK_CAPTURE(cursorTouchEveryValue, dump978, dump978Lines);
#ifdef QEL_BENCH_SIMDJSON
BENCHMARK_CAPTURE(simdjsonTouchEveryValue, dump978, dump978Lines);
#endif

// One poll answer of 500 aircraft, decoded into waypoints.
void apiDocumentToWaypoints(benchmark::State& state) {
  std::string document = R"({"now":1700000000000,"total":500,"msg":"No error","ac":[)";
  for (int i = 0; i < 500; ++i) document += (i ? "," : "") + readsbAircraft(i % kLines);
  document += "]}";
  for (auto _ : state) {
    auto parsed = QelAdsbJsonDocument::parse(document, kNow);
    if (!parsed || parsed->second.size() != 500) std::abort();
    for (auto& report : parsed->second) {
      QelWaypoint waypoint = std::move(report).waypoint();
      benchmark::DoNotOptimize(waypoint);
    }
  }
  state.SetItemsProcessed(state.iterations() * 500);
  state.SetBytesProcessed(int64_t(state.iterations() * document.size()));
}
BENCHMARK(apiDocumentToWaypoints);

}  // namespace aircraft_feeds_bench

BENCHMARK_MAIN();


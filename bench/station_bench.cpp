// Stored JSON form of a fully populated APRS station record: writing, reading, and the whole round
// trip through JSON text as the history does it; and the merge a track runs per packet.

#include <benchmark/benchmark.h>

#include <string>

#include "common/json_value.h"
#include "model/aprs/station.h"

namespace station_bench {

// One hand-filled record feeds four benchmarks: three time its conversion to JSON text, back from
// text, and both together, and the fourth merges a second copy into it again and again. Inputs are
// made before each timed loop, so building them is not counted. Times are fixed millisecond
// values, so every run starts from the same data, and only the merge moves its clock on.
QelDate at(int64_t unixMillis) { return QelDate::fromUnixMillis(unixMillis); }

QelStation fullStation() {
  QelStation s;
  s.kind = QelStation::Kind::object;
  s.originator = "N0CALL-9";
  s.destination = "APDR16";
  s.deviceVendor = "Vendor";
  s.deviceModel = "Model";
  s.deviceClass = "app";
  s.deviceOS = "Android";
  s.canMessage = true;
  s.symbol = QelAprsSymbol{"/", ">", QelAprsSymbol::Source::information};
  s.isKilled = false;
  s.objectTimestamp = at(1700000001000);
  s.reportedTime = at(1700000002000);
  s.timeForm = QelStation::TimeForm::dhmZulu;
  s.positionForm = QelStation::PositionForm::compressed;
  s.ambiguity = 0;
  s.daoDatum = "W";
  s.daoPrecision = "!W12!";
  s.gpsFixCurrent = true;
  s.nmeaSource = "GGA";
  s.compressionOrigin = "software";
  s.altitude = 1234;
  s.course = 270;
  s.speed = 35;
  s.phg = QelStation::PHG{25, 80, 3, 90, 4, 12.5};
  s.rangeMiles = 6.25;
  s.frequencyMHz = 146.52;
  s.toneHz = 88.5;
  s.offsetKHz = -600;
  s.comment = "Mobile station on the way home, monitoring 146.520";
  s.status = "On air";
  s.statusReceived = at(1700000004000);
  s.capabilities = QelStation::Capabilities{{"IGATE", ""}, {"MSG_CNT", "12"}, {"LOC_CNT", "40"}};
  s.path = QelAprsPath{{{"N0DIG-1", true}, {"WIDE1", true}, {"WIDE2-1", false}}, "GATE-1",
                       std::nullopt, "qAR", std::nullopt};
  s.heardDirect = false;
  QelStationWeather w;
  w.windDirection = 220;
  w.windSpeed = 5.5;
  w.windGust = 12.0;
  w.temperature = 68.5;
  w.rainLastHour = 0.01;
  w.humidity = 87;
  w.pressure = 1013.2;
  w.observed = at(1700000000000);
  s.weather = w;
  // The third of the five channels is empty while its neighbours have values, so the JSON form has
  // to carry a gap in the middle.
  s.telemetry = QelTelemetry{42, std::nullopt, {1.5, 2.25, std::nullopt, 4.0, 5.0},
                             std::vector<bool>{true, false, true, false, true, false, true, false},
                             false, "t", at(1700000005000)};
  // Three equations for five channels: with APRS coefficients a, b, c giving a*v*v + b*v + c, {0,
  // 0.1, -40} turns a raw 650 into 25.
  s.telemetryDefinition = QelTelemetryDefinition{
      std::vector<std::string>{"Vbat", "Temp", "Pres", "Hum", "Wind"},
      std::vector<std::string>{"V", "C", "hPa", "%", "m/s"},
      std::vector<QelTelemetryDefinition::Equation>{{0, 0.01, 0}, {0, 0.1, -40}, {0, 1, 900}},
      std::vector<bool>{true, true, true, true, true, true, true, true},
      "Weather", at(1700000006000), at(1700000007000), at(1700000008000), at(1700000009000)};
  s.lastDataType = "!";
  s.packetCounts = {{"position", 300}, {"status", 12}, {"telemetry", 40}, {"weather", 20}};
  s.received = at(1700000010000);
  // Sample text only: the members above are set by hand and not parsed from it.
  s.lastInformation = "!4903.50N/07201.75W>088/036/A=001234 Mobile station on the way home";
  return s;
}

void BM_StationToJsonText(benchmark::State& state) {
  const QelStation station = fullStation();
  for (auto _ : state) benchmark::DoNotOptimize(station.toJson().jsonText());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StationToJsonText);

void BM_StationFromJsonText(benchmark::State& state) {
  // Written once before the loop, so that only parsing and rebuilding are timed; its length also
  // gives the bytes per second. The parse result is dereferenced without a test, which relies on
  // toJson having produced the text.
  const std::string text = fullStation().toJson().jsonText();
  for (auto _ : state) benchmark::DoNotOptimize(QelStation::fromJson(*QelJsonValue::parse(text)));
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StationFromJsonText);

// One write and one read back through text: the history's per-record cost.
void BM_StationJsonRoundTrip(benchmark::State& state) {
  const QelStation station = fullStation();
  for (auto _ : state) {
    const std::string text = station.toJson().jsonText();
    benchmark::DoNotOptimize(QelStation::fromJson(*QelJsonValue::parse(text)));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StationJsonRoundTrip);

void BM_StationMerge(benchmark::State& state) {
  QelStation held = fullStation();
  QelStation incoming = fullStation();
  // The incoming record stands for a single packet, so it counts one position instead of the 372
  // packets that held starts with.
  incoming.packetCounts = {{"position", 1}};
  for (auto _ : state) {
    // The held record carries over between iterations, so each merge gets a packet received one
    // second after the last; the first comes one second after held's own time.
    incoming.received = *incoming.received + 1.0;
    held.merge(incoming);
    benchmark::DoNotOptimize(held);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StationMerge);

}  // namespace station_bench

BENCHMARK_MAIN();

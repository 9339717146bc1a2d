// Round trips of a fully populated vessel record through its stored JSON form: write the text,
// then parse it and decode the record again, as the history does for every stored ship track.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "model/records/vessel.h"

namespace vessel_json_bench {

// Builds one vessel record with a weather report inside it and times its way to JSON text and
// back, whole and in parts. The benchmarks share no state: each calls fullVessel for itself before
// its timed loop, so filling the fields is not measured. Writing goes from record to JSON value to
// text, and reading takes the same steps backwards. Setting the whole write or read against its
// text-only counterpart shows what the record's own conversion adds.
QelVessel fullVessel() {
  QelWeather w;
  w.location = QelLocation{53.5, 8.125};
  w.day = 17, w.hour = 23, w.minute = 59;
  w.windSpeed = 12, w.windGust = 20, w.windDirection = 270, w.gustDirection = 280;
  w.airTemperature = -3.5, w.humidity = 88, w.dewPoint = -5.2;
  w.pressure = 1013, w.pressureTendency = 2, w.visibility = 4.5, w.visibilityIsAtLeast = true;
  w.waterLevel = -0.25, w.waterLevelTrend = 1, w.currentSpeed = 1.5, w.currentDirection = 90;
  w.waveHeight = 2.5, w.wavePeriod = 8, w.waveDirection = 300;
  w.swellHeight = 1.25, w.swellPeriod = 12, w.swellDirection = 310, w.seaState = 5;
  w.waterTemperature = 7.5, w.precipitation = 3, w.salinity = 35.5, w.ice = 0;

  QelVessel v;
  v.station = QelVessel::Station::classA;
  v.name = "NORDERNEY WESTERN APPROACH";
  v.callsign = "DABC";
  v.imo = 9123456, v.shipType = 70, v.aidType = 30, v.aisVersion = 2;
  v.vendorId = "SRT", v.unitModel = 3, v.unitSerial = 12345, v.mothershipMmsi = "981234567";
  v.isOwnShip = true;
  v.toBow = 100, v.toStern = 20, v.toPort = 5, v.toStarboard = 7, v.fixDevice = 1;
  v.destination = "HAMBURG";
  v.etaMonth = 12, v.etaDay = 24, v.etaHour = 18, v.etaMinute = 30;
  v.draught = 9.5, v.dataTerminalReady = true, v.navigationStatus = 0, v.rateOfTurn = -127;
  v.speedOverGround = 12.3, v.courseOverGround = 359.9, v.trueHeading = 358;
  v.positionAccuracy = true, v.utcSecond = 61, v.maneuver = 1, v.raim = false, v.assigned = false;
  v.altitude = 4094, v.isLongRange = true, v.gnssPosition = true;
  v.carrierSense = true, v.hasDisplay = false, v.hasDsc = true, v.wholeBand = true;
  v.acceptsChannelManagement = false, v.offPosition = false, v.virtualAid = true;
  v.utcTime = QelDate::fromUnixMillis(1765900000000);
  v.safetyText = "ICE ADVISORY FOR THE OUTER JADE";
  // This time and the one in received end in 234 and 345 milliseconds, while utcTime is a whole
  // second, so the stored form meets both cases.
  v.safetyTextReceived = QelDate::fromUnixMillis(1765900001234);
  v.safetyTextDestination = "211000000";
  v.weather = w;
  v.channel = "B", v.repeatIndicator = 3, v.lastMessageType = 21;
  v.messageCounts = {{1, 1200}, {5, 40}, {8, 3}, {21, 4}};
  v.received = QelDate::fromUnixMillis(1765900002345);
  return v;
}

void BM_VesselJsonRoundTrip(benchmark::State& state) {
  const QelVessel vessel = fullVessel();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = qelRecordToJsonText(vessel);
    QelVessel back = qelRecordFromJsonText<QelVessel>(text);
    benchmark::DoNotOptimize(back);
    // Adds the text's length once per pass, though the text is both written and parsed: 100 passes
    // over 1,500 bytes would count 150,000, not 300,000.
    bytes += text.size();
  }
  // The timing stops when the loop ends, so this extra round trip is not in the figures. One check
  // is enough because every pass converts the same record.
  if (!(qelRecordFromJsonText<QelVessel>(qelRecordToJsonText(vessel)) == vessel))
    std::abort();  // a benchmark of a broken round trip measures nothing
  state.SetBytesProcessed(int64_t(bytes));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VesselJsonRoundTrip);

void BM_VesselJsonWrite(benchmark::State& state) {
  const QelVessel vessel = fullVessel();
  // The JSON value is a temporary, so building and freeing it are timed along with writing the
  // text.
  for (auto _ : state) benchmark::DoNotOptimize(vessel.toJson().jsonText());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VesselJsonWrite);

void BM_VesselJsonRead(benchmark::State& state) {
  const std::string text = fullVessel().toJson().jsonText();
  // The parsed value lives until the end of the full expression, so it outlasts the decoding that
  // reads from it.
  for (auto _ : state) benchmark::DoNotOptimize(QelVessel::fromJson(*QelJsonValue::parse(text)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VesselJsonRead);

// The shares of the JSON value itself, for comparison: writing a built tree, parsing the text.
void BM_VesselJsonTextOfBuiltTree(benchmark::State& state) {
  // Built once outside the loop, so toJson is left out of the timing.
  const QelJsonValue json = fullVessel().toJson();
  for (auto _ : state) benchmark::DoNotOptimize(json.jsonText());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VesselJsonTextOfBuiltTree);

void BM_VesselJsonParseOnly(benchmark::State& state) {
  const std::string text = fullVessel().toJson().jsonText();
  // The result is dropped on each pass, so freeing the parsed value counts too, as it does in
  // BM_VesselJsonRead.
  for (auto _ : state) benchmark::DoNotOptimize(QelJsonValue::parse(text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VesselJsonParseOnly);

}  // namespace vessel_json_bench

BENCHMARK_MAIN();

// Writing and reading back the stored JSON form of a fully populated aircraft record, the work the
// history does for every recorded aircraft point.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "common/json_value.h"
#include "model/records/aircraft.h"

namespace aircraft_json_bench {

// The adjoining raw strings join into one JSON text. It has to stay valid JSON, since
// fullAircraft() dereferences the parse result directly. A field added to the record is measured
// with a value only once it is added here too.
constexpr const char* kFullAircraft =
    R"({"addressType":"adsb_icao","callsign":"UAL123","category":"A3","adsbVersion":2,)"
    R"("registration":"N12345","typeCode":"B738","typeDescription":"BOEING 737-800",)"
    R"("owner":"United Airlines","year":"2015","dbFlags":1,"baroAltitude":35000,)"
    R"("geomAltitude":35575,"onGround":false,"baroRate":-64,"geomRate":-32,"groundSpeed":451.5,)"
    R"("indicatedAirspeed":270,"trueAirspeed":460,"mach":0.784,"track":273.25,)"
    R"("calculatedTrack":273.5,"trackRate":-0.03,"roll":-1.5,"magneticHeading":260.5,)"
    R"("trueHeading":272.75,"selectedAltitudeMcp":35008,"selectedAltitudeFms":35000,)"
    R"("selectedHeading":270.7,"altimeterSetting":1013.6,"navModes":["autopilot","vnav","tcas"],)"
    R"("squawk":"1200","emergency":"lifeguard","alert":true,"spi":false,)"
    R"("acasAdvisory":{"advisory":"Climb","complement":"Do not pass below",)"
    R"("threatAddress":"A1B2C3","ara":"1000000","rac":"0100","rat":false,"mte":true,"tti":"1",)"
    R"("downlinkFormat":16,"bytes":"E2C","message":"8DA1","at":1765900000123},)"
    R"("nic":8,"radiusOfContainment":186,"nicBaro":1,"nacPosition":9,"nacVelocity":1,"sil":3,)"
    R"("silType":"perhour","gva":2,"sda":2,"positionAge":0.4,)"
    R"("lastPosition":{"location":{"latitude":37.5,"longitude":-122.25},"nic":7,)"
    R"("radiusOfContainment":371,"age":12.5},"gpsOkBefore":1765899990000,)"
    R"("gpsOkLocation":{"latitude":37.25,"longitude":-122},)"
    R"("roughLocation":{"latitude":36.5,"longitude":-121.75},"mlatFields":["lat","lon"],)"
    R"("tisbFields":["callsign"],"windDirection":250,"windSpeed":45,)"
    R"("outsideAirTemperature":-52,"totalAirTemperature":-25,"messages":12345,)"
    R"("messageAge":0.1,"rssi":-18.7,"receiverDistance":42.3,"receiverBearing":281.4,)"
    R"("pointDistance":12.125,"pointBearing":90.5,"extras":{"foo":"3","zz":"x"},)"
    R"("format":"readsbJson","received":1765900001000,"sbsCounts":{"1":5,"3":2},)"
    R"("uat":{"addressQualifier":"tisb_icao","airGroundState":"supersonic",)"
    R"("northVelocity":-120,"eastVelocity":35,"verticalRateSource":"barometric","length":15,)"
    R"("width":11.5,"gpsLateralOffset":-2,"gpsLongitudinalOffset":4,"gpsOffsetApplied":true,)"
    R"("utcCoupled":true,"uplinkFeedback":7,"tisbSiteId":14,"mopsVersion":2,"transmitMso":38,)"
    R"("receivesUat":true,"receives1090":false,"tcasOperational":true,)"
    R"("tcasAdvisoryActive":false,"identActive":true,"atcServices":false,"singleAntenna":true,)"
    R"("nicSupplement":false,"rssi":-25.5,"correctedErrors":3,"received":1765900002500,)"
    R"("rawTimestamp":123456789,"messageCounts":{"adsb_icao":2,"unknown":1}},)"
    R"("datalink":{"messageCount":3,"firstMessage":1765900000000,"lastMessage":1765900600250,)"
    R"("lastLabel":"H1","links":["ACARS","VDL2"],"registration":".N123UA","flight":"UA0123",)"
    R"("departure":"KSFO","destination":"KORD","eta":"1712","gateOut":"1203",)"
    R"("wheelsOff":"1215","wheelsOn":"1650","gateIn":"1701","eventsHeard":1765900500000,)"
    R"("currentLink":"VDL2","currentLinkEstablished":true,"currentLinkTime":"120512",)"
    R"("availableLinks":["HF","SATCOM"],"lastAdsc":1765900400000,"lastCpdlc":1765900300000}})";

// Parsed on the first call and kept for the whole run. The benchmarks call this before their
// loops, so that first parse is never timed.
const QelAircraft& fullAircraft() {
  static const QelAircraft aircraft = QelAircraft::fromJson(*QelJsonValue::parse(kFullAircraft));
  return aircraft;
}

// One iteration is a whole round trip: record to text, and text to a new record. The bytes counted
// are those of the text written, once per trip and not again for the reading.
void writeAndRead(benchmark::State& state) {
  const QelAircraft& aircraft = fullAircraft();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = qelRecordToJsonText(aircraft);
    QelAircraft back = qelRecordFromJsonText<QelAircraft>(text);
    benchmark::DoNotOptimize(back);
    bytes += text.size();
  }
  // Checked once after the loop, so the comparison costs no measured time. A field lost or changed
  // on the way stops the program. The reference record itself came through fromJson(), so a key of
  // kFullAircraft which that ignores would be absent on both sides and go unnoticed here.
  if (qelRecordFromJsonText<QelAircraft>(qelRecordToJsonText(aircraft)) != aircraft) std::abort();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(writeAndRead);

// Goes through the value tree explicitly, where writeAndRead calls qelRecordToJsonText(), so this
// time and that of readOnly need not add up to the round trip. It covers the same work as
// stageRecordToValue and stageValueToText together.
void writeOnly(benchmark::State& state) {
  const QelAircraft& aircraft = fullAircraft();
  for (auto _ : state) benchmark::DoNotOptimize(aircraft.toJson().jsonText());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(writeOnly);

void readOnly(benchmark::State& state) {
  // The text is made once outside the loop, so only parsing and filling the record are timed, the
  // work of stageTextToValue and stageValueToRecord together.
  const std::string text = fullAircraft().toJson().jsonText();
  for (auto _ : state) {
    QelAircraft back = QelAircraft::fromJson(*QelJsonValue::parse(text));
    benchmark::DoNotOptimize(back);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(readOnly);

// The four stages of a round trip, to see where the time goes.
void stageRecordToValue(benchmark::State& state) {
  const QelAircraft& aircraft = fullAircraft();
  // The temporary tree is destroyed within the iteration, so the time includes freeing it. The
  // stages set no item count; an iteration handles one record, so its time is already the time per
  // record.
  for (auto _ : state) benchmark::DoNotOptimize(aircraft.toJson());
}
BENCHMARK(stageRecordToValue);

void stageValueToText(benchmark::State& state) {
  // Built ahead of the loop, to keep the cost of making the tree out of this stage.
  const QelJsonValue value = fullAircraft().toJson();
  for (auto _ : state) benchmark::DoNotOptimize(value.jsonText());
}
BENCHMARK(stageValueToText);

void stageTextToValue(benchmark::State& state) {
  const std::string text = fullAircraft().toJson().jsonText();
  // Parsing alone, with the release of the parsed tree included, as no record is made from it.
  for (auto _ : state) benchmark::DoNotOptimize(QelJsonValue::parse(text));
}
BENCHMARK(stageTextToValue);

void stageValueToRecord(benchmark::State& state) {
  // The tree is const and shared by the iterations, so each one reads the same whole value.
  const QelJsonValue value = fullAircraft().toJson();
  for (auto _ : state) {
    QelAircraft back = QelAircraft::fromJson(value);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(stageValueToRecord);

}  // namespace aircraft_json_bench

BENCHMARK_MAIN();

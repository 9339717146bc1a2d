// Detail texts of an APRS station as the inspector and traffic list ask for them on each refresh:
// every section of a fully populated station with its messages, and the one-line traffic detail;
// and, for comparison, every section of a fully populated glider.

#include <benchmark/benchmark.h>

#include <QtCore/QLocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/aprs/aprs_message.h"
#include "model/aprs/station.h"
#include "model/records/glider.h"
#include "ui/details/aprs_sections.h"
#include "ui/details/aprs_texts.h"
#include "ui/details/glider_sections.h"

namespace aprs_texts_bench {

const QelDate kNoon = QelDate::fromUnixMillis(1709647402'000);

QelStation fullStation() {
  QelStation s;
  s.kind = QelStation::Kind::station;
  s.symbol = QelAprsSymbol{"/", ">", QelAprsSymbol::Source::destination};
  s.destination = "APY05D";
  s.deviceVendor = "Yaesu";
  s.deviceModel = "FT5D";
  s.deviceClass = "ht";
  s.deviceOS = "RTOS";
  s.unknownMicESuffix = "_Z";
  s.canMessage = true;
  s.reportedTime = kNoon;
  s.timeForm = QelStation::TimeForm::dhmZulu;
  s.positionForm = QelStation::PositionForm::micE;
  s.ambiguity = 2;
  s.daoDatum = "W";
  s.daoPrecision = "base91";
  s.gridSquare = "JO59jw";
  s.gpsFixCurrent = false;
  s.nmeaSource = "GPS";
  s.compressionOrigin = "software";
  s.altitude = 12345;
  s.course = 225;
  s.speed = 35;
  s.lowercaseHemisphere = true;
  s.nmeaSentence = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
  s.phg = QelStation::PHG{25, 1280, 6, 90, 4, 12.3};
  s.rangeMiles = 5.25;
  s.dfs = QelStation::DFS{3, 20, 3, std::nullopt};
  s.dfBearing = 87;
  s.dfHits = 5;
  s.dfRangeMiles = 3.5;
  s.dfQuality = 6;
  s.frequencyMHz = 146.52;
  s.frequencyFromText = true;
  s.toneHz = 100;
  s.dcs = 23;
  s.offsetKHz = -600;
  s.frequencyRangeMiles = 25;
  s.beamHeading = 270;
  s.erpWatts = 50;
  s.comment = "On the road again";
  QelAprsPath path;
  path.hops = {{"N0DIGI", true}, {"WIDE2-1", true}, {"WIDE3", false}};
  path.gateway = "IGATE";
  path.qConstruct = "qAR";
  path.innerPath = "WIDE1-1";
  s.path = path;
  s.heardDirect = true;

  QelStationWeather w;
  w.windDirection = 90;
  w.windSpeed = 12.3;
  w.windGust = 20;
  w.temperature = 71.6;
  w.rainLastHour = 0.1;
  w.rainLast24Hours = 1.25;
  w.rainSinceMidnight = 0.5;
  w.humidity = 55;
  w.pressure = 1013.25;
  w.luminosity = 450;
  w.snowLast24Hours = 2;
  w.rainCounter = 1234;
  w.radiation = 1234.6;
  w.floodLevel = 3.4;
  w.batteryVolts = 12.6;
  w.deviceType = "WX-1";
  w.observed = kNoon;
  w.software = "w";
  w.unitType = "Dvs";
  w.rawFormat = "positionless";
  w.remainder = "xyz";
  QelStationWeather::Storm storm;
  storm.type = "HC";
  storm.sustainedKnots = 90;
  storm.gustKnots = 110;
  storm.pressureMbar = 960;
  storm.hurricaneRadius = 25;
  storm.stormRadius = 100;
  storm.galeRadius = 150;
  w.storm = storm;
  s.weather = w;

  QelTelemetryDefinition d;
  d.project = "Solar";
  d.names = std::vector<std::string>{"Battery", "", "Temp", "", "", "Door"};
  d.units = std::vector<std::string>{"V", "", "C", "", "", "open"};
  d.equations =
      std::vector<QelTelemetryDefinition::Equation>{{0, 0.1, 0}, {0, 1, 0}, {0, 0.5, -20}};
  d.bitSense = std::vector<bool>{true};
  d.unitsReceived = kNoon;
  s.telemetryDefinition = d;
  QelTelemetry t;
  t.sequence = 42;
  t.analog = {123.0, 7.0, 80.0, std::nullopt, 2.5};
  t.digital = std::vector<bool>{true, false, true, false, true, false, true, false};
  t.isBase91 = true;
  t.comment = "hello";
  s.telemetry = t;

  s.status = "On the air";
  s.statusTime = kNoon;
  s.statusReceived = kNoon;
  s.beaconText = "Beacon";
  s.capabilities = QelStation::Capabilities{{"MSG_CNT", "12"}, {"IGATE", ""}, {"LOC_CNT", "40"}};
  s.micEMessage = "En Route";
  s.micEType = " ";
  s.micEPathCode = 2;
  s.micEStatusText = "Hi";
  s.userDefinedId = "A";
  s.userDefinedType = "B";
  s.userDefinedData = "xyz";
  s.query = "APRSD";
  s.lastInvalidData = "junk";
  s.area = QelAreaObject{12, 12, 0.5, 2.25, 3};
  s.signpost = "55";
  s.lastDataType = "micE";
  s.packetCounts = {{"position", 5}, {"status", 5}, {"micE", 9}, {"message", 3}, {"ack", 2}};
  s.received = kNoon;
  s.lastInformation = "`abc";
  return s;
}

std::vector<QelAprsMessage> messages() {
  std::vector<QelAprsMessage> out;
  for (int i = 0; i < 12; ++i) {
    QelAprsMessage m;
    m.kind = i % 4 == 3 ? QelAprsMessage::Kind::ack : QelAprsMessage::Kind::message;
    m.sender = i % 2 ? "K1ABC" : "N0CALL-9";
    m.addressee = i % 2 ? "N0CALL-9" : "K1ABC";
    m.text = "Message number " + std::to_string(i);
    m.number = std::to_string(i);
    m.received = kNoon;
    out.push_back(m);
  }
  return out;
}

QelGlider fullGlider() {
  QelGlider g;
  g.toCall = "OGFLR";
  g.address = "DDA5BA";
  g.addressType = 2;
  g.aircraftType = 1;
  g.idDetails = "0x06";
  g.registration = "D-KXYZ";
  g.competitionNumber = "XY";
  g.aircraftModel = "ASG 29";
  g.deviceCategory = 1;
  g.deviceType = "F";
  g.identified = true;
  g.inDeviceDatabase = true;
  g.adsbCategory = "B1";
  g.squawk = "7000";
  g.reported = kNoon;
  g.climbRate = 394;
  g.turnRate = 0.5;
  g.flightLevel = 85.43;
  g.heightAboveGround = 1234;
  g.gpsHorizontal = 3;
  g.gpsVertical = 5;
  g.signal = 12.25;
  g.bitErrors = 2;
  g.frequencyOffset = -1.4;
  g.heard = std::vector<std::string>{"FLR1", "FLR2", "FLR3"};
  g.receiver = "Koenigsdf";
  g.qConstruct = "qAS";
  g.messageCounts = QelGlider::Counts{{"OGFLR", 1500}, {"APRS", 2}};
  g.softwareVersion = "7.20";
  g.hardwareVersion = "3";
  g.received = kNoon;
  g.lastInformation = "FLRDDA5BA>OGFLR,qAS,Koenigsdf:/114500h4807.03N/01131.00E'086/007/A=001234";
  return g;
}

void BM_StationDetailSections(benchmark::State& state) {
  const QelStation station = fullStation();
  const auto list = messages();
  qelDetailSections(station, "N0CALL-9", list);  // loads the symbol index and device table once
  for (auto _ : state) benchmark::DoNotOptimize(qelDetailSections(station, "N0CALL-9", list));
}
BENCHMARK(BM_StationDetailSections);

void BM_StationTrafficDetail(benchmark::State& state) {
  QelStation station = fullStation();
  station.weather.reset();
  for (auto _ : state) benchmark::DoNotOptimize(qelTrafficDetail(station));
}
BENCHMARK(BM_StationTrafficDetail);

void BM_GliderDetailSections(benchmark::State& state) {
  const QelGlider glider = fullGlider();
  for (auto _ : state) benchmark::DoNotOptimize(qelDetailSections(glider, "FLRDDA5BA"));
}
BENCHMARK(BM_GliderDetailSections);

}  // namespace aprs_texts_bench

int main(int argc, char** argv) {
  // The shipped APRS tables, unless the caller points elsewhere.
  setenv("TOLVANE_RESOURCES", QEL_TEST_DATA_DIR "/aprs", 0);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

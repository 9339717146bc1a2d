// Detail texts of an APRS station as the inspector and traffic list ask for them on each refresh:
// every section of a fully populated station with its messages, and the one-line traffic detail;
// and, for comparison, every section of a fully populated glider.

#include <benchmark/benchmark.h>

#include <QtCore/QLocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/qt/default_display_locale.h"
#include "model/aprs/aprs_message.h"
#include "model/aprs/station.h"
#include "model/records/glider.h"
#include "texts/aprs_sections.h"
#include "texts/aprs_texts.h"
#include "texts/glider_sections.h"
#include "tests/support/full_records.h"

namespace aprs_texts_bench {

// Times the building of display text from records held in memory. Each benchmark makes its record
// once, before the timed loop, so the loop measures the text functions and not the filling of
// fields. One fixed instant stamps the messages, the station and the glider, which keeps the input
// the same from run to run. The resource folder and the locales are process-wide state that main
// sets before any benchmark runs.
const QelDate kNoon = QelDate::fromUnixMillis(1709647402'000);

QelStation fullStation() { return qelFullStation(kNoon); }

// Odd entries go from K1ABC to N0CALL-9 and even ones the other way, so the list holds both
// directions for the station id the benchmark passes. Every fourth entry is an acknowledgement: i
// = 3, 7 and 11, all odd, hence all from K1ABC.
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
  // Carries the same address as g.address, and its sender is the id that BM_GliderDetailSections
  // passes; change the three together.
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
  // Times the one-line detail of a station without weather data.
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

// The final 0 passed to setenv keeps a TOLVANE_RESOURCES value that is already set.
int main(int argc, char** argv) {
  // The shipped APRS tables, unless the caller points elsewhere.
  setenv("TOLVANE_RESOURCES", QEL_TEST_DATA_DIR "/aprs", 0);
  qelInstallDefaultDisplayLocale();
  // Fixes Qt's default number and date formats, whatever the machine's locale.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // Removes the flags it knows from argv, so whatever is left is unrecognized and ends the program
  // with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The detail texts run for every visible row and map label on every refresh: the name, altitude
// and climb arrow of every track, and the full inspector sections of one busy aircraft.

#include <benchmark/benchmark.h>

#include <QtCore/QLocale>
#include <cstdio>
#include <string>
#include <vector>

#include "model/track.h"
#include "ui/details/aircraft_sections.h"
#include "ui/details/display_formats.h"
#include "ui/details/track_names.h"

namespace detail_texts_bench {

const QelDate kNoon = QelDate::fromUnixMillis(1709647402'000);

// A mix like a busy receiver's: most aircraft send a callsign, some are known only by their
// address (US ones then get a derived N-number), a few by a non-ICAO address.
std::vector<QelTrack> tracks(size_t count) {
  std::vector<QelTrack> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    char address[16];
    const unsigned base = i % 3 == 0 ? 0xA00001u : 0x3C0000u;
    std::snprintf(address, sizeof address, "%s%06X", i % 50 == 0 ? "~" : "",
                  unsigned(base + i * 7) & 0xFFFFFFu);
    QelTrack track = QelTrack::make(address, "adsb", std::nullopt, std::nullopt, kNoon);
    if (i % 4 != 0) track.callsign = "DLH" + std::to_string(i % 1000) + "  ";
    track.altitude = int64_t(i * 37 % 45000) - 500;
    QelAircraft aircraft;
    if (i % 2 == 0) aircraft.baroRate = int64_t(i % 5000) - 2500;
    if (i % 3 == 0) aircraft.geomRate = int64_t(i % 300) - 150;
    track.aircraft = aircraft;
    out.push_back(std::move(track));
  }
  return out;
}

QelAircraft fullAircraft() {
  QelAircraft a;
  a.addressType = QelAircraft::AddressType{"adsb_icao"};
  a.callsign = "DLH4AB";
  a.category = "A3";
  a.adsbVersion = 2;
  a.registration = "D-AIKO";
  a.typeCode = "A333";
  a.typeDescription = "Airbus A330-300";
  a.owner = "Lufthansa";
  a.year = "2004";
  a.dbFlags = 15;
  a.baroAltitude = 36150;
  a.geomAltitude = 36275;
  a.onGround = false;
  a.baroRate = -1216;
  a.geomRate = 64;
  a.groundSpeed = 451.3;
  a.indicatedAirspeed = 262;
  a.trueAirspeed = 470;
  a.mach = 0.8;
  a.track = 44.5;
  a.calculatedTrack = 44.1;
  a.trackRate = -0.25;
  a.roll = 1.5;
  a.magneticHeading = 40.2;
  a.trueHeading = 42;
  a.selectedAltitudeMcp = 36000;
  a.selectedAltitudeFms = 38000;
  a.selectedHeading = 45;
  a.altimeterSetting = 1013.25;
  a.navModes = std::vector<std::string>{"autopilot", "vnav", "althold", "lnav", "tcas"};
  a.squawk = "7700";
  a.emergency = QelAircraft::Emergency::general;
  a.alert = true;
  a.spi = true;
  QelAcasAdvisory ra;
  ra.advisory = "Climb";
  ra.complement = "Do not descend";
  ra.threatAddress = "4CA2D1";
  ra.ara = "4100";
  ra.rac = "0";
  ra.rat = false;
  ra.mte = false;
  ra.tti = "1";
  ra.downlinkFormat = 16;
  ra.bytes = "E1990000 12345678";
  ra.message = "RA climb";
  ra.at = kNoon;
  a.acasAdvisory = ra;
  a.nic = 8;
  a.radiusOfContainment = 186;
  a.nicBaro = 1;
  a.nacPosition = 9;
  a.nacVelocity = 2;
  a.sil = 3;
  a.silType = QelAircraft::SilType::perhour;
  a.gva = 2;
  a.sda = 2;
  a.positionAge = 12.5;
  QelLastPosition last;
  last.location = QelLocation{52.5, 13.25};
  last.nic = 7;
  last.age = 30;
  a.lastPosition = last;
  a.gpsOkBefore = kNoon;
  a.gpsOkLocation = QelLocation{52.5, 13.25};
  a.roughLocation = QelLocation{52.4, 13.3};
  a.mlatFields = std::vector<std::string>{"lat", "lon", "alt_baro", "gs", "track"};
  a.tisbFields = std::vector<std::string>{"callsign", "squawk"};
  a.windDirection = 270;
  a.windSpeed = 35;
  a.outsideAirTemperature = -52;
  a.totalAirTemperature = -25;
  a.messages = 12345;
  a.messageAge = 0.4;
  a.rssi = -12.3;
  a.receiverDistance = 12.4;
  a.receiverBearing = 45.4;
  a.pointDistance = 100;
  a.pointBearing = 180;
  a.extras = QelAircraft::Extras{{"rr_lat", "51.5"}, {"rr_lon", "-0.1"}, {"calc_track", "44"}};
  a.format = QelAircraft::Format::readsbJson;
  a.received = kNoon;
  a.sbsCounts = {{1, 4}, {3, 250}, {4, 120}, {5, 30}};
  QelAircraftUat u;
  u.addressQualifier = QelAircraftUat::AddressQualifier{"tisb_icao"};
  u.airGroundState = QelAircraftUat::AirGroundState::airborne;
  u.northVelocity = 120;
  u.eastVelocity = -30;
  u.verticalRateSource = QelAircraftUat::VerticalRateSource::barometric;
  u.length = 25;
  u.width = 28.5;
  u.gpsLateralOffset = -1.5;
  u.gpsLongitudinalOffset = 4;
  u.gpsOffsetApplied = true;
  u.utcCoupled = true;
  u.uplinkFeedback = 7;
  u.tisbSiteId = 12;
  u.mopsVersion = 2;
  u.transmitMso = 42;
  u.receivesUat = true;
  u.receives1090 = true;
  u.tcasOperational = true;
  u.tcasAdvisoryActive = true;
  u.identActive = true;
  u.atcServices = true;
  u.singleAntenna = false;
  u.nicSupplement = true;
  u.rssi = -20.5;
  u.correctedErrors = 3;
  u.received = kNoon;
  u.rawTimestamp = 123456789;
  u.messageCounts = QelAircraftUat::MessageCounts{{"adsb_icao", 1500}, {"tisb_icao", 20000}};
  a.uat = u;
  return a;
}

void BM_NameAltitudeArrow10000Tracks(benchmark::State& state) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const std::vector<QelTrack> all = tracks(10000);
  for (auto _ : state) {
    size_t bytes = 0;
    for (const QelTrack& track : all) {
      std::string name = qelDisplayName(track);
      std::string altitude = altitudeText(track.altitude.value_or(0));
      std::optional<std::string> arrow = qelVerticalTrendArrow(*track.aircraft);
      bytes += name.size() + altitude.size() + (arrow ? arrow->size() : 0);
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(all.size()));
}
BENCHMARK(BM_NameAltitudeArrow10000Tracks)->Unit(benchmark::kMillisecond);

void BM_FullAircraftSections(benchmark::State& state) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QelAircraft aircraft = fullAircraft();
  size_t rows = 0;
  for (auto _ : state) {
    auto sections = qelDetailSections(aircraft, "3C6444", true);
    rows = 0;
    for (const auto& section : sections) rows += section.rows.size();
    benchmark::DoNotOptimize(sections);
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_FullAircraftSections)->Unit(benchmark::kMicrosecond);

}  // namespace detail_texts_bench

BENCHMARK_MAIN();

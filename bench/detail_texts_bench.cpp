// The detail texts run for every visible row and map label on every refresh: the name, altitude
// and climb arrow of every track, and the full inspector sections of one busy aircraft.

#include <benchmark/benchmark.h>

#include <QtCore/QLocale>
#include <cstdio>
#include <string>
#include <vector>

#include "common/qt/default_display_locale.h"
#include "model/track.h"
#include "texts/aircraft_sections.h"
#include "texts/display_formats.h"
#include "texts/track_names.h"
#include "tests/support/full_records.h"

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

QelAircraft fullAircraft() { return qelFullAircraft(kNoon); }

void BM_NameAltitudeArrow10000Tracks(benchmark::State& state) {
  qelInstallDefaultDisplayLocale();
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
  qelInstallDefaultDisplayLocale();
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

// The Weather panel's work each second over a busy FIS-B store: 5,000 products (METARs and TAFs at
// 2,000 airports, NOTAMs and TFRs on report lists), 30 ground stations and 200 current report
// lists of 500 entries each.
//
// BM_ReportLists: whether each product is on its station's list and how many reports of each
// station's lists are held, through the index (what the Stations page and the product rows ask).
// BM_ReportListsScan: the same counts by scanning every product for every list entry, the way the
// rule reads, for comparison (one iteration only).
// BM_Evaluation: everything one refresh of the list works out: the chips' ten counts, the METARs
// nearest first, the NOTAMs in their order with their list marks, and every station's reports
// heard.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/airport_directory.h"
#include "model/records/fisb_store.h"
#include "ui/weather/fisb_report_index.h"
#include "ui/weather/weather_list.h"

namespace {

constexpr QelDate kNow = QelDate::fromReferenceSeconds(800000000);
constexpr int kProducts = 5000;
constexpr int kStations = 30;
constexpr int kLists = 200;
constexpr int kEntries = 500;
constexpr int kAirports = 2000;

std::string code(int i) {
  char text[8];
  std::snprintf(text, sizeof text, "X%03d", i % 1000);
  return i < 1000 ? text : std::string("Y") + (text + 1);
}

struct Scene {
  std::shared_ptr<const QelFisbStore> store;
  std::shared_ptr<const QelAirportDirectory> airports;

  Scene() {
    std::vector<QelAirportDirectory::Airport> list;
    for (int i = 0; i < kAirports; ++i) {
      QelAirportDirectory::Airport a;
      a.ident = code(i);
      a.name = "AIRPORT NUMBER " + std::to_string(i);
      a.latitude = 25 + (i % 50) * 0.4;
      a.longitude = -120 + (i / 50) * 1.2;
      list.push_back(std::move(a));
    }
    airports = std::make_shared<const QelAirportDirectory>(std::move(list));

    QelFisbStore s;
    auto& stations = s.stations.edit();
    for (int i = 0; i < kStations; ++i) {
      QelFisbStation station;
      station.id = uint64_t(1000 + i);
      station.header.latitude = 30 + i * 0.5;
      station.header.longitude = -110 + i;
      station.lastHeard = kNow - i;
      stations[station.id] = station;
    }
    s.lastUplink = kNow;
    auto& products = s.products.edit();
    for (int i = 0; i < kProducts; ++i) {
      QelFisbProduct p;
      p.id = "p" + std::to_string(i);
      p.stationId = uint64_t(1000 + i % kStations);
      p.productTime = kNow - i;
      if (i < 2000) {
        p.kind = QelFisbKind::metar;
        p.productId = 413;
        p.location = code(i % kAirports);
        p.text = "METAR " + *p.location + " 121853Z 18005KT 10SM CLR 12/10 A2992";
      } else if (i < 2500) {
        p.kind = QelFisbKind::taf;
        p.productId = 413;
        p.location = code(i % kAirports);
        p.text = "TAF " + *p.location + " 121720Z 1218/1324 18010KT P6SM SCT250";
      } else {
        p.kind = i % 2 ? QelFisbKind::notamD : QelFisbKind::notamTfr;
        p.productId = 8;
        p.textRecord = QelFisbTextRecord{};
        p.textRecord->reportNumber = i;
        p.textRecord->reportYear = 26;
        p.text = "NOTAM " + std::to_string(i);
      }
      products[p.id] = p;
    }
    // Lists of product 8 and of other products, so that most stations hold several; about half
    // of the entries name a stored report.
    auto& lists = s.reportLists.edit();
    for (int l = 0; l < kLists; ++l) {
      QelFisbReportList list;
      list.stationId = uint64_t(1000 + l % kStations);
      list.list.productId = l < kStations ? 8 : 100 + l;
      list.id = std::to_string(list.stationId) + "-" + std::to_string(list.list.productId);
      for (int e = 0; e < kEntries; ++e) list.list.reports.push_back({26, 2500 + (l * 37 + e * 11) % 5000, true, false, false});
      lists[list.id] = list;
    }
    store = std::make_shared<const QelFisbStore>(std::move(s));
  }
};

const Scene& scene() {
  static const Scene s;
  return s;
}

void BM_ReportLists(benchmark::State& state) {
  const Scene& s = scene();
  for (auto _ : state) {
    const QelFisbReportIndex index(*s.store);
    int64_t listed = 0, heard = 0;
    for (const auto& [id, product] : *s.store->products) listed += index.listed(*product).value_or(false);
    for (const auto& [id, station] : *s.store->stations)
      for (const auto& [list, count] : index.reportsHeard(id)) heard += count;
    benchmark::DoNotOptimize(listed);
    benchmark::DoNotOptimize(heard);
  }
}
BENCHMARK(BM_ReportLists)->Unit(benchmark::kMillisecond);

void BM_ReportListsScan(benchmark::State& state) {
  const Scene& s = scene();
  for (auto _ : state) {
    int64_t heard = 0;
    for (const auto& [id, list] : *s.store->reportLists)
      for (const auto& entry : list.list.reports)
        for (const auto& [pid, product] : *s.store->products) {
          const auto report = QelFisbReportIndex::reportOf(*product);
          if (product->productId == list.list.productId && report && report->number == entry.number &&
              report->year == entry.yearOrMonth) {
            ++heard;
            break;
          }
        }
    benchmark::DoNotOptimize(heard);
  }
}
BENCHMARK(BM_ReportListsScan)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Evaluation(benchmark::State& state) {
  const Scene& s = scene();
  for (auto _ : state) {
    const QelWeatherList list({s.store, kNow, QelLocation{38, -97}, s.airports});
    int64_t total = 0;
    for (int c = 0; c < 10; ++c) total += list.count(QelFisbCategory(c));
    total += int64_t(list.visibleProducts(QelFisbCategory::metar, {}).size());
    for (const QelFisbProduct* p : list.visibleProducts(QelFisbCategory::notams, {}))
      total += list.listed(*p).value_or(false);
    for (const QelFisbStation* station : list.stations())
      for (const auto& [id, count] : list.reportsHeard(station->id)) total += count;
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_Evaluation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

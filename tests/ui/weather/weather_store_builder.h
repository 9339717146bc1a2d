/*
 * Each add method fills a record with defaults, files it in the public store under its key and
 * hands back a reference to the stored record, so a test can add a report, graphics or counts
 * afterwards. Adding under a key already present replaces the earlier record. snapshot() gives the
 * panel a copy to read, so additions must come before the snapshot that should show them.
 */
#pragma once
// A FIS-B store put together by hand for the Weather panel's tests: products, grids, stations,
// report lists and statistics as the store would hold them, without decoding uplinks.

#include <string>
#include <utility>

#include "common/airport_directory.h"
#include "model/records/fisb_store.h"

struct QelWeatherStoreBuilder {
  QelFisbStore store;

  QelFisbProduct& product(const std::string& id, QelFisbKind kind, QelDate time, std::string text = {},
                          std::optional<std::string> location = std::nullopt) {
    QelFisbProduct p;
    p.id = id;
    p.kind = kind;
    // Relies on the order of the enum: kinds up to and including otherText get 413, later ones 8.
    p.productId = kind <= QelFisbKind::otherText ? 413 : 8;
    p.productTime = time;
    p.text = std::move(text);
    p.location = std::move(location);
    auto& products = store.products.edit();
    products[id] = p;
    return products[id].edit();
  }

  QelFisbStation& station(uint64_t id, double latitude, double longitude, QelDate heard, int tier = 0) {
    QelFisbStation s;
    s.id = id;
    s.header.latitude = latitude;
    s.header.longitude = longitude;
    s.header.tisbSiteId = tier;
    s.lastHeard = heard;
    s.uplinks = 1;
    auto& stations = store.stations.edit();
    stations[id] = s;
    // Moves only forward: with stations heard at now - 2 and then at now - 5, it stays at now - 2.
    // No other method here touches it, so a store without a station has no last uplink.
    if (!store.lastUplink || *store.lastUplink < heard) store.lastUplink = heard;
    return stations[id];
  }

  QelFisbGrid& grid(QelFisbKind kind, std::optional<int> altitude, int blocks) {
    QelFisbGrid g;
    g.kind = kind;
    g.productId = 63 + int(kind);
    g.altitude = altitude;
    g.id = QelFisbGrid::makeId(g.productId, altitude);
    // Keys run from 0 to blocks - 1; zero gives a grid that is known but holds no blocks.
    for (int i = 0; i < blocks; ++i) g.blocks.put(i, QelFisbGridBlock{});
    auto& grids = store.grids.edit();
    grids[g.id] = g;
    return grids[g.id].edit();
  }

  QelFisbProductCount& count(int productId, int64_t n) {
    QelFisbProductCount c;
    c.productId = productId;
    c.count = n;
    auto& counts = store.productCounts.edit();
    counts[productId] = c;
    return counts[productId];
  }

  QelFisbReportList& reportList(uint64_t stationId, int productId, std::vector<std::pair<int, int>> numberAndYear) {
    QelFisbReportList list;
    list.id = std::to_string(stationId) + "-" + std::to_string(productId);
    list.stationId = stationId;
    list.list.productId = productId;
    // The pair is number then year, while the report takes the year first.
    for (const auto& [number, year] : numberAndYear) list.list.reports.push_back({year, number, false, false, false});
    auto& lists = store.reportLists.edit();
    lists[list.id] = list;
    return lists[list.id];
  }

  std::shared_ptr<const QelFisbStore> snapshot() const { return std::make_shared<const QelFisbStore>(store); }
};

// Three airports: KAAA at the origin, KBBB about 10 miles north, KCCC about 50 miles north.
inline std::shared_ptr<const QelAirportDirectory> qelWeatherTestAirports() {
  const auto airport = [](const char* ident, const char* name, double latitude) {
    QelAirportDirectory::Airport a;
    a.ident = ident;
    a.name = name;
    a.latitude = latitude;
    a.longitude = 0;
    return a;
  };
  return std::make_shared<const QelAirportDirectory>(std::vector<QelAirportDirectory::Airport>{
      airport("AAA", "ALPHA FIELD", 0), airport("BBB", "bravo county   regional", 0.1447),
      airport("CCC", "CHARLIE INTL", 0.7236)});
}

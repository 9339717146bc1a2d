#pragma once
// What the Weather panel shows, worked out from one copy of the FIS-B store at one moment: the
// uplink line, the chips' counts, the products of a category filtered by the search and put in
// the category's order, the products this application does not decode, the grids and ground
// stations in page order, and the small texts and look-ups the rows take (station text, airport
// name, whether a product is on its station's report list, reports heard per list).
//
// Nothing is kept between evaluations: the panel makes one of these per refresh. Titles and
// distances are worked out once per product and evaluation, and report lists are matched through
// an index (fisb_report_index.h), so a busy store stays cheap to evaluate each second.
//
// Main thread (it reads the store copy it was given, which must outlive it).

#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/airport_directory.h"
#include "common/date.h"
#include "common/location.h"
#include "model/records/fisb_store.h"
#include "ui/weather/fisb_report_index.h"

class QelWeatherList {
 public:
  struct Inputs {
    std::shared_ptr<const QelFisbStore> store;
    QelDate now;
    std::optional<QelLocation> myLocation;
    std::shared_ptr<const QelAirportDirectory> airports;  // null until loaded
  };

  explicit QelWeatherList(Inputs inputs);

  // The product identifiers the uplink decoder decodes; any other is unknown to the list.
  static const std::set<int>& knownProductIds();
  // The tier of a TIS-B site identifier, clamped to 0...15: "None", "S4"..."S1", "L5"..."L1",
  // "M3"..."M1", "H3"..."H1".
  static std::string tierName(int tisbSiteId);
  // The Graphics page order: kind order, then altitude (none counts as 0).
  static bool gridOrder(const QelFisbGrid& a, const QelFisbGrid& b);
  // The stored "weatherCategory" raw value; an unknown one gives METARs.
  static QelFisbCategory categoryFromRawValue(const QString& raw);
  // An age with " ago", or "now" alone.
  static std::string agoText(QelDate date, QelDate now);

  const QelFisbStore& store() const { return *inputs_.store; }
  QelDate now() const { return inputs_.now; }
  bool hasUplinks() const { return store().lastUplink.has_value(); }

  // "No uplinks yet", or "From N ground station(s), last uplink <age> ago" ("…, last uplink now").
  std::string uplinkText() const;
  // The number on a chip, whatever the search.
  int64_t count(QelFisbCategory category) const;
  // Whether a product is in the category and matches the search (trimmed; case-insensitive in
  // the title, the text or the location).
  bool matches(const QelFisbProduct& product, QelFisbCategory category, const QString& query) const;
  // The products of a products page, filtered and ordered by the category's rule.
  std::vector<const QelFisbProduct*> visibleProducts(QelFisbCategory category, const QString& query) const;
  // The Other page's statistics of product identifiers not decoded, by identifier.
  std::vector<const QelFisbProductCount*> unknownProducts() const;
  // Every grid, with or without blocks, in gridOrder.
  std::vector<const QelFisbGrid*> grids() const;
  // The ground stations, the most recently heard first.
  std::vector<const QelFisbStation*> stations() const;

  // The reference position of the nearest-first order: the user's, else a ground station's.
  std::optional<QelLocation> referencePosition() const;
  // The product's title, through the detail texts.
  std::string title(const QelFisbProduct& product) const;
  // Coordinates, ", tier " and the tier name.
  static std::string stationText(const QelFisbStation& station);
  // The station text of the product's ground station, none when it is not in the store.
  std::optional<std::string> stationText(const QelFisbProduct& product) const;
  // The capitalised airport name of a METAR, SPECI, TAF, PIREP, winds or NOTAM-D location.
  std::optional<std::string> airportName(const QelFisbProduct& product) const;
  const QelFisbReportList* reportList(const QelFisbProduct& product) const { return store().reportList(product); }
  std::optional<bool> listed(const QelFisbProduct& product) const { return reports().listed(product); }
  const std::vector<const QelFisbReportList*>& reportLists(uint64_t stationId) const {
    return reports().reportLists(stationId);
  }
  std::map<std::string, int64_t> reportsHeard(uint64_t stationId) const { return reports().reportsHeard(stationId); }
  std::vector<QelFisbServiceAircraft> serviceAircraft(uint64_t stationId) const;

 private:
  const QelFisbReportIndex& reports() const;
  std::optional<double> distance(const QelFisbProduct& product, const QelLocation& from) const;

  Inputs inputs_;
  mutable std::unique_ptr<QelFisbReportIndex> reports_;
};

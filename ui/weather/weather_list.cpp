/*
 * Answers the Weather panel's questions about one snapshot of the store: how many entries a
 * category has, which products match a query and in what order, and the names and texts that go
 * with them. The store, the user's position and the airport lookup come in through Inputs at
 * construction. The list functions return pointers into the store's data rather than copies, so
 * the results must not outlive that data. Distances and airport names need the airport lookup, and
 * both are simply absent without it.
 */
#include "ui/weather/weather_list.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/geo.h"
#include "texts/display_formats.h"
#include "ui/weather/weather_texts.h"

namespace weather_list_detail {

// The report's own time wins over the product time, which stands in when the report has none.
QelDate newestTime(const QelFisbProduct& product) { return product.reportTime.value_or(product.productTime); }

// Words delimited by blanks, tabs and line ends: the first letter upper case, the rest lower.
std::string capitalised(const std::string& text) {
  // Only blanks, tabs and line ends start a new word, so "SAN JOSE/INTL" becomes "San Jose/intl":
  // the letter after the slash stays lower case.
  QString words = QString::fromStdString(text);
  bool start = true;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QChar c = words.at(i);
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      start = true;
      continue;
    }
    words[i] = start ? c.toUpper() : c.toLower();
    start = false;
  }
  return words.toStdString();
}

// A product and what its order needs, worked out once.
struct Keyed {
  const QelFisbProduct* product;
  std::string title;
  double distance = 0;
};

}  // namespace weather_list_detail

QelWeatherList::QelWeatherList(Inputs inputs) : inputs_(std::move(inputs)) {
  // A missing store is replaced by an empty one, so the methods below can use store() without a
  // null check.
  if (!inputs_.store) inputs_.store = std::make_shared<const QelFisbStore>();
}

const std::set<int>& QelWeatherList::knownProductIds() {
  // An identifier missing from this set is reported by unknownProducts() and adds to the count of
  // the category other.
  static const std::set<int> ids = {413, 8, 11, 12, 13, 14, 15, 16, 17, 63, 64, 70, 71, 84, 90, 91, 103};
  return ids;
}

std::string QelWeatherList::tierName(int tisbSiteId) {
  static constexpr std::array<const char*, 16> names = {"None", "S4", "S3", "S2", "S1", "L5", "L4", "L3",
                                                        "L2",   "L1", "M3", "M2", "M1", "H3", "H2", "H1"};
  // The clamp keeps the index inside the table: -1 gives "None", 10 gives "M3" and 20 gives "H1".
  return names[size_t(std::clamp(tisbSiteId, 0, 15))];
}

// Orders by the kind's enum value, then by altitude from low to high. A grid without an altitude
// counts as 0 and so comes before the higher ones of its kind.
bool QelWeatherList::gridOrder(const QelFisbGrid& a, const QelFisbGrid& b) {
  if (a.kind != b.kind) return int(a.kind) < int(b.kind);
  return a.altitude.value_or(0) < b.altitude.value_or(0);
}

QelFisbCategory QelWeatherList::categoryFromRawValue(const QString& raw) {
  // An unrecognised string falls back to metar, so the caller gets a usable category in any case.
  return qelFisbCategoryFromString(raw.toStdString()).value_or(QelFisbCategory::metar);
}

std::string QelWeatherList::agoText(QelDate date, QelDate now) {
  std::string age = ageText(date, now);
  // "now" stands alone, since "now ago" would make no sense.
  return age == "now" ? age : age + " ago";
}

std::string QelWeatherList::uplinkText() const {
  if (!store().lastUplink) return "No uplinks yet";
  // The plural depends on exactly 1: "1 ground station", but "0 ground stations" and "2 ground
  // stations".
  const size_t stations = store().stations->size();
  return "From " + std::to_string(stations) + " ground station" + (stations == 1 ? "" : "s") + ", last uplink " +
         agoText(*store().lastUplink, now());
}

int64_t QelWeatherList::count(QelFisbCategory category) const {
  switch (category) {
    case QelFisbCategory::stations: return int64_t(store().stations->size());
    case QelFisbCategory::graphics:
      // A grid that holds no blocks isn't counted.
      return std::count_if(store().grids->begin(), store().grids->end(),
                           [](const auto& entry) { return !entry.second->blocks.empty(); });
    default: break;
  }
  int64_t n = 0;
  for (const auto& [id, product] : *store().products)
    if (qelFisbKindCategory(product->kind) == category) ++n;
  // Identifiers outside the known set are added to the products of this category, one for each
  // identifier however often it was received.
  if (category == QelFisbCategory::other) n += int64_t(unknownProducts().size());
  return n;
}

bool QelWeatherList::matches(const QelFisbProduct& product, QelFisbCategory category, const QString& query) const {
  // The category is checked first, so titles are worked out only for products of the right
  // category and only when there is a query.
  if (qelFisbKindCategory(product.kind) != category) return false;
  // A query of blanks alone is empty after trimming and matches the whole category.
  const QString needle = query.trimmed();
  if (needle.isEmpty()) return true;
  const auto has = [&needle](const std::string& text) {
    return QString::fromStdString(text).contains(needle, Qt::CaseInsensitive);
  };
  // The needle is searched as one piece, blanks included, in the title, the text and the location
  // as stored; the airport's name isn't searched.
  return has(title(product)) || has(product.text) || (product.location && has(*product.location));
}

// Filters first, then works out each sort key once, so the comparisons don't rebuild titles or
// look up airports. The sorts are stable: products that compare equal keep the store's order,
// which stops rows from swapping places between calls on the same data.
std::vector<const QelFisbProduct*> QelWeatherList::visibleProducts(QelFisbCategory category, const QString& query) const {
  using weather_list_detail::Keyed;
  std::vector<Keyed> keyed;
  for (const auto& [id, product] : *store().products)
    if (matches(*product, category, query)) keyed.push_back({&*product, {}, 0});

  // These are the categories whose comparison below reads the title. A category that starts
  // sorting by title must be added here, or its titles would all be empty and compare equal.
  const bool byTitle = category == QelFisbCategory::metar || category == QelFisbCategory::taf ||
                       category == QelFisbCategory::winds || category == QelFisbCategory::advisories ||
                       category == QelFisbCategory::notams || category == QelFisbCategory::sua;
  if (byTitle)
    for (Keyed& k : keyed) k.title = title(*k.product);

  switch (category) {
    case QelFisbCategory::metar:
    case QelFisbCategory::taf:
    case QelFisbCategory::winds: {
      const auto from = referencePosition();
      for (Keyed& k : keyed) {
        const auto miles = from ? distance(*k.product, *from) : std::nullopt;
        // A product without a distance gets infinity and sorts last: 12 miles, 40 miles, then the
        // unplaced ones by title. Without a reference position all are infinite, which leaves
        // plain title order.
        k.distance = miles.value_or(std::numeric_limits<double>::infinity());
      }
      std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.title < b.title;
      });
      break;
    }
    case QelFisbCategory::advisories:
    case QelFisbCategory::notams:
      std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // Grouped by kind, then by title; among equal titles the newest comes first.
        if (a.product->kind != b.product->kind) return int(a.product->kind) < int(b.product->kind);
        if (a.title != b.title) return a.title < b.title;
        return weather_list_detail::newestTime(*a.product) > weather_list_detail::newestTime(*b.product);
      });
      break;
    case QelFisbCategory::sua:
      std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.title < b.title; });
      break;
    default:
      // The remaining categories show the newest first.
      std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return weather_list_detail::newestTime(*a.product) > weather_list_detail::newestTime(*b.product);
      });
      break;
  }
  std::vector<const QelFisbProduct*> products;
  products.reserve(keyed.size());
  for (const Keyed& k : keyed) products.push_back(k.product);
  return products;
}

std::vector<const QelFisbProductCount*> QelWeatherList::unknownProducts() const {
  std::vector<const QelFisbProductCount*> unknown;
  for (const auto& [id, count] : *store().productCounts)  // the map runs by identifier
    if (!knownProductIds().contains(count.productId)) unknown.push_back(&count);
  return unknown;
}

std::vector<const QelFisbGrid*> QelWeatherList::grids() const {
  std::vector<const QelFisbGrid*> grids;
  for (const auto& [id, grid] : *store().grids) grids.push_back(&*grid);
  std::stable_sort(grids.begin(), grids.end(), [](const QelFisbGrid* a, const QelFisbGrid* b) { return gridOrder(*a, *b); });
  return grids;
}

std::vector<const QelFisbStation*> QelWeatherList::stations() const {
  std::vector<const QelFisbStation*> stations;
  for (const auto& [id, station] : *store().stations) stations.push_back(&station);
  // The station heard most recently comes first.
  std::stable_sort(stations.begin(), stations.end(),
                   [](const QelFisbStation* a, const QelFisbStation* b) { return a->lastHeard > b->lastHeard; });
  return stations;
}

// The user's own position is preferred; failing that, the first station in the store's map stands
// in, whatever its age or distance. With neither, visibleProducts() has no distances to sort by.
std::optional<QelLocation> QelWeatherList::referencePosition() const {
  if (inputs_.myLocation) return inputs_.myLocation;
  if (store().stations->empty()) return std::nullopt;
  const QelUatUplink::Header& header = store().stations->begin()->second.header;
  return QelLocation{header.latitude, header.longitude};
}

// Measures to the airport named by the product's location, not to the station that sent it. A
// product with no location, no airport lookup or an unlisted airport gives nullopt rather than 0,
// which would sort it as the nearest.
std::optional<double> QelWeatherList::distance(const QelFisbProduct& product, const QelLocation& from) const {
  if (!product.location || !inputs_.airports) return std::nullopt;
  const auto airport = inputs_.airports->airport(*product.location);
  if (!airport) return std::nullopt;
  return qelDistanceMiles(from.latitude, from.longitude, airport->latitude, airport->longitude);
}

std::string QelWeatherList::title(const QelFisbProduct& product) const { return QelWeatherTexts::productTitle(product); }

std::string QelWeatherList::stationText(const QelFisbStation& station) {
  return coordinateText(station.header.latitude, station.header.longitude) + ", tier " +
         tierName(station.header.tisbSiteId);
}

// Looks up the station that the product came from; when the store doesn't hold it, the result is
// empty.
std::optional<std::string> QelWeatherList::stationText(const QelFisbProduct& product) const {
  const auto found = store().stations->find(product.stationId);
  if (found == store().stations->end()) return std::nullopt;
  return stationText(found->second);
}

std::optional<std::string> QelWeatherList::airportName(const QelFisbProduct& product) const {
  // Only these kinds get an airport name; for the others the location isn't looked up, even when
  // present.
  switch (product.kind) {
    case QelFisbKind::metar:
    case QelFisbKind::speci:
    case QelFisbKind::taf:
    case QelFisbKind::pirep:
    case QelFisbKind::winds:
    case QelFisbKind::notamD: break;
    default: return std::nullopt;
  }
  if (!product.location || !inputs_.airports) return std::nullopt;
  const auto airport = inputs_.airports->airport(*product.location);
  if (!airport) return std::nullopt;
  return weather_list_detail::capitalised(airport->name);
}

// A station without service status yields an empty list, the same as one whose status names no
// aircraft.
std::vector<QelFisbServiceAircraft> QelWeatherList::serviceAircraft(uint64_t stationId) const {
  std::vector<QelFisbServiceAircraft> aircraft;
  const auto found = store().serviceStatus->find(stationId);
  if (found == store().serviceStatus->end()) return aircraft;
  for (const auto& [address, one] : found->second) aircraft.push_back(one);
  return aircraft;
}

const QelFisbReportIndex& QelWeatherList::reports() const {
  // The index is built on the first call and kept for later ones, so a list that is never asked
  // about reports doesn't pay for it.
  if (!reports_) reports_ = std::make_unique<QelFisbReportIndex>(store());
  return *reports_;
}

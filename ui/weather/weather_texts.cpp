/*
 * Thin bridge between the panel and the shared detail texts. Most functions pass straight through;
 * productSections() and stationSections() also convert the panel's optional, pointer and 64-bit
 * forms into what the detail texts take.
 */
#include "ui/weather/weather_texts.h"

#include "texts/fisb_grid_texts.h"
#include "texts/fisb_product_sections.h"
#include "texts/fisb_product_texts.h"
#include "texts/fisb_weather_texts.h"

namespace QelWeatherTexts {

std::string productTitle(const QelFisbProduct& product) { return fisbProductTitle(product); }

std::string productSummary(const QelFisbProduct& product) { return fisbProductSummaryText(product); }

std::vector<QelDetailSection> productSections(const QelFisbProduct& product, const std::optional<std::string>& stationText,
                                              const QelFisbReportList* reportList, std::optional<bool> listed) {
  // An unknown answer goes on as false. The reportList pointer travels beside it, so a missing
  // list can still be told from a list without the product.
  return fisbProductDetailSections(product, stationText, reportList, listed.value_or(false));
}

std::string gridTitle(const QelFisbGrid& grid) { return fisbGridTitle(grid); }

std::optional<std::string> gridStrongestText(const QelFisbGrid& grid) { return fisbGridStrongestText(grid); }

std::vector<QelDetailSection> gridSections(const QelFisbGrid& grid) { return fisbGridDetailSections(grid); }

std::vector<QelDetailSection> stationSections(const QelFisbStation& station,
                                              const std::vector<const QelFisbReportList*>& reportLists,
                                              const std::map<std::string, int64_t>& reportsHeard,
                                              const std::vector<QelFisbServiceAircraft>& aircraft) {
  std::vector<QelFisbReportList> lists;
  lists.reserve(reportLists.size());
  // Copies each list, so the pointers must not be null.
  for (const QelFisbReportList* list : reportLists) lists.push_back(*list);
  std::map<std::string, int> held;
  for (const auto& [id, count] : reportsHeard) held.emplace(id, int(count));
  return fisbStationDetailSections(station, lists, held, aircraft);
}

std::optional<int> ceiling(const QelWeatherElements& elements) { return elements.ceiling(); }

// The leading :: reaches the global function. Without it the name would resolve to this one, which
// would call itself without end.
std::string utcAndLocalTimeText(QelDate date) { return ::utcAndLocalTimeText(date); }

}  // namespace QelWeatherTexts

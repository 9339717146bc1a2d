#pragma once
// The FIS-B texts the Weather panel shows, from the detail texts: product titles and summaries,
// grid titles and strongest values, the detail sections of products, grids and ground stations, a
// METAR's ceiling and the product-time format. The panel reaches them only through here, in the
// forms its rows hold (a product's list mark stays absent without a list).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "model/records/fisb_store.h"
#include "texts/detail_section.h"

namespace QelWeatherTexts {

std::string productTitle(const QelFisbProduct& product);
std::string productSummary(const QelFisbProduct& product);
std::vector<QelDetailSection> productSections(const QelFisbProduct& product, const std::optional<std::string>& stationText,
                                              const QelFisbReportList* reportList, std::optional<bool> listed);
std::string gridTitle(const QelFisbGrid& grid);
std::optional<std::string> gridStrongestText(const QelFisbGrid& grid);
std::vector<QelDetailSection> gridSections(const QelFisbGrid& grid);
std::vector<QelDetailSection> stationSections(const QelFisbStation& station,
                                              const std::vector<const QelFisbReportList*>& reportLists,
                                              const std::map<std::string, int64_t>& reportsHeard,
                                              const std::vector<QelFisbServiceAircraft>& aircraft);
// The lowest broken or overcast layer or the vertical visibility, in feet.
std::optional<int> ceiling(const QelWeatherElements& elements);
// "MMM d HH:mm 'UTC'" and, in brackets, the local "HH:mm zzz".
std::string utcAndLocalTimeText(QelDate date);

}  // namespace QelWeatherTexts

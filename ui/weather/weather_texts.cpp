#include "ui/weather/weather_texts.h"

#include "texts/display_formats.h"
#include "texts/fisb_product_texts.h"
#include "texts/fisb_weather_texts.h"

namespace QelWeatherTexts {

std::string productTitle(const QelFisbProduct& product) { return fisbProductTitle(product); }

std::string productSummary(const QelFisbProduct& product) { return fisbProductSummaryText(product); }

std::vector<QelDetailSection> productSections(const QelFisbProduct&, const std::optional<std::string>&,
                                              const QelFisbReportList*, std::optional<bool>) {
  return {};
}

std::string gridTitle(const QelFisbGrid& grid) {
  std::string title(qelFisbKindTitle(grid.kind));
  if (grid.altitude) title += ", " + qelLocaleIntegerText(*grid.altitude) + " ft";
  return title;
}

std::optional<std::string> gridStrongestText(const QelFisbGrid&) { return std::nullopt; }

std::vector<QelDetailSection> gridSections(const QelFisbGrid&) { return {}; }

std::vector<QelDetailSection> stationSections(const QelFisbStation&, const std::vector<const QelFisbReportList*>&,
                                              const std::map<std::string, int64_t>&,
                                              const std::vector<QelFisbServiceAircraft>&) {
  return {};
}

std::optional<int> ceiling(const QelWeatherElements& elements) { return elements.ceiling(); }

std::string utcAndLocalTimeText(QelDate date) { return ::utcAndLocalTimeText(date); }

}  // namespace QelWeatherTexts

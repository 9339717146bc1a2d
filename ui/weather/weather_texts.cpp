#include "ui/weather/weather_texts.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <algorithm>

#include "texts/display_formats.h"

namespace QelWeatherTexts {

std::string productTitle(const QelFisbProduct& product) {
  std::string title(qelFisbKindTitle(product.kind));
  if (product.location && !product.location->empty()) title += " " + *product.location;
  return title;
}

std::string productSummary(const QelFisbProduct&) { return {}; }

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

std::optional<int> ceiling(const QelWeatherElements& elements) {
  std::optional<int> lowest = elements.verticalVisibility;
  for (const auto& cloud : elements.clouds)
    if ((cloud.cover == "BKN" || cloud.cover == "OVC") && cloud.height)
      lowest = lowest ? std::min(*lowest, *cloud.height) : *cloud.height;
  return lowest;
}

std::string utcAndLocalTimeText(QelDate date) {
  const QDateTime instant = QDateTime::fromMSecsSinceEpoch(int64_t(date.unixSeconds() * 1000), QTimeZone::utc());
  const QLocale posix(QLocale::English, QLocale::UnitedStates);
  const QString utc = posix.toString(instant, QStringLiteral("MMM d HH:mm 'UTC'"));
  const QString local = posix.toString(instant.toLocalTime(), QStringLiteral("HH:mm t"));
  return (utc + QStringLiteral(" (") + local + QStringLiteral(")")).toStdString();
}

}  // namespace QelWeatherTexts

/*
 * Composes one-line texts from store records, with no state of its own. Each function takes the
 * record and, where an age is needed, the caller's time, so rows filled in one refresh agree on
 * "now". Names and coordinates come from the shared text helpers; the code here picks which facts
 * appear and joins them.
 */
#include "ui/weather/weather_row_texts.h"

#include <vector>

#include "common/decimal_text.h"
#include "model/records/fisb_kind.h"
#include "model/records/uat_uplink.h"
#include "texts/display_formats.h"
#include "ui/weather/weather_list.h"
#include "ui/weather/weather_texts.h"

namespace QelWeatherRowTexts {

std::string productAge(const QelFisbProduct& product, QelDate now) {
  return ageText(product.reportTime.value_or(product.productTime), now);
}

std::string gridCountLine(const QelFisbGrid& grid, const std::optional<std::string>& strongest) {
  // Blocks without data still count as heard: 3 in blocksHeard and 2 in emptyBlocksHeard give "5
  // blocks heard".
  if (grid.blocks.empty())
    return "Nothing to show \u00b7 " + std::to_string(grid.blocksHeard + grid.emptyBlocksHeard) + " blocks heard";
  std::string line = std::to_string(grid.blocks.size()) + " blocks with data";
  if (strongest) line += " \u00b7 up to " + *strongest;
  return line;
}

std::string stationLine(const QelFisbStation& station) {
  // A point and no grouping whatever the locale, as in the station's detail grid.
  const std::string rate = qelFixedDecimalText(double(station.recent.size()) / 10.0, 1);
  // The rate is recent.size() over 10 to one decimal, so 25 recent uplinks read "2.5 a second".
  return "Tier " + QelWeatherList::tierName(station.header.tisbSiteId) + " \u00b7 " + rate + " a second \u00b7 " +
         std::to_string(station.uplinks) + " uplinks";
}

std::string productCountTitle(const QelFisbProductCount& count) {
  return std::to_string(count.productId) + ", " + qelFisbProductName(count.productId);
}

std::string productCountDetail(const QelFisbProductCount& count, const QelFisbStore& store, QelDate now) {
  std::vector<std::string> parts;
  parts.push_back(qelLocaleIntegerText(count.bytes) + " bytes, last " + std::to_string(count.lastBytes));
  if (count.segments >= 1) parts.push_back(std::to_string(count.segments) + " segments");
  if (count.lastProductTime)
    parts.push_back("product time " + QelWeatherTexts::utcAndLocalTimeText(*count.lastProductTime));
  if (count.lastHeard) parts.push_back("heard " + QelWeatherList::agoText(*count.lastHeard, now));
  // The count holds only a station's id. If the store has no such station, the "from" part is left
  // out.
  if (count.lastStation) {
    const auto station = store.stations->find(*count.lastStation);
    if (station != store.stations->end())
      parts.push_back("from " + coordinateText(station->second.header.latitude, station->second.header.longitude));
  }
  if (count.invalid >= 1) parts.push_back(std::to_string(count.invalid) + " didn't decode: " + count.lastProblem.value_or(""));
  std::string line;
  // The separator goes before each part except the first, so skipped facts leave no stray dots.
  for (size_t i = 0; i < parts.size(); ++i) line += (i ? " \u00b7 " : "") + parts[i];
  return line;
}

std::string frameTypeTitle(int frameType) {
  return std::to_string(frameType) + ", " + QelUatFrame::typeName(frameType);
}

}  // namespace QelWeatherRowTexts

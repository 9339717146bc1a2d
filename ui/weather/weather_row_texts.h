#pragma once
// The texts of the Weather panel's rows that the panel composes itself: a product's age, a grid's
// count line, a ground station's tier line, and the uplink statistics' lines. Outside text in
// them (problem texts) is passed on as it is; the rows show it as plain text.

#include <optional>
#include <string>

#include "common/date.h"
#include "model/records/fisb_store.h"

namespace QelWeatherRowTexts {

// The age of a product: of its report time, else of its product time.
std::string productAge(const QelFisbProduct& product, QelDate now);
// "Nothing to show · N blocks heard", or "N blocks with data" and " · up to " the strongest value.
std::string gridCountLine(const QelFisbGrid& grid, const std::optional<std::string>& strongest);
// "Tier <name> · <rate> a second · <n> uplinks", the rate being the recent uplinks over 10 s.
std::string stationLine(const QelFisbStation& station);
// "<id>, <product name>".
std::string productCountTitle(const QelFisbProductCount& count);
// The facts of a product identifier's latest APDU, joined by " · ".
std::string productCountDetail(const QelFisbProductCount& count, const QelFisbStore& store, QelDate now);
// "<type>, <frame type name>".
std::string frameTypeTitle(int frameType);

}  // namespace QelWeatherRowTexts

#pragma once
// The short texts about one APRS station, object or item outside its detail sections: its kind
// name, wind, device, how it was heard, the radius of an ambiguous position, the traffic-list line
// and the inspector's summary parts; and the weather unit texts that history summaries share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/aprs/station.h"

// Whether the station reports weather: temperature, wind speed, humidity, pressure, rain in the
// last hour, a storm or a flood level (a wind direction or gust alone does not count).
bool qelHasWeather(const QelStation& station);
std::string qelKindName(const QelStation& station);
// "12 mph NE", "Calm"; absent without a wind speed.
std::optional<std::string> qelWindText(const QelStation& station);
// The device for the summary line: the model (with a short vendor name for radios and trackers),
// else the weather unit's name.
std::optional<std::string> qelDeviceText(const QelStation& station);
// "Direct", "via DIGI", "Internet", "via GATEWAY"; absent without a path.
std::optional<std::string> qelPathText(const QelStation& station);
// Radius of the uncertainty circle in minutes of arc; absent for an exact position.
std::optional<double> qelAmbiguityMinutes(const QelStation& station);
std::string qelTrafficDetail(const QelStation& station);
std::vector<std::string> qelSummaryParts(const QelStation& station);

// The value rounded (halves away from zero) as a plain integer, then the suffix.
std::string roundedUnitText(double value, std::string_view suffix);
std::string fahrenheitText(double fahrenheit);
std::string hectopascalText(double hectopascals);
// Exactly two decimals in the current locale, then " in".
std::string inchesText(double inches);

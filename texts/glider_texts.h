#pragma once
// The short texts of an Open Glider Network sender (an aircraft with a tracker, an OGN receiver or
// a weather station): the summary under its name, the header badges, the altitude label on the map
// and the traffic-list line. `sender` is the track's sender as shown to people.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records/glider.h"

// A weather record, no aircraft type and not a receiver.
bool qelIsWeatherStation(const QelGlider& glider);
// "Receiver", or the kind ("Glider", "Weather station", an ADS-B category name) and the device
// family its destination call reveals, joined with " · ".
std::optional<std::string> qelSummary(const QelGlider& glider, std::string_view sender);
std::vector<std::string> qelSummaryBadges(const QelGlider& glider);
// The altitude with a climb or sink arrow directly after it; absent for a receiver.
std::optional<std::string> qelMapAltitudeText(const QelGlider& glider,
                                              std::optional<int64_t> altitude);
// `altitude` in feet and `speed` in knots are the track's.
std::optional<std::string> qelTrafficDetail(const QelGlider& glider, std::string_view sender,
                                            std::optional<int64_t> altitude,
                                            std::optional<int64_t> speed);

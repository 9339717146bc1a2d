#pragma once
// What the inspector, the traffic list and the map say about a transit vehicle.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "common/location.h"
#include "model/records/transit_vehicle.h"
#include "texts/detail_section.h"

// The name of the symbol drawn for the vehicle ("bus.fill", "tram.fill", ...).
std::string qelSymbolName(const QelTransitVehicle& vehicle);
std::vector<std::string> qelSummaryParts(const QelTransitVehicle& vehicle);
// The traffic list's detail line; `speed` is the track's speed in knots.
std::optional<std::string> qelTrafficDetail(const QelTransitVehicle& vehicle,
                                            std::optional<int64_t> speed);
std::vector<QelDetailSection> qelDetailSections(const QelTransitVehicle& vehicle,
                                                const std::optional<std::string>& fallbackVehicleId,
                                                const std::optional<QelLocation>& location,
                                                QelDate now);

std::optional<std::string> qelTripStartText(const QelTransitVehicle& vehicle);
std::string gtfsDateText(std::string_view text);
std::string qelOdometerText(const QelTransitVehicle& vehicle);
std::string transitSpeedText(double metresPerSecond);
std::string utcClockSecondsText(QelDate date);

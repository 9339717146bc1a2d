#pragma once
// The inspector's sections for a radiosonde: identity, flight (phase, highest point, burst,
// landing), position, sensors, frame, radio and the decoder's other values.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/location.h"
#include "model/records/sonde.h"
#include "texts/detail_section.h"

// `sender` stands for the serial when the record has none; `position` is the track's last
// waypoint position. Unlike most builders, a present but empty value keeps its row here.
std::vector<QelDetailSection> qelDetailSections(const QelSonde& sonde, std::string_view sender,
                                                const std::optional<QelLocation>& position);
// The "Climb" row: the derived climb rate with the number of samples it averages.
std::optional<std::string> qelClimbText(const QelSonde& sonde);

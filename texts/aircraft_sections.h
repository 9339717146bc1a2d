#pragma once
// What the inspector shows of an aircraft record, as titled sections in a fixed order (Identity,
// Altitude, Speed, Direction, Autopilot, Transponder, Position quality, Wind and air, Signal, the
// UAT sections, Other), and the small aircraft texts other views share: the emergency test and
// wording and the climb/descent arrow. The datalink summary is shown apart from these sections.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records/aircraft.h"
#include "texts/detail_section.h"

// `address` is the track's plain sender (the hex ICAO address, "~" first for a non-ICAO one);
// `isLive` is true for the running world's unexpired track, false for a history card.
std::vector<QelDetailSection> qelDetailSections(const QelAircraft& aircraft,
                                                std::string_view address, bool isLive);

// An emergency squawk (7500, 7600, 7700) or an emergency state other than none.
bool qelIsEmergency(const QelAircraft& aircraft);
// The emergency wording of the inspector banner: the squawk's wording wins over the state's.
std::optional<std::string> qelEmergencyText(const QelAircraft& aircraft);
// "▲" climbing or "▼" descending at 100 ft/min or more (barometric rate, else geometric).
std::optional<std::string> qelVerticalTrendArrow(const QelAircraft& aircraft);

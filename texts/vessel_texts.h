#pragma once
// Texts of an AIS station: the kind name of the inspector header and the traffic list, the
// estimated time of arrival and the rate of turn.

#include <optional>
#include <string>
#include <string_view>

#include "model/records/vessel.h"

// Aid type, else ship type, else station class, else the kind of the MMSI (nothing for an
// ordinary ship's MMSI).
std::optional<std::string> qelKindName(const QelVessel& vessel, std::string_view mmsi);
// "Mar 14, 08:30 UTC"; nothing without month, day and hour.
std::optional<std::string> qelEtaText(const QelVessel& vessel);
// "Starboard 12.9°/min", "Port, over 10°/min", "None".
std::optional<std::string> qelRateOfTurnText(const QelVessel& vessel);
// The station class name: "Class A", "Base station", ...
std::string_view qelStationName(QelVessel::Station station);

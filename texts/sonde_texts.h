#pragma once
// Words for a radiosonde: its model and maker from the decoder's type codes, DFM type codes, the
// serial it is looked up and filed under and the address of that look-up, and the one-line texts
// of the inspector, the traffic list and the map.

#include <optional>
#include <string>
#include <string_view>

#include "model/records/sonde.h"

std::optional<std::string> sondeModelName(const std::optional<std::string>& type,
                                          const std::optional<std::string>& subtype);
std::optional<std::string> sondeMakerName(const std::optional<std::string>& type);
// The code followed by the models it stands for, as in "0xA (DFM09 or DFM17)".
std::string dfmCodeText(std::string_view code);
// The serial as the outside tracker knows it: `serial` is the sonde's serial, or the track's
// sender when it has none; `type` its decoder type.
std::string sondeLookupSerial(std::string_view serial, const std::optional<std::string>& type);
// The tracker page of a look-up serial under the radiosonde site `siteBaseUrl` (the configured one
// in world/lookup_service_settings.h); nothing when the site is no https address.
std::optional<std::string> sondeLookupURL(std::string_view serial, std::string_view siteBaseUrl);

// Model and frequency: "RS41-SGP · 403.000 MHz".
std::optional<std::string> qelSummary(const QelSonde& sonde);
// "Encrypted", "Landed", "Climbing 5.2 m/s", "Descending 12.0 m/s", "Level" ...
std::optional<std::string> qelFlightStateText(const QelSonde& sonde);
// Altitude (while in the air) and the flight state.
std::optional<std::string> qelTrafficDetail(const QelSonde& sonde);
// "12.3 km ↑", or "Landed".
std::optional<std::string> qelMapLabel(const QelSonde& sonde);

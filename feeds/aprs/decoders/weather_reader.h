#pragma once
// APRS weather: the one-letter fields of a weather report wherever they stand, the positionless
// report "_", Ultimeter data ("!!" and "$ULTW") and storm data behind a storm symbol's course and
// speed. Units: wind in mph, temperature in °F, rain and snow in inches, pressure in hPa.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "feeds/aprs/decoders/aprs_draft.h"
#include "feeds/aprs/decoders/aprs_text.h"
#include "model/aprs/station.h"
#include "model/aprs/station_weather.h"

namespace QelAprsDecoder {

inline constexpr std::array<std::string_view, 3> stormTypes = {"TS", "HC", "TD"};

// A field of `width` bytes at `index`: readable or not, and when readable its value or none
// (present but unknown: all ".", all spaces or all "-").
struct WeatherNumber {
  bool readable = false;
  std::optional<double> value;
};
WeatherNumber weatherNumber(Bytes info, size_t index, size_t width);

// A wind given by the position (the compressed form's course and speed, speed already in mph).
struct PresetWind {
  std::optional<int64_t> direction;
  std::optional<double> speed;
};

struct WeatherFields {
  QelStationWeather weather;
  std::optional<Bytes> rest;  // what follows the fields, when it is not a software/unit tail
};
// The weather fields from `index`.
WeatherFields decodeWeather(Bytes info, size_t index, std::optional<PresetWind> preset);

void decodePositionlessWeather(Bytes info, Draft& draft, const Context& context);
void decodeUltimeter(Bytes info, Draft& draft);
// Storm data at `index` (behind course and speed); returns the index behind it.
size_t decodeStorm(Bytes info, size_t index, QelStation& station);

}  // namespace QelAprsDecoder

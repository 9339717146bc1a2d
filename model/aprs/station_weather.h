/*
 * Holds one weather report as a plain value in which every reading is optional, so a missing
 * reading stays distinct from a measured zero. Two field lists, one for the report and one for the
 * nested storm data, supply the members through QEL_RECORD_FIELDS. The JSON functions, the
 * equality and the hash all work on those members, so a reading is added in its list and not as a
 * separate declaration.
 */
#pragma once
// A weather report of an APRS station (also carried by glider records). Units: wind in mph,
// temperature in °F, rain and snow in inches, pressure in hPa.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/date.h"
#include "common/json_value.h"
#include "common/record_fields.h"

struct QelStationWeather {
  // Storm data; radii in nautical miles.
  struct Storm {
// Storm winds are in knots, whereas the report's own wind fields are in mph, so values need
// converting before they are compared or copied between the two.
#define QEL_STATION_WEATHER_STORM_FIELDS(F)   \
  F(std::optional<std::string>, type)         \
  F(std::optional<int64_t>, directionDegrees) \
  F(std::optional<int64_t>, speedKnots)       \
  F(std::optional<int64_t>, sustainedKnots)   \
  F(std::optional<int64_t>, gustKnots)        \
  F(std::optional<int64_t>, pressureMbar)     \
  F(std::optional<int64_t>, hurricaneRadius)  \
  F(std::optional<int64_t>, stormRadius)      \
  F(std::optional<int64_t>, galeRadius)
    QEL_RECORD_FIELDS(Storm, QEL_STATION_WEATHER_STORM_FIELDS)
    friend bool operator==(const Storm&, const Storm&) = default;
  };

#define QEL_STATION_WEATHER_FIELDS(F)                   \
  F(std::optional<int64_t>, windDirection)              \
  F(std::optional<double>, windSpeed)                   \
  F(std::optional<double>, windGust)                    \
  F(std::optional<double>, temperature)                 \
  F(std::optional<double>, rainLastHour)                \
  F(std::optional<double>, rainLast24Hours)             \
  F(std::optional<double>, rainSinceMidnight)           \
  F(std::optional<int64_t>, humidity)                   \
  F(std::optional<double>, pressure)                    \
  F(std::optional<int64_t>, luminosity)                 \
  F(std::optional<double>, snowLast24Hours)             \
  F(std::optional<int64_t>, rainCounter)                \
  F(std::optional<double>, radiation)                   \
  F(std::optional<double>, floodLevel)                  \
  F(std::optional<double>, batteryVolts)                \
  F(std::optional<std::string>, deviceType)             \
  F(std::optional<QelDate>, observed)                   \
  F(std::optional<std::string>, software)               \
  F(std::optional<std::string>, unitType)               \
  F(std::optional<std::string>, remainder)              \
  F(std::optional<std::string>, rawFormat)              \
  F(std::optional<QelStationWeather::Storm>, storm)
  // Storm has to be a complete type at this point, because the last entry of the list holds it in
  // an optional by value.
  QEL_RECORD_FIELDS(QelStationWeather, QEL_STATION_WEATHER_FIELDS)

  QelJsonValue toJson() const;
  static QelStationWeather fromJson(const QelJsonValue& json);

  // Two absent readings compare equal, while an absent one differs from zero. Doubles are compared
  // exactly, without a tolerance.
  friend bool operator==(const QelStationWeather&, const QelStationWeather&) = default;
};

// Lets reports serve as keys in unordered containers. Reports that compare equal must hash alike,
// so equality and hash have to keep covering the same fields.
template <>
struct std::hash<QelStationWeather> {
  size_t operator()(const QelStationWeather& weather) const noexcept {
    return qelRecordHash(weather);
  }
};

#pragma once
// One meteorological and hydrographic report broadcast over AIS (international application 1/31),
// kept whole in the vessel record of the station that sent it. Codes are stored as transmitted.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "common/json_value.h"
#include "common/location.h"
#include "common/record_fields.h"

#define QEL_WEATHER_FIELDS(F)                      \
  F(std::optional<QelLocation>, location)          \
  F(std::optional<int64_t>, day)                   \
  F(std::optional<int64_t>, hour)                  \
  F(std::optional<int64_t>, minute)                \
  F(std::optional<int64_t>, windSpeed)             \
  F(std::optional<int64_t>, windGust)              \
  F(std::optional<int64_t>, windDirection)         \
  F(std::optional<int64_t>, gustDirection)         \
  F(std::optional<double>, airTemperature)         \
  F(std::optional<int64_t>, humidity)              \
  F(std::optional<double>, dewPoint)               \
  F(std::optional<int64_t>, pressure)              \
  F(std::optional<int64_t>, pressureTendency)      \
  F(std::optional<double>, visibility)             \
  F(std::optional<bool>, visibilityIsAtLeast)      \
  F(std::optional<double>, waterLevel)             \
  F(std::optional<int64_t>, waterLevelTrend)       \
  F(std::optional<double>, currentSpeed)           \
  F(std::optional<int64_t>, currentDirection)      \
  F(std::optional<double>, waveHeight)             \
  F(std::optional<int64_t>, wavePeriod)            \
  F(std::optional<int64_t>, waveDirection)         \
  F(std::optional<double>, swellHeight)            \
  F(std::optional<int64_t>, swellPeriod)           \
  F(std::optional<int64_t>, swellDirection)        \
  F(std::optional<int64_t>, seaState)              \
  F(std::optional<double>, waterTemperature)       \
  F(std::optional<int64_t>, precipitation)         \
  F(std::optional<double>, salinity)               \
  F(std::optional<int64_t>, ice)

struct QelWeather {
  QEL_RECORD_FIELDS(QelWeather, QEL_WEATHER_FIELDS)

  // One member per present field, named as the field. Reading throws QelJsonDecodeError when a
  // member has the wrong type.
  QelJsonValue toJson() const;
  static QelWeather fromJson(const QelJsonValue& json);

  friend bool operator==(const QelWeather&, const QelWeather&) = default;
};

template <>
struct std::hash<QelWeather> {
  size_t operator()(const QelWeather& weather) const noexcept;
};

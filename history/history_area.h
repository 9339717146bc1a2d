#pragma once
// A map area of the history: south, north, west and east bounds in degrees, compared inclusively
// with stored positions in millionths of a degree.

#include <array>
#include <cmath>
#include <cstdint>

struct QelHistoryArea {
  double south = 0;
  double north = 0;
  double west = 0;
  double east = 0;

  // South, north, west, east as millionths of a degree, rounded to the nearest (halves away from
  // zero). Bounds within ±180° always fit; anything beyond the Int32 range is clamped to it and a
  // NaN bound becomes 0, so a bad area can never overflow a comparison.
  std::array<int32_t, 4> microdegrees() const {
    auto convert = [](double degrees) -> int32_t {
      const double value = std::round(degrees * 1000000.0);
      if (std::isnan(value)) return 0;
      if (value >= 2147483647.0) return INT32_MAX;
      if (value <= -2147483648.0) return INT32_MIN;
      return static_cast<int32_t>(value);
    };
    return {convert(south), convert(north), convert(west), convert(east)};
  }

  friend bool operator==(const QelHistoryArea&, const QelHistoryArea&) = default;
};

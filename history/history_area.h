#pragma once
// A map area of the history: south, north, west and east bounds in degrees, compared inclusively
// with stored positions in millionths of a degree.

#include <algorithm>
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

  // The box grown by `fraction` of its span on every side, each span first raised to at least
  // `minimumSpan` degrees around its centre; ordered and clamped to the globe.
  QelHistoryArea expanded(double fraction, double minimumSpan) const {
    double latSpan = north - south;
    if (!(latSpan > minimumSpan)) latSpan = minimumSpan;
    double lonSpan = east - west;
    if (!(lonSpan > minimumSpan)) lonSpan = minimumSpan;
    const double latCentre = (south + north) * 0.5;
    const double lonCentre = (west + east) * 0.5;
    const double s = latCentre - latSpan * 0.5 - fraction * latSpan;
    const double n = latCentre + latSpan * 0.5 + fraction * latSpan;
    const double w = lonCentre - lonSpan * 0.5 - fraction * lonSpan;
    const double e = lonCentre + lonSpan * 0.5 + fraction * lonSpan;
    return {std::clamp(std::min(s, n), -90.0, 90.0), std::clamp(std::max(s, n), -90.0, 90.0),
            std::clamp(std::min(w, e), -180.0, 180.0), std::clamp(std::max(w, e), -180.0, 180.0)};
  }

  friend bool operator==(const QelHistoryArea&, const QelHistoryArea&) = default;
};

#pragma once
// A position in degrees, the type every report, track, decoder and view uses.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class QelJsonValue;

struct QelLocation {
  double latitude = 0;   // degrees, north positive; no range is enforced
  double longitude = 0;  // degrees, east positive

  // Floating-point equality: -0.0 equals 0.0 and NaN equals nothing.
  friend bool operator==(const QelLocation&, const QelLocation&) = default;

  // Longitude, a space, latitude, each in the shortest text that reads back to the same double;
  // an integral value keeps a trailing ".0" ("-2.25 1.0").
  std::string id() const;

  // {"latitude": ..., "longitude": ...}. Decoding requires both members as numbers and ignores
  // any others; otherwise it throws QelJsonDecodeError.
  QelJsonValue toJson() const;
  static QelLocation fromJson(const QelJsonValue& json);
};

namespace location_hash {

// The bits of a double, with -0.0 taken as 0.0 so that equal values hash alike.
inline uint64_t doubleBits(double value) noexcept {
  return std::bit_cast<uint64_t>(value == 0.0 ? 0.0 : value);
}

// Folds one more 64-bit value into a running hash (order matters).
inline size_t combine(size_t seed, uint64_t value) noexcept {
  uint64_t h = value * 0x9E3779B97F4A7C15ull;
  h ^= h >> 32;
  return seed ^ (size_t(h) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

}  // namespace location_hash

template <>
struct std::hash<QelLocation> {
  size_t operator()(const QelLocation& l) const noexcept {
    size_t seed = location_hash::combine(0, location_hash::doubleBits(l.latitude));
    return location_hash::combine(seed, location_hash::doubleBits(l.longitude));
  }
};

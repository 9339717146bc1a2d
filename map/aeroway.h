#pragma once
// One runway or taxiway outline of the base map; the map draws it as a closed ring. The world
// builds these from the shipped airport files.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/location.h"

struct QelAeroway {
  std::string id;
  std::vector<QelLocation> locations;
  // Set by the world when it builds the record.
  uint64_t revision = 0;

  friend bool operator==(const QelAeroway&, const QelAeroway&) = default;
};

template <>
struct std::hash<QelAeroway> {
  size_t operator()(const QelAeroway& a) const noexcept {
    size_t seed = std::hash<std::string>()(a.id);
    for (const QelLocation& l : a.locations) {
      seed = location_hash::combine(seed, location_hash::doubleBits(l.latitude));
      seed = location_hash::combine(seed, location_hash::doubleBits(l.longitude));
    }
    return location_hash::combine(seed, a.revision);
  }
};

#pragma once
// One road line of the base map, and the decoding of the "Roadways.json" resource.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/location.h"

class QelJsonValue;

struct QelRoadway {
  // A fresh random upper-case UUID text whenever the value is decoded.
  std::string id;
  // The points of the line, in drawing order.
  std::vector<QelLocation> locations;
  // Change counter; 0 whenever the value is decoded.
  uint64_t revision = 0;

  friend bool operator==(const QelRoadway&, const QelRoadway&) = default;

  // {"locations": [location, ...]}; neither the id nor the revision is written.
  QelJsonValue toJson() const;
  // Requires "locations" as an array of locations; throws QelJsonDecodeError otherwise.
  static QelRoadway fromJson(const QelJsonValue& json);

  // The contents of "Roadways.json": a JSON array of roadway objects. Throws QelJsonDecodeError
  // when the text is not JSON or any element does not decode; nothing partial is returned.
  static std::vector<QelRoadway> listFromJson(const QelJsonValue& json);
  static std::vector<QelRoadway> listFromJsonText(std::string_view text);
};

template <>
struct std::hash<QelRoadway> {
  size_t operator()(const QelRoadway& r) const noexcept {
    size_t seed = std::hash<std::string>()(r.id);
    for (const QelLocation& l : r.locations) {
      seed = location_hash::combine(seed, location_hash::doubleBits(l.latitude));
      seed = location_hash::combine(seed, location_hash::doubleBits(l.longitude));
    }
    return location_hash::combine(seed, r.revision);
  }
};

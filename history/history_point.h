#pragma once
// One stored position of a sighting: time in milliseconds since 1970, latitude and longitude in
// millionths of a degree, the report's altitude (feet), speed (knots) and heading (degrees) when it
// carried them, whether it came relayed or by ADS-C, and the JSON bytes of its QelHistoryExtra.

#include <cstdint>
#include <optional>
#include <vector>

struct QelHistoryPoint {
  int64_t t = 0;
  int32_t lat = 0;
  int32_t lon = 0;
  std::optional<int32_t> alt;
  std::optional<int32_t> speed;
  std::optional<int32_t> heading;
  bool relayed = false;
  bool adsc = false;
  std::optional<std::vector<uint8_t>> extra;

  friend bool operator==(const QelHistoryPoint&, const QelHistoryPoint&) = default;
};

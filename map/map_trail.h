#pragma once
// A recorded trail of one track, supplied by a track source other than the live world (the history
// player), so that the map can draw where a replayed track has been. A trail is immutable once made
// and shared by pointer between its source and the map's snapshots.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/date.h"

class QelMapTrail {
 public:
  struct Point {
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    double time = 0;       // seconds since 2001-01-01 00:00:00 UTC

    // A stored history position: coordinates in millionths of a degree, time in milliseconds since
    // 1970.
    static Point fromStored(int64_t latitudeE6, int64_t longitudeE6, int64_t unixMillis) {
      return Point{double(latitudeE6) / 1'000'000.0, double(longitudeE6) / 1'000'000.0,
                   QelDate::fromUnixMillis(unixMillis).sinceReference};
    }

    friend bool operator==(const Point&, const Point&) = default;
  };

  explicit QelMapTrail(std::vector<Point> points) : points_(std::move(points)) {}

  // Oldest first.
  const std::vector<Point>& points() const { return points_; }

 private:
  std::vector<Point> points_;
};

// A track source's trails by track id. The live world's is always empty.
using QelMapTrails = std::unordered_map<std::string, std::shared_ptr<const QelMapTrail>>;

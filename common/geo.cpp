#include "common/geo.h"

#include <algorithm>
#include <cmath>

namespace geo_detail {

constexpr double kEarthRadiusMetres = 6378137.0;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// Five significant digits, not 1/1609.344: distances shown elsewhere were computed with it.
constexpr double kMilesPerMetre = 0.00062137;

double squared(double v) { return v * v; }

}  // namespace geo_detail

double qelDistanceMiles(double latitude1, double longitude1, double latitude2, double longitude2) {
  using namespace geo_detail;
  const double k = kRadiansPerDegree;
  double a = squared(std::sin((latitude1 - latitude2) * k * 0.5)) +
             std::cos(latitude2 * k) * std::cos(latitude1 * k) *
                 squared(std::sin((longitude1 - longitude2) * k * 0.5));
  // Rounding can lift a just above 1 for nearly antipodal points, and √(1 − a) would then be NaN
  // (latitudes beyond ±90° can push it below 0). A NaN input still gives NaN.
  a = std::clamp(a, 0.0, 1.0);
  const double c = 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
  return c * kEarthRadiusMetres * kMilesPerMetre;
}

#pragma once
// The map's projection: WGS-84 ellipsoidal Mercator, scaled to map units of `zoom` metres and
// flipped so that north is up. The world fits one projection over the base map's boundaries; the
// map, the weather overlay and the track thinning project every point they draw with a copy of it,
// so the forward mapping stays inline, pure arithmetic and free of allocation.

#include <cmath>
#include <cstdint>
#include <optional>

#include "common/location.h"
#include "common/point.h"

// What any map projection offers. The Mercator projection is the only one; code that is handed a
// projection reads it as a QelMercatorProjection.
class QelProjection {
 public:
  virtual ~QelProjection() = default;

  // Metres of projected plane per map unit.
  virtual double mapZoom() const = 0;
  // Extent covered by the projection, in map units.
  virtual double mapWidth() const = 0;
  virtual double mapHeight() const = 0;

  // Map point of a location, or nothing when the projection cannot place it yet.
  virtual std::optional<QelPoint> point(const QelLocation& location) const = 0;
  // Location of a map point, or nothing.
  virtual std::optional<QelLocation> location(double x, double y) const = 0;

 protected:
  QelProjection() = default;
  QelProjection(const QelProjection&) = default;
  QelProjection& operator=(const QelProjection&) = default;
};

class QelMercatorProjection final : public QelProjection {
 public:
  // WGS-84 and unit constants; the exact values matter, every map point depends on them.
  static constexpr double kEquatorialRadius = 6378137.0;
  static constexpr double kEccentricity = 0.08181919092890692;
  static constexpr double kHalfEccentricity = 0.04090959546445346;
  static constexpr double kRadiansPerDegree = 0.017453292519943295;
  static constexpr double kPi = 3.141592653589793;
  static constexpr double kHalfPi = 1.5707963267948966;
  static constexpr double kLatitudeLimit = 89.5;
  static constexpr double kLatitudeLimitRadians = 1.562069680534925;

  double minX = 0;
  double minY = 0;
  double maxX = 0;
  double maxY = 0;
  double xRatio = 1.0;
  double yRatio = 1.0;
  bool isInitialized = false;
  // Change counter for observers: moved by every extend() that changes the window (the base map's
  // fit among them), so that what was projected before counts as stale. Equality ignores it.
  uint64_t revision = 0;
  double width = 1.0;
  double height = 1.0;
  double zoom = 250.0;

  // Ellipsoidal Mercator northing in metres of a latitude in degrees, clamped to ±89.5°.
  // A NaN latitude gives NaN.
  static double mercatorY(double latitude) {
    double phi;
    if (latitude <= -kLatitudeLimit) {
      phi = -kLatitudeLimitRadians;
    } else {
      phi = (latitude > kLatitudeLimit ? kLatitudeLimit : latitude) * kPi / 180.0;
    }
    const double s = kEccentricity * std::sin(phi);
    const double q = std::pow((1.0 - s) / (1.0 + s), kHalfEccentricity);
    // Adding 0.0 turns the equator's -0.0 into 0.0.
    return std::log(std::tan((kHalfPi - phi) * 0.5) / q) * -kEquatorialRadius + 0.0;
  }

  // Forward mapping; nothing until the first extend(). Longitudes are not wrapped.
  std::optional<QelPoint> point(const QelLocation& location) const override {
    if (!isInitialized) return std::nullopt;
    return pointOf(location.longitude, mercatorY(location.latitude));
  }
  // The same from a longitude and the latitude's northing (mercatorY), for a caller that kept the
  // northings of latitudes it met before: they alone cost more than arithmetic, and they do not
  // depend on the window.
  QelPoint pointOf(double longitude, double northing) const {
    const double x = longitude * kRadiansPerDegree * kEquatorialRadius / zoom;
    const double y = northing / zoom;
    return QelPoint{xRatio * (x - minX), height - yRatio * (y - minY)};
  }

  // Inverse mapping; always gives a location, initialised or not. A zero ratio contributes 0
  // instead of dividing.
  std::optional<QelLocation> location(double x, double y) const override;

  // Grows the window so that it covers the location, and moves the revision when it did. A point
  // inside the window changes nothing, so maxX and maxY record only the points that widened it.
  void extend(const QelLocation& location);

  double mapZoom() const override { return zoom; }
  double mapWidth() const override { return width; }
  double mapHeight() const override { return height; }

  // Only the extent and the scale matter to observers: an assignment that skips equal values
  // notifies only when one of them changes.
  friend bool operator==(const QelMercatorProjection& a, const QelMercatorProjection& b) {
    return a.width == b.width && a.height == b.height && a.zoom == b.zoom;
  }
};

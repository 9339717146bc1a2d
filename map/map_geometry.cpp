/*
 * Projects longitude and latitude outlines into map points and packs them into the layers the map
 * draws. Boundary rings pass through projectRing(), which unwraps longitudes; roads and aeroways
 * pass through projectLines(), which takes each longitude as given. The resulting shapes are moved
 * into a QelMapLayer, which does the cleaning, cutting and indexing. Nothing is kept between
 * calls, so the projection must be initialised before a builder runs, or its layer gets shapes
 * without points.
 */
#include "map/map_geometry.h"

#include <cmath>

namespace map_geometry_detail {

inline bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// Map point of a longitude in degrees (already unwrapped) and a latitude in degrees.
inline QPointF project(const QelMercatorProjection& p, double longitude, double latitude) {
  const double easting = longitude * QelMercatorProjection::kRadiansPerDegree * QelMercatorProjection::kEquatorialRadius;
  const double northing = QelMercatorProjection::mercatorY(latitude);
  // Northing grows northwards while map y grows downwards, hence the subtraction: a point at minX
  // and minY lands on (0, height).
  return QPointF(p.xRatio * (easting / p.zoom - p.minX), p.height - p.yRatio * (northing / p.zoom - p.minY));
}

template <class Record>
std::vector<QelMapSimplifier::Shape> projectLines(const std::vector<Record>& records, bool closed,
                                                  const QelMercatorProjection& projection) {
  std::vector<QelMapSimplifier::Shape> shapes;
  shapes.reserve(records.size());
  for (const Record& record : records) {
    QelMapSimplifier::Shape& shape = shapes.emplace_back();
    shape.closed = closed;
    shape.points.reserve(record.locations.size());
    for (const QelLocation& location : record.locations)
      QelMapGeometry::appendProjectedPoint(projection, shape.points, location);
  }
  return shapes;
}

}  // namespace map_geometry_detail

QelMapSimplifier::Shape QelMapGeometry::projectRing(const std::vector<QelLocation>& locations, int group,
                                                    const QelMercatorProjection& projection) {
  QelMapSimplifier::Shape shape;
  shape.closed = true;
  shape.group = group;
  if (!projection.isInitialized) return shape;
  shape.points.reserve(locations.size());
  bool first = true;
  double previous = 0;
  for (const QelLocation& location : locations) {
    double longitude = location.longitude;
    if (!first) {
      // From 179 to -179 the difference is -358, so the second longitude becomes 181 and the ring
      // steps 2 degrees instead of crossing the whole map.
      if (longitude - previous > 180) {
        longitude -= 360;
      } else if (longitude - previous < -180) {
        longitude += 360;
      }
    }
    const QPointF point = map_geometry_detail::project(projection, longitude, location.latitude);
    // Skipping before `previous` is updated keeps a NaN longitude from becoming the reference,
    // against which both comparisons would be false.
    if (!map_geometry_detail::finite(point.x(), point.y())) continue;
    shape.points.push_back(point);
    previous = longitude;
    first = false;
  }
  return shape;
}

void QelMapGeometry::appendProjectedPoint(const QelMercatorProjection& projection, std::vector<QPointF>& points,
                                          const QelLocation& location) {
  if (!projection.isInitialized) return;
  const QPointF point = map_geometry_detail::project(projection, location.longitude, location.latitude);
  if (map_geometry_detail::finite(point.x(), point.y())) points.push_back(point);
}

QelMapLayer QelMapGeometry::makeBoundariesLayer(const std::vector<QelBoundary>& countries,
                                                const QelMercatorProjection& projection,
                                                const std::vector<QelBoundary>& boundaries) {
  std::vector<QelMapSimplifier::Shape> shapes;
  shapes.reserve(countries.size() + boundaries.size());
  // Countries and boundaries go into one list, so the shared-edge flags are worked out over both
  // groups together.
  for (const QelBoundary& b : countries) shapes.push_back(projectRing(b.locations, 0, projection));
  for (const QelBoundary& b : boundaries) shapes.push_back(projectRing(b.locations, 1, projection));
  return QelMapLayer(std::move(shapes), 2, false, true, kBoundariesMaxPiece, kBoundariesCellSize);
}

QelMapLayer QelMapGeometry::makeRoadwaysLayer(const std::vector<QelRoadway>& roadways,
                                              const QelMercatorProjection& projection) {
  // Only open shapes are stitched, hence the false for closed. A stitched line of 300 points is
  // then cut into points 0–127, 127–254 and 254–299, neighbours sharing an end point.
  return QelMapLayer(map_geometry_detail::projectLines(roadways, false, projection), 1, true, false,
                     kRoadwaysMaxPiece, kRoadwaysCellSize);
}

QelMapLayer QelMapGeometry::makeAerowaysLayer(const std::vector<QelAeroway>& aeroways,
                                              const QelMercatorProjection& projection) {
  // The layer keeps a closed ring as one item, so the piece limit does not cut these outlines.
  return QelMapLayer(map_geometry_detail::projectLines(aeroways, true, projection), 1, false, false,
                     kAerowaysMaxPiece, kAerowaysCellSize);
}

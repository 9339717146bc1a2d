#pragma once
// The base map as drawn: three layers projected once when the world loads the base map and shared,
// immutable, by every map view (the batch caches inside the layers are their only changing state).
// The three builders are independent and may run on three threads at once, each on its own copy
// of the inputs.

#include <QtCore/QPointF>

#include <vector>

#include "common/mercator_projection.h"
#include "common/roadway.h"
#include "map/aeroway.h"
#include "map/boundary.h"
#include "map/map_layer.h"
#include "map/map_simplifier.h"

class QelMapGeometry final {
 public:
  QelMapGeometry(QelMapLayer boundaries, QelMapLayer roadways, QelMapLayer aeroways)
      : boundaries(std::move(boundaries)), roadways(std::move(roadways)), aeroways(std::move(aeroways)) {}

  // Group 0: country outlines; group 1: the other boundary rings.
  const QelMapLayer boundaries;
  // Road lines, one group.
  const QelMapLayer roadways;
  // Runway and taxiway outlines, one group.
  const QelMapLayer aeroways;

  // Rings with shared-edge flags, so a border between two countries is drawn once.
  static QelMapLayer makeBoundariesLayer(const std::vector<QelBoundary>& countries,
                                         const QelMercatorProjection& projection,
                                         const std::vector<QelBoundary>& boundaries);
  // Open lines, stitched end to end where exactly two roads meet.
  static QelMapLayer makeRoadwaysLayer(const std::vector<QelRoadway>& roadways,
                                       const QelMercatorProjection& projection);
  // Rings without flags.
  static QelMapLayer makeAerowaysLayer(const std::vector<QelAeroway>& aeroways,
                                       const QelMercatorProjection& projection);

  // A ring in map points: longitudes are unwrapped against the previous point (one ±360° step),
  // so a ring crossing the antimeridian stays in one piece. Empty while the projection is not
  // initialised. Locations that do not give a finite point are left out.
  static QelMapSimplifier::Shape projectRing(const std::vector<QelLocation>& locations, int group,
                                             const QelMercatorProjection& projection);
  // Appends the location's map point (not unwrapped); appends nothing while the projection is not
  // initialised, or when the point would not be finite.
  static void appendProjectedPoint(const QelMercatorProjection& projection, std::vector<QPointF>& points,
                                   const QelLocation& location);

  static constexpr int kBoundariesMaxPiece = 256;
  static constexpr double kBoundariesCellSize = 512.0;
  static constexpr int kRoadwaysMaxPiece = 128;
  static constexpr double kRoadwaysCellSize = 128.0;
  static constexpr int kAerowaysMaxPiece = 256;
  static constexpr double kAerowaysCellSize = 128.0;
};

#include "map/view/static_map_canvas.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

#include "map/map_geometry.h"
#include "map/view/banded_fill.h"

namespace static_map_canvas_detail {

QPen pen(const QColor& colour, double width) {
  QPen p(colour, width);
  p.setCapStyle(Qt::FlatCap);  // the platform default the map was designed with (butt caps, miter joins)
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}

// A path of this thread's own to hand to the painter. A batch's paths are shared by every view
// that draws at its level, and QPainter builds and keeps its own form of a path inside the path's
// shared data the first time it draws it: two threads drawing one shared path would both write it.
QPainterPath ownCopy(const QPainterPath& shared) {
  QPainterPath own;
  own.setFillRule(shared.fillRule());
  own.addPath(shared);
  return own;
}

void strokeGroup(QPainter& painter, const std::vector<QPainterPath>& paths, size_t group, const QPen& pen) {
  if (group >= paths.size() || paths[group].isEmpty()) return;
  painter.strokePath(ownCopy(paths[group]), pen);
}

// `visible`: the painted rectangle in the batch's coordinates; nothing outside it is filled.
void fillGroup(QPainter& painter, const std::vector<QPainterPath>& paths, size_t group, const QColor& colour,
               const QRectF& visible) {
  if (group >= paths.size() || paths[group].isEmpty()) return;
  QelBandedFill::fill(painter, paths[group], colour, visible);
}

}  // namespace static_map_canvas_detail

void StaticMapCanvas::drawStaticMap(QPainter& painter, const StaticMapSnapshot& snapshot, QSizeF size) {
  if (!snapshot.geometry || !(snapshot.zoom > 0)) return;
  const double zoom = snapshot.zoom;
  const QRectF visible(snapshot.offset.x() / zoom, snapshot.offset.y() / zoom, size.width() / zoom,
                       size.height() / zoom);

  enum class Which { boundaries, roadways, aeroways };
  auto paintLayer = [&](const QelMapLayer& layer, Which which) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(-snapshot.offset.x(), -snapshot.offset.y());
    painter.scale(zoom, zoom);
    const QelMapLayer::Batch batch = layer.batch(visible, zoom);
    painter.translate(batch.origin);
    switch (which) {
      case Which::boundaries: drawBoundaries(painter, batch, snapshot, visible.translated(-batch.origin)); break;
      case Which::roadways: drawRoadways(painter, batch, snapshot); break;
      case Which::aeroways: drawAeroways(painter, batch, snapshot); break;
    }
    painter.restore();
  };

  const QelMapGeometry& geometry = *snapshot.geometry;
  if (snapshot.showBoundaries) paintLayer(geometry.boundaries, Which::boundaries);
  if (snapshot.showRoadways && zoom >= kRoadwaysMinZoom) paintLayer(geometry.roadways, Which::roadways);
  if (snapshot.showAeroways && zoom >= kAerowaysMinZoom) paintLayer(geometry.aeroways, Which::aeroways);
}

void StaticMapCanvas::drawBoundaries(QPainter& painter, const QelMapLayer::Batch& batch,
                                     const StaticMapSnapshot& snapshot, const QRectF& visible) {
  namespace d = static_map_canvas_detail;
  const QelMapPalette& palette = snapshot.palette;
  const double zoom = snapshot.zoom;
  // Countries and other rings are filled first, then the inner borders under the coast line, and
  // finally the stretches two countries share, once and wider, over the coast line.
  d::fillGroup(painter, batch.paths, 0, palette.land, visible);
  d::fillGroup(painter, batch.paths, 1, palette.land, visible);
  d::strokeGroup(painter, batch.paths, 1, d::pen(palette.stateBorder, 0.6 / zoom));
  d::strokeGroup(painter, batch.paths, 0, d::pen(palette.coast, 0.75 / zoom));
  d::strokeGroup(painter, batch.sharedEdges, 0, d::pen(palette.countryBorder, 1.0 / zoom));
}

void StaticMapCanvas::drawRoadways(QPainter& painter, const QelMapLayer::Batch& batch,
                                   const StaticMapSnapshot& snapshot) {
  const QPen pen = static_map_canvas_detail::pen(snapshot.palette.road, 0.75 / snapshot.zoom);
  for (const QPainterPath& path : batch.paths)
    if (!path.isEmpty()) painter.strokePath(static_map_canvas_detail::ownCopy(path), pen);
}

void StaticMapCanvas::drawAeroways(QPainter& painter, const QelMapLayer::Batch& batch,
                                   const StaticMapSnapshot& snapshot) {
  QColor fill = snapshot.palette.aeroway;
  fill.setAlphaF(fill.alphaF() * 0.22f);
  const QPen pen = static_map_canvas_detail::pen(snapshot.palette.aeroway, 0.75 / snapshot.zoom);
  for (const QPainterPath& shared : batch.paths) {
    if (shared.isEmpty()) continue;
    const QPainterPath path = static_map_canvas_detail::ownCopy(shared);
    painter.fillPath(path, fill);
    painter.strokePath(path, pen);
  }
}

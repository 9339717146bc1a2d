#include "map/view/static_map_canvas.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtGui/QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "map/map_geometry.h"
#include "map/view/row_bands.h"

namespace static_map_canvas_detail {

std::atomic<bool> nearSegmentsOnly = true;

QPen pen(const QColor& colour, double width) {
  QPen p(colour, width);
  p.setCapStyle(Qt::FlatCap);  // the platform default the map was designed with (butt caps, miter joins)
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}

// What a stroke with `pen` (its width in the path's coordinates, `pixel` the size of a point
// there) can reach of `visible`'s surroundings: its miter joins and a pixel of antialiasing.
QRectF strokeReach(const QRectF& visible, const QPen& pen, double pixel) {
  const double reach = pen.miterLimit() * pen.widthF() + 2 * pixel;
  return visible.adjusted(-reach, -reach, reach, reach);
}

// Whether the painter draws `pen` with Qt's thin-pen stroker, as it does a pen of at most one
// device pixel: that one draws each segment on its own, without joins (the widest lines of the
// base map at a pixel ratio of one, the coast and the borders, are thinner than a pixel; the
// shared edges' one pixel is left to the general stroker, whichever Qt takes at the limit).
bool thinPen(const QPainter& painter, const QPen& pen) {
  const QTransform t = painter.deviceTransform();
  return t.type() <= QTransform::TxScale && pen.widthF() * std::max(std::abs(t.m11()), std::abs(t.m22())) < 0.99;
}

// What reaches the painted rectangle, as a path of this thread's own for the painter (kept for
// the next stroke, QelBandedFill::Scratch): the subpaths that come within it, or of a thin pen
// only their segments that do (a band would otherwise walk every ring it touches whole); the
// others draw no pixel there. (The batch's
// paths are shared by every view that draws at its level, and QPainter builds and keeps its own
// form of a path inside the path's shared data the first time it draws it: two threads drawing
// one shared path would both write it.)
void strokeRuns(QPainter& painter, const QelBandedFill::Runs& runs, const QPen& pen, const QRectF& visible,
                double pixel) {
  if (runs.runs.empty()) return;
  const QRectF reach = strokeReach(visible, pen, pixel);
  QPainterPath& own = QelBandedFill::threadScratch().stroke;
  if (nearSegmentsOnly && thinPen(painter, pen))
    QelBandedFill::segmentsNear(runs, reach, own);
  else
    QelBandedFill::pathNear(runs, reach, own);
  if (!own.isEmpty()) painter.strokePath(own, pen);
  QelBandedFill::Scratch::keepAbout(own);
}

// The batches last read into runs, most recently used first.
struct PreparedEntry {
  std::weak_ptr<const QelMapGeometry> geometry;
  const QelMapLayer* layer = nullptr;
  int level = 0, vertexCount = 0;
  QRectF rect;
  std::shared_ptr<const StaticMapCanvas::PreparedBatch> prepared;
};
std::mutex preparedMutex;
std::vector<PreparedEntry> preparedEntries;

const QelBandedFill::Runs& group(const std::vector<QelBandedFill::Runs>& paths, size_t index) {
  static const QelBandedFill::Runs none;
  return index < paths.size() ? paths[index] : none;
}

}  // namespace static_map_canvas_detail

void StaticMapCanvas::setNearSegmentsOnly(bool on) { static_map_canvas_detail::nearSegmentsOnly = on; }

StaticMapCanvas::PreparedBatch StaticMapCanvas::prepare(const QelMapLayer::Batch& batch) {
  PreparedBatch prepared{batch.origin, {}, {}};
  for (const QPainterPath& path : batch.paths) prepared.paths.push_back(QelBandedFill::runsOf(path));
  for (const QPainterPath& path : batch.sharedEdges) prepared.sharedEdges.push_back(QelBandedFill::runsOf(path));
  return prepared;
}

std::shared_ptr<const StaticMapCanvas::PreparedBatch> StaticMapCanvas::preparedBatch(
    const std::shared_ptr<const QelMapGeometry>& geometry, const QelMapLayer& layer, const QRectF& visible,
    double zoom) {
  namespace d = static_map_canvas_detail;
  const QelMapLayer::Batch batch = layer.batch(visible, zoom);
  if (batch.rect.isNull()) return std::make_shared<const PreparedBatch>(prepare(batch));
  const QRectF rect = batch.rect;
  const auto same = [&](const d::PreparedEntry& e) {
    return e.layer == &layer && e.level == batch.level && e.vertexCount == batch.vertexCount &&
           e.rect.x() == rect.x() && e.rect.y() == rect.y() && e.rect.width() == rect.width() &&
           e.rect.height() == rect.height() && e.geometry.lock() == geometry;
  };
  {
    const std::lock_guard lock(d::preparedMutex);
    const auto found = std::find_if(d::preparedEntries.begin(), d::preparedEntries.end(), same);
    if (found != d::preparedEntries.end()) {
      std::rotate(d::preparedEntries.begin(), found, found + 1);
      return d::preparedEntries.front().prepared;
    }
  }
  // Read outside the lock: another view may read the same batch meanwhile, and either is kept.
  auto prepared = std::make_shared<const PreparedBatch>(prepare(batch));
  const std::lock_guard lock(d::preparedMutex);
  std::erase_if(d::preparedEntries, [](const d::PreparedEntry& e) { return e.geometry.expired(); });
  d::preparedEntries.insert(d::preparedEntries.begin(),
                            d::PreparedEntry{geometry, &layer, batch.level, batch.vertexCount, rect, prepared});
  if (d::preparedEntries.size() > kPreparedBatchesKept) d::preparedEntries.resize(kPreparedBatchesKept);
  return prepared;
}

void StaticMapCanvas::drawStaticMap(QPainter& painter, const StaticMapSnapshot& snapshot, QSizeF size) {
  if (!snapshot.geometry || !(snapshot.zoom > 0)) return;
  const double zoom = snapshot.zoom;
  const QPointF offset = snapshot.offset;
  const QRectF visible(offset.x() / zoom, offset.y() / zoom, size.width() / zoom, size.height() / zoom);

  // The batches for the whole view, read once before any band draws: a band's rectangle is too
  // small to be served by the view's cached batch and would build one of its own.
  enum class Which { boundaries, roadways, aeroways };
  struct Layer {
    std::shared_ptr<const PreparedBatch> batch;
    Which which;
  };
  std::vector<Layer> layers;
  const QelMapGeometry& geometry = *snapshot.geometry;
  if (snapshot.showBoundaries)
    layers.push_back({preparedBatch(snapshot.geometry, geometry.boundaries, visible, zoom), Which::boundaries});
  if (snapshot.showRoadways && zoom >= kRoadwaysMinZoom)
    layers.push_back({preparedBatch(snapshot.geometry, geometry.roadways, visible, zoom), Which::roadways});
  if (snapshot.showAeroways && zoom >= kAerowaysMinZoom)
    layers.push_back({preparedBatch(snapshot.geometry, geometry.aeroways, visible, zoom), Which::aeroways});
  if (layers.empty()) return;

  // `shown`: the part of the view, in map units, that the painter covers.
  const auto drawLayers = [&](QPainter& p, const QRectF& shown) {
    for (const Layer& layer : layers) {
      p.save();
      p.setRenderHint(QPainter::Antialiasing, true);
      p.translate(-offset.x(), -offset.y());
      p.scale(zoom, zoom);
      p.translate(layer.batch->origin);
      const QRectF inBatch = shown.translated(-layer.batch->origin);
      switch (layer.which) {
        case Which::boundaries: drawBoundaries(p, *layer.batch, snapshot, inBatch); break;
        case Which::roadways: drawRoadways(p, *layer.batch, snapshot, inBatch); break;
        case Which::aeroways: drawAeroways(p, *layer.batch, snapshot, inBatch); break;
      }
      p.restore();
    }
  };
  const int bands = QelRowBands::bandsFor(painter, kFewestBandRows, kBandsPerThread);
  if (bands == 0) {
    drawLayers(painter, visible);
    return;
  }
  // Bands at the fill's tile rows, so that every tile is the one drawn on the whole image.
  QelRowBands::draw(painter, bands, QelBandedFill::kBandRows, [&](QPainter& band, const QRectF& rows, int) {
    const QRectF rowsInMap((rows.left() + offset.x()) / zoom, (rows.top() + offset.y()) / zoom, rows.width() / zoom,
                           rows.height() / zoom);
    drawLayers(band, visible.intersected(rowsInMap));
  });
}

void StaticMapCanvas::drawBoundaries(QPainter& painter, const PreparedBatch& batch, const StaticMapSnapshot& snapshot,
                                     const QRectF& visible) {
  namespace d = static_map_canvas_detail;
  const QelMapPalette& palette = snapshot.palette;
  const double zoom = snapshot.zoom, pixel = 1 / zoom;
  // Countries and other rings are filled first, then the inner borders under the coast line, and
  // finally the stretches two countries share, once and wider, over the coast line.
  QelBandedFill::fillRuns(painter, d::group(batch.paths, 0), palette.land, visible);
  QelBandedFill::fillRuns(painter, d::group(batch.paths, 1), palette.land, visible);
  d::strokeRuns(painter, d::group(batch.paths, 1), d::pen(palette.stateBorder, 0.6 / zoom), visible, pixel);
  d::strokeRuns(painter, d::group(batch.paths, 0), d::pen(palette.coast, 0.75 / zoom), visible, pixel);
  d::strokeRuns(painter, d::group(batch.sharedEdges, 0), d::pen(palette.countryBorder, 1.0 / zoom), visible, pixel);
}

void StaticMapCanvas::drawRoadways(QPainter& painter, const PreparedBatch& batch, const StaticMapSnapshot& snapshot,
                                   const QRectF& visible) {
  const QPen pen = static_map_canvas_detail::pen(snapshot.palette.road, 0.75 / snapshot.zoom);
  for (const QelBandedFill::Runs& runs : batch.paths)
    static_map_canvas_detail::strokeRuns(painter, runs, pen, visible, 1 / snapshot.zoom);
}

void StaticMapCanvas::drawAeroways(QPainter& painter, const PreparedBatch& batch, const StaticMapSnapshot& snapshot,
                                   const QRectF& visible) {
  QColor fill = snapshot.palette.aeroway;
  fill.setAlphaF(fill.alphaF() * 0.22f);
  const QPen pen = static_map_canvas_detail::pen(snapshot.palette.aeroway, 0.75 / snapshot.zoom);
  for (const QelBandedFill::Runs& runs : batch.paths) {
    if (runs.runs.empty()) continue;
    const QPainterPath path =
        QelBandedFill::pathNear(runs, static_map_canvas_detail::strokeReach(visible, pen, 1 / snapshot.zoom));
    if (path.isEmpty()) continue;
    painter.fillPath(path, fill);
    painter.strokePath(path, pen);
  }
}

#pragma once
// Fills a path of closed rings with the winding rule, as QPainter::fillPath does, in tiles of
// device pixels, each tile filled with only the rings that reach it, cut to it.
//
// Why: Qt's antialiasing rasteriser walks every edge of a path once for each slice of rows its
// small cell pool holds, and starts again with a larger pool when one row does not fit, so one
// fill of the whole world's coasts and borders costs edges × cells (half a second at the world
// view). A ring cut to a tile keeps exactly its winding inside the tile, so each tile's pixels
// come out as the whole fill's would, while each tile's fill walks only its own edges. Rings that
// share a border stay in one fill within a tile, so no seam of the colour beneath opens between
// them (separate fills per ring would leave one).
//
// Plain C++ over a painter; its only state is each thread's own working space (Scratch), so any
// thread may call it on its own painter.

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>

#include <cstddef>
#include <optional>
#include <vector>

class QPainter;

namespace QelBandedFill {

// A tile's device rows and columns: small enough that a tile's cells mostly fit the rasteriser's
// first pool where borders are dense (measured on the shipped base map: 16 × 128 beat 32 × 256
// and 64 × 512 there), large enough that a fill covering the screen stays about a thousand calls.
constexpr int kBandRows = 16;
constexpr int kTileColumns = 128;

// A path's subpaths as runs of points with their bounds, read once for the fills and strokes of
// many bands. Only lines are read: the base map has no curves.
struct Runs {
  struct Run {
    size_t start = 0, end = 0;  // in `points`
    double left = 0, right = 0, top = 0, bottom = 0;
  };
  std::vector<QPointF> points;
  std::vector<Run> runs;
  Qt::FillRule fillRule = Qt::OddEvenFill;
};
Runs runsOf(const QPainterPath& path);
// The runs that come within `rect` (all without one) as a path: the path's own elements, without
// the subpaths that lie wholly outside.
QPainterPath pathNear(const Runs& runs, const std::optional<QRectF>& rect);
// The same into `out`, which it replaces, keeping its room.
void pathNear(const Runs& runs, const std::optional<QRectF>& rect, QPainterPath& out);
// The segments of the runs that come within `rect`, each with its own end points: a run is
// broken where its segments lie wholly outside, and each unbroken stretch is a subpath; but a
// ring whose closing point comes within stays whole. Into `out`, which it replaces, keeping its
// room.
void segmentsNear(const Runs& runs, const QRectF& rect, QPainterPath& out);

// Fills `path` (closed subpaths, winding rule; in the painter's user space) in `colour` over the
// rows of `visible` (user space) on the painter's device. Falls back to one plain fill when the
// painter's transform is not a shift and a positive scale per axis.
void fill(QPainter& painter, const QPainterPath& path, const QColor& colour, const QRectF& visible);
// The same of the path's runs.
void fillRuns(QPainter& painter, const Runs& rings, const QColor& colour, const QRectF& visible);

// What a fill works in, kept by each thread from one fill to the next: the tiles' paths and the
// cut rings, and a path for the base map's strokes. A moving map fills and strokes the same rings
// again and again at nearby cameras, and paths and lists made anew each time would be as many
// allocations (of the many sizes of the view's tiles) every frame. Each keeps about what recent
// fills used (map/view/scratch_room.h).
struct Scratch {
  std::vector<QPainterPath> tiles;
  std::vector<QPointF> inBand, inTile, scratch;
  QPolygonF polygon;
  QPainterPath stroke;

  // `tileCount` empty tiles of `fillRule`, each keeping its room.
  void begin(size_t tileCount, Qt::FillRule fillRule);
  // After a fill: what holds far more than it used goes.
  void end();
  // `path` after it was drawn: its room goes when it holds far more than the path.
  static void keepAbout(QPainterPath& path);
  // Whether room for `heldElements` path elements is far more than `usedElements` needed.
  static bool holdsFarMore(qsizetype heldElements, qsizetype usedElements);
  // The elements the last fills put into the tiles, the latest counting most.
  qsizetype recentlyUsed = 0;
};
// The calling thread's.
Scratch& threadScratch();

// The ring's points cut to `rect` (a closed polygon, last point joining the first; empty when
// less than three points are left): inside the rectangle it winds around every point as the ring
// does. `out` is replaced; `scratch` is working space.
void clipToRect(const QPointF* ring, size_t count, const QRectF& rect, std::vector<QPointF>& out,
                std::vector<QPointF>& scratch);

}  // namespace QelBandedFill

#pragma once
// The trails of a tracks canvas that share one look: unselected solid trails, drawn opaque by the
// trail rasteriser into one scratch image, which then goes onto the canvas once with the trail
// opacity: one composite instead of a stroke per trail, and no darker beads where the segments of
// a trail overlap. The scratch, the batch and the rasterisers' coverage are kept between passes
// (the scratch is made by the first pass that has trails): a redraw about as large as the pass
// before allocates nothing for them, while the batch's buffers keep about what the last pass used,
// so a pass that needs more than that grows them again. One pass at a time, on the thread that
// draws the canvas; the batch shares its work out to the band pool.
//
// Each trail is drawn from its entry's form merged for the pass's zoom level (QelMergedTrail), the
// form of the last level drawn or of the one before it when it has one.
// A form the entry lacks is merged on the band workers, which only read the entries, and stored
// in its entry once they are done, on the drawing thread: the trail cache must be that thread's.

#include <QtCore/QPointF>
#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <span>
#include <vector>

#include "map/merged_trail.h"
#include "map/track_path.h"
#include "map/view/trail_rasterizer.h"

class QPainter;
class QPainterPath;

class QelTrailLayer {
 public:
  // Starts a pass; ready when the painter maps canvas points to device pixels by a plain scale
  // and shift (the canvas caches do). When it is not, the caller strokes its trails itself.
  bool begin(QPainter& painter, QSizeF size);

  // One trail, its path in map coordinates, to be moved onto the canvas (map point × zoom −
  // offset) and on into device pixels. The entry must live until `finish`.
  void add(const QelTrackPath::Entry& entry, const QColor& colour);

  // Moves the trails gathered into device pixels and rasterises them (both across threads),
  // composites the written rows with `opacity` and clears them for the next pass.
  void finish(QPainter& painter, double zoom, QPointF offset, double opacity);

  // Appends a trail, moved onto the canvas, to `out`, leaving out points closer than half a point
  // to the last one kept: a long trail seen from afar has many points to each pixel, and the
  // stroke of those points is no different from the stroke of the points kept.
  // `path`: an entry's (QelTrackPath::Entry::path()).
  static void appendTrail(QPainterPath& out, std::span<const QPointF> path, double zoom, QPointF offset);

  // Whether trails are drawn merged to their zoom level (the default), process-wide; off, each
  // is drawn from all of its points. For measurements and for the pictures tests compare.
  static void setMerging(bool on);

 private:
  struct Trail {
    const QelTrackPath::Entry* entry;
    QColor colour;
  };
  QImage scratch;  // null until a pass of the size below has trails
  QSize scratchSize;
  std::vector<Trail> trails;
  // By trail of the pass, the forms merged on the workers, until they go to their entries.
  std::vector<QelMergedTrail> merged;
  QelTrailBatch batch;
  double scale = 1;
  QPointF shift;
  qreal ratio = 1;
};

#pragma once
// Which track lies under a point of the map view: a click (radius 12) or the hovering pointer
// (radius 10). Pass one takes the nearest head or drone operator point within reach; only when
// none is, pass two walks the trails and takes the first track in order whose trail passes close
// enough. Head points and bounds come from the tracks layers' tables (QelHeadIndex) for the tracks
// they list; the rest, and the paths of the few trails near the point, are read from the tracks'
// points as a trail entry would hold them, to the same result, and no entry is built: a hover
// on the GUI thread touches no layer's cache and makes none of its own.

#include <QtCore/QPointF>

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/mercator_projection.h"
#include "map/map_trail.h"
#include "map/view/map_track_source.h"

class QelHeadIndex;

struct QelMapHitTest {
  QelTrackSnapshot tracks;  // the source's tracks for selecting, in order
  std::shared_ptr<const QelMapTrails> trails;
  // The tables of the layers' last passes, when their projection is this one; either may be null.
  std::shared_ptr<const QelHeadIndex> currentIndex;
  std::shared_ptr<const QelHeadIndex> expiredIndex;
  QelMercatorProjection projection;
  double zoom = 1;
  QPointF offset;
  std::optional<std::string> selectedTrackId;
  bool isPaused = false;
  bool showInactive = true;
  bool showOperators = false;
  bool showTrails = true;

  // The sender of the track at `location` (view coordinates), or nothing.
  std::optional<std::string> hitTest(QPointF location, double radius) const;

  // Distance from p to the segment a–b.
  static double segmentDistance(QPointF p, QPointF a, QPointF b);
  // Distance from p to a path's line segments (an entry's path: a NaN point before each run); a
  // path with points but no line is measured to its last point; nothing for an empty path.
  static std::optional<double> pathDistance(QPointF p, std::span<const QPointF> path);
};

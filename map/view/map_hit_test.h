#pragma once
// Which track lies under a point of the map view: a click (radius 12) or the hovering pointer
// (radius 10). Pass one takes the nearest head or drone operator point within reach; only when
// none is, pass two walks the trails and takes the first track in order whose trail passes close
// enough. Head points, bounds and trail paths come from a trail cache: the one the tracks layer
// drew with when it is free, otherwise the window's; a track the tracks layers' tables
// (QelHeadIndex) list is read from them instead, in the same order and to the same result.

#include <QtCore/QPointF>

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/mercator_projection.h"
#include "map/map_trail.h"
#include "map/view/map_track_source.h"

class QelHeadIndex;
class QelTrackPath;

struct QelMapHitTest {
  QelTrackSnapshot tracks;  // the source's tracks for selecting, in order
  std::shared_ptr<const QelMapTrails> trails;
  QelTrackPath* trackCache = nullptr;
  // Where expired tracks' entries come from; trackCache when null.
  QelTrackPath* expiredTrackCache = nullptr;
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

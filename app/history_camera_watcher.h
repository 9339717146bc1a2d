#pragma once
// Reports the part of the map that the History window's replayed map shows: for each camera the
// map takes (and for the first one, once the map has a size), the area between the camera's
// corners goes to onArea; a camera that shows nothing yet (no size, no zoom) reports nothing. The
// projection is the world's current one, handed over with each camera. Main thread.

#include <functional>
#include <optional>

#include "common/mercator_projection.h"
#include "history/history_area.h"
#include "map/map_camera.h"

struct QelHistoryCameraWatcher {
  std::function<void(const QelHistoryArea&)> onArea;

  // Reports the area `camera` shows, when it shows one.
  void cameraChanged(const QelMapCamera& camera, const QelMercatorProjection& projection) const;

  // The part of the map a camera shows, clamped to the poles and the antimeridian; none before
  // the map has a size.
  static std::optional<QelHistoryArea> visibleArea(const QelMapCamera& camera,
                                                   const QelMercatorProjection& projection);
};

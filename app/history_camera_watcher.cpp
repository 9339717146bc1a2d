/*
 * Turns a camera's offset, zoom and view size into a latitude and longitude box and passes it to
 * onArea if both are there.
 */
#include "app/history_camera_watcher.h"

#include <algorithm>

void QelHistoryCameraWatcher::cameraChanged(const QelMapCamera& camera,
                                            const QelMercatorProjection& projection) const {
  if (const auto area = visibleArea(camera, projection); area && onArea) onArea(*area);
}

std::optional<QelHistoryArea> QelHistoryCameraWatcher::visibleArea(
    const QelMapCamera& camera, const QelMercatorProjection& projection) {
  const double width = camera.viewSize.width(), height = camera.viewSize.height(),
               zoom = camera.zoom;
  // Written as negated comparisons so that NaN is turned away too, before the divisions by zoom.
  if (!(width > 0) || !(height > 0) || !(zoom > 0)) return std::nullopt;
  // With offset 200, width 800 and zoom 2, the view runs from x 100 to x 500 on the map.
  const auto topLeft = projection.location(camera.offset.x() / zoom, camera.offset.y() / zoom);
  const auto bottomRight =
      projection.location((width + camera.offset.x()) / zoom, (height + camera.offset.y()) / zoom);
  if (!topLeft || !bottomRight) return std::nullopt;
  QelHistoryArea area;
  area.south = std::clamp(std::min(topLeft->latitude, bottomRight->latitude), -90.0, 90.0);
  area.north = std::clamp(std::max(topLeft->latitude, bottomRight->latitude), -90.0, 90.0);
  area.west = std::clamp(std::min(topLeft->longitude, bottomRight->longitude), -180.0, 180.0);
  area.east = std::clamp(std::max(topLeft->longitude, bottomRight->longitude), -180.0, 180.0);
  return area;
}

/*
 * Reads trails, cached track entries, screen positions and distances out of one snapshot, and
 * compares two snapshots. The list prepareEntries returns is meant for entryAt, which takes an
 * entry from it by index and falls back on the cache when that entry isn't current.
 */
#include "map/view/map_snapshots.h"

#include <algorithm>
#include <cmath>

#include "map/track_path.h"
#include "map/view/band_pool.h"
#include "map/view/render_stop.h"

const QelMapTrail* TracksMapSnapshot::trail(const std::string& trackId) const {
  return trails ? trails->find(trackId) : nullptr;
}

TracksMapSnapshot::ListedEntries TracksMapSnapshot::prepareEntries() const {
  ListedEntries listed;
  if (!trackCache || !tracks || !map) return listed;
  QelBandPool& pool = QelBandPool::instance();
  // Entries are brought up to date whole even for an image that stops: each is kept for the next
  // pass, which needs the same ones, and hit tests read them.
  const QelRenderStop::Scope unstoppable(nullptr);
  trackCache->prepare(
      *tracks, *map, [&](const std::string& id) { return trail(id); },
      [&](int count, const auto& job) { pool.run(count, 0, job); }, pool.threads(), &listed);
  return listed;
}

const QelTrackPath::Entry& TracksMapSnapshot::entryAt(const ListedEntries& listed, size_t index,
                                                      const QelTrack& track) const {
  // The index is only a hint: a list too short, or an entry that isCurrent refuses, leads to the
  // cache. map and trackCache must be set, as neither is checked here.
  if (index < listed.size() && QelTrackPath::isCurrent(*listed[index], track, *map)) return *listed[index];
  return trackCache->entry(track, *map, trail(track.id));
}

std::optional<QPointF> TracksMapSnapshot::screenPoint(double latitude, double longitude) const {
  if (!map || !map->isInitialized) return std::nullopt;
  const QelMercatorProjection& m = *map;
  const double x = m.xRatio * (longitude * QelMercatorProjection::kRadiansPerDegree *
                                   QelMercatorProjection::kEquatorialRadius / m.zoom -
                               m.minX);
  // Mercator y grows northward and screen y downward, hence the subtraction from the height. Zoom
  // comes before the offset: a map y of 50 at zoom 2 with offset 30 lands on 70.
  const double y = m.height - m.yRatio * (QelMercatorProjection::mercatorY(latitude) / m.zoom - m.minY);
  return QPointF(zoom * x - offset.x(), zoom * y - offset.y());
}

std::optional<double> TracksMapSnapshot::pointsForMeters(const std::optional<QelLocation>& location,
                                                         double meters) const {
  if (!map || !location) return std::nullopt;
  const double k = map->xRatio == 0 ? 0 : 1 / map->xRatio;
  const double cosine = std::max(std::cos(location->latitude * QelMercatorProjection::kPi / 180), 0.000001);
  // At latitude 60 the cosine is 0.5; with map->zoom 10, xRatio 1 and zoom 2 a point covers 0.5 *
  // 10 / 2 = 2.5 metres, so 100 metres take 40 points.
  const double metersPerPoint = cosine * map->zoom * k / zoom;
  // Zero, from an xRatio of 0, and NaN both end here before the division.
  if (!(metersPerPoint > 0)) return std::nullopt;
  return meters / metersPerPoint;
}

bool operator==(const TracksMapSnapshot& a, const TracksMapSnapshot& b) {
  // The revision and the count stand for the tracks, which aren't compared themselves.
  if (a.zoom != b.zoom || !qelSamePoint(a.offset, b.offset) || a.tracksRevision != b.tracksRevision ||
      a.trackCount() != b.trackCount() || a.isLive != b.isLive)
    return false;
  if (a.map.has_value() != b.map.has_value() || (a.map && !(*a.map == *b.map))) return false;
  if (a.trackCache != b.trackCache || !(a.palette == b.palette)) return false;
  if (a.obstacles.size() != b.obstacles.size()) return false;
  for (size_t i = 0; i < a.obstacles.size(); ++i) {
    const QRectF& r = a.obstacles[i];
    const QRectF& s = b.obstacles[i];
    // Compared exactly, as QRectF's own == lets small differences pass.
    if (r.x() != s.x() || r.y() != s.y() || r.width() != s.width() || r.height() != s.height()) return false;
  }
  return a.showTrails == b.showTrails && a.showLabels == b.showLabels && a.showOperators == b.showOperators &&
         a.highlightedTrack == b.highlightedTrack && a.selectedTrack == b.selectedTrack;
}

#pragma once
// Shared pieces of the map view tests: the one QApplication, a track source the test fills by
// hand, tracks built from a few positions, a small projection over the United States and the real
// base map (loaded once per run, built as the world builds it).

#include <QtWidgets/QApplication>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map/map_geometry.h"
#include "map/view/map_track_source.h"
#include "model/track.h"
#include "tests/map/base_map_resources.h"

inline void qelEnsureWidgetTestApplication() {
  if (QCoreApplication::instance()) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "tolvane_map_view_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // kept for the whole test run
  // A desktop that animates; the offscreen platform states no UI effects at all.
  QApplication::setEffectEnabled(Qt::UI_General, true);
}

// A track source whose lists the test sets; every publication bumps both revisions.
class QelFakeTrackSource final : public QelMapTrackSource {
 public:
  QelTrackSnapshot current = std::make_shared<const QelTrackList>();
  QelTrackSnapshot expired = std::make_shared<const QelTrackList>();
  QelTrackSnapshot selecting;  // null: current followed by expired
  std::shared_ptr<const QelMapTrails> trails;
  uint64_t currentRevision = 0;
  uint64_t expiredRevision = 0;
  mutable int trailRequests = 0;

  void publish(std::vector<QelTrack> currentTracks, std::vector<QelTrack> expiredTracks = {}) {
    current = qelMakeTrackSnapshot(std::move(currentTracks));
    expired = qelMakeTrackSnapshot(std::move(expiredTracks));
    ++currentRevision;
    ++expiredRevision;
  }
  // The same lists again under new revisions.
  void republish() {
    ++currentRevision;
    ++expiredRevision;
  }

  QelTrackSnapshot currentTracksSortedForDrawing() const override { return current; }
  uint64_t currentTracksRevision() const override { return currentRevision; }
  QelTrackSnapshot expiredTracksSortedForDrawing() const override { return expired; }
  uint64_t expiredTracksRevision() const override { return expiredRevision; }
  QelTrackSnapshot tracksSortedForSelecting() const override {
    if (selecting) return selecting;
    auto all = std::make_shared<QelTrackList>(*current);
    all->insert(all->end(), expired->begin(), expired->end());
    return all;
  }
  std::shared_ptr<const QelMapTrails> mapTrails() const override {
    ++trailRequests;
    return trails;
  }
};

// A track of `sender` from `source` through `path` (oldest first), one waypoint a minute.
inline QelTrack qelMapTestTrack(const std::string& sender, const std::string& source,
                                const std::vector<QelLocation>& path, uint64_t revision = 1) {
  QelTrack track;
  track.id = "id-" + sender;
  track.sender = sender;
  track.source = source;
  double time = 700'000'000;
  for (const QelLocation& location : path) {
    QelWaypoint waypoint;
    waypoint.sender = sender;
    waypoint.created = QelDate{time};
    waypoint.location = location;
    track.waypoints.push_back(waypoint);
    time += 60;
  }
  track.updated = time;
  track.revision = revision;
  return track;
}

// A projection fitted over the contiguous United States.
inline QelMercatorProjection qelMapTestProjection() {
  QelMercatorProjection projection;
  projection.extend(QelLocation{24, -125});
  projection.extend(QelLocation{50, -66});
  return projection;
}

struct QelMapTestBaseMap {
  QelMercatorProjection projection;
  std::shared_ptr<const QelMapGeometry> geometry;
};

// The shipped base map, loaded on first use.
inline const QelMapTestBaseMap& qelMapTestBaseMap() {
  static const QelMapTestBaseMap* instance = [] {
    const QelBaseMapResources r = qelLoadBaseMapResources(std::string(QEL_TEST_DATA_DIR) + "/basemap");
    auto boundaries = std::async(std::launch::async, [&] {
      return QelMapGeometry::makeBoundariesLayer(r.countries, r.projection, r.boundaries);
    });
    auto roadways = std::async(std::launch::async, [&] { return QelMapGeometry::makeRoadwaysLayer(r.roadways, r.projection); });
    auto aeroways = std::async(std::launch::async, [&] { return QelMapGeometry::makeAerowaysLayer(r.aeroways, r.projection); });
    return new QelMapTestBaseMap{
        r.projection, std::make_shared<const QelMapGeometry>(boundaries.get(), roadways.get(), aeroways.get())};
  }();
  return *instance;
}

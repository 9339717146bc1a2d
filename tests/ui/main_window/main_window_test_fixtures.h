#pragma once
// A live world with the shipped base map for the map window's picture and end-to-end tests:
// settings and History in a temporary folder, a manual clock, and the map root over it at the
// main window's first size.

#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/view/map_view.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/world_fixtures.h"
#include "ui/main_window/map_root_view.h"

class QelLoadedMapRootFixture : public QelWidgetsTestApplication, public QelWorldFixture {
 public:
  // The world with the base map and `configs`, set up; `fakeTcp` as in makeWorld().
  void makeLoadedWorld(bool fakeTcp, const std::vector<QelNetworkConfig>& configs = {}) {
    makeWorld(fakeTcp, true);
    if (!configs.empty()) world->setNetworkConfigs(configs);
    bool done = false;
    world->setup([&] { done = true; });
    ASSERT_TRUE(qelProcessEventsUntil([&] { return done; }));
    ASSERT_TRUE(world->isLoaded());
    ASSERT_TRUE(world->baseMap().geometry());
  }

  QelMapRootView& makeRoot(int width = 1200, int height = 800) {
    root = std::make_unique<QelMapRootView>(*world);
    root->resize(width, height);
    root->show();
    QCoreApplication::processEvents();
    return *root;
  }

  // Puts `location` in the middle of the map at `metersPerPoint`.
  void showArea(QelLocation location, double metersPerPoint) {
    QelMapView& map = *root->mapView();
    const double zoom = map.zoomForMetersPerPoint(metersPerPoint, location.latitude);
    const auto point = map.mapPoint(location.latitude, location.longitude);
    ASSERT_TRUE(point);
    map.setCamera(zoom, *point * zoom - QPointF(map.width() / 2.0, map.height() / 2.0));
  }

  // The map view's point of a position.
  QPointF screenPoint(QelLocation location) const {
    const QelMapView& map = *root->mapView();
    const auto point = map.mapPoint(location.latitude, location.longitude);
    return point ? *point * map.zoom() - map.offset() : QPointF(-1, -1);
  }

  ~QelLoadedMapRootFixture() { root.reset(); }

  std::unique_ptr<QelMapRootView> root;
};

// Whether a pixel within `radius` of `centre` is close to `colour` (a head of that colour is
// drawn there).
inline bool qelHasColourNear(const QImage& image, QPointF centre, const QColor& colour, int radius = 9,
                             int tolerance = 40) {
  const double scale = image.devicePixelRatio();
  const int cx = int(std::lround(centre.x() * scale)), cy = int(std::lround(centre.y() * scale));
  const int r = int(radius * scale);
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x) {
      if (!image.valid(x, y)) continue;
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          tolerance)
        return true;
    }
  return false;
}

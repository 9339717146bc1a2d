// Pictures of the map window for a person to look at (written to <build>/screenshots): the map
// with sources and no traffic, the first-run welcome card, and fifty mixed aircraft with trails
// and labels, each in the light and the dark appearance. The checks are pixel probes: an
// aircraft's head in the aircraft colour where the projection puts it, the floating controls
// drawn where they stand.

#include <gtest/gtest.h>

#include <QtGui/QPalette>
#include <QtWidgets/QApplication>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/decimal_text.h"
#include "map/map_palette.h"
#include "tests/support/find_child.h"
#include "tests/support/map_view_wait.h"
#include "tests/ui/main_window/main_window_test_fixtures.h"
#include "ui/controls/control_cluster.h"

namespace {

// One aircraft of the picture: where it is, where it heads and what it is.
struct Plane {
  std::string hex;
  std::string flight;
  std::string category;
  std::string altitude;  // feet, or "\"ground\""
  double latitude, longitude, track, speed;
};

std::vector<Plane> fiftyPlanes() {
  static const char* categories[] = {"A1", "A2", "A3", "A4", "A5", "A7", "B1", "B2", "C1", "A3"};
  std::vector<Plane> planes;
  for (int i = 0; i < 50; ++i) {
    Plane plane;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06x", 0x484000 + i * 37);
    plane.hex = hex;
    plane.flight = i % 7 == 3 ? "" : (i % 2 ? "KLM" : "TRA") + std::to_string(1000 + i * 13);
    plane.category = categories[i % 10];
    plane.altitude = plane.category == "C1" ? "\"ground\"" : std::to_string(500 + (i * 731) % 38000);
    // Spread over a ring and a grid around Schiphol so that labels crowd in places.
    const double angle = i * 2.399963;  // golden angle
    const double radius = 0.02 + 0.5 * std::sqrt(i / 50.0);
    plane.latitude = 52.31 + radius * 0.62 * std::sin(angle);
    plane.longitude = 4.76 + radius * std::cos(angle);
    plane.track = std::fmod(i * 47.0, 360.0);
    plane.speed = plane.category == "C1" ? 15 : 120 + (i * 17) % 360;
    planes.push_back(plane);
  }
  return planes;
}

std::string readsbLine(const Plane& plane, double secondsOn) {
  // Moves along its track: 1 knot is 1/60 of a degree of latitude per hour.
  const double degrees = plane.speed * secondsOn / 3600.0 / 60.0;
  const double radians = plane.track * M_PI / 180.0;
  const double latitude = plane.latitude + degrees * std::cos(radians);
  const double longitude = plane.longitude + degrees * std::sin(radians) / std::cos(plane.latitude * M_PI / 180.0);
  char line[512];
  std::snprintf(line, sizeof line,
                R"({"hex":"%s","flight":"%s","category":"%s","alt_baro":%s,"gs":%.0f,"track":%.0f,)"
                R"("lat":%s,"lon":%s,"seen_pos":0,"seen":0})",
                plane.hex.c_str(), plane.flight.c_str(), plane.category.c_str(), plane.altitude.c_str(), plane.speed,
                plane.track, qelFixedDecimalText(latitude, 5).c_str(), qelFixedDecimalText(longitude, 5).c_str());
  return line;
}

class WidgetsMapWindowScreenshots : public ::testing::Test, public QelLoadedMapRootFixture {
 protected:
  WidgetsMapWindowScreenshots() : lightPalette(QApplication::palette()) {}
  ~WidgetsMapWindowScreenshots() override { QApplication::setPalette(lightPalette); }

  // Grabs the window in both appearances as <name>-light.png and <name>-dark.png.
  std::pair<QImage, QImage> grabBoth(const QString& name) {
    QApplication::setPalette(lightPalette);
    QCoreApplication::processEvents();
    EXPECT_TRUE(qelSettleMap(*root->mapView()));
    const QImage light = qelSaveScreenshot(*root, name + QStringLiteral("-light"));
    QApplication::setPalette(qelDarkTestPalette());
    QCoreApplication::processEvents();
    EXPECT_TRUE(qelSettleMap(*root->mapView()));
    const QImage dark = qelSaveScreenshot(*root, name + QStringLiteral("-dark"));
    QApplication::setPalette(lightPalette);
    QCoreApplication::processEvents();
    return {light, dark};
  }

  QPalette lightPalette;
  QelNetworkConfig receiver = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
};

TEST_F(WidgetsMapWindowScreenshots, EmptyMapWelcomeCardAndFiftyAircraft) {
  ASSERT_NO_FATAL_FAILURE(makeLoadedWorld(true));
  makeRoot();
  showArea(QelLocation{52.31, 4.76}, 120);

  // First run: the welcome card at the top left over the base map.
  const auto [welcomeLight, welcomeDark] = grabBoth(QStringLiteral("map-window-welcome"));
  const QRect card = root->cardWidget()->geometry();
  EXPECT_TRUE(qelHasDrawing(welcomeLight, card));
  EXPECT_NE(welcomeLight.pixel(card.center()), welcomeDark.pixel(card.center()));
  // The link stays readable in the dark: light ink somewhere on it.
  QWidget* link = root->findChild<QWidget*>(QStringLiteral("welcomeInternetLink"));
  ASSERT_NE(link, nullptr);
  const QRect linkArea(link->mapTo(root.get(), QPoint(0, 0)), link->size());
  bool lightInk = false;
  for (int y = linkArea.top(); y <= linkArea.bottom() && !lightInk; ++y)
    for (int x = linkArea.left(); x <= linkArea.right() && !lightInk; ++x)
      lightInk = qGray(welcomeDark.pixel(x, y)) > 110;
  EXPECT_TRUE(lightInk);

  // A source, no traffic yet: no card, the controls over the map.
  world->setNetworkConfigs({receiver});
  settle();
  ASSERT_EQ(root->cardWidget(), nullptr);
  const auto [emptyLight, emptyDark] = grabBoth(QStringLiteral("map-window-empty"));
  EXPECT_TRUE(qelHasDrawing(emptyLight, qelChild<QelControlCluster>(root, "locationZoomCluster")->geometry()));
  EXPECT_TRUE(qelHasDrawing(emptyLight, QRect(300, 100, 400, 300)));  // the base map: a coast

  // Fifty aircraft, reported six times five seconds apart: heads, trails and labels.
  const std::vector<Plane> planes = fiftyPlanes();
  for (int round = 0; round < 6; ++round) {
    for (const Plane& plane : planes)
      world->reports().ingest(readsb(readsbLine(plane, round * 5.0)), QelWorldSourceName::adsb, receiver);
    advance(5);
  }
  settle();
  ASSERT_EQ(world->publication().currentTracks()->size(), planes.size());
  const auto [trafficLight, trafficDark] = grabBoth(QStringLiteral("map-window-50-aircraft"));

  // Probe a fixed-wing aircraft well inside the map and clear of the controls: its head is drawn in
  // the aircraft colour of each appearance where the projection puts its last position.
  const Plane& probe = planes[12];
  ASSERT_EQ(probe.category, "A3");
  const std::string last = readsbLine(probe, 25);
  const QelWaypoint waypoint = readsb(last);
  ASSERT_TRUE(waypoint.location);
  const QPointF head = screenPoint(*waypoint.location);
  ASSERT_TRUE(root->rect().contains(head.toPoint()));
  EXPECT_TRUE(qelHasColourNear(trafficLight, head, QelMapPalette::light().aircraft));
  EXPECT_TRUE(qelHasColourNear(trafficDark, head, QelMapPalette::dark().aircraft));
  EXPECT_FALSE(qelHasColourNear(emptyLight, head, QelMapPalette::light().aircraft, 3));
  EXPECT_TRUE(root->mapView()->hitTest(head, 12).has_value());

  // The probe selected: its inspector in the card column, over the map.
  root->controller().setSelectedTrackId(QelTrack::unescapedSender(waypoint.sender));
  root->finishCardAnimations();
  settle();
  ASSERT_NE(root->cardWidget(), nullptr);
  const auto [inspectorLight, inspectorDark] = grabBoth(QStringLiteral("map-window-inspector"));
  EXPECT_TRUE(qelHasDrawing(inspectorLight, root->cardWidget()->geometry()));
  EXPECT_NE(inspectorLight.pixel(root->cardWidget()->geometry().center()),
            inspectorDark.pixel(root->cardWidget()->geometry().center()));
}

}  // namespace

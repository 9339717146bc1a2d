// The map window over a real world reading a readsb line server on the loopback: an aircraft
// appears on the map where its position puts it, and moves when a new line arrives.

#include <gtest/gtest.h>

#include <string>

#include "common/decimal_text.h"
#include "map/map_palette.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/map_view_wait.h"
#include "tests/ui/main_window/main_window_test_fixtures.h"

namespace {

std::string aircraftLine(double latitude, double longitude) {
  return "{\"hex\":\"4ca7b5\",\"flight\":\"EIN12A  \",\"lat\":" + qelFixedDecimalText(latitude, 6) +
         ",\"lon\":" + qelFixedDecimalText(longitude, 6) +
         ",\"alt_baro\":12000,\"gs\":310,\"track\":92,\"seen_pos\":0.1,\"seen\":0.1}\n";
}

class WidgetsMapWindowEndToEnd : public ::testing::Test, public QelLoadedMapRootFixture {
 protected:
  const QelTrack* aircraft() const {
    const auto found = world->trackStore().tracks().find("4CA7B5");
    return found == world->trackStore().tracks().end() ? nullptr : found->second.get();
  }
};

TEST_F(WidgetsMapWindowEndToEnd, AircraftFromALoopbackReadsbSourceAppearAndMove) {
  QelLoopbackTcpServer server;
  const QelLocation first{53.42, -6.27}, second{53.44, -6.17};
  server.setScript(aircraftLine(first.latitude, first.longitude));
  const QelNetworkConfig box = source(QelNetworkConfigType::adsbTcp, "Box", server.port());
  ASSERT_NO_FATAL_FAILURE(makeLoadedWorld(/*fakeTcp=*/false, {box}));
  makeRoot(1000, 700);
  showArea(QelLocation{53.43, -6.22}, 40);
  EXPECT_EQ(root->card(), QelMapRootView::Card::none);  // a source is configured

  ASSERT_TRUE(qelRunEventsUntil([&] { return aircraft() != nullptr; }));
  advance(1);  // the publication
  settle();
  const QPointF at = screenPoint(first);
  ASSERT_TRUE(root->rect().contains(at.toPoint()));
  EXPECT_EQ(root->mapView()->hitTest(at, 12), std::optional<std::string>("4CA7B5"));
  ASSERT_TRUE(qelSettleMap(*root->mapView()));
  const QImage before = qelSaveScreenshot(*root, QStringLiteral("map-window-loopback-1"));
  EXPECT_TRUE(qelHasColourNear(before, at, QelMapPalette::light().aircraft));

  // A new line moves it: the head is drawn at the new place.
  clock->advance(std::chrono::seconds(2));
  server.sendToAll(aircraftLine(second.latitude, second.longitude));
  ASSERT_TRUE(qelRunEventsUntil([&] { return aircraft()->waypoints.size() == 2; }));
  advance(1);
  settle();
  const QPointF now = screenPoint(second);
  ASSERT_GT(std::abs(now.x() - at.x()), 30);
  EXPECT_EQ(root->mapView()->hitTest(now, 12), std::optional<std::string>("4CA7B5"));
  ASSERT_TRUE(qelSettleMap(*root->mapView()));
  const QImage after = qelSaveScreenshot(*root, QStringLiteral("map-window-loopback-2"));
  EXPECT_TRUE(qelHasColourNear(after, now, QelMapPalette::light().aircraft));

  // Selecting it on the map brings up its card, found by its sender.
  root->mapView()->handleTap(now);
  EXPECT_EQ(root->card(), QelMapRootView::Card::track);
}

}  // namespace

// The world's base map on its own: what a failing border-lines step reports and what still loads,
// quitting during the load, a cancelled background, and the projection's notice rule.

#include "world/base_map.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <memory>
#include <optional>
#include <string>

#include "common/bundled_resource.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"

namespace base_map_test {

class BaseMapTest : public testing::Test {
 protected:
  BaseMapTest() {
    qelEnsureTestApplication();
    // A resource folder whose one boundary file is damaged and which ships nothing else.
    EXPECT_TRUE(QDir(resources.path()).mkdir(QStringLiteral("Boundaries")));
    QFile broken(resources.filePath(QStringLiteral("Boundaries/Broken.json.lzfse")));
    EXPECT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a compressed stream");
    broken.close();
    QelBundledResource::setDirectory(resources.path().toStdString());

    QelBaseMap::Environment environment;
    environment.background = background;
    environment.isTerminating = [this] { return terminating; };
    environment.changed = [this] {
      ++changes;
      geometryNoticed = map->geometry() != nullptr;
    };
    map = std::make_unique<QelBaseMap>(environment);
  }
  ~BaseMapTest() override { QelBundledResource::setDirectory(std::nullopt); }

  void load() {
    map->load([this](std::string text) { error = std::move(text); },
              [this](bool isComplete) { complete = isComplete; });
  }

  QTemporaryDir resources;
  std::shared_ptr<QelWorldBackground> background = std::make_shared<QelWorldBackground>();
  bool terminating = false;
  int changes = 0;
  // Whether the latest notice came with the layers built.
  bool geometryNoticed = false;
  std::optional<std::string> error;
  std::optional<bool> complete;
  std::unique_ptr<QelBaseMap> map;
};

TEST_F(BaseMapTest, AFailingStepIsReportedAndTheLayersAreStillBuilt) {
  load();
  ASSERT_TRUE(qelRunEventsUntil([&] { return complete.has_value(); }));
  EXPECT_TRUE(*complete);
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->empty());
  EXPECT_TRUE(map->boundaries().empty());
  EXPECT_FALSE(map->map().isInitialized);
  EXPECT_TRUE(map->geometry());
  EXPECT_TRUE(geometryNoticed);
}

TEST_F(BaseMapTest, QuittingDuringTheBorderLinesEndsTheLoadWithoutLayers) {
  load();
  terminating = true;
  ASSERT_TRUE(qelRunEventsUntil([&] { return complete.has_value(); }));
  EXPECT_FALSE(*complete);
  EXPECT_FALSE(map->geometry());
}

// The world cancelled its background: the border lines are not read, nothing is reported as
// failed, and the load ends without layers.
TEST_F(BaseMapTest, ACancelledBackgroundReadsNothingAndEndsTheLoad) {
  background->cancel();
  load();
  ASSERT_TRUE(qelRunEventsUntil([&] { return complete.has_value(); }));
  EXPECT_FALSE(*complete);
  EXPECT_FALSE(error);
  EXPECT_FALSE(map->geometry());
}

TEST_F(BaseMapTest, OnlyAProjectionOfAnotherSizeOrZoomIsAChange) {
  QelMercatorProjection moved = map->map();
  moved.minX = 12;
  map->setMap(moved);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(map->map().minX, 12);
  QelMercatorProjection zoomed = moved;
  zoomed.zoom = 100;
  map->setMap(zoomed);
  EXPECT_EQ(changes, 1);
}

}  // namespace base_map_test

// The window roots over a live world: the map fading in over the launch view, the load error
// (which wins over the loaded state and shows at once), the readers' start after set-up (none
// while quitting), and the internet conditions' foreground flag following the windows.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>

#include <memory>

#include "app/app_root_view.h"
#include "app/launch_view.h"
#include "app/load_error_view.h"
#include "app/window_roots.h"
#include "common/bundled_resource.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/world_fixtures.h"
#include "ui/main_window/map_root_view.h"

namespace app_root_view_test {

class AppRoot : public ::testing::Test, public QelWidgetsTestApplication, public QelWorldFixture {
 protected:
  ~AppRoot() override {
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Runs set-up through the root being shown, to its end.
  void showRootAndLoad() {
    root = std::make_unique<AppRootView>(*world);
    root->resize(800, 600);
    root->show();
    ASSERT_TRUE(qelProcessEventsUntil([&] { return world->isLoaded(); }));
    settle();
  }

  std::unique_ptr<AppRootView> root;
};

TEST_F(AppRoot, TheLaunchViewStaysUnderTheFadingMapUntilTheFadeHasPlayedOut) {
  makeWorld();
  root = std::make_unique<AppRootView>(*world);
  root->resize(800, 600);
  // What the window shows at the very moment the world reports that it has loaded.
  bool seen = false, launchShown = false, mapShown = false, fading = false;
  double opacity = -1;
  QObject::connect(world.get(), &QelWorld::setupStateChanged, root.get(), [&] {
    if (seen || !world->isLoaded()) return;
    seen = true;
    launchShown = qelChild<QelLaunchView>(root, "launchView")->isVisible();
    mapShown = root->mapRoot() && root->mapRoot()->isVisible();
    fading = root->isFading();
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(root->mapRoot()->graphicsEffect()))
      opacity = effect->opacity();
  });
  root->show();
  EXPECT_EQ(root->content(), AppRootView::Content::launch);
  EXPECT_TRUE(qelChild<QelLaunchView>(root, "launchView")->isVisible());
  ASSERT_TRUE(qelProcessEventsUntil([&] { return seen; }));
  EXPECT_EQ(root->content(), AppRootView::Content::map);
  EXPECT_TRUE(launchShown);
  EXPECT_TRUE(mapShown);
  EXPECT_TRUE(fading);
  EXPECT_EQ(opacity, 0.0);

  root->finishFade();
  EXPECT_FALSE(root->isFading());
  EXPECT_FALSE(qelChild<QelLaunchView>(root, "launchView")->isVisible());
  EXPECT_TRUE(root->mapRoot()->isVisible());
  EXPECT_EQ(root->mapRoot()->graphicsEffect(), nullptr);
}

TEST_F(AppRoot, ALoadErrorShowsInBothRootsAtOnceAndWinsOverTheLoadedState) {
  // A resource folder whose one boundary file is damaged: loading the boundaries fails.
  QTemporaryDir resources;
  ASSERT_TRUE(QDir(resources.path()).mkdir(QStringLiteral("Boundaries")));
  QFile broken(resources.filePath(QStringLiteral("Boundaries/Broken.json.lzfse")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a compressed stream");
  broken.close();
  QelBundledResource::setDirectory(resources.path().toStdString());
  makeWorld(true, true);
  root = std::make_unique<AppRootView>(*world);
  QelHistoryWindowRoot history(*world);
  root->show();
  history.show();
  // Set-up still runs to its end and reports the world loaded; the error stays in front.
  const bool loaded = qelProcessEventsUntil([&] { return world->isLoaded(); });
  QelBundledResource::setDirectory(std::nullopt);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(world->loadError());

  EXPECT_EQ(root->content(), AppRootView::Content::loadError);
  EXPECT_EQ(history.content(), QelHistoryWindowRoot::Content::loadError);
  EXPECT_FALSE(root->isFading());
  EXPECT_EQ(root->mapRoot(), nullptr);
  EXPECT_FALSE(qelChild<QelLaunchView>(root, "launchView")->isVisible());
  for (QelLoadErrorView* view : {qelChild<QelLoadErrorView>(root, "loadErrorView"), history.findChild<QelLoadErrorView*>()}) {
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(qelChild<QLabel>(view, "titleLabel")->text(), QStringLiteral("Couldn't Load the Map"));
    EXPECT_EQ(qelChild<QLabel>(view, "descriptionLabel")->text(), QString::fromStdString(*world->loadError()));
    EXPECT_EQ(view->graphicsEffect(), nullptr);  // no fade
  }
}

TEST_F(AppRoot, ReadersStartAgainAfterSetUp) {
  QelNetworkConfig api = source(QelNetworkConfigType::adsbJson, "API", 443);
  makeWorld();
  world->setNetworkConfigs({api});
  setUp();
  settle();
  ASSERT_EQ(internetReaders[api.id].size(), 1u);
  const int bySetUp = internetReaders[api.id].back()->starts;

  // A root shown afterwards awaits the (finished) set-up and starts the running readers again.
  showRootAndLoad();
  ASSERT_EQ(internetReaders[api.id].size(), 1u);
  EXPECT_EQ(internetReaders[api.id].back()->starts, bySetUp + 1);
}

TEST_F(AppRoot, NoReaderStartsWhenQuittingBeganBeforeSetUpEnded) {
  QelNetworkConfig api = source(QelNetworkConfigType::adsbJson, "API", 443);
  makeWorld();
  world->setNetworkConfigs({api});
  root = std::make_unique<AppRootView>(*world);
  root->show();  // set-up begins
  bool terminated = false;
  world->terminate([&] { terminated = true; });
  ASSERT_TRUE(qelProcessEventsUntil([&] { return terminated; }));
  settle();
  for (const auto& reader : internetReaders[api.id]) EXPECT_EQ(reader->starts, 0);
}

TEST_F(AppRoot, ForegroundFollowsWhetherAnyWindowCanBeSeen) {
  makeWorld();
  // Other tests' windows are closed by now; only this one counts.
  for (QWidget* widget : QApplication::topLevelWidgets()) widget->hide();
  root = std::make_unique<AppRootView>(*world);
  root->show();
  EXPECT_TRUE(conditions->isForeground());
  root->showMinimized();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return !conditions->isForeground(); }, 5));
  root->showNormal();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return conditions->isForeground(); }, 5));
  root->hide();
  EXPECT_FALSE(conditions->isForeground());
}

}  // namespace app_root_view_test

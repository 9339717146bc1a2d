// The application's windows on a first start: the main window shows the launch view while the
// base map loads, then the map with the welcome card and the controls; the History, Sources and
// Settings windows open once each with their titles and sizes; starting installs what the history
// renders and decodes recorded events with.

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "app/app_root_view.h"
#include "app/application_delegate.h"
#include "app/launch_view.h"
#include "app/main_window.h"
#include "app/vostrekandil_app.h"
#include "app/window_roots.h"
#include "common/qt/desktop/reduced_motion.h"
#include "feeds/weather/fisb_history_events.h"
#include "history/history_event_content.h"
#include "history/history_stored_event.h"
#include "map/view/map_view.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/world_fixtures.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/control_cluster.h"
#include "ui/main_window/map_root_view.h"
#include "ui/main_window/scale_bar_view.h"
#include "ui/main_window/welcome_card.h"

namespace app_window_test {

// A world over a temporary folder that loads the shipped base map, in an application whose
// delegate only records quit requests.
class AppWindow : public ::testing::Test, public QelWidgetsTestApplication, public QelWorldFixture {
 protected:
  AppWindow() {
    QelWorld::Environment environment;
    environment.settings = settings.get();
    environment.history = history.get();
    environment.conditions = conditions;
    environment.makeLocationService = [this](std::function<void(const QelLocation&)> handler) {
      auto manager = std::make_unique<QelCountingLocationManager>();
      locationManager = manager.get();
      return std::make_unique<QelLocationService>(std::move(manager), std::move(handler));
    };
    world = std::make_unique<QelWorld>(std::move(environment));
    QelApplicationDelegate::Environment quit;
    quit.terminateWorld = [this](std::function<void()>) { ++quitRequests; };
    delegate = std::make_unique<QelApplicationDelegate>(std::move(quit));
    app = std::make_unique<VostrekandilApp>(
        *qobject_cast<QApplication*>(QCoreApplication::instance()),
        VostrekandilApp::Options{world.get(), delegate.get(), false, false});
  }
  ~AppWindow() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
  }

  // Opens a main window and waits until its map is up and faded in.
  QelMainWindow* openLoadedMainWindow() {
    QelMainWindow* window = app->openMainWindow();
    const bool loaded = qelProcessEventsUntil([&] {
      QelMapRootView* root = window->root()->mapRoot();
      return root && root->isVisible() && !root->graphicsEffect();
    });
    EXPECT_TRUE(loaded) << "the map did not load";
    return window;
  }

  int quitRequests = 0;
  std::unique_ptr<QelApplicationDelegate> delegate;
  std::unique_ptr<VostrekandilApp> app;
};

TEST_F(AppWindow, FirstStartShowsTheLaunchViewThenTheMapWithTheWelcomeCardAndTheControls) {
  QelMainWindow* window = app->openMainWindow();
  EXPECT_EQ(window->minimumSize(), QSize(640, 480));
  EXPECT_EQ(window->size(), QSize(1200, 800));
  EXPECT_EQ(window->root()->content(), AppRootView::Content::launch);
  EXPECT_EQ(qelChild<QLabel>(qelChild<QelLaunchView>(window->root(), "launchView"), "pillLabel")->text(), QStringLiteral("Loading the map\u2026"));

  ASSERT_TRUE(qelProcessEventsUntil([&] {
    QelMapRootView* root = window->root()->mapRoot();
    return root && root->isVisible() && !root->graphicsEffect();
  }));
  EXPECT_TRUE(world->isLoaded());
  EXPECT_FALSE(world->loadError());
  QelMapRootView* root = window->root()->mapRoot();
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->welcomeCard(), nullptr);
  EXPECT_TRUE(root->welcomeCard()->isVisible());
  EXPECT_TRUE(qelChild<QelControlCluster>(root, "locationZoomCluster")->isVisible());
  EXPECT_TRUE(qelChild<QelClusterButton>(root, "zoomInButton")->isVisible());
  EXPECT_TRUE(qelChild<QelClusterButton>(root, "zoomOutButton")->isVisible());
  EXPECT_FALSE(qelChild<QelClusterButton>(root, "centerOnMeButton")->isEnabled());  // no location yet
  EXPECT_TRUE(qelChild<QelScaleBarView>(root, "scaleBar")->isVisible());
  EXPECT_FALSE(qelChild<QelScaleBarView>(root, "scaleBar")->measure().label.isEmpty());

  const QImage picture = qelSaveScreenshot(*window, QStringLiteral("main_window_first_start"));
  const QPoint origin = root->mapTo(window, QPoint(0, 0));
  const QRect card = root->welcomeCard()->geometry().translated(origin);
  const QRect cluster = qelChild<QelControlCluster>(root, "locationZoomCluster")->geometry().translated(origin);
  EXPECT_EQ(card.topLeft() - origin, QPoint(14, 14));
  EXPECT_EQ(cluster.right() - origin.x(), root->width() - 14 - 1);
  EXPECT_TRUE(qelHasDrawing(picture, card));
  EXPECT_TRUE(qelHasDrawing(picture, cluster));
  // The base map fills the middle of the window.
  const QRect middle(origin.x() + root->width() / 3, origin.y() + root->height() / 3, root->width() / 3,
                     root->height() / 3);
  EXPECT_TRUE(qelHasDrawing(picture, middle));
}

TEST_F(AppWindow, SingleWindowsOpenOnceWithTheirTitlesAndSizes) {
  QWidget* history = app->openHistoryWindow();
  EXPECT_EQ(app->openHistoryWindow(), history);
  EXPECT_EQ(history->windowTitle(), QStringLiteral("History"));
  EXPECT_EQ(history->minimumSize(), QSize(720, 520));
  EXPECT_EQ(history->size(), QSize(1100, 760));

  QWidget* sources = app->openSourcesWindow();
  EXPECT_EQ(app->openSourcesWindow(), sources);
  EXPECT_EQ(sources->windowTitle(), QStringLiteral("Sources"));
  EXPECT_EQ(sources->size(), QSize(560, 720));

  QWidget* settingsWindow = app->openSettingsWindow();
  EXPECT_EQ(app->openSettingsWindow(), settingsWindow);
  EXPECT_EQ(settingsWindow->windowTitle(), QStringLiteral("Settings"));

  // Opening the History window first sets the world up, and it follows the load.
  auto* root = history->findChild<QelHistoryWindowRoot*>();
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return world->isLoaded(); }));
  EXPECT_EQ(root->content(), QelHistoryWindowRoot::Content::history);
  qelSaveScreenshot(*history, QStringLiteral("history_window"));
}

TEST_F(AppWindow, WelcomeCardOpensTheSourcesWindowWithItsRequest) {
  QelMainWindow* window = openLoadedMainWindow();
  QelWelcomeCard* card = window->root()->mapRoot()->welcomeCard();
  ASSERT_NE(card, nullptr);
  qelChild<QelCapsuleButton>(card, "addReceiverButton")->click();
  ASSERT_TRUE(app->sourcesWindow());
  EXPECT_TRUE(app->sourcesWindow()->isVisible());
  EXPECT_EQ(app->sourcesRequest(), QelMapRootView::SourcesRequest::addReceiver);
  qelChild<QPushButton>(card, "welcomeInternetLink")->click();
  EXPECT_EQ(app->sourcesRequest(), QelMapRootView::SourcesRequest::addInternetSource);
}

TEST_F(AppWindow, HistoryRequestsCountUpAndOpenTheHistoryWindow) {
  app->requestHistory(QStringLiteral("N1@X"), QelTrackKind::station);
  app->requestHistory(QStringLiteral("N1@X"), QelTrackKind::station);
  ASSERT_TRUE(app->historyRequest());
  EXPECT_EQ(app->historyRequest()->id, 2u);
  EXPECT_TRUE(app->historyWindow()->isVisible());
}

TEST_F(AppWindow, TwoMainWindowsShareTheWorldAndTheQuitCommandAsksTheDelegate) {
  QelMainWindow* first = openLoadedMainWindow();
  QelMainWindow* second = openLoadedMainWindow();
  EXPECT_NE(first->root()->mapRoot(), second->root()->mapRoot());
  EXPECT_EQ(&first->root()->mapRoot()->world(), &second->root()->mapRoot()->world());
  EXPECT_NE(&first->root()->mapRoot()->controller(), &second->root()->mapRoot()->controller());

  QAction* quit = nullptr;
  for (QAction* action : first->findChildren<QAction*>())
    if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q)) quit = action;
  ASSERT_NE(quit, nullptr);
  quit->trigger();
  quit->trigger();
  EXPECT_EQ(quitRequests, 1);
}

// The history records and searches FIS-B products, and reads stored APRS and datalink lines
// again, with what the application installs as it starts.
TEST_F(AppWindow, StartingInstallsTheHistorysFisbRenderingAndLineDecoders) {
  app.reset();
  QelHistoryEventRendering::install({});
  QelHistoryEventDecoders::install({});
  auto notam = std::make_shared<QelFisbProduct>();
  notam->kind = QelFisbKind::notamD;
  notam->text = "NOTAM-D SEA 121530Z !SEA RWY 16L/34R CLSD";
  const auto content = QelHistoryEventContent::fisb(notam);
  ASSERT_EQ(content.render().summary, "FIS-B product");

  app = std::make_unique<VostrekandilApp>(*qobject_cast<QApplication*>(QCoreApplication::instance()),
                                          VostrekandilApp::Options{world.get(), delegate.get(), false, false});
  const auto rendered = content.render();
  EXPECT_EQ(rendered.summary, qelFisbHistorySummary(*notam));
  EXPECT_NE(rendered.summary, "FIS-B product");
  EXPECT_EQ(rendered.text, notam->text);
  EXPECT_TRUE(QelHistoryEventDecoders::current().aprsMessage);
  EXPECT_TRUE(QelHistoryEventDecoders::current().datalinkMessage);
}

// On a desktop whose Qt theme states no general UI effect (KDE, Xfce, a bare X11 session) and
// without a settings portal, both windows' maps glide. The desktop then turns its animations off
// while the windows are open: from then on a zoom in either window's map lands at once, and when
// they come back on it glides again.
TEST_F(AppWindow, EveryMapFollowsTheDesktopsReducedMotionAtRunTime) {
  const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
  QApplication::setEffectEnabled(Qt::UI_General, false);
  QelMainWindow* window = openLoadedMainWindow();
  QWidget* history = app->openHistoryWindow();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return history->findChild<QelMapView*>() != nullptr; }));
  struct Map {
    const char* window;
    QelMapView* view;
    QelClusterButton* zoomIn;
  };
  auto zoomInOf = [](QWidget* root) -> QelClusterButton* {
    for (auto* button : root->findChildren<QelClusterButton*>())
      if (button->toolTip() == QStringLiteral("Zoom In")) return button;
    return nullptr;
  };
  const Map maps[] = {{"main", window->root()->mapRoot()->mapView(), zoomInOf(window)},
                      {"History", history->findChild<QelMapView*>(), zoomInOf(history)}};
  int notices = 0;
  QObject::connect(&QelReducedMotion::shared(), &QelReducedMotion::changed, window, [&] { ++notices; });

  // What the desktop's settings portal hands on to the application's reader.
  auto desktopSets = [&](bool animations) { QelReducedMotion::shared().setDesktopAnimates(animations); };
  auto zoomIn = [](const Map& map) {
    const double before = map.view->zoom();
    map.zoomIn->click();
    return map.view->zoom() / before;
  };
  for (const Map& map : maps) {
    SCOPED_TRACE(map.window);
    ASSERT_NE(map.view, nullptr);
    ASSERT_NE(map.zoomIn, nullptr);
    EXPECT_FALSE(map.view->reducesMotion());
    zoomIn(map);
    EXPECT_TRUE(map.view->isAnimating());
    map.view->stopCameraMotion();
  }

  desktopSets(false);
  EXPECT_EQ(notices, 1);
  for (const Map& map : maps) {
    SCOPED_TRACE(map.window);
    EXPECT_TRUE(map.view->reducesMotion());
    EXPECT_NEAR(zoomIn(map), 2.0, 1e-9);  // there at once
    EXPECT_FALSE(map.view->isAnimating());
  }
  desktopSets(false);  // the same word again says nothing
  EXPECT_EQ(notices, 1);

  desktopSets(true);
  EXPECT_EQ(notices, 2);
  for (const Map& map : maps) {
    SCOPED_TRACE(map.window);
    zoomIn(map);
    EXPECT_TRUE(map.view->isAnimating());
  }
  QApplication::setEffectEnabled(Qt::UI_General, effects);
}

TEST_F(AppWindow, AccentFollowsTheLightAndDarkPalettes) {
  const QPalette original = QApplication::palette();
  struct Case {
    const char* name;
    QColor window;
    QRgb amber;
  };
  for (const Case& c : {Case{"dark", QColor(0x1e, 0x1e, 0x22), 0xFFB43A}, Case{"light", QColor(0xf4, 0xf4, 0xf4), 0xC97C00}}) {
    SCOPED_TRACE(c.name);
    // The desktop swaps the palette wholesale, with its own highlight.
    QPalette swapped = original;
    swapped.setColor(QPalette::Window, c.window);
    swapped.setColor(QPalette::Highlight, Qt::blue);
    swapped.setColor(QPalette::Link, Qt::blue);
    QApplication::setPalette(swapped);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor::fromRgb(c.amber));
    EXPECT_EQ(QApplication::palette().color(QPalette::Link), QColor::fromRgb(c.amber));
  }
  QApplication::setPalette(original);
}

}  // namespace app_window_test

// The map view as a widget: camera binding and initial centring, snapshots and what redraws,
// gestures through real Qt events, selection, hover, camera requests and follow mode (driven by a
// manual clock).
#include <gtest/gtest.h>

#include <QtCore/QThreadPool>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "map/track_path.h"
#include "map/view/cached_layer.h"
#include "map/view/layer_render_pool.h"
#include "map/view/map_view.h"
#include "map/view/render_stop.h"
#include "tests/support/map_view_fixtures.h"
#include "tests/support/map_view_wait.h"

namespace map_view_test {

using namespace std::chrono_literals;
using Action = QelMapController::CameraAction;

struct MapViewFixture : ::testing::Test {
  QelMapController controller;
  QelTrackPath cache;
  QelFakeTrackSource world;
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
  std::unique_ptr<QelMapView> view;

  void SetUp() override {
    qelEnsureWidgetTestApplication();
    view = std::make_unique<QelMapView>(controller, cache, 0.01, 400);
    view->setClock(clock);
    view->setWorldSource(&world);
    view->resize(1000, 600);
  }

  QPointF mapPointOf(QelLocation l) const { return *view->mapPoint(l.latitude, l.longitude); }
  QPointF screenOf(QelLocation l) const { return mapPointOf(l) * view->zoom() - view->offset(); }
  // Puts a location in the middle of the view at the given zoom.
  void lookAt(QelLocation l, double zoom) {
    const QPointF p = mapPointOf(l);
    view->setCamera(zoom, p * zoom - QPointF(500, 300));
  }
  // One aircraft, its head at 40.1° N 100° W, the view at zoom 1 on 40° N 100° W, the exact
  // picture shown.
  void showOneAircraft() {
    view->setProjection(qelMapTestProjection());
    world.publish({qelMapTestTrack("A", "adsb", {{40, -100}, {40.1, -100}})});
    lookAt({40, -100}, 1);
    ASSERT_FALSE(qelGrabExactMap(*view).isNull());
  }
  void runAnimation() {
    for (int i = 0; i < 200 && view->stepCameraAnimation(); ++i) clock->advance(8ms);
  }
  void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &event);
  }
  void wheel(QPointF at, QPoint angle, QPoint pixels = {}) {
    QWheelEvent event(at, view->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(view.get(), &event);
  }
};

TEST_F(MapViewFixture, ComesOnScreenWithItsInitialCameraAndCentresOnceOnTheUser) {
  std::vector<QelMapCamera> cameras;
  QObject::connect(view.get(), &QelMapView::cameraChanged, [&](const QelMapCamera& c) { cameras.push_back(c); });
  view->show();
  ASSERT_FALSE(cameras.empty());
  EXPECT_EQ(cameras.back(), (QelMapCamera{0.5, QPointF(0, 0), QSizeF(1000, 600)}));

  view->setMyLocation(QelLocation{40, -100});
  EXPECT_FALSE(view->didInitialCenter());  // no projection yet: nothing can be centred
  view->setProjection(qelMapTestProjection());
  const QelLocation home{40, -100.1};
  view->setMyLocation(home);
  ASSERT_TRUE(view->didInitialCenter());
  const QPointF p = mapPointOf(home);
  EXPECT_DOUBLE_EQ(view->offset().x(), 0.5 * p.x() - 500);
  EXPECT_DOUBLE_EQ(view->offset().y(), 0.5 * p.y() - 300);
  EXPECT_EQ(cameras.back().offset, view->offset());
  const QPointF before = view->offset();
  view->setMyLocation(QelLocation{35, -90});
  EXPECT_EQ(view->offset(), before);
}

// A desktop without a position: rather than the top-left corner of the plane at zoom 0.5, the
// first frame shows the base map between the first-frame latitudes (the polar caps left out),
// whichever comes last of the projection's fit and the showing. A position then still centres.
TEST_F(MapViewFixture, WithNoPositionTheFirstFrameFitsTheBaseMapBetweenTheFirstFrameLatitudes) {
  QelMercatorProjection fitted;  // fitted as over the base map's boundaries, the world within the zooms
  fitted.zoom = 25000;
  fitted.extend(QelLocation{-85, -180});
  fitted.extend(QelLocation{85, 180});
  for (const bool projectionFirst : {true, false}) {
    SCOPED_TRACE(projectionFirst);
    SetUp();
    // Wider than the plane between those latitudes: they take a fit's 70 % of its height.
    view->resize(1400, 500);
    view->framesBaseMapFirst();
    if (projectionFirst) view->setProjection(fitted);
    view->show();
    if (!projectionFirst) view->setProjection(fitted);
    EXPECT_NEAR(screenOf({QelMapView::kFirstFrameNorth, 0}).y(), 75, 0.5);
    EXPECT_NEAR(screenOf({QelMapView::kFirstFrameSouth, 0}).y(), 425, 0.5);
    EXPECT_NEAR(screenOf({0, -180}).x() + screenOf({0, 180}).x(), 1400, 0.5);  // centred east to west
    EXPECT_FALSE(view->zoom() == 0.5 && view->offset() == QPointF(0, 0));
    const QPointF framed = view->offset();
    view->setMyLocation(QelLocation{40, -100});
    EXPECT_TRUE(view->didInitialCenter());
    EXPECT_NE(view->offset(), framed);
  }
  // With a position first, it centres there and never frames the base map.
  SetUp();
  view->framesBaseMapFirst();
  view->setProjection(fitted);
  view->setMyLocation(QelLocation{40, -100});
  view->show();
  EXPECT_TRUE(view->didInitialCenter());
  EXPECT_EQ(view->zoom(), 0.5);
}

TEST_F(MapViewFixture, AViewOfZeroSizeWaitsForTheNextPositionToCentre) {
  view->setProjection(qelMapTestProjection());
  view->resize(0, 0);
  view->setMyLocation(QelLocation{40, -100});
  EXPECT_FALSE(view->didInitialCenter());
  view->resize(0, 600);  // not zero
  view->setMyLocation(QelLocation{41, -100});
  EXPECT_TRUE(view->didInitialCenter());
}

TEST_F(MapViewFixture, ObstaclesMoveIntoTheViewsCoordinates) {
  QWidget window;
  window.resize(1200, 800);
  view->setParent(&window);
  view->move(100, 50);
  view->setObstacles({QRectF(150, 80, 40, 40)});
  EXPECT_EQ(view->localObstacles(), (std::vector<QRectF>{QRectF(50, 30, 40, 40)}));
  view->setParent(nullptr);
}

TEST_F(MapViewFixture, SnapshotsCompareByRevisionCountAndCameraOnly) {
  view->setProjection(qelMapTestProjection());
  const QelMapPalette& palette = QelMapPalette::light();
  world.publish({qelMapTestTrack("A", "adsb", {{40, -100}})});
  const TracksMapSnapshot first = view->makeCurrentTracksSnapshot(palette, {});
  // Different contents, same revision and count: equal.
  world.current = qelMakeTrackSnapshot({qelMapTestTrack("B", "ais", {{41, -90}})});
  EXPECT_EQ(view->makeCurrentTracksSnapshot(palette, {}), first);
  // A projection that differs only in its revision: equal.
  QelMercatorProjection projection = qelMapTestProjection();
  projection.revision = 99;
  view->setProjection(projection);
  EXPECT_EQ(view->makeCurrentTracksSnapshot(palette, {}), first);
  // One point of panning: every snapshot differs.
  const StaticMapSnapshot staticBefore = view->makeStaticSnapshot(palette);
  view->setCamera(view->zoom(), view->offset() + QPointF(1, 0));
  EXPECT_FALSE(view->makeCurrentTracksSnapshot(palette, {}) == first);
  EXPECT_FALSE(view->makeStaticSnapshot(palette) == staticBefore);
  // A new revision: unequal.
  view->setCamera(view->zoom(), view->offset() - QPointF(1, 0));
  world.republish();
  EXPECT_FALSE(view->makeCurrentTracksSnapshot(palette, {}) == first);
}

TEST_F(MapViewFixture, PausedAndInactiveSettingsShapeTheTracksSnapshots) {
  QelTrack expiredA = qelMapTestTrack("A", "adsb", {{40, -100}});
  QelTrack expiredB = qelMapTestTrack("B", "adsb", {{41, -100}});
  expiredA.expired = expiredB.expired = true;
  world.publish({qelMapTestTrack("C", "adsb", {{40, -101}})}, {expiredA, expiredB});
  const QelMapPalette& palette = QelMapPalette::light();

  QelMapDisplaySettings settings;
  settings.showInactive = false;
  view->setDisplaySettings(settings);
  EXPECT_EQ(view->makeExpiredTracksSnapshot(palette, {}).trackCount(), 0u);
  controller.setSelectedTrackId("B");
  const TracksMapSnapshot selected = view->makeExpiredTracksSnapshot(palette, {});
  ASSERT_EQ(selected.trackCount(), 1u);
  EXPECT_EQ(selected.tracks->front()->sender, "B");
  EXPECT_FALSE(selected.isLive);

  view->setPaused(true);
  world.trailRequests = 0;
  for (const TracksMapSnapshot& s :
       {view->makeCurrentTracksSnapshot(palette, {}), view->makeExpiredTracksSnapshot(palette, {})}) {
    EXPECT_EQ(s.trackCount(), 0u);
    EXPECT_EQ(s.tracksRevision, 0u);
  }
  EXPECT_EQ(world.trailRequests, 0);
}

// Trails are worked out by the source on request; a layer with no tracks must not ask for them,
// whatever the other layer holds.
TEST_F(MapViewFixture, ATracksSnapshotWithNoTracksNeverAsksForTrails) {
  const QelMapPalette& palette = QelMapPalette::light();
  world.publish({qelMapTestTrack("A", "adsb", {{40, -100}})});  // current only, nothing expired
  world.trailRequests = 0;
  const TracksMapSnapshot expired = view->makeExpiredTracksSnapshot(palette, {});
  EXPECT_EQ(world.trailRequests, 0);
  EXPECT_EQ(expired.trackCount(), 0u);
  EXPECT_FALSE(expired.isLive);
  EXPECT_EQ(expired.tracksRevision, world.expiredRevision);
  EXPECT_EQ(view->makeCurrentTracksSnapshot(palette, {}).trackCount(), 1u);
  EXPECT_EQ(world.trailRequests, 1);

  world.publish({}, {qelMapTestTrack("B", "adsb", {{40, -100}})});  // the other way round
  world.trailRequests = 0;
  EXPECT_EQ(view->makeCurrentTracksSnapshot(palette, {}).trackCount(), 0u);
  EXPECT_EQ(world.trailRequests, 0);
  EXPECT_EQ(view->makeExpiredTracksSnapshot(palette, {}).trackCount(), 1u);
  EXPECT_EQ(world.trailRequests, 1);
}

TEST_F(MapViewFixture, EachLayerRedrawsOnlyWhenItsSnapshotChanges) {
  ASSERT_NO_FATAL_FAILURE(showOneAircraft());
  const auto start = view->renderCounts();
  view->grab();
  EXPECT_TRUE(view->showedExactPicture());
  EXPECT_EQ(view->renderCounts().currentTracks, start.currentTracks);  // nothing changed

  world.republish();
  view->noteTracksPublished();
  ASSERT_FALSE(qelGrabExactMap(*view).isNull());
  auto now = view->renderCounts();
  EXPECT_EQ(now.staticMap, start.staticMap);
  EXPECT_EQ(now.currentTracks, start.currentTracks + 1);
  EXPECT_EQ(now.expiredTracks, start.expiredTracks + 1);

  // Hovering the head changes the highlight once and redraws the tracks, not the base map.
  const QPointF head = screenOf({40.1, -100});
  send(QEvent::MouseMove, head, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(view->highlightedTrack(), "A");
  ASSERT_FALSE(qelGrabExactMap(*view).isNull());
  send(QEvent::MouseMove, head + QPointF(1, 1), Qt::NoButton, Qt::NoButton);
  ASSERT_FALSE(qelGrabExactMap(*view).isNull());
  EXPECT_EQ(view->renderCounts().currentTracks, now.currentTracks + 1);
  EXPECT_EQ(view->renderCounts().staticMap, start.staticMap);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(view.get(), &leave);
  EXPECT_EQ(view->highlightedTrack(), std::nullopt);

  // Panning redraws the base map too, once the scroll has settled.
  view->handleScroll({QPointF(10, 10), QSizeF(5, 0), true});
  clock->advance(QelMapView::kMotionSettle);
  view->checkMotionRest();
  ASSERT_FALSE(qelGrabExactMap(*view).isNull());
  EXPECT_EQ(view->renderCounts().staticMap, start.staticMap + 1);
}

// A layer that fills a rectangle of the view with one colour and notes each paint and what it
// was given.
class FillLayer final : public QelMapViewLayer {
 public:
  FillLayer(int order, QColor colour, QRect area, std::vector<const FillLayer*>& painted)
      : order(order), colour(colour), area(area), painted(painted) {}
  int zOrder() const override { return order; }
  void paint(QPainter& painter, const QelMapViewport& viewport, const QelCanvasFrame&) override {
    painted.push_back(this);
    lastViewport = viewport;
    painter.fillRect(area, colour);
  }
  std::optional<QelMapViewport> lastViewport;

 private:
  int order;
  QColor colour;
  QRect area;
  std::vector<const FillLayer*>& painted;
};

TEST_F(MapViewFixture, AddedLayersAreComposedByZOrderForTheViewsViewport) {
  const QelMercatorProjection projection = qelMapTestProjection();
  view->setProjection(projection);
  world.publish({qelMapTestTrack("A", "adsb", {{40, -100}, {40.1, -100}})});
  lookAt({40.1, -100}, 1);
  const QPoint head = screenOf({40.1, -100}).toPoint();
  std::vector<const FillLayer*> painted;
  auto add = [&](int order, QColor colour, QRect area) -> FillLayer& {
    return static_cast<FillLayer&>(view->addLayer(std::make_unique<FillLayer>(order, colour, area, painted)));
  };
  // Added out of order: one above everything, two between the base map and the tracks (the later
  // one above the earlier), and one beneath the base map, which then no longer covers the view.
  FillLayer& top = add(QelMapViewLayer::kPositionOrder + 1, Qt::red, QRect(900, 500, 100, 100));
  FillLayer& under = add(QelMapViewLayer::kBaseMapOrder + 50, Qt::green, QRect(100, 0, 900, 600));
  FillLayer& alsoUnder = add(QelMapViewLayer::kBaseMapOrder + 50, Qt::blue, QRect(0, 0, 100, 100));
  FillLayer& beneath = add(QelMapViewLayer::kBaseMapOrder - 1, Qt::yellow, QRect(0, 500, 100, 100));

  const QImage shot = view->grab().toImage();
  EXPECT_EQ(painted, (std::vector<const FillLayer*>{&beneath, &under, &alsoUnder, &top}));
  EXPECT_EQ(shot.pixelColor(50, 550), QColor(Qt::yellow));
  EXPECT_EQ(shot.pixelColor(head), view->mapPalette().aircraft);  // the tracks lie above
  EXPECT_EQ(shot.pixelColor(700, 100), QColor(Qt::green));       // the base map beneath
  EXPECT_EQ(shot.pixelColor(50, 50), QColor(Qt::blue));
  EXPECT_EQ(shot.pixelColor(950, 550), QColor(Qt::red));

  ASSERT_TRUE(top.lastViewport);
  const QelMapViewport& viewport = *top.lastViewport;
  EXPECT_EQ(viewport.camera, view->camera());
  EXPECT_TRUE(viewport.projection == projection);
  EXPECT_TRUE(viewport.palette == view->mapPalette());
  EXPECT_EQ(viewport.devicePixelRatio, view->devicePixelRatioF());
}

TEST_F(MapViewFixture, ALayerThatAsksIsPaintedAgain) {
  std::vector<const FillLayer*> painted;
  QelMapViewLayer& layer = view->addLayer(std::make_unique<FillLayer>(0, Qt::red, QRect(), painted));
  view->show();
  auto settle = [] {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  };
  settle();
  ASSERT_FALSE(painted.empty());
  painted.clear();
  settle();
  EXPECT_TRUE(painted.empty());  // nothing changed, nothing painted
  layer.needsRepaint();
  layer.needsRepaint();
  settle();
  EXPECT_EQ(painted.size(), 1u);
}

TEST_F(MapViewFixture, WheelZoomsAboutThePointerWithinTheZoomRange) {
  view->setCamera(2, QPointF(100, 50));
  const QPointF pointer(300, 200);
  const QPointF under = (view->offset() + pointer) / view->zoom();
  wheel(pointer, QPoint(0, 120));
  EXPECT_NEAR(view->zoom(), 2.4, 1e-12);
  const QPointF after = (view->offset() + pointer) / view->zoom();
  EXPECT_NEAR(after.x(), under.x(), 1e-9);
  EXPECT_NEAR(after.y(), under.y(), 1e-9);

  view->setCamera(400, QPointF(10, 10));
  wheel(pointer, QPoint(0, 120));
  EXPECT_EQ(view->zoom(), 400);
  EXPECT_EQ(view->offset(), QPointF(10, 10));
  view->setCamera(0.01, QPointF(10, 10));
  wheel(pointer, QPoint(0, -120));
  EXPECT_EQ(view->zoom(), 0.01);
  EXPECT_EQ(view->offset(), QPointF(10, 10));

  // A sideways wheel step moves nothing but still ends follow mode.
  controller.setFollowing(true);
  wheel(pointer, QPoint(120, 0));
  EXPECT_EQ(view->offset(), QPointF(10, 10));
  EXPECT_FALSE(controller.isFollowing());
  // Trackpad scrolling pans.
  wheel(pointer, QPoint(0, 0), QPoint(3, -4));
  EXPECT_EQ(view->offset(), QPointF(7, 14));
}

TEST_F(MapViewFixture, DragPansPointForPointAfterTenPointsAndEndsFollowing) {
  view->setCamera(1, QPointF(0, 0));
  controller.setFollowing(true);
  send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {105, 103}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(view->offset(), QPointF(0, 0));
  EXPECT_TRUE(controller.isFollowing());
  send(QEvent::MouseMove, {130, 140}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(view->offset(), QPointF(-30, -40));
  EXPECT_FALSE(controller.isFollowing());
  send(QEvent::MouseMove, {131, 150}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(view->offset(), QPointF(-31, -50));
  controller.setSelectedTrackId("X");
  send(QEvent::MouseButtonRelease, {131, 150}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(controller.selectedTrackId(), "X");  // a drag is no click
}

TEST_F(MapViewFixture, ClicksSelectTheTrackUnderThePointerOrClearTheSelection) {
  view->setProjection(qelMapTestProjection());
  world.publish({qelMapTestTrack("A", "adsb", {{40, -100}})});
  lookAt({40, -100}, 1);
  const QPointF head = screenOf({40, -100});
  send(QEvent::MouseButtonPress, head + QPointF(3, 3), Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, head + QPointF(3, 3), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(controller.selectedTrackId(), "A");
  send(QEvent::MouseButtonPress, head + QPointF(80, 0), Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, head + QPointF(80, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(controller.selectedTrackId(), std::nullopt);
  // Paused: nothing can be hit, and a click clears the selection.
  controller.setSelectedTrackId("A");
  view->setPaused(true);
  view->handleTap(head);
  EXPECT_EQ(controller.selectedTrackId(), std::nullopt);
}

TEST_F(MapViewFixture, PinchZoomsAboutWhereItBeganAndKeepsFollowing) {
  view->setCamera(1, QPointF(0, 0));
  controller.setFollowing(true);
  const QPointF anchor(200, 100);
  view->handleMagnifyChanged(1.5, anchor);
  view->handleMagnifyChanged(2.0, anchor + QPointF(50, 30));  // fingers drift: no pan
  EXPECT_DOUBLE_EQ(view->zoom(), 2);
  EXPECT_DOUBLE_EQ(view->offset().x(), 200);  // (0 + 200) / 1 × 2 − 200
  EXPECT_DOUBLE_EQ(view->offset().y(), 100);
  EXPECT_TRUE(controller.isFollowing());
  view->handleMagnifyEnded();
  view->handleMagnifyChanged(0, anchor);
  EXPECT_EQ(view->zoom(), 0.01);
}

TEST_F(MapViewFixture, CameraRequestsAnimateOnTheClockAndLandOnTheirTarget) {
  view->setProjection(qelMapTestProjection());
  view->setCamera(1, QPointF(100, 100));
  const QPointF centre = view->viewCenter(QSizeF(1000, 600));
  controller.request(Action::zoom(2));
  ASSERT_TRUE(view->isAnimating());
  EXPECT_EQ(view->cameraTargetZoom(), 2);
  clock->advance(150ms);
  view->stepCameraAnimation();
  const double e = 1 - std::pow(0.5, 3);
  EXPECT_NEAR(view->zoom(), std::pow(2.0, e), 1e-9);
  // A second request multiplies the zoom reached by now, not the first target.
  const double reached = view->zoom();
  controller.request(Action::zoom(2));
  EXPECT_NEAR(*view->cameraTargetZoom(), 2 * reached, 1e-9);
  clock->advance(300ms);
  EXPECT_FALSE(view->stepCameraAnimation());
  EXPECT_DOUBLE_EQ(view->zoom(), 2 * reached);
  EXPECT_NEAR(view->viewCenter(QSizeF(1000, 600)).x(), centre.x(), 1e-9);
  EXPECT_EQ(view->cameraTargetZoom(), std::nullopt);

  // Centring zooms in to 150 m per point but never out.
  const QelLocation place{35, -95};
  controller.request(Action::center(place));
  runAnimation();
  EXPECT_NEAR(view->zoom(), std::max(2 * reached, view->zoomForMetersPerPoint(150, 35)), 1e-9);
  EXPECT_NEAR(view->viewCenter(QSizeF(1000, 600)).x(), mapPointOf(place).x(), 1e-6);
  view->setCamera(300, view->offset());
  controller.request(Action::center(place));
  runAnimation();
  EXPECT_DOUBLE_EQ(view->zoom(), 300);
}

TEST_F(MapViewFixture, FitReduceMotionAndRequestsThatCannotBeCarriedOut) {
  view->setProjection(qelMapTestProjection());
  view->setReduceMotion(true);
  controller.request(Action::fit(40, -100, 40, -100));  // a box of no extent
  EXPECT_FALSE(view->isAnimating());
  EXPECT_EQ(view->cameraTargetZoom(), std::nullopt);
  EXPECT_NEAR(view->zoom(), std::clamp(view->zoomForMetersPerPoint(30, 40), 0.01, 400.0), 1e-12);
  EXPECT_NEAR(view->viewCenter(QSizeF(1000, 600)).y(), mapPointOf({40, -100}).y(), 1e-6);

  view->setReduceMotion(false);
  view->performCameraAction(Action::fit(30, -110, 45, -80), QSizeF(0, 0));  // no size yet
  EXPECT_FALSE(view->isAnimating());
  controller.request(Action::zoom(0.5));
  ASSERT_TRUE(view->isAnimating());
  controller.request(Action::centerOnMe());  // no position known: the animation runs on
  EXPECT_TRUE(view->isAnimating());
}

TEST_F(MapViewFixture, FollowModeChasesTheSelectedTrackOnEveryPublication) {
  view->setProjection(qelMapTestProjection());
  view->setCamera(4, QPointF(0, 0));
  const QelLocation first{40, -100}, second{40.2, -99.8};
  world.publish({qelMapTestTrack("A", "adsb", {first})});
  view->noteTracksPublished();
  controller.setSelectedTrackId("A");
  controller.setFollowing(true);
  world.publish({qelMapTestTrack("A", "adsb", {first, second}, 2)});
  view->noteTracksPublished();
  ASSERT_TRUE(view->isAnimating());
  clock->advance(600ms);
  view->stepCameraAnimation();
  EXPECT_NEAR(view->viewCenter(QSizeF(1000, 600)).x(), mapPointOf(second).x(), 1e-6);
  EXPECT_DOUBLE_EQ(view->zoom(), 4);

  // Dragging ends following: the next publication leaves the camera alone.
  view->handleDragChanged(QPointF(20, 0));
  view->handleDragEnded();
  const QPointF offset = view->offset();
  world.republish();
  view->noteTracksPublished();
  EXPECT_FALSE(view->isAnimating());
  EXPECT_EQ(view->offset(), offset);
}

}  // namespace map_view_test

namespace map_view_test {

// A cached layer that fills one rectangle of the map and notes on which thread it drew.
struct ProbeSnapshot {
  double zoom = 1;
  QPointF offset;
  friend bool operator==(const ProbeSnapshot& a, const ProbeSnapshot& b) {
    return a.zoom == b.zoom && qelSamePoint(a.offset, b.offset);
  }
};

class ProbeLayer final : public QelCachedLayer<ProbeSnapshot> {
 public:
  explicit ProbeLayer(QRectF mapArea)
      : QelCachedLayer(kPositionOrder + 1,
                       [](const QelMapViewport& v) { return ProbeSnapshot{v.camera.zoom, v.camera.offset}; }),
        area(mapArea) {}
  ~ProbeLayer() override { stopWorkers(); }
  static constexpr QRgb kColour = 0xffff00ff;
  const QRectF area;
  std::atomic<int> guiRenders{0}, workerRenders{0};

 protected:
  void render(QPainter& painter, const ProbeSnapshot& s, QSizeF) override {
    ++(QThread::currentThread() == QCoreApplication::instance()->thread() ? guiRenders : workerRenders);
    painter.fillRect(QRectF(area.topLeft() * s.zoom - s.offset, area.size() * s.zoom), QColor::fromRgb(kColour));
  }
};

// While the camera moves (a glide that pans or zooms, a drag, a wheel burst), paints compose the
// layers' last images moved and scaled to the camera and draw none of them on the GUI thread; once
// the camera rests, the exact images replace the moved ones.
TEST_F(MapViewFixture, MotionComposesMovedImagesAndTheRestingCameraGetsExactOnes) {
  view->setProjection(qelMapTestProjection());
  const QelLocation at{40, -100};
  world.publish({qelMapTestTrack("A", "adsb", {{39.999, -100}, at})});
  const double zoom = 2 * view->zoomForMetersPerPoint(150, 40);  // centring keeps this zoom
  lookAt(at, zoom);
  const QPointF probeCentre = (view->offset() + QPointF(350, 200)) / zoom;  // 350, 200 in the view
  auto& probe = static_cast<ProbeLayer&>(view->addLayer(std::make_unique<ProbeLayer>(
      QRectF(probeCentre - QPointF(20, 20) / zoom, QSizeF(40, 40) / zoom))));
  ASSERT_FALSE(qelGrabExactMap(*view).isNull());
  ASSERT_EQ(probe.guiRenders, 1);  // the first image is drawn where it is painted
  const QRgb aircraft = view->mapPalette().aircraft.rgb();
  auto probeAt = [&](const QImage& frame) {
    return frame.pixel((probeCentre * view->zoom() - view->offset()).toPoint()) == ProbeLayer::kColour;
  };
  auto landExactly = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(view->isInMotion());
    const QImage exact = qelGrabExactMap(*view);
    ASSERT_FALSE(exact.isNull());
    EXPECT_TRUE(probeAt(exact));
    EXPECT_EQ(exact.pixel(screenOf(at).toPoint()), aircraft);
    EXPECT_EQ(probe.guiRenders, 1);
  };

  // A pan of 40 points.
  const double pointsPerDegree = (screenOf({40, -99.99}).x() - screenOf(at).x()) / 0.01;
  ASSERT_GT(pointsPerDegree, 0);
  controller.request(Action::center(QelLocation{40, -100 + 40 / pointsPerDegree}));
  ASSERT_TRUE(view->isInMotion());
  for (int frame = 0; view->isAnimating(); ++frame) {
    clock->advance(8ms);
    view->stepCameraAnimation();
    const QImage shot = view->grab().toImage();
    EXPECT_TRUE(probeAt(shot)) << frame;
    EXPECT_EQ(shot.pixel(screenOf(at).toPoint()), aircraft) << frame;  // moved with the camera
  }
  landExactly("pan");

  // A zoom glide scales the images about the camera.
  controller.request(Action::zoom(1.5));
  for (int frame = 0; view->isAnimating(); ++frame) {
    clock->advance(8ms);
    view->stepCameraAnimation();
    const QImage shot = view->grab().toImage();
    if (view->isInMotion()) {
      EXPECT_FALSE(view->showedExactPicture()) << frame;
    }
    EXPECT_TRUE(probeAt(shot)) << frame;
  }
  landExactly("zoom");

  // A drag rests when the button is let go, a wheel burst once it has settled.
  send(QEvent::MouseButtonPress, QPointF(500, 300), Qt::LeftButton, Qt::LeftButton);
  for (int x = 512; x <= 560; x += 12) {
    clock->advance(8ms);
    send(QEvent::MouseMove, QPointF(x, 300), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(probeAt(view->grab().toImage())) << x;
    EXPECT_TRUE(view->isInMotion());
  }
  send(QEvent::MouseButtonRelease, QPointF(560, 300), Qt::LeftButton, Qt::NoButton);
  landExactly("drag");

  wheel(QPointF(500, 300), QPoint(0, 120));
  world.republish();  // a publication meanwhile waits for the rest as well
  view->noteTracksPublished();
  EXPECT_TRUE(probeAt(view->grab().toImage()));
  clock->advance(QelMapView::kMotionSettle / 2);
  view->checkMotionRest();
  EXPECT_TRUE(view->isInMotion());
  EXPECT_TRUE(probeAt(view->grab().toImage()));
  clock->advance(QelMapView::kMotionSettle / 2);
  view->checkMotionRest();
  landExactly("wheel");
}

// Over the shipped base map, what a drag or a zoom out uncovers before a fresh image comes shows
// the map, drawn roughly, never the bare water: over land, no frame of either has a water pixel.
TEST_F(MapViewFixture, MotionUncoversNoBareWaterOverLand) {
  const QelMapTestBaseMap& base = qelMapTestBaseMap();
  view->setProjection(base.projection);
  view->setMapGeometry(base.geometry);
  lookAt({40, -100}, view->zoomForMetersPerPoint(600, 40));
  ASSERT_FALSE(qelGrabExactMap(*view).isNull());
  ASSERT_TRUE(qelRunEventsUntil([&] { return !view->isDrawingLayers(); }));
  const QRgb water = view->mapPalette().water.rgb();
  const auto waterPixels = [&](const QImage& shot) {
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) count += shot.pixel(x, y) == water;
    return count;
  };
  EXPECT_EQ(waterPixels(view->grab().toImage()), 0);
  send(QEvent::MouseButtonPress, QPointF(500, 300), Qt::LeftButton, Qt::LeftButton);
  for (int x = 488; x >= 440; x -= 12) {
    clock->advance(8ms);
    send(QEvent::MouseMove, QPointF(x, 300 - (500 - x) / 2), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(waterPixels(view->grab().toImage()), 0) << "drag to " << x;
  }
  send(QEvent::MouseButtonRelease, QPointF(440, 270), Qt::LeftButton, Qt::NoButton);
  ASSERT_FALSE(qelGrabExactMap(*view).isNull());
  ASSERT_TRUE(qelRunEventsUntil([&] { return !view->isDrawingLayers(); }));
  for (int notch = 0; notch < 3; ++notch) {
    clock->advance(15ms);
    wheel(QPointF(500, 300), QPoint(0, -120));
    EXPECT_EQ(waterPixels(view->grab().toImage()), 0) << "zoom out, notch " << notch;
  }
}

// A probe layer whose images drawn on workers wait at a gate until the test opens it, and are
// then drawn in bands, stopping between them when they are no longer wanted.
class GatedLayer final : public QelCachedLayer<ProbeSnapshot> {
 public:
  explicit GatedLayer(QRectF mapArea)
      : QelCachedLayer(kPositionOrder + 1,
                       [](const QelMapViewport& v) { return ProbeSnapshot{v.camera.zoom, v.camera.offset}; }),
        area(mapArea) {}
  ~GatedLayer() override { stopWorkers(); }
  const QRectF area;
  void open() {
    std::lock_guard lock(mutex);
    opened = true;
    changed.notify_all();
  }
  // Waits until `count` images have reached the gate; false when they did not within seconds.
  bool waitForBegun(size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return begun.size() >= count; });
  }
  // The zooms of the images that reached the gate, in order.
  std::vector<double> begunZooms() {
    std::lock_guard lock(mutex);
    return begun;
  }

 protected:
  void render(QPainter& painter, const ProbeSnapshot& s, QSizeF) override {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
      std::unique_lock lock(mutex);
      begun.push_back(s.zoom);
      changed.notify_all();
      changed.wait(lock, [&] { return opened; });
    }
    const QRectF placed(area.topLeft() * s.zoom - s.offset, area.size() * s.zoom);
    for (int band = 0; band < 4; ++band) {
      if (QelRenderStop::requested()) return;
      painter.fillRect(QRectF(placed.left(), placed.top() + placed.height() * band / 4, placed.width(),
                              placed.height() / 4),
                       QColor::fromRgb(ProbeLayer::kColour));
    }
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<double> begun;
  bool opened = false;
};

// Each wheel notch asks for the exact images of its camera at once, and a newer notch stops the
// image of the one before between its bands: when the images are done the paint shows the final
// camera's exact picture, even before the settle has passed, and the rest draws nothing more.
TEST_F(MapViewFixture, AWheelBurstDrawsTheExactImagesOfItsLastNotchWhileItSettles) {
  ASSERT_NO_FATAL_FAILURE(showOneAircraft());
  const QPointF probeCentre = (view->offset() + QPointF(350, 200)) / view->zoom();
  auto& gated = static_cast<GatedLayer&>(view->addLayer(
      std::make_unique<GatedLayer>(QRectF(probeCentre - QPointF(20, 20), QSizeF(40, 40)))));
  ASSERT_FALSE(qelGrabExactMap(*view).isNull());
  const int drawn = gated.renderCount();
  std::vector<double> zooms;
  for (int notch = 0; notch < 3; ++notch) {
    clock->advance(16ms);
    wheel(QPointF(500, 300), QPoint(0, 120));
    zooms.push_back(view->zoom());
    view->grab();
    EXPECT_FALSE(view->showedExactPicture()) << notch;
    if (notch == 0) {
      ASSERT_TRUE(gated.waitForBegun(1));  // begun at the first notch, held at the gate
    }
  }
  gated.open();
  ASSERT_TRUE(qelRunEventsUntil([&] { return !view->isDrawingLayers(); }));
  const QImage early = view->grab().toImage();
  EXPECT_TRUE(view->isInMotion());
  EXPECT_TRUE(view->showedExactPicture());
  EXPECT_EQ(early.pixel((probeCentre * view->zoom() - view->offset()).toPoint()), ProbeLayer::kColour);
  // The first notch's image stopped; the second's was never begun.
  EXPECT_EQ(gated.begunZooms(), (std::vector<double>{zooms[0], zooms[2]}));
  EXPECT_EQ(gated.stoppedRenderCount(), 1);
  EXPECT_EQ(gated.renderCount(), drawn + 1);

  const auto before = view->renderCounts();
  clock->advance(QelMapView::kMotionSettle);
  view->checkMotionRest();
  ASSERT_FALSE(qelGrabExactMap(*view).isNull());
  EXPECT_FALSE(view->isInMotion());
  EXPECT_EQ(gated.renderCount(), drawn + 1);
  EXPECT_EQ(view->renderCounts().staticMap, before.staticMap);
  EXPECT_EQ(view->renderCounts().currentTracks, before.currentTracks);
}

// At rest, a layer that is being drawn anew shows its last image moved to the camera until the
// new one is done, and a layer whose snapshot did not change stays exact meanwhile.
TEST_F(MapViewFixture, AtRestANewSnapshotComposesTheLastImageUntilItsExactOneArrives) {
  ASSERT_NO_FATAL_FAILURE(showOneAircraft());
  const auto start = view->renderCounts();
  view->setCamera(view->zoom(), view->offset() + QPointF(3, 0));
  const QImage moved = view->grab().toImage();
  EXPECT_FALSE(view->showedExactPicture());
  EXPECT_EQ(moved.pixel(screenOf({40.1, -100}).toPoint()), view->mapPalette().aircraft.rgb());
  ASSERT_FALSE(qelGrabExactMap(*view).isNull());
  EXPECT_EQ(view->renderCounts().staticMap, start.staticMap + 1);
  EXPECT_EQ(view->renderCounts().currentTracks, start.currentTracks + 1);
}

// Holds every thread of the layer render pool until it goes, so that a test sees the frames that
// are painted while exact images wait to be drawn.
class RenderPoolHold {
 public:
  RenderPoolHold() {
    QThreadPool& pool = QelLayerRenderPool::instance();
    for (int i = 0; i < pool.maxThreadCount(); ++i)
      pool.start([this] {
        std::unique_lock lock(mutex);
        ++holding;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        --holding;
        changed.notify_all();
      });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return holding == pool.maxThreadCount(); });
  }
  ~RenderPoolHold() {
    std::unique_lock lock(mutex);
    released = true;
    changed.notify_all();
    changed.wait(lock, [&] { return holding == 0; });
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  int holding = 0;
  bool released = false;
};

// A click's selection shows in the very next frame, drawn over the tracks image of the previous
// selection while the new one waits for its worker, and the exact image shows it the same way.
TEST_F(MapViewFixture, AClickShowsTheSelectionInTheNextFrameWhileTheTracksAreDrawn) {
  view->setProjection(qelMapTestProjection());
  world.publish({qelMapTestTrack("A", "adsb", {{39.99, -100}, {40, -100}})});
  lookAt({40, -100}, 1);
  const QPoint head = screenOf({40, -100}).toPoint();
  const QColor ring = view->mapPalette().selection;
  auto ringAround = [&](const QImage& frame) {
    // Above, below and left of the head (its label lies to the right).
    for (const QPoint p : {head + QPoint(0, 16), head - QPoint(0, 16), head - QPoint(16, 0)}) {
      bool found = false;
      for (int d = -1; d <= 1 && !found; ++d)
        for (const QPoint q : {p + QPoint(d, 0), p + QPoint(0, d)}) {
          const QColor c = frame.pixelColor(q);
          found = found || (std::abs(c.red() - ring.red()) <= 60 && std::abs(c.green() - ring.green()) <= 60 &&
                            std::abs(c.blue() - ring.blue()) <= 60);
        }
      if (!found) return false;
    }
    return true;
  };
  const QImage unselected = qelGrabExactMap(*view);
  ASSERT_FALSE(ringAround(unselected));
  {
    RenderPoolHold hold;
    send(QEvent::MouseButtonPress, QPointF(head), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(head), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(controller.selectedTrackId(), "A");
    const QImage next = view->grab().toImage();
    EXPECT_FALSE(view->showedExactPicture());  // the tracks image waits for the pool
    EXPECT_TRUE(ringAround(next));
  }
  const QImage exact = qelGrabExactMap(*view);
  ASSERT_FALSE(exact.isNull());
  EXPECT_TRUE(ringAround(exact));
}

// A click after a publication that the tracks layer has drawn finds the trails the layer built for
// it: the hit test builds none of its own on the GUI thread (at ten thousand tracks that took a
// third of a second). Only the selection drawn over the tracks image takes its one trail there.
TEST_F(MapViewFixture, AClickUsesTheTrailsTheTracksLayerBuilt) {
  view->setProjection(qelMapTestProjection());
  const auto fleet = [](uint64_t revision) {
    std::vector<QelTrack> tracks;
    for (int i = 0; i < 50; ++i)
      tracks.push_back(qelMapTestTrack("T" + std::to_string(i), "adsb",
                                       {{39.9, -100 + 0.05 * i}, {40, -100 + 0.05 * i}}, revision));
    return tracks;
  };
  world.publish(fleet(1));
  lookAt({40, -99}, 1);
  ASSERT_FALSE(qelGrabExactMap(*view).isNull());
  world.publish(fleet(2));
  view->noteTracksPublished();
  ASSERT_FALSE(qelGrabExactMap(*view).isNull());
  cache.prune({});
  const QPointF head = screenOf({40, -100 + 0.05 * 20});
  send(QEvent::MouseButtonPress, head, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, head, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(controller.selectedTrackId(), "T20");
  view->grab();
  EXPECT_LE(cache.count(), 1u);
  ASSERT_FALSE(qelGrabExactMap(*view).isNull());
}

// Follow mode with a fast replay restarts the glide on every publication; the base map must still
// be redrawn while the chain goes on.
TEST_F(MapViewFixture, ChainedFollowGlidesStillRedrawTheBaseMap) {
  view->setProjection(qelMapTestProjection());
  const double zoom = 2 * view->zoomForMetersPerPoint(150, 40);
  const double pointsPerDegree = [&] {
    view->setCamera(zoom, QPointF());
    return screenOf({40, -99.99}).x() - screenOf({40, -100}).x();
  }() / 0.01;
  world.publish({qelMapTestTrack("A", "adsb", {{40, -100}})});
  lookAt({40, -100}, zoom);
  controller.setSelectedTrackId("A");
  controller.setFollowing(true);
  view->grab();
  const int start = view->renderCounts().staticMap;
  QelLocation head{40, -100};
  for (int step = 0; step < 40; ++step) {  // 320 ms, a publication every 24 ms
    clock->advance(8ms);
    if (step % 3 == 0) {
      head.longitude += 1 / pointsPerDegree;  // one point further each time
      world.publish({qelMapTestTrack("A", "adsb", {head}, uint64_t(step + 2))});
      view->noteTracksPublished();
    }
    view->stepCameraAnimation();
    view->grab();
    // Every image asked for is drawn rather than superseded by the next.
    ASSERT_TRUE(qelRunEventsUntil([&] { return !view->isDrawingLayers(); }));
  }
  EXPECT_GE(view->renderCounts().staticMap - start, 3);
}

}  // namespace map_view_test

namespace map_view_test {

// A cached layer between the base map and the tracks, as the weather is, that tints one rectangle
// of the map with a translucent colour.
class TintLayer final : public QelCachedLayer<ProbeSnapshot> {
 public:
  explicit TintLayer(QRectF mapArea)
      : QelCachedLayer(kBaseMapOrder + 50,
                       [](const QelMapViewport& v) { return ProbeSnapshot{v.camera.zoom, v.camera.offset}; }),
        area(mapArea) {}
  ~TintLayer() override { stopWorkers(); }
  const QRectF area;

 protected:
  void render(QPainter& painter, const ProbeSnapshot& s, QSizeF) override {
    painter.fillRect(QRectF(area.topLeft() * s.zoom - s.offset, area.size() * s.zoom), QColor(200, 40, 120, 90));
  }
};

// Over the shipped base map: a translucent overlay, three aircraft with trails and labels, one of
// them selected, and the user's position.
struct RestingPictureFixture : MapViewFixture {
  void SetUp() override {
    MapViewFixture::SetUp();
    const QelMapTestBaseMap& base = qelMapTestBaseMap();
    view->setProjection(base.projection);
    view->setMapGeometry(base.geometry);
    world.publish({qelMapTestTrack("A", "adsb", {{39.6, -100.6}, {39.8, -100.3}, {40, -100}}),
                   qelMapTestTrack("B", "adsb", {{40.3, -99.2}, {40.2, -99.6}, {40.1, -99.9}}),
                   qelMapTestTrack("C", "adsb", {{39.9, -101}, {39.95, -100.9}})});
    controller.setSelectedTrackId("B");
    view->setMyLocation(QelLocation{39.5, -101});
    const QPointF corner = mapPointOf({40.2, -100.4}), far = mapPointOf({39.7, -99.7});
    view->addLayer(std::make_unique<TintLayer>(QRectF(corner, far)));
  }
  // Paints until a paint shows the exact picture: that very frame (null if none came), and
  // whether it was the copied picture.
  std::pair<QImage, bool> firstExactFrame() {
    QImage exact;
    bool flat = false;
    qelRunEventsUntil([&] {
      if (exact.isNull()) {
        const QImage shot = view->grab().toImage();
        if (view->showedExactPicture()) std::tie(exact, flat) = std::pair(shot, view->showedFlatPicture());
      }
      return !exact.isNull();
    });
    return {exact, flat};
  }
  // Paints until a paint copies the composed picture, and returns that frame (null if none came).
  QImage grabFlat() {
    QImage shot;
    const bool flat = qelRunEventsUntil([&] {
      shot = view->grab().toImage();
      return view->showedFlatPicture() && view->showedExactPicture();
    });
    return flat ? shot : QImage();
  }
};

// The first exact frame at a camera blends the layers one by one; the frames after it copy one
// picture composed of the same images off the GUI thread, and show the very same pixels.
TEST_F(RestingPictureFixture, TheCopiedPictureHasThePixelsOfTheLayersBlendedOneByOne) {
  for (const double metersPerPoint : {4000.0, 600.0, 40.0}) {
    SCOPED_TRACE(metersPerPoint);
    lookAt({40, -100}, view->zoomForMetersPerPoint(metersPerPoint, 40));
    const auto [blended, copied] = firstExactFrame();
    ASSERT_FALSE(blended.isNull());
    EXPECT_FALSE(copied);
    const QImage flat = grabFlat();
    ASSERT_FALSE(flat.isNull());
    EXPECT_TRUE(flat == blended);
    bool head = false;  // the tracks are in the picture: a head's colour near where it is
    const QPoint at = screenOf({40, -100}).toPoint();
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) head = head || flat.pixelColor(at + QPoint(dx, dy)) == view->mapPalette().aircraft;
    EXPECT_TRUE(head);
  }
}

// After a publication the frames copy a picture and draw no layer: the last one while the tracks
// are drawn anew, and then the one composed with the new tracks image on its worker before any
// paint could take the image, so that the first exact frame is a copy as well.
TEST_F(RestingPictureFixture, APublicationReachesTheScreenAsOneComposedPicture) {
  lookAt({40, -100}, view->zoomForMetersPerPoint(600, 40));
  ASSERT_FALSE(grabFlat().isNull());
  const int composed = view->flatCompositions();
  const auto renders = view->renderCounts();
  world.republish();
  view->noteTracksPublished();
  view->grab();
  EXPECT_FALSE(view->showedExactPicture());
  EXPECT_TRUE(view->showedFlatPicture());
  const auto [exact, copied] = firstExactFrame();
  ASSERT_FALSE(exact.isNull());
  EXPECT_TRUE(copied);
  EXPECT_EQ(view->renderCounts().currentTracks, renders.currentTracks + 1);
  EXPECT_EQ(view->flatCompositions(), composed + 1);
}

}  // namespace map_view_test

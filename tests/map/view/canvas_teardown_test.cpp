// A canvas drawing on workers stops its job before its own members go: a canvas taken down while
// its image is being drawn lets the drawing finish on a whole canvas (each canvas's drawing reads
// members of its own, which the base class's teardown would only reach after they are gone).
#include <gtest/gtest.h>

#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "map/view/position_map_canvas.h"
#include "map/view/render_stop.h"
#include "map/view/static_map_canvas.h"
#include "map/view/tracks_map_canvas.h"
#include "map/view/weather_map_canvas.h"
#include "map/weather_layer.h"
#include "tests/support/map_view_fixtures.h"

namespace canvas_teardown_test {

// Takes down a canvas (made by `make` around a snapshot source) while its worker draws the image
// of a second snapshot, `first` zoomed in: the worker's drawing begins, waits until the teardown
// asks it to stop, and then draws on.
template <class Canvas, class Snapshot>
void takeDownWhileDrawing(const char* what,
                          const std::function<std::unique_ptr<Canvas>(typename Canvas::SnapshotSource)>& make,
                          Snapshot first) {
  SCOPED_TRACE(what);
  QThreadPool pool;
  Snapshot current = first;
  std::unique_ptr<Canvas> canvas = make([&](const QelMapViewport&) { return current; });
  std::atomic<bool> begun{false}, drawnOn{false};
  canvas->setRenderInput([&](Snapshot&) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) return;
    begun = true;
    while (!QelRenderStop::requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    drawnOn = true;
  });
  canvas->drawOnWorkers(pool, [] {});
  QImage image(200, 150, QImage::Format_ARGB32_Premultiplied);
  QelMapViewport viewport;
  viewport.camera.viewSize = QSizeF(image.size());
  const auto paint = [&] {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas->paint(painter, viewport, QelCanvasFrame{});
  };
  paint();  // the first image, drawn in place
  current.zoom *= 2;
  paint();  // the second, on the worker
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!begun && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(begun);
  canvas.reset();
  EXPECT_TRUE(drawnOn);
  pool.waitForDone();
}

TEST(CanvasTeardown, EachCanvasStopsItsDrawingBeforeItsMembersGo) {
  qelEnsureWidgetTestApplication();
  takeDownWhileDrawing<TracksMapCanvas>(
      "tracks",
      [](auto source) { return std::make_unique<TracksMapCanvas>(QelMapViewLayer::kCurrentTracksOrder, source); },
      TracksMapSnapshot{});
  takeDownWhileDrawing<StaticMapCanvas>(
      "base map", [](auto source) { return std::make_unique<StaticMapCanvas>(QelMapViewLayer::kBaseMapOrder, source); },
      StaticMapSnapshot{});
  PositionMapSnapshot position;
  position.mapPoint = QPointF(50, 50);
  takeDownWhileDrawing<PositionMapCanvas>(
      "position",
      [](auto source) { return std::make_unique<PositionMapCanvas>(QelMapViewLayer::kPositionOrder, source); },
      position);
  WeatherMapSnapshot weather;
  weather.layer = std::make_shared<const QelWeatherLayer>();
  takeDownWhileDrawing<WeatherMapCanvas>(
      "weather", [](auto source) { return std::make_unique<WeatherMapCanvas>(source); }, weather);
}

}  // namespace canvas_teardown_test

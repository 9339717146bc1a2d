// The map view as the user meets it: a frame where nothing changed (every layer from its cached
// image), frames of a zooming glide and of a panning glide, of a mouse drag and of wheel steps,
// the repaint after a publication and after a selection, and the hover hit test over 2,000
// tracks with 100-point trails. Every case times the main thread's paint.
#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include "map/map_controller.h"
#include "map/track_path.h"
#include "map/view/map_hit_test.h"
#include "map/view/map_view.h"
#include "tests/support/map_view_fixtures.h"

namespace map_view_bench {

using namespace std::chrono_literals;

// Aircraft over the central United States (2,000 unless told), each with a 100-point trail.
std::vector<QelTrack> manyAircraft(int count = 2000) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> latitude(33, 45), longitude(-105, -85), step(-0.02, 0.02);
  std::vector<QelTrack> tracks;
  tracks.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    std::vector<QelLocation> path;
    QelLocation l{latitude(random), longitude(random)};
    for (int k = 0; k < 100; ++k) {
      path.push_back(l);
      l.latitude += 0.01 + step(random);
      l.longitude += 0.01 + step(random);
    }
    QelTrack track = qelMapTestTrack("S" + std::to_string(i), "adsb", path);
    // Ten seconds apart, so no gap breaks the trail.
    for (size_t k = 0; k < track.waypoints.size(); ++k) {
      QelWaypoint w = track.waypoints[k].waypoint();
      w.created = QelDate{700'000'000.0 + k * 10.0};
      track.waypoints.set(k, w);
    }
    track.altitude = 1000 + i * 17;
    tracks.push_back(std::move(track));
  }
  return tracks;
}

struct Scene {
  QelMapController controller;
  QelTrackPath cache;
  QelFakeTrackSource world;
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
  std::unique_ptr<QelMapView> view;

  explicit Scene(int aircraft = 2000) {
    world.publish(manyAircraft(aircraft));
    world.selecting = world.current;  // a source keeps its selecting list; no copy per call
    view = std::make_unique<QelMapView>(controller, cache, 0.01, 400);
    view->setClock(clock);
    view->setWorldSource(&world);
    view->setProjection(qelMapTestProjection());
    view->setMapGeometry(nullptr);
    view->resize(1200, 800);
    const QelMercatorProjection projection = qelMapTestProjection();
    const QelPoint nw = *projection.point(QelLocation{46, -106}), se = *projection.point(QelLocation{32, -84});
    const double zoom = std::min(1200 / (se.x - nw.x), 800 / (se.y - nw.y));
    view->setCamera(zoom, QPointF(nw.x * zoom, nw.y * zoom));
  }
};

// A repaint with nothing changed: the four stored layer images composed.
void BM_UnchangedFrame(benchmark::State& state) {
  Scene scene;
  QImage image(scene.view->size(), QImage::Format_ARGB32_Premultiplied);
  scene.view->render(&image);
  const auto before = scene.view->renderCounts();
  for (auto _ : state) scene.view->render(&image);
  state.counters["trackRenders"] = scene.view->renderCounts().currentTracks - before.currentTracks;
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMillisecond);

// One frame of a 0.45 s centring animation, painted into an image the size of the view. Centring
// zooms in here, so every frame redraws every layer.
void BM_AnimationFrame(benchmark::State& state) {
  Scene scene;
  QImage image(scene.view->size(), QImage::Format_ARGB32_Premultiplied);
  scene.view->render(&image);  // the layers as they stand before the move
  const QelLocation target{40, -94};
  scene.controller.request(QelMapController::CameraAction::center(target));
  for (auto _ : state) {
    scene.clock->advance(8ms);
    if (!scene.view->stepCameraAnimation()) {
      state.PauseTiming();
      scene.controller.request(QelMapController::CameraAction::center(QelLocation{38, -96}));
      state.ResumeTiming();
    }
    scene.view->render(&image);
  }
  const auto counts = scene.view->renderCounts();
  state.counters["trackRenders"] = counts.currentTracks;
}
BENCHMARK(BM_AnimationFrame)->Unit(benchmark::kMillisecond);

// One frame of follow mode's 0.6 s glide toward the selected track, at a constant zoom: frames
// shift the stored layers while the move stays within their margin and the images are young.
void BM_FollowPanFrame(benchmark::State& state) {
  Scene scene;
  QImage image(scene.view->size(), QImage::Format_ARGB32_Premultiplied);
  scene.view->render(&image);
  int next = 0;
  auto followAnother = [&] {
    scene.controller.setSelectedTrackId("S" + std::to_string(next));
    scene.controller.setFollowing(true);  // a new selection ends following
    next = (next + 37) % 2000;
    scene.world.republish();
    scene.view->noteTracksPublished();
  };
  followAnother();
  const auto before = scene.view->renderCounts();
  int64_t frames = 0;
  for (auto _ : state) {
    scene.clock->advance(8ms);
    if (!scene.view->stepCameraAnimation()) {
      state.PauseTiming();
      followAnother();
      state.ResumeTiming();
    }
    scene.view->render(&image);
    ++frames;
  }
  const auto after = scene.view->renderCounts();
  state.counters["baseRedrawShare"] = double(after.staticMap - before.staticMap) / double(std::max<int64_t>(frames, 1));
  state.counters["trackRedrawShare"] =
      double(after.currentTracks - before.currentTracks) / double(std::max<int64_t>(frames, 1));
}
BENCHMARK(BM_FollowPanFrame)->Unit(benchmark::kMillisecond);

// One frame of a mouse drag, 6 points further each frame, back and forth.
void BM_DragFrame(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  QImage image(scene.view->size(), QImage::Format_ARGB32_Premultiplied);
  scene.view->render(&image);
  int64_t frame = 0;
  for (auto _ : state) {
    scene.clock->advance(8ms);
    const double x = 6.0 * double(frame % 100 < 50 ? frame % 100 : 100 - frame % 100);
    scene.view->handleDragChanged(QPointF(x, 0));
    scene.view->render(&image);
    ++frame;
  }
}
BENCHMARK(BM_DragFrame)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One notch of the scroll wheel, in and out in turn, about the middle of the view.
void BM_WheelStep(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  QImage image(scene.view->size(), QImage::Format_ARGB32_Premultiplied);
  scene.view->render(&image);
  int64_t step = 0;
  for (auto _ : state) {
    scene.clock->advance(16ms);
    scene.view->handleScroll({QPointF(600, 400), QSizeF(0, step++ % 2 == 0 ? 1 : -1), false});
    scene.view->render(&image);
  }
}
BENCHMARK(BM_WheelStep)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The main thread's part of the repaint after a publication, the camera at rest.
void BM_LiveRepaint(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  QImage image(scene.view->size(), QImage::Format_ARGB32_Premultiplied);
  scene.view->render(&image);
  for (auto _ : state) {
    scene.clock->advance(1s);
    scene.world.republish();
    scene.view->noteTracksPublished();
    scene.view->render(&image);
  }
}
BENCHMARK(BM_LiveRepaint)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A click's selection changing and the frame painted after it.
void BM_SelectionFrame(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  QImage image(scene.view->size(), QImage::Format_ARGB32_Premultiplied);
  scene.view->render(&image);
  int next = 0;
  for (auto _ : state) {
    scene.controller.setSelectedTrackId("S" + std::to_string(next));
    next = (next + 37) % int(state.range(0));
    scene.view->render(&image);
  }
}
BENCHMARK(BM_SelectionFrame)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// From the end of a wheel burst to the first frame that shows every layer's exact image: the
// images are drawn on the render pool while the GUI thread looks every millisecond whether they
// are done (as the app's GUI thread, it paints only when they are).
void BM_ExactAfterWheel(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  QImage image(scene.view->size(), QImage::Format_ARGB32_Premultiplied);
  scene.view->render(&image);
  int64_t step = 0;
  const auto burst = [&] {
    scene.view->handleScroll({QPointF(600, 400), QSizeF(0, step++ % 2 == 0 ? 1 : -1), false});
    scene.view->render(&image);
    scene.clock->advance(QelMapView::kMotionSettle);
    scene.view->checkMotionRest();
  };
  const auto untilExact = [&] {
    do {
      while (scene.view->isDrawingLayers()) std::this_thread::sleep_for(1ms);
      scene.view->render(&image);
    } while (!scene.view->showedExactPicture());
  };
  // The workers' first images build their trail paths: not what a burst costs.
  burst();
  untilExact();
  for (auto _ : state) {
    state.PauseTiming();
    burst();
    state.ResumeTiming();
    untilExact();
  }
}
BENCHMARK(BM_ExactAfterWheel)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hover test at points spread over the view (radius 10): mostly misses, which walk every
// head and then every trail near the pointer.
void BM_HoverHitTest(benchmark::State& state) {
  Scene scene;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> x(0, 1200), y(0, 800);
  std::vector<QPointF> points;
  for (int i = 0; i < 256; ++i) points.emplace_back(x(random), y(random));
  scene.view->hitTest(points[0], 10);  // builds the trail paths, as the first paint does
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    hits += scene.view->hitTest(points[i++ % points.size()], 10).has_value();
  }
  state.counters["hitRate"] = double(hits) / double(i);
}
BENCHMARK(BM_HoverHitTest)->Unit(benchmark::kMicrosecond);

}  // namespace map_view_bench

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

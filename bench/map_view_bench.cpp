// The map view as the user meets it: a frame where nothing changed (every layer from its cached
// image), frames of a zooming glide and of a panning glide, of a mouse drag and of wheel steps,
// the repaint after a publication and after a selection, and the hover hit test over 2,000
// tracks with 100-point trails. Every case times the main thread's paint.
//
// Then the full-screen cases: a 1920×1080 view over the shipped base map, at four zooms from the
// whole world (0.01) to a city (1), with 500 to 20,000 aircraft of 100-point trails, labels on.
// Each times the main thread's work for one frame of a drag, a wheel step, a zoom glide, the
// repaint after a publication and the frame after a click, and reports the median and 95th
// percentile of those frames; two more wait, with the event loop running, until the view shows its
// exact picture after the last input.
#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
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

// Full screen -----------------------------------------------------------------------------------

constexpr QSize kScreen(1920, 1080);
// Frames timed per case: enough for a 95th percentile, few enough that the world view's slow
// frames keep a run within minutes.
constexpr int kFrames = 20;
constexpr int kSettles = 6;

// Whether the view's last paint showed every layer's exact image, none of them moved or pending.
const std::function<bool(const QelMapView&)> exactPictureShown = [](const QelMapView& view) {
  return view.showedExactPicture();
};

// `count` aircraft over the central United States, each with a 100-point trail ten seconds a
// point, as two publications a second apart: in the second every aircraft has flown one point on
// and has a new revision, as in a busy sky where all of them reported.
struct Fleet {
  QelTrackSnapshot first, second;
};

const Fleet& fleet(int count) {
  static std::map<int, Fleet> fleets;
  if (const auto found = fleets.find(count); found != fleets.end()) return found->second;
  fleets.clear();  // one count at a time: the largest holds four million waypoints
  std::mt19937 random(11);
  std::uniform_real_distribution<double> latitude(33, 45), longitude(-105, -85), step(-0.02, 0.02);
  std::vector<QelTrack> first, second;
  first.reserve(size_t(count));
  second.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    std::vector<QelLocation> path;
    QelLocation l{latitude(random), longitude(random)};
    for (int k = 0; k <= 100; ++k) {
      path.push_back(l);
      l.latitude += 0.01 + step(random);
      l.longitude += 0.01 + step(random);
    }
    QelTrack track = qelMapTestTrack("S" + std::to_string(i), "adsb", path);
    for (size_t k = 0; k < track.waypoints.size(); ++k) {
      QelWaypoint w = track.waypoints[k].waypoint();
      w.created = QelDate{700'000'000.0 + double(k) * 10.0};
      track.waypoints.set(k, w);
    }
    track.altitude = 1000 + (i * 17) % 40000;
    track.callsign = "FLT" + std::to_string(i);
    // The first publication has the oldest 100 points, the second the newest 100.
    QelTrack earlier = track;
    QelTrack later = track;
    earlier.waypoints.clear();
    later.waypoints.clear();
    for (size_t k = 0; k < track.waypoints.size(); ++k) {
      if (k < 100) earlier.waypoints.push_back(track.waypoints[k].waypoint());
      if (k > 0) later.waypoints.push_back(track.waypoints[k].waypoint());
    }
    earlier.revision = 1;
    later.revision = 2;
    first.push_back(std::move(earlier));
    second.push_back(std::move(later));
  }
  return fleets[count] = Fleet{qelMakeTrackSnapshot(std::move(first)), qelMakeTrackSnapshot(std::move(second))};
}

// The view at 1920×1080 over the shipped base map, centred on Kansas, at `zoom` (screen points per
// map unit: 0.01 shows the whole world, 1 a city), every display setting on.
struct ScreenScene {
  QelMapController controller;
  QelTrackPath cache;
  QelFakeTrackSource world;
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
  std::unique_ptr<QelMapView> view;
  QImage image{kScreen, QImage::Format_ARGB32_Premultiplied};
  const Fleet& tracks;
  bool secondShown = false;

  ScreenScene(int count, double zoom) : tracks(fleet(count)) {
    const QelMapTestBaseMap& base = qelMapTestBaseMap();
    showPublication(tracks.first);
    view = std::make_unique<QelMapView>(controller, cache, 0.005, 400);
    view->setReduceMotion(false);
    view->setClock(clock);
    view->setWorldSource(&world);
    view->setProjection(base.projection);
    view->setMapGeometry(base.geometry);
    view->resize(kScreen);
    const QelPoint centre = *base.projection.point(QelLocation{39.5, -94.5});
    view->setCamera(zoom, QPointF(centre.x * zoom - kScreen.width() / 2.0, centre.y * zoom - kScreen.height() / 2.0));
    settle();
  }

  void showPublication(const QelTrackSnapshot& list) {
    world.current = list;
    world.selecting = list;
    world.republish();
  }
  // The other publication, as the world makes one a second.
  void publishNext() {
    clock->advance(1s);
    secondShown = !secondShown;
    showPublication(secondShown ? tracks.second : tracks.first);
    view->noteTracksPublished();
  }
  void paint() { view->render(&image); }
  // Paints, running the event loop between paints, until the view shows its exact picture.
  void settle() {
    paint();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!exactPictureShown(*view) && std::chrono::steady_clock::now() < deadline) {
      const auto before = std::chrono::steady_clock::now();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      clock->advance(std::chrono::duration_cast<QelClock::Duration>(std::chrono::steady_clock::now() - before));
      paint();
    }
  }
  // Where heads of aircraft show in the view, for clicks.
  std::vector<QPointF> visibleHeads(size_t most) const {
    std::vector<QPointF> points;
    const QelMercatorProjection projection = qelMapTestBaseMap().projection;
    for (const QelTrackRef& track : *world.current) {
      const std::optional<QelLocation> last = track->waypoints.back().waypoint().location;
      const auto p = last ? projection.point(*last) : std::nullopt;
      if (!p) continue;
      const QPointF at = QPointF(p->x, p->y) * view->zoom() - view->offset();
      if (QRectF(QPointF(40, 40), QSizeF(kScreen) - QSizeF(80, 80)).contains(at)) points.push_back(at);
      if (points.size() == most) break;
    }
    return points;
  }
};

// Times each iteration's main-thread work as one frame and reports their median and 95th
// percentile in milliseconds.
class FrameTimes {
 public:
  explicit FrameTimes(benchmark::State& state) : state(state) {}
  ~FrameTimes() {
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times[std::min(times.size() - 1, size_t(q * double(times.size())))]; };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
  }
  template <typename Work>
  void frame(Work&& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.SetIterationTime(seconds);
    times.push_back(seconds * 1000);
  }

 private:
  benchmark::State& state;
  std::vector<double> times;
};

// Arguments: the number of aircraft and the zoom in hundredths.
double zoomOf(const benchmark::State& state) { return double(state.range(1)) / 100; }

// A mouse drag, 12 points a frame, to and fro across 480 points.
void BM_ScreenDragFrame(benchmark::State& state) {
  ScreenScene scene(int(state.range(0)), zoomOf(state));
  FrameTimes frames(state);
  int frame = 0;
  for (auto _ : state) {
    scene.clock->advance(16ms);
    const int phase = frame++ % 80;
    const double x = 12.0 * (phase < 40 ? phase : 80 - phase);
    frames.frame([&] {
      scene.view->handleDragChanged(QPointF(x, x / 2));
      scene.paint();
    });
  }
  scene.view->handleDragEnded();
}

// A burst of wheel notches about the middle of the view, three in and three out.
void BM_ScreenWheelStep(benchmark::State& state) {
  ScreenScene scene(int(state.range(0)), zoomOf(state));
  FrameTimes frames(state);
  int step = 0;
  for (auto _ : state) {
    scene.clock->advance(16ms);
    const double notch = step++ % 6 < 3 ? 1 : -1;
    frames.frame([&] {
      scene.view->handleScroll({QPointF(960, 540), QSizeF(0, notch), false});
      scene.paint();
    });
  }
}

// One display frame (16 ms) of the zoom buttons' glide, doubling and halving in turn.
void BM_ScreenZoomGlideFrame(benchmark::State& state) {
  ScreenScene scene(int(state.range(0)), zoomOf(state));
  FrameTimes frames(state);
  bool in = true;
  scene.controller.request(QelMapController::CameraAction::zoom(2));
  for (auto _ : state) {
    scene.clock->advance(16ms);
    if (!scene.view->stepCameraAnimation()) {
      in = !in;
      scene.controller.request(QelMapController::CameraAction::zoom(in ? 2 : 0.5));
      scene.clock->advance(16ms);
      scene.view->stepCameraAnimation();
    }
    frames.frame([&] { scene.paint(); });
  }
}

// The main thread's part of the repaint after a publication (every aircraft one point on), the
// camera at rest.
void BM_ScreenLiveRepaint(benchmark::State& state) {
  ScreenScene scene(int(state.range(0)), zoomOf(state));
  FrameTimes frames(state);
  for (auto _ : state) {
    state.PauseTiming();
    scene.settle();  // the previous publication's exact picture done, off the clock
    state.ResumeTiming();
    frames.frame([&] {
      scene.publishNext();
      scene.paint();
    });
  }
}

// A click on an aircraft's head and the frame painted after it: the frame that shows the
// selection (its card is laid out beside the map, not by the view).
void BM_ScreenClickFrame(benchmark::State& state) {
  ScreenScene scene(int(state.range(0)), zoomOf(state));
  const std::vector<QPointF> heads = scene.visibleHeads(64);
  if (heads.empty()) return state.SkipWithError("no aircraft in view");
  FrameTimes frames(state);
  size_t next = 0;
  int64_t selections = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.settle();
    const auto before = scene.controller.selectedTrackId();
    state.ResumeTiming();
    frames.frame([&] {
      scene.view->handleTap(heads[next++ % heads.size()]);
      scene.paint();
    });
    selections += scene.controller.selectedTrackId() != before;
  }
  state.counters["selectionShare"] = double(selections) / double(std::max<int64_t>(state.iterations(), 1));
}

// From the last wheel notch of a burst of three to the paint that shows the exact picture, the
// event loop running meanwhile (so workers' images arrive as in the application).
void BM_ScreenExactAfterWheel(benchmark::State& state) {
  ScreenScene scene(int(state.range(0)), zoomOf(state));
  FrameTimes frames(state);
  int burst = 0;
  for (auto _ : state) {
    const double notch = burst++ % 2 == 0 ? 1 : -1;
    state.PauseTiming();
    for (int k = 0; k < 2; ++k) {
      scene.clock->advance(16ms);
      scene.view->handleScroll({QPointF(960, 540), QSizeF(0, notch), false});
      scene.paint();
    }
    scene.clock->advance(16ms);
    state.ResumeTiming();
    frames.frame([&] {
      scene.view->handleScroll({QPointF(960, 540), QSizeF(0, notch), false});
      scene.settle();
    });
  }
}

// From a publication to the paint that shows its exact picture, the event loop running meanwhile.
void BM_ScreenExactAfterPublication(benchmark::State& state) {
  ScreenScene scene(int(state.range(0)), zoomOf(state));
  FrameTimes frames(state);
  for (auto _ : state) {
    frames.frame([&] {
      scene.publishNext();
      scene.settle();
    });
  }
}

void screenCases(benchmark::internal::Benchmark* b, int iterations) {
  b->ArgNames({"tracks", "zoom%"})
      ->ArgsProduct({{500, 2000, 10000, 20000}, {1, 5, 10, 100}})
      ->Iterations(iterations)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ScreenDragFrame)->Apply([](auto* b) { screenCases(b, kFrames); });
BENCHMARK(BM_ScreenWheelStep)->Apply([](auto* b) { screenCases(b, kFrames); });
BENCHMARK(BM_ScreenZoomGlideFrame)->Apply([](auto* b) { screenCases(b, kFrames); });
BENCHMARK(BM_ScreenLiveRepaint)->Apply([](auto* b) { screenCases(b, kFrames); });
BENCHMARK(BM_ScreenClickFrame)->Apply([](auto* b) { screenCases(b, kFrames); });
BENCHMARK(BM_ScreenExactAfterWheel)->Apply([](auto* b) { screenCases(b, kSettles); });
BENCHMARK(BM_ScreenExactAfterPublication)->Apply([](auto* b) { screenCases(b, kSettles); });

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

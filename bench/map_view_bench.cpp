// The map view as the user meets it, in two views that share one scene: a small one (1200×800
// over the central United States, no base map) and the full screen (1920×1080 over the shipped
// base map, at four zooms from the whole world, 0.01, to a city, 1). Aircraft carry 100-point
// trails and labels; each publication moves every one of them a point on.
//
// Each frame case times the main thread's work for one frame and reports the median and 95th
// percentile of its frames: a frame where nothing changed, a centring glide, a follow glide, a
// mouse drag, a wheel step, a zoom glide (in and out in turn, and out alone), the repaint after a
// publication and the frame after a click. Two more wait, with the event loop running, until the
// view shows its exact picture after the last input (a wheel burst, with the settle passing in
// real time, or a publication), and the hover hit test closes the list.
#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "map/map_controller.h"
#include "map/track_path.h"
#include "map/view/map_hit_test.h"
#include "map/view/map_view.h"
#include "tests/support/map_view_fixtures.h"

namespace map_view_bench {

using namespace std::chrono_literals;

// `count` aircraft over the central United States, each with a 100-point trail ten seconds a
// point, as first published.
const QelTrackSnapshot& fleet(int count) {
  static std::map<int, QelTrackSnapshot> fleets;
  if (const auto found = fleets.find(count); found != fleets.end()) return found->second;
  fleets.clear();  // one count at a time: the largest holds four million waypoints
  std::mt19937 random(11);
  std::uniform_real_distribution<double> latitude(33, 45), longitude(-105, -85), step(-0.02, 0.02);
  std::vector<QelTrack> first;
  first.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    std::vector<QelLocation> path;
    QelLocation l{latitude(random), longitude(random)};
    for (int k = 0; k <= 100; ++k) {
      path.push_back(l);
      l.latitude += 0.01 + step(random);
      l.longitude += 0.01 + step(random);
    }
    path.pop_back();  // drawn for the random numbers of the aircraft after it
    QelTrack track = qelMapTestTrack("S" + std::to_string(i), "adsb", path);
    for (size_t k = 0; k < track.waypoints.size(); ++k) {
      QelWaypoint w = track.waypoints[k].waypoint();
      w.created = QelDate{700'000'000.0 + double(k) * 10.0};
      track.waypoints.set(k, w);
    }
    track.altitude = 1000 + (i * 17) % 40000;
    track.callsign = "FLT" + std::to_string(i);
    track.revision = 1;
    first.push_back(std::move(track));
  }
  return fleets[count] = qelMakeTrackSnapshot(std::move(first));
}

// The publication a second after `list`: every aircraft has flown one point on and has a new
// revision, as in a busy sky where all of them reported. Each trail keeps its 100 points, as the
// application's point bound keeps them: the oldest goes and a new one comes.
QelTrackSnapshot flownOn(const QelTrackSnapshot& list, std::mt19937& random) {
  std::uniform_real_distribution<double> step(-0.02, 0.02);
  std::vector<QelTrack> next;
  next.reserve(list->size());
  for (const QelTrackRef& ref : *list) {
    QelTrack track = *ref;
    QelWaypoint w = track.waypoints.back().waypoint();
    std::vector<bool> keep(track.waypoints.size(), true);
    keep.front() = false;
    track.waypoints.retain(keep);
    w.location->latitude += 0.01 + step(random);
    w.location->longitude += 0.01 + step(random);
    w.created = QelDate{w.created.sinceReference + 10.0};
    track.waypoints.push_back(w);
    ++track.revision;
    next.push_back(std::move(track));
  }
  return qelMakeTrackSnapshot(std::move(next));
}

// Which of the two views a case runs in.
enum class Screen { small, full };

// The view with `count` aircraft. Small: 1200×800 on the test projection, no base map, framed on
// the aircraft. Full: 1920×1080 over the shipped base map, centred on Kansas at `zoom` (screen
// points per map unit), every display setting on.
struct ViewScene {
  QelMapController controller;
  QelTrackPath cache;
  QelFakeTrackSource world;
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
  std::unique_ptr<QelMapView> view;
  const QSize size;
  QImage image;
  const int count;
  QelMercatorProjection projection;
  // The publication shown, the one before it (let go outside the timed work) and the next one.
  QelTrackSnapshot shown, previous, upcoming;
  std::mt19937 random{5};
  // Notes the repaints a finished image asks for: its handler posts the view's update() to the
  // GUI thread as a queued call, which a hidden view would otherwise drop.
  struct RepaintWatch : QObject {
    bool asked = false;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::MetaCall) asked = true;
      return false;
    }
  } repaints;

  ViewScene(Screen screen, int count, double zoom = 0)
      : size(screen == Screen::small ? QSize(1200, 800) : QSize(1920, 1080)),
        image(size, QImage::Format_ARGB32_Premultiplied),
        count(count),
        shown(fleet(count)) {
    showPublication(shown);
    view = std::make_unique<QelMapView>(controller, cache, 0.005, 400);
    view->setReduceMotion(false);
    view->installEventFilter(&repaints);
    view->setClock(clock);
    view->setWorldSource(&world);
    view->resize(size);
    if (screen == Screen::small) {
      projection = qelMapTestProjection();
      view->setProjection(projection);
      view->setMapGeometry(nullptr);
      const QelPoint nw = *projection.point(QelLocation{46, -106}), se = *projection.point(QelLocation{32, -84});
      const double fit = std::min(size.width() / (se.x - nw.x), size.height() / (se.y - nw.y));
      view->setCamera(fit, QPointF(nw.x * fit, nw.y * fit));
    } else {
      const QelMapTestBaseMap& base = qelMapTestBaseMap();
      projection = base.projection;
      view->setProjection(projection);
      view->setMapGeometry(base.geometry);
      const QelPoint centre = *projection.point(QelLocation{39.5, -94.5});
      view->setCamera(zoom, QPointF(centre.x * zoom - size.width() / 2.0, centre.y * zoom - size.height() / 2.0));
    }
    settle();
  }

  QPointF middle() const { return QPointF(size.width() / 2.0, size.height() / 2.0); }
  void showPublication(const QelTrackSnapshot& list) {
    world.current = list;
    world.selecting = list;
    world.republish();
  }
  // Makes the next publication, which takes a while: cases call it outside the work they time.
  void prepareNext() {
    previous.reset();
    if (!upcoming) upcoming = flownOn(shown, random);
  }
  // The next publication, as the world makes one a second.
  void publishNext() {
    prepareNext();
    clock->advance(1s);
    previous = std::move(shown);
    shown = std::move(upcoming);
    showPublication(shown);
    view->noteTracksPublished();
  }
  void paint() { view->render(&image); }
  // Paints until the view shows its exact picture, the event loop waiting for the workers' images
  // between paints and painting only when one asked for it, as the application's does: a loop
  // that spun or painted on its own here would take one of the two cores from the workers whose
  // time the exact-picture cases measure. While the view is in motion its own timer ends the
  // motion once the settle has passed in real time (the view's clock follows the real one), and
  // the view then paints again, as the application's would.
  // `exactPaint`, when given, receives how long the paint that showed the exact picture took (ms).
  void settle(double* exactPaint = nullptr) {
    bool paintedInMotion = false;
    const auto timedPaint = [&] {
      paintedInMotion = view->isInMotion();
      const auto begin = std::chrono::steady_clock::now();
      paint();
      if (exactPaint)
        *exactPaint = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    };
    timedPaint();
    QTimer wake;  // a bound on each wait, should no image ever come
    wake.start(20);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!view->showedExactPicture() && std::chrono::steady_clock::now() < deadline) {
      const auto before = std::chrono::steady_clock::now();
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      clock->advance(std::chrono::duration_cast<QelClock::Duration>(std::chrono::steady_clock::now() - before));
      if (repaints.asked || (paintedInMotion && !view->isInMotion())) {
        repaints.asked = false;
        timedPaint();
      }
    }
  }
  // Where heads of aircraft show in the view, for clicks.
  std::vector<QPointF> visibleHeads(size_t most) const {
    std::vector<QPointF> points;
    const QRectF inside(QPointF(40, 40), QSizeF(size) - QSizeF(80, 80));
    for (const QelTrackRef& track : *world.current) {
      const std::optional<QelLocation> last = track->waypoints.back().waypoint().location;
      const auto p = last ? projection.point(*last) : std::nullopt;
      if (!p) continue;
      const QPointF at = QPointF(p->x, p->y) * view->zoom() - view->offset();
      if (inside.contains(at)) points.push_back(at);
      if (points.size() == most) break;
    }
    return points;
  }
};

// Reports the median and 95th percentile of `times` (milliseconds) as counters named `name`_p50_ms
// and `name`_p95_ms (p50_ms and p95_ms without a name).
void reportQuantiles(benchmark::State& state, std::vector<double> times, const std::string& name = "") {
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) { return times[std::min(times.size() - 1, size_t(q * double(times.size())))]; };
  const std::string prefix = name.empty() ? "" : name + "_";
  state.counters[prefix + "p50_ms"] = at(0.5);
  state.counters[prefix + "p95_ms"] = at(0.95);
}

// Times each iteration's main-thread work as one frame and reports their median and 95th
// percentile in milliseconds.
class FrameTimes {
 public:
  explicit FrameTimes(benchmark::State& state) : state(state) {}
  ~FrameTimes() { reportQuantiles(state, times); }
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

// Arguments: the number of aircraft and, full screen, the zoom in hundredths.
ViewScene sceneFor(const benchmark::State& state, Screen screen) {
  return screen == Screen::small ? ViewScene(screen, int(state.range(0)))
                                 : ViewScene(screen, int(state.range(0)), double(state.range(1)) / 100);
}

// A repaint with nothing changed: the stored layer images composed.
void BM_UnchangedFrame(benchmark::State& state, Screen screen) {
  ViewScene scene = sceneFor(state, screen);
  FrameTimes frames(state);
  const auto before = scene.view->renderCounts();
  for (auto _ : state) frames.frame([&] { scene.paint(); });
  state.counters["trackRenders"] = scene.view->renderCounts().currentTracks - before.currentTracks;
}

// One frame of a 0.45 s centring animation; centring zooms in here.
void BM_CentringFrame(benchmark::State& state, Screen screen) {
  ViewScene scene = sceneFor(state, screen);
  FrameTimes frames(state);
  bool there = false;
  scene.controller.request(QelMapController::CameraAction::center(QelLocation{40, -94}));
  for (auto _ : state) {
    scene.clock->advance(8ms);
    if (!scene.view->stepCameraAnimation()) {
      there = !there;
      scene.controller.request(QelMapController::CameraAction::center(there ? QelLocation{38, -96}
                                                                            : QelLocation{40, -94}));
    }
    frames.frame([&] { scene.paint(); });
  }
}

// One frame of follow mode's 0.6 s glide toward the selected track, at a constant zoom.
void BM_FollowPanFrame(benchmark::State& state, Screen screen) {
  ViewScene scene = sceneFor(state, screen);
  FrameTimes frames(state);
  int next = 0;
  auto followAnother = [&] {
    scene.controller.setSelectedTrackId("S" + std::to_string(next));
    scene.controller.setFollowing(true);  // a new selection ends following
    next = (next + 37) % scene.count;
    scene.publishNext();
  };
  followAnother();
  for (auto _ : state) {
    scene.clock->advance(8ms);
    if (!scene.view->stepCameraAnimation()) followAnother();
    frames.frame([&] { scene.paint(); });
  }
}

// A mouse drag, 12 points a frame, to and fro across 480 points.
void BM_DragFrame(benchmark::State& state, Screen screen) {
  ViewScene scene = sceneFor(state, screen);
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
void BM_WheelStep(benchmark::State& state, Screen screen) {
  ViewScene scene = sceneFor(state, screen);
  FrameTimes frames(state);
  int step = 0;
  for (auto _ : state) {
    scene.clock->advance(16ms);
    const double notch = step++ % 6 < 3 ? 1 : -1;
    frames.frame([&] {
      scene.view->handleScroll({scene.middle(), QSizeF(0, notch), false});
      scene.paint();
    });
  }
}

// One display frame (16 ms) of the zoom buttons' glide, doubling and halving in turn.
void BM_ZoomGlideFrame(benchmark::State& state, Screen screen) {
  ViewScene scene = sceneFor(state, screen);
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

// One display frame (16 ms) of the zoom-out button's glide (halving) from the camera at rest, its
// exact picture and backdrop drawn: what the moved image uncovers at every edge shows the
// backdrop. Between glides the camera goes back to where it was and settles, off the clock.
void BM_ZoomOutGlideFrame(benchmark::State& state, Screen screen) {
  ViewScene scene = sceneFor(state, screen);
  FrameTimes frames(state);
  const double zoom = scene.view->zoom();
  const QPointF offset = scene.view->offset();
  const auto startGlide = [&] {
    scene.view->setCamera(zoom, offset);
    scene.settle();
    const auto deadline = std::chrono::steady_clock::now() + 10s;  // the backdrop drawn after the picture
    while (scene.view->isDrawingLayers() && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    scene.controller.request(QelMapController::CameraAction::zoom(0.5));
    scene.clock->advance(16ms);
    scene.view->stepCameraAnimation();
  };
  startGlide();
  for (auto _ : state) {
    scene.clock->advance(16ms);
    if (!scene.view->stepCameraAnimation()) {
      state.PauseTiming();
      startGlide();
      state.ResumeTiming();
    }
    frames.frame([&] { scene.paint(); });
  }
}

// The main thread's part of the repaint after a publication (every aircraft one point on), the
// camera at rest. The paint that then shows the new exact picture, once the workers have drawn it,
// is the other part: reported as arrival_p50_ms and arrival_p95_ms.
void BM_LiveRepaint(benchmark::State& state, Screen screen) {
  ViewScene scene = sceneFor(state, screen);
  std::vector<double> arrivals;
  {
    FrameTimes frames(state);
    bool published = false;
    for (auto _ : state) {
      state.PauseTiming();
      double arrival = 0;
      scene.settle(&arrival);  // the previous publication's exact picture done, off the clock
      if (published) arrivals.push_back(arrival);
      scene.prepareNext();
      state.ResumeTiming();
      frames.frame([&] {
        scene.publishNext();
        scene.paint();
      });
      published = true;
    }
  }
  reportQuantiles(state, arrivals, "arrival");
}

// A click on an aircraft's head and the frame painted after it: the frame that shows the
// selection (its card is laid out beside the map, not by the view). A publication comes before
// each click, as one does every second.
void BM_ClickFrame(benchmark::State& state, Screen screen) {
  ViewScene scene = sceneFor(state, screen);
  const std::vector<QPointF> heads = scene.visibleHeads(64);
  if (heads.empty()) return state.SkipWithError("no aircraft in view");
  std::vector<double> taps;  // the click's own part: the hit test and the selection
  {
    FrameTimes frames(state);
    size_t next = 0;
    int64_t selections = 0;
    for (auto _ : state) {
      state.PauseTiming();
      scene.publishNext();
      scene.settle();
      const auto before = scene.controller.selectedTrackId();
      state.ResumeTiming();
      frames.frame([&] {
        const auto begin = std::chrono::steady_clock::now();
        scene.view->handleTap(heads[next++ % heads.size()]);
        taps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        scene.paint();
      });
      selections += scene.controller.selectedTrackId() != before;
    }
    state.counters["selectionShare"] = double(selections) / double(std::max<int64_t>(state.iterations(), 1));
  }
  reportQuantiles(state, taps, "tap");
}

// How wheel bursts go one after another. Turning: three notches in, then three out, so that each
// burst ends at the zoom drawn two bursts before, whose merged trails are still kept. Onward: three
// in, three more in, then six out, so that each burst ends at a zoom level that neither of the two
// before drew, as when the user zooms on toward a place.
enum class Bursts { turning, onward };

// From the last wheel notch of a burst to the paint that shows the exact picture, the event loop
// running meanwhile (so workers' images arrive as in the application) and the settle after the
// last notch passing in real time.
void BM_ExactAfterWheel(benchmark::State& state, Screen screen, Bursts bursts) {
  ViewScene scene = sceneFor(state, screen);
  FrameTimes frames(state);
  int burst = 0;
  for (auto _ : state) {
    const int phase = burst++;
    const bool onward = bursts == Bursts::onward;
    const double notch = onward ? (phase % 3 < 2 ? 1 : -1) : (phase % 2 == 0 ? 1 : -1);
    const int untimed = onward && phase % 3 == 2 ? 5 : 2;  // notches before the last
    state.PauseTiming();
    for (int k = 0; k < untimed; ++k) {
      scene.clock->advance(16ms);
      scene.view->handleScroll({scene.middle(), QSizeF(0, notch), false});
      scene.paint();
    }
    scene.clock->advance(16ms);
    state.ResumeTiming();
    frames.frame([&] {
      scene.view->handleScroll({scene.middle(), QSizeF(0, notch), false});
      scene.settle();
    });
  }
}

// From a publication to the paint that shows its exact picture, the event loop running meanwhile.
void BM_ExactAfterPublication(benchmark::State& state, Screen screen) {
  ViewScene scene = sceneFor(state, screen);
  FrameTimes frames(state);
  for (auto _ : state) {
    state.PauseTiming();
    scene.prepareNext();
    state.ResumeTiming();
    frames.frame([&] {
      scene.publishNext();
      scene.settle();
    });
  }
}

// The hover test at points spread over the view (radius 10): mostly misses, which walk every
// head and then every trail near the pointer.
void BM_HoverHitTest(benchmark::State& state, Screen screen) {
  ViewScene scene = sceneFor(state, screen);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> x(0, scene.size.width()), y(0, scene.size.height());
  std::vector<QPointF> points;
  for (int i = 0; i < 256; ++i) points.emplace_back(x(random), y(random));
  scene.view->hitTest(points[0], 10);  // builds the trail paths, as the first hover does
  size_t i = 0, hits = 0;
  for (auto _ : state) hits += scene.view->hitTest(points[i++ % points.size()], 10).has_value();
  state.counters["hitRate"] = double(hits) / double(i);
}

// The hover handler right after a publication, while the tracks layers draw it: every track is a
// new object their tables do not list yet. Each iteration publishes, hovers at one point (timed, its
// p50/p95 as hover_*), then lets the layers finish.
void BM_HoverAfterPublication(benchmark::State& state, Screen screen) {
  ViewScene scene = sceneFor(state, screen);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> x(0, scene.size.width()), y(0, scene.size.height());
  FrameTimes frames(state);
  size_t hits = 0, hovers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.prepareNext();
    scene.publishNext();
    scene.paint();  // the layers start drawing the publication
    const QPointF at(x(random), y(random));
    state.ResumeTiming();
    frames.frame([&] { hits += scene.view->hitTest(at, 10).has_value(); });
    ++hovers;
    state.PauseTiming();
    scene.settle();
    state.ResumeTiming();
  }
  state.counters["hitRate"] = double(hits) / double(std::max<size_t>(hovers, 1));
}

// Frames timed per case: enough for a 95th percentile, few enough that a full run of the full
// screen's sixteen scenes stays within minutes.
constexpr int kFrames = 20;
constexpr int kSettles = 20;

void smallCases(benchmark::internal::Benchmark* b, int iterations) {
  b->ArgNames({"tracks"})->Arg(2000)->Arg(10000)->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
}
void screenCases(benchmark::internal::Benchmark* b, int iterations) {
  b->ArgNames({"tracks", "zoom%"})
      ->ArgsProduct({{500, 2000, 10000, 20000}, {1, 5, 10, 100}})
      ->Iterations(iterations)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}
const auto small = [](benchmark::internal::Benchmark* b) { smallCases(b, 3 * kFrames); };
const auto smallSettles = [](benchmark::internal::Benchmark* b) { smallCases(b, kSettles); };
const auto full = [](benchmark::internal::Benchmark* b) { screenCases(b, kFrames); };
const auto fullSettles = [](benchmark::internal::Benchmark* b) { screenCases(b, kSettles); };

BENCHMARK_CAPTURE(BM_UnchangedFrame, small, Screen::small)->Apply(small);
BENCHMARK_CAPTURE(BM_CentringFrame, small, Screen::small)->Apply(small);
BENCHMARK_CAPTURE(BM_FollowPanFrame, small, Screen::small)->Apply(small);
BENCHMARK_CAPTURE(BM_DragFrame, small, Screen::small)->Apply(small);
BENCHMARK_CAPTURE(BM_WheelStep, small, Screen::small)->Apply(small);
BENCHMARK_CAPTURE(BM_ZoomGlideFrame, small, Screen::small)->Apply(small);
BENCHMARK_CAPTURE(BM_ZoomOutGlideFrame, small, Screen::small)->Apply(small);
BENCHMARK_CAPTURE(BM_LiveRepaint, small, Screen::small)->Apply(small);
BENCHMARK_CAPTURE(BM_ClickFrame, small, Screen::small)->Apply(small);
BENCHMARK_CAPTURE(BM_ExactAfterWheel, small, Screen::small, Bursts::turning)->Apply(smallSettles);
BENCHMARK_CAPTURE(BM_ExactAfterPublication, small, Screen::small)->Apply(smallSettles);
BENCHMARK_CAPTURE(BM_HoverHitTest, small, Screen::small)->Arg(2000)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_UnchangedFrame, screen, Screen::full)->Apply(full);
BENCHMARK_CAPTURE(BM_DragFrame, screen, Screen::full)->Apply(full);
BENCHMARK_CAPTURE(BM_WheelStep, screen, Screen::full)->Apply(full);
BENCHMARK_CAPTURE(BM_ZoomGlideFrame, screen, Screen::full)->Apply(full);
BENCHMARK_CAPTURE(BM_ZoomOutGlideFrame, screen, Screen::full)->Apply(full);
BENCHMARK_CAPTURE(BM_LiveRepaint, screen, Screen::full)->Apply(full);
BENCHMARK_CAPTURE(BM_ClickFrame, screen, Screen::full)->Apply(full);
BENCHMARK_CAPTURE(BM_ExactAfterWheel, screen, Screen::full, Bursts::turning)->Apply(fullSettles);
BENCHMARK_CAPTURE(BM_ExactAfterWheel, screen_onward, Screen::full, Bursts::onward)->Apply(fullSettles);
BENCHMARK_CAPTURE(BM_ExactAfterPublication, screen, Screen::full)->Apply(fullSettles);
BENCHMARK_CAPTURE(BM_HoverAfterPublication, screen, Screen::full)
    ->ArgNames({"tracks", "zoom%"})
    ->ArgsProduct({{10000}, {1, 10, 100}})
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Each of the 256 points once, so that the hit rate is the same measure in every run.
BENCHMARK_CAPTURE(BM_HoverHitTest, screen, Screen::full)
    ->ArgNames({"tracks", "zoom%"})
    ->ArgsProduct({{2000, 10000, 20000}, {1, 5, 10, 100}})
    ->Iterations(256)
    ->Unit(benchmark::kMicrosecond);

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

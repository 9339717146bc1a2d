// The map's cached canvases redrawn from their snapshots: the base-map layer on the shipped base
// map at a few zoom levels (batches cached, as while panning within a level), and the tracks layer
// with 2,000 tracks with 100-point trails, heads and labels (trail paths cached, as between publications),
// and with the 100,000 tracks of one position each that a flood of new senders leaves; and the
// trails of 2,000 to 20,000 aircraft on a full screen, drawn from all of their points and merged to
// the zoom level.
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <random>

#include "map/map_geometry.h"
#include "map/map_palette.h"
#include "map/track_path.h"
#include "map/view/static_map_canvas.h"
#include "map/view/tracks_map_canvas.h"
#include "map/view/trail_layer.h"
#include "map/view/trail_rasterizer.h"
#include "tests/map/base_map_resources.h"

namespace map_canvas_bench {

constexpr QSize kCanvas(1200, 800);

struct BaseMap {
  QelMercatorProjection projection;
  std::shared_ptr<const QelMapGeometry> geometry;
};

const BaseMap& baseMap() {
  static const BaseMap* instance = [] {
    const QelBaseMapResources r = qelLoadBaseMapResources(std::string(QEL_TEST_DATA_DIR) + "/basemap");
    auto boundaries = std::async(std::launch::async, [&] {
      return QelMapGeometry::makeBoundariesLayer(r.countries, r.projection, r.boundaries);
    });
    auto roadways = std::async(std::launch::async, [&] { return QelMapGeometry::makeRoadwaysLayer(r.roadways, r.projection); });
    auto aeroways = std::async(std::launch::async, [&] { return QelMapGeometry::makeAerowaysLayer(r.aeroways, r.projection); });
    return new BaseMap{r.projection,
                       std::make_shared<const QelMapGeometry>(boundaries.get(), roadways.get(), aeroways.get())};
  }();
  return *instance;
}

QPointF centreOffset(const QelMercatorProjection& projection, QelLocation centre, double zoom) {
  const QelPoint p = *projection.point(centre);
  return QPointF(p.x * zoom - kCanvas.width() / 2.0, p.y * zoom - kCanvas.height() / 2.0);
}

// Zoom given in hundredths of screen points per map unit, centred on Kansas City.
void BM_StaticMapLayer(benchmark::State& state) {
  const BaseMap& base = baseMap();
  StaticMapSnapshot s;
  s.palette = QelMapPalette::light();
  s.geometry = base.geometry;
  s.zoom = double(state.range(0)) / 100;
  s.offset = centreOffset(base.projection, QelLocation{39.1, -94.6}, s.zoom);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    StaticMapCanvas::drawStaticMap(painter, s, QSizeF(kCanvas));
  }
}
BENCHMARK(BM_StaticMapLayer)->Arg(1)->Arg(5)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// The same on a full 1920×1080 screen centred on Kansas, as the map view bench's screen cases
// show it: the world view, a continent, a country or two, a state.
void BM_StaticMapLayerScreen(benchmark::State& state) {
  const BaseMap& base = baseMap();
  const QSize screen(1920, 1080);
  StaticMapSnapshot s;
  s.palette = QelMapPalette::light();
  s.geometry = base.geometry;
  s.zoom = double(state.range(0)) / 100;
  const QelPoint centre = *base.projection.point(QelLocation{39.5, -94.5});
  s.offset = QPointF(centre.x * s.zoom - screen.width() / 2.0, centre.y * s.zoom - screen.height() / 2.0);
  QImage image(screen, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(s.palette.water);
    QPainter painter(&image);
    StaticMapCanvas::drawStaticMap(painter, s, QSizeF(screen));
  }
}
BENCHMARK(BM_StaticMapLayerScreen)->Arg(1)->Arg(5)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// `count` aircraft with 100-point random-walk trails over the central United States, the same
// fleet for every run.
std::shared_ptr<QelTrackList> centralUsAircraft(int count) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> latitude(33, 45), longitude(-105, -85), step(-0.02, 0.02);
  auto tracks = std::make_shared<QelTrackList>();
  for (int i = 0; i < count; ++i) {
    QelTrack track;
    track.id = "id" + std::to_string(i);
    track.sender = "S" + std::to_string(i);
    track.source = "adsb";
    track.altitude = 1000 + (i * 17) % 40000;
    track.revision = 1;
    QelLocation l{latitude(random), longitude(random)};
    for (int k = 0; k < 100; ++k) {
      QelWaypoint w;
      w.created = QelDate{700'000'000.0 + k * 10};
      w.location = l;
      track.waypoints.push_back(w);
      l.latitude += 0.01 + step(random);
      l.longitude += 0.01 + step(random);
    }
    tracks->push_back(qelMakeTrackRef(std::move(track)));
  }
  return tracks;
}

// 2,000 aircraft with 100-point trails over the central United States, made once (the trail
// paths are cached on the first pass, as between publications), and the canvas that draws them,
// kept as the map view keeps it (its sprites and label texts made on the first pass).
struct TracksScene {
  QelMercatorProjection projection;
  QelTrackPath cache;
  TracksMapSnapshot s;
  TracksMapCanvas canvas;

  TracksScene() {
    projection.extend(QelLocation{24, -125});
    projection.extend(QelLocation{50, -66});
    auto tracks = centralUsAircraft(2000);
    s.tracks = tracks;
    s.map = projection;
    s.trackCache = &cache;
    s.palette = QelMapPalette::light();
    const QelPoint nw = *projection.point(QelLocation{46, -106}), se = *projection.point(QelLocation{32, -84});
    s.zoom = std::min(kCanvas.width() / (se.x - nw.x), kCanvas.height() / (se.y - nw.y));
    s.offset = QPointF(nw.x * s.zoom, nw.y * s.zoom);
  }
};

TracksScene& tracksScene() {
  static TracksScene* scene = new TracksScene;
  return *scene;
}

// The whole layer, labels off and on.
void BM_TracksLayer(benchmark::State& state) {
  TracksMapSnapshot s = tracksScene().s;
  s.showLabels = state.range(0) != 0;
  TracksMapCanvas& canvas = tracksScene().canvas;
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas.draw(painter, s, QSizeF(kCanvas));
  }
  state.counters["heads"] = double(canvas.collectHeads(s, QSizeF(kCanvas), nullptr).size());
}
BENCHMARK(BM_TracksLayer)->ArgName("labels")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its parts: the trails alone (with the head collection they are drawn in) on 1, 2 or one thread
// per hardware thread (0), and the heads alone.
void BM_TracksLayerTrails(benchmark::State& state) {
  const TracksMapSnapshot& s = tracksScene().s;
  QelTrailBatch::setDefaultMaxThreads(int(state.range(0)));
  TracksMapCanvas& canvas = tracksScene().canvas;
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    benchmark::DoNotOptimize(canvas.collectHeads(s, QSizeF(kCanvas), &painter));
  }
  QelTrailBatch::setDefaultMaxThreads(0);
}
BENCHMARK(BM_TracksLayerTrails)->ArgName("threads")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scene's heads drawn by draw(canvas, painter, heads, snapshot) on a clear image each pass.
template <class Draw>
void drawSceneHeads(benchmark::State& state, Draw&& draw) {
  const TracksMapSnapshot& s = tracksScene().s;
  TracksMapCanvas& canvas = tracksScene().canvas;
  const std::vector<TracksMapCanvas::Head> heads = canvas.collectHeads(s, QSizeF(kCanvas), nullptr);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    draw(canvas, painter, heads, s);
  }
}

void BM_TracksLayerHeads(benchmark::State& state) {
  drawSceneHeads(state, [](TracksMapCanvas& canvas, QPainter& painter, const auto& heads, const auto& s) {
    for (const TracksMapCanvas::Head& head : heads) canvas.drawHead(painter, head, s);
  });
}
BENCHMARK(BM_TracksLayerHeads)->Unit(benchmark::kMillisecond);

// All heads as the layer draws them: in bands across the band pool, the selected ones last.
void BM_TracksLayerHeadsInBands(benchmark::State& state) {
  drawSceneHeads(state, [](TracksMapCanvas& canvas, QPainter& painter, const auto& heads, const auto& s) {
    canvas.drawHeads(painter, heads, s);
  });
}
BENCHMARK(BM_TracksLayerHeadsInBands)->Unit(benchmark::kMillisecond)->UseRealTime();

// The labels alone: planned among the heads and drawn (their texts measured on the first pass).
void BM_TracksLayerLabels(benchmark::State& state) {
  TracksMapSnapshot s = tracksScene().s;
  s.showLabels = true;
  TracksMapCanvas& canvas = tracksScene().canvas;
  const std::vector<TracksMapCanvas::Head> heads = canvas.collectHeads(s, QSizeF(kCanvas), nullptr);
  const std::vector<TracksMapCanvas::OperatorPoint> points = TracksMapCanvas::operatorPoints(heads, s);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas.drawLabels(painter, heads, points, s, QSizeF(kCanvas));
  }
}
BENCHMARK(BM_TracksLayerLabels)->Unit(benchmark::kMillisecond);

// After a flood of new senders: 100,000 aircraft of one position each, on the grid of 1,000 by
// 777 places the flood's senders take (one degree by 0.8), seen as a patch `width` pixels wide in
// the middle of the canvas, labels on.
void BM_TracksLayerFlood(benchmark::State& state) {
  QelMercatorProjection projection;
  projection.extend(QelLocation{50.9, -0.6});
  projection.extend(QelLocation{52.1, 0.4});
  auto tracks = std::make_shared<QelTrackList>();
  for (int n = 0; n < 100'000; ++n) {
    QelTrack track;
    track.id = "id" + std::to_string(n);
    track.sender = "S" + std::to_string(n);
    track.source = "adsb";
    track.altitude = 30000 + n % 1000;
    track.callsign = "HOST" + std::to_string(n % 10000);
    track.revision = 1;
    QelWaypoint w;
    w.created = QelDate{700'000'000.0};
    w.location = QelLocation{51.0 + (n % 1000) / 1000.0, -0.5 + (n % 777) / 1000.0};
    track.waypoints.push_back(w);
    tracks->push_back(qelMakeTrackRef(std::move(track)));
  }
  QelTrackPath cache;
  TracksMapSnapshot s;
  s.tracks = tracks;
  s.map = projection;
  s.trackCache = &cache;
  s.palette = QelMapPalette::light();
  s.showLabels = true;
  const QelPoint nw = *projection.point(QelLocation{52.0, -0.5}), se = *projection.point(QelLocation{51.0, 0.277});
  s.zoom = double(state.range(0)) / (se.x - nw.x);
  const QPointF centre((nw.x + se.x) / 2 * s.zoom, (nw.y + se.y) / 2 * s.zoom);
  s.offset = centre - QPointF(kCanvas.width() / 2.0, kCanvas.height() / 2.0);
  TracksMapCanvas canvas;
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas.draw(painter, s, QSizeF(kCanvas));
  }
}
BENCHMARK(BM_TracksLayerFlood)->ArgName("width")->Arg(40)->Arg(300)->Arg(1200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rasteriser alone on one thread: 2,000 random walks of 100 points with steps of about a
// pixel (as the tracks scene), or of `step` pixels, in 1.75-pixel lines.
void BM_TrailRasterizer(benchmark::State& state) {
  const double stepSize = double(state.range(0));
  std::mt19937 random(5);
  std::uniform_real_distribution<double> x(0, kCanvas.width()), y(0, kCanvas.height()), step(-stepSize, stepSize);
  std::vector<std::vector<QPointF>> walks(2000);
  size_t segments = 0;
  for (std::vector<QPointF>& walk : walks) {
    QPointF p(x(random), y(random));
    for (int k = 0; k < 100; ++k, p += QPointF(step(random) + stepSize / 2, step(random) + stepSize / 2))
      walk.push_back(p);
    segments += walk.size() - 1;
  }
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QelTrailRasterizer rasterizer(image, 1.75);
    rasterizer.setColour(QColor(230, 140, 20));
    for (const std::vector<QPointF>& walk : walks) rasterizer.drawPolyline(walk.data(), walk.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(segments));
}
BENCHMARK(BM_TrailRasterizer)->ArgName("step")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

constexpr QSize kScreen(1920, 1080);

// The full screen over the central United States at `zoom`, on the shipped base map's projection.
TracksMapSnapshot screenSnapshot(const std::shared_ptr<QelTrackList>& tracks, QelTrackPath& cache, double zoom) {
  const QelMercatorProjection& projection = baseMap().projection;
  TracksMapSnapshot s;
  s.tracks = tracks;
  s.map = projection;
  s.trackCache = &cache;
  s.palette = QelMapPalette::light();
  s.zoom = zoom;
  const QelPoint centre = *projection.point(QelLocation{39.5, -94.5});
  s.offset = QPointF(centre.x * zoom - kScreen.width() / 2.0, centre.y * zoom - kScreen.height() / 2.0);
  return s;
}

// Trails as the full screen shows them: `tracks` aircraft with 100-point trails over the central
// United States on the shipped base map's projection, 1920×1080, on two threads, from the world's
// zoom (0.01, a twentieth of a pixel between points) through a continent's (0.05, a quarter) and
// a country's (0.1) to a city's (1, five pixels). `merged` 0 draws every trail from all of its
// points, 1 from its form merged to the zoom level (the default). `change` 0 draws again what was
// drawn (as a pan does); 1 draws each pass after every trail gained a point (a publication: the
// forms merged on); 2 after every form was dropped (a new zoom level: the forms merged anew); 3
// after every trail lost its oldest point and gained one (a trail kept to a time window).
void BM_ScreenTrails(benchmark::State& state) {
  const double zoom = double(state.range(0)) / 100;
  const int count = int(state.range(1));
  const bool merged = state.range(2) != 0;
  const int64_t change = state.range(3);
  const QelMercatorProjection& projection = baseMap().projection;
  auto tracks = centralUsAircraft(count);
  QelTrackPath cache;
  TracksMapSnapshot s = screenSnapshot(tracks, cache, zoom);
  QelTrailBatch::setDefaultMaxThreads(2);
  QelTrailLayer::setMerging(merged);
  TracksMapCanvas canvas;
  QImage image(kScreen, QImage::Format_ARGB32_Premultiplied);
  const auto draw = [&] {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    benchmark::DoNotOptimize(canvas.collectHeads(s, QSizeF(kScreen), &painter));
  };
  draw();  // the trail paths cached, as between publications
  size_t points = 0, kept = 0;
  for (const QelTrackRef& track : *tracks) {
    const QelTrackPath::Entry& entry = cache.entry(*track, projection);
    const auto pointsOf = [](std::span<const QPointF> line) {
      return size_t(std::count_if(line.begin(), line.end(), [](const QPointF& p) { return !std::isnan(p.x()); }));
    };
    points += pointsOf(entry.path());
    if (entry.merged().whole || entry.merged().level == QelMergedTrail::kNoLevel) kept += pointsOf(entry.path());
    else kept += pointsOf(entry.merged().points);
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (change == 1 || change == 3) {
      auto grown = std::make_shared<QelTrackList>();
      grown->reserve(tracks->size());
      for (const QelTrackRef& track : *tracks) {
        QelTrack next = *track;
        QelWaypoint w = next.waypoints.back().waypoint();
        w.created = QelDate{w.created.sinceReference + 10};
        w.location->latitude += 0.01;
        w.location->longitude += 0.01;
        if (change == 3) {
          std::vector<bool> keep(next.waypoints.size(), true);
          keep[0] = false;
          next.waypoints.retain(keep);
        }
        next.waypoints.push_back(w);
        ++next.revision;
        grown->push_back(qelMakeTrackRef(std::move(next)));
      }
      tracks = grown;
      s.tracks = tracks;
    } else if (change == 2) {
      for (const QelTrackRef& track : *tracks) cache.entry(*track, projection).dropMerged();
    }
    state.ResumeTiming();
    draw();
  }
  QelTrailBatch::setDefaultMaxThreads(0);
  QelTrailLayer::setMerging(true);
  state.counters["pointsPerTrail"] = double(points) / count;
  state.counters["keptPerTrail"] = double(kept) / count;
}
BENCHMARK(BM_ScreenTrails)
    ->ArgNames({"zoom%", "tracks", "merged", "change"})
    ->ArgsProduct({{1, 5, 10, 100}, {2'000, 10'000, 20'000}, {0, 1}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();


// The trail batch alone on the trails of BM_ScreenTrails (merged, cached, two threads): each
// trail's kept points in pixels, thinned to half a pixel, drawn and composited onto the screen as
// the trail layer does. `segments` is the count drawn a pass.
void BM_ScreenTrailBatch(benchmark::State& state) {
  const double zoom = double(state.range(0)) / 100;
  const QelMercatorProjection& projection = baseMap().projection;
  const auto tracks = centralUsAircraft(int(state.range(1)));
  QelTrackPath cache;
  const TracksMapSnapshot s = screenSnapshot(tracks, cache, zoom);
  QImage screen(kScreen, QImage::Format_ARGB32_Premultiplied), scratch = screen;
  {
    screen.fill(Qt::transparent);
    QPainter painter(&screen);
    TracksMapCanvas().collectHeads(s, QSizeF(kScreen), &painter);  // the merged forms cached
  }
  const QColor colours[] = {QColor(230, 140, 20), QColor(20, 140, 220), QColor(60, 170, 60)};
  QelTrailBatch batch;
  std::vector<QPointF> points;
  size_t segments = 0;
  for (size_t i = 0; i < tracks->size(); ++i) {
    const QelTrackPath::Entry& entry = cache.entry(*(*tracks)[i], projection);
    std::vector<QPointF> source = entry.merged().points;
    if (entry.merged().whole || entry.merged().level == QelMergedTrail::kNoLevel) source.clear();
    if (source.empty())
      source.assign(entry.path().begin(), entry.path().end());
    points.clear();
    for (const QPointF& p : source) {
      const QPointF q = p * zoom - s.offset;
      if (std::isnan(p.x()) || points.empty() || std::isnan(points.back().x()) ||
          std::abs(q.x() - points.back().x()) + std::abs(q.y() - points.back().y()) >= 0.5)
        points.push_back(std::isnan(p.x()) ? p : q);
    }
    segments += points.size() - 1;
    batch.add(points.data(), points.size(), colours[i % 3]);
  }
  scratch.fill(Qt::transparent);
  const QelTrailBatch::Composite composite{screen.bits(), screen.bytesPerLine(), 0.8};
  for (auto _ : state) benchmark::DoNotOptimize(batch.draw(scratch, 1.75, 2, &composite));
  state.counters["segments"] = double(segments);
}
BENCHMARK(BM_ScreenTrailBatch)
    ->ArgNames({"zoom%", "tracks"})
    ->ArgsProduct({{1, 5, 10, 100}, {2'000, 10'000, 20'000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace map_canvas_bench

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);  // fonts for the labels
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

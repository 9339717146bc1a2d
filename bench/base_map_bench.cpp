// The base map on the shipped resource set: reading the boundary rings, building the three layers
// (as the world does, three concurrent tasks), fetching batches on a cache miss and a hit, and
// drawing the whole base map into a 1920 × 1080 image on one thread from the world view to the
// street.
#include <benchmark/benchmark.h>

#include <cmath>
#include <future>
#include <memory>
#include <string>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "common/bundled_resource.h"
#include "map/map_geometry.h"
#include "map/view/static_map_canvas.h"
#include "tests/map/base_map_resources.h"

namespace base_map_bench {

const std::string kFolder = std::string(QEL_TEST_DATA_DIR) + "/basemap";

const QelBaseMapResources& resources() {
  static const QelBaseMapResources* r = new QelBaseMapResources(qelLoadBaseMapResources(kFolder));
  return *r;
}

std::unique_ptr<QelMapGeometry> buildGeometry(const QelBaseMapResources& r) {
  auto boundaries = std::async(std::launch::async, [&] {
    return QelMapGeometry::makeBoundariesLayer(r.countries, r.projection, r.boundaries);
  });
  auto roadways = std::async(std::launch::async, [&] { return QelMapGeometry::makeRoadwaysLayer(r.roadways, r.projection); });
  auto aeroways = std::async(std::launch::async, [&] { return QelMapGeometry::makeAerowaysLayer(r.aeroways, r.projection); });
  return std::make_unique<QelMapGeometry>(boundaries.get(), roadways.get(), aeroways.get());
}

const QelMapGeometry& geometry() {
  static const QelMapGeometry* g = buildGeometry(resources()).release();
  return *g;
}

void BM_LoadBoundaries(benchmark::State& state) {
  QelBundledResource::setDirectory(kFolder);
  size_t points = 0;
  for (auto _ : state) {
    const std::vector<QelBoundary> boundaries = QelBoundary::loadBoundaries();
    points = 0;
    for (const QelBoundary& b : boundaries) points += b.locations.size();
    benchmark::DoNotOptimize(points);
  }
  QelBundledResource::setDirectory(std::nullopt);
  state.counters["points"] = double(points);
}
BENCHMARK(BM_LoadBoundaries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildAllLayers(benchmark::State& state) {
  const QelBaseMapResources& r = resources();
  int points = 0;
  for (auto _ : state) {
    std::unique_ptr<QelMapGeometry> g = buildGeometry(r);
    points = g->boundaries.pointCount() + g->roadways.pointCount() + g->aeroways.pointCount();
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = points;
}
BENCHMARK(BM_BuildAllLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildBoundariesLayer(benchmark::State& state) {
  const QelBaseMapResources& r = resources();
  for (auto _ : state) {
    QelMapLayer layer = QelMapGeometry::makeBoundariesLayer(r.countries, r.projection, r.boundaries);
    benchmark::DoNotOptimize(layer.pointCount());
  }
}
BENCHMARK(BM_BuildBoundariesLayer)->Unit(benchmark::kMillisecond);

void BM_BuildAerowaysLayer(benchmark::State& state) {
  const QelBaseMapResources& r = resources();
  for (auto _ : state) {
    QelMapLayer layer = QelMapGeometry::makeAerowaysLayer(r.aeroways, r.projection);
    benchmark::DoNotOptimize(layer.pointCount());
  }
}
BENCHMARK(BM_BuildAerowaysLayer)->Unit(benchmark::kMillisecond);

// A 1200 × 800 point window at the middle of level `level`, centred on Zurich, or on the map's
// centre at the levels where the window shows most of the world. `step` pans it sideways by just
// more than the batch margin, so five steps in turn never find their batch in the four-entry
// cache while each shows nearly the same part of the map.
QRectF view(int level, int step) {
  const QelMercatorProjection& projection = resources().projection;
  const double scale = std::ldexp(1.5, level);
  const double w = 1200 / scale, h = 800 / scale;
  QPointF centre(projection.width / 2, projection.height / 2);
  if (level >= -4) {
    const QelPoint p = *projection.point(QelLocation{47.3769, 8.5417});
    centre = QPointF(p.x, p.y);
  }
  const double pan = std::ldexp(160, -level) * 1.01;
  return QRectF(centre.x() - w / 2 + (step - 2) * pan, centre.y() - h / 2, w, h);
}

void batchBench(benchmark::State& state, const QelMapLayer& layer, bool miss) {
  const int level = int(state.range(0));
  const double scale = std::ldexp(1.5, level);
  int step = 0;
  int64_t vertices = 0;
  for (auto _ : state) {
    const QelMapLayer::Batch batch = layer.batch(view(level, miss ? step : 2), scale);
    step = (step + 1) % 5;
    vertices += batch.vertexCount;
    benchmark::DoNotOptimize(batch.paths.data());
  }
  state.counters["vertices"] = benchmark::Counter(double(vertices), benchmark::Counter::kAvgIterations);
}

void BM_BoundariesBatchMiss(benchmark::State& state) { batchBench(state, geometry().boundaries, true); }
void BM_BoundariesBatchHit(benchmark::State& state) { batchBench(state, geometry().boundaries, false); }
void BM_AerowaysBatchMiss(benchmark::State& state) { batchBench(state, geometry().aeroways, true); }
BENCHMARK(BM_BoundariesBatchMiss)->Arg(-8)->Arg(-7)->DenseRange(-6, 8, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoundariesBatchHit)->DenseRange(-8, 8, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AerowaysBatchMiss)->DenseRange(-8, 8, 4)->Unit(benchmark::kMicrosecond);

// The base map as the canvas draws it, at rest: a 1920 × 1080 image at a zoom given in
// thousandths, centred on Zurich (or on the map's centre where the view holds most of the world),
// boundaries and roads switched on as the settings ship them. Each iteration draws a fresh image;
// the batches come from the layers' caches after the first, as in a redraw at the same camera.
void BM_DrawBaseMap(benchmark::State& state) {
  const QelMapGeometry& g = geometry();
  const QelMercatorProjection& projection = resources().projection;
  const double zoom = double(state.range(0)) / 1000;
  const QSize size(1920, 1080);
  StaticMapSnapshot snapshot;
  snapshot.geometry = std::shared_ptr<const QelMapGeometry>(&g, [](const QelMapGeometry*) {});
  snapshot.palette = QelMapPalette::light();
  snapshot.zoom = zoom;
  snapshot.showBoundaries = true;
  snapshot.showRoadways = true;
  snapshot.showAeroways = true;
  QPointF centre(projection.width / 2, projection.height / 2);
  if (zoom >= 0.02) {
    const QelPoint p = *projection.point(QelLocation{47.3769, 8.5417});
    centre = QPointF(p.x, p.y);
  }
  snapshot.offset = centre * zoom - QPointF(size.width() / 2.0, size.height() / 2.0);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(snapshot.palette.water);
    QPainter painter(&image);
    StaticMapCanvas::drawStaticMap(painter, snapshot, QSizeF(size));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_DrawBaseMap)->Arg(10)->Arg(30)->Arg(50)->Arg(100)->Arg(160)->Arg(400)->Arg(1000)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace base_map_bench

// QPainter on a QImage needs a GUI application for its fonts and pixel formats; the offscreen
// platform keeps it off any display.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

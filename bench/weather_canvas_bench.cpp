// The weather on the map at 1200 × 800 points: a full CONUS radar mosaic (CONUS blocks everywhere
// over the United States, regional blocks over a third of it) built into a weather layer, and the
// weather canvas drawing that layer over the whole country.

#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdlib>

#include "map/view/weather_map_canvas.h"
#include "map/weather_layer.h"

namespace weather_canvas_bench {

QelMercatorProjection conusProjection() {
  QelMercatorProjection p;
  p.extend(QelLocation{24, -126});
  p.extend(QelLocation{50, -66});
  return p;
}

// Intensities that change every few bins, as a storm-filled radar picture does.
std::vector<uint8_t> bins(int seed) {
  std::vector<uint8_t> out(128);
  for (int i = 0; i < 128; ++i) out[size_t(i)] = uint8_t(((seed * 7 + i / 3) % 9) < 6 ? 2 + (seed + i / 5) % 6 : 0);
  return out;
}

const QelFisbStore& mosaic() {
  static const QelFisbStore store = [] {
    QelFisbStore s;
    QelFisbGrid conus;
    conus.id = "64";
    conus.productId = 64;
    conus.kind = QelFisbKind::nexradConus;
    for (int row = 360; row < 760; row += 5)      // 24 to 50 degrees north
      for (int column = 292; column < 368; column += 5) {  // 126 to 66 west
        QelFisbGridBlock b;
        b.blockNumber = row * 450 + column;
        b.scaleFactor = 1;
        b.bins = bins(row + column);
        conus.blocks.put(QelFisbGridBlock::positionKey(b.blockNumber, 1, false), b);
      }
    QelFisbGrid regional;
    regional.id = "63";
    regional.productId = 63;
    regional.kind = QelFisbKind::nexradRegional;
    for (int row = 500; row < 650; ++row)
      for (int column = 310; column < 340; ++column) {
        QelFisbGridBlock b;
        b.blockNumber = row * 450 + column;
        b.bins = bins(row * 3 + column);
        const auto key = QelFisbGridBlock::positionKey(b.blockNumber, 0, false);
        regional.blocks.cover(key, QelDate{});
        regional.blocks.put(key, b);
      }
    s.grids.edit() = {{"64", conus}, {"63", regional}};
    return s;
  }();
  return store;
}

void BM_BuildLayer(benchmark::State& state) {
  const auto projection = conusProjection();
  int64_t rectangles = 0;
  for (auto _ : state) {
    const auto layer = QelWeatherLayer::build(mosaic(), projection, {});
    rectangles = layer->radarRectangles;
    benchmark::DoNotOptimize(layer);
  }
  state.counters["rectangles"] = double(rectangles);
}
BENCHMARK(BM_BuildLayer)->Unit(benchmark::kMillisecond);

void BM_DrawCanvas(benchmark::State& state) {
  const auto projection = conusProjection();
  WeatherMapSnapshot s;
  s.palette = QelMapPalette::light();
  s.layer = QelWeatherLayer::build(mosaic(), projection, {});
  // The whole country in 1200 points.
  s.zoom = 1200 / projection.width;
  s.offset = QPointF(0, 0);
  QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    WeatherMapCanvas::draw(painter, s, QSizeF(1200, 800));
  }
  state.counters["bins"] = double(s.layer->radarBins);
}
BENCHMARK(BM_DrawCanvas)->Unit(benchmark::kMillisecond);

}  // namespace weather_canvas_bench

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

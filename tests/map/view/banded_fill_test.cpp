// The base map's land fills drawn band by band: the same pixels as one plain fill of the whole
// path on the real base map from the world view to the street, and no seam of water along a
// border that two countries share; and the whole base map drawn in bands across threads.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "map/view/band_pool.h"
#include "map/view/banded_fill.h"
#include "map/view/row_bands.h"
#include "map/view/static_map_canvas.h"
#include "map/map_palette.h"
#include "tests/support/map_view_fixtures.h"

namespace banded_fill_test {

struct Scene {
  double zoom;
  QelLocation centre;
  double pixelRatio;
};

// A 960 × 540 view of one group of the boundaries layer, filled in land over water by `fill`
// through a painter set up as the base-map canvas sets it up.
QImage render(const Scene& scene, int group,
              const std::function<void(QPainter&, const QPainterPath&, const QColor&, const QRectF&)>& fill,
              QPointF moved = {}) {
  const QelMapTestBaseMap& base = qelMapTestBaseMap();
  const QelMapPalette palette = QelMapPalette::light();
  const QSize size(960, 540);
  const QelPoint c = *base.projection.point(scene.centre);
  // A fractional offset, as a camera at rest usually has.
  const QPointF offset =
      QPointF(c.x, c.y) * scene.zoom - QPointF(size.width() / 2.0 + 0.37, size.height() / 2.0 + 0.61) + moved;
  const QRectF visible(offset / scene.zoom, QSizeF(size) / scene.zoom);
  const QelMapLayer::Batch batch = base.geometry->boundaries.batch(visible, scene.zoom);
  QImage image(size * scene.pixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scene.pixelRatio);
  image.fill(palette.water);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(-offset);
  painter.scale(scene.zoom, scene.zoom);
  painter.translate(batch.origin);
  fill(painter, batch.paths[size_t(group)], palette.land, visible.translated(-batch.origin));
  return image;
}

int channelDifference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                   std::abs(qAlpha(a) - qAlpha(b))});
}

// How two pictures of one scene over water differ: the largest channel difference, the pixels
// that differ at all, and the pixels of the expected one that are not water.
struct Difference {
  int worst = 0, differing = 0, drawn = 0;
};
Difference compare(const QImage& expected, const QImage& actual) {
  const QRgb water = QelMapPalette::light().water.rgba();
  Difference out;
  for (int y = 0; y < expected.height(); ++y) {
    const QRgb* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
    const QRgb* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
    for (int x = 0; x < expected.width(); ++x) {
      const int d = channelDifference(e[x], a[x]);
      out.worst = std::max(out.worst, d);
      out.differing += d > 0;
      out.drawn += e[x] != water;
    }
  }
  return out;
}

// The whole base map of a 960 × 540 view of the scene over water, through StaticMapCanvas as a
// layer draws it; `check` sees the painter first.
QImage drawBaseMap(const Scene& scene, const std::function<void(QPainter&)>& check = {}) {
  const QelMapTestBaseMap& base = qelMapTestBaseMap();
  StaticMapSnapshot snapshot;
  snapshot.palette = QelMapPalette::light();
  snapshot.geometry = base.geometry;
  snapshot.zoom = scene.zoom;
  const QSize size(960, 540);
  const QelPoint c = *base.projection.point(scene.centre);
  snapshot.offset = QPointF(c.x, c.y) * scene.zoom - QPointF(size.width() / 2.0 + 0.37, size.height() / 2.0 + 0.61);
  QImage image(size * scene.pixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scene.pixelRatio);
  image.fill(snapshot.palette.water);
  QPainter painter(&image);
  if (check) check(painter);
  StaticMapCanvas::drawStaticMap(painter, snapshot, QSizeF(size));
  return image;
}

TEST(BandedFill, SamePixelsAsOnePlainFillFromTheWorldToTheStreet) {
  qelEnsureWidgetTestApplication();
  const QelLocation zurich{47.3769, 8.5417}, atlantic{30, -30};
  const std::vector<Scene> scenes = {
      {0.01, atlantic, 1}, {0.1, zurich, 1}, {1, zurich, 1}, {0.1, zurich, 2},
  };
  const auto plain = [](QPainter& p, const QPainterPath& path, const QColor& c, const QRectF&) { p.fillPath(path, c); };
  for (const Scene& scene : scenes) {
    for (int group = 0; group < 2; ++group) {
      SCOPED_TRACE(testing::Message() << "zoom " << scene.zoom << ", pixel ratio " << scene.pixelRatio << ", group " << group);
      const QImage expected = render(scene, group, plain);
      const Difference d = compare(expected, render(scene, group, QelBandedFill::fill));
      EXPECT_GT(d.drawn, 1000) << "the scene shows land";
      // Cut points are computed in doubles and rounded by the rasteriser like any vertex, so an
      // edge pixel at a band's edge may differ by one level of 255; nothing more, and rarely.
      EXPECT_LE(d.worst, 1);
      EXPECT_LE(d.differing, expected.width() * expected.height() / 1000);
    }
  }
}

// A moving map fills its rings again for each new camera. The thread's tiles are kept from one
// fill to the next: once a motion's camera was filled, filling it again makes no tile anew and
// grows none, and the pixels stay those of a plain fill, also after a fill of another zoom (whose
// rings, left in a tile, would be drawn at this camera's origin).
TEST(BandedFill, AFillAgainKeepsTheTilesOfTheFillBefore) {
  qelEnsureWidgetTestApplication();
  const Scene scene{0.1, {47.3769, 8.5417}, 1};
  const auto plain = [](QPainter& p, const QPainterPath& path, const QColor& c, const QRectF&) { p.fillPath(path, c); };
  const QelBandedFill::Scratch& kept = QelBandedFill::threadScratch();
  const auto capacities = [&] {
    std::vector<int> out;
    for (const QPainterPath& tile : kept.tiles) out.push_back(tile.capacity());
    return out;
  };
  render(scene, 0, QelBandedFill::fill);
  const QPointF dragged(37, -21);
  render(scene, 0, QelBandedFill::fill, dragged);
  const QPainterPath* tiles = kept.tiles.data();
  const std::vector<int> before = capacities();
  ASSERT_GT(before.size(), 10u);
  EXPECT_GT(*std::max_element(before.begin(), before.end()), 1) << "the tiles hold the rings";
  const QImage again = render(scene, 0, QelBandedFill::fill, dragged);
  EXPECT_EQ(kept.tiles.data(), tiles);
  EXPECT_EQ(capacities(), before);
  const QImage expected = render(scene, 0, plain, dragged);
  EXPECT_LE(compare(expected, again).worst, 1);
  render({1, scene.centre, 1}, 0, QelBandedFill::fill);
  EXPECT_LE(compare(expected, render(scene, 0, QelBandedFill::fill, dragged)).worst, 1);
}

// Along the inland borders around Basel (France, Germany, Switzerland), every pixel a shared edge
// passes through is land: the neighbours' rings fill it together. Filled ring by ring, each would
// cover part of it and let the water show through as a thin seam.
TEST(BandedFill, NoWaterSeamAlongASharedBorder) {
  qelEnsureWidgetTestApplication();
  const QelMapTestBaseMap& base = qelMapTestBaseMap();
  const QelLocation basel{47.56, 7.59};
  for (const double zoom : {0.1, 1.0, 4.0}) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom);
    const Scene scene{zoom, basel, 1};
    const QImage image = render(scene, 0, QelBandedFill::fill);
    const QelPoint c = *base.projection.point(basel);
    const QPointF offset = QPointF(c.x, c.y) * zoom - QPointF(480 + 0.37, 270 + 0.61);
    const QRectF visible(offset / zoom, QSizeF(960, 540) / zoom);
    const QelMapLayer::Batch batch = base.geometry->boundaries.batch(visible, zoom);
    const QPainterPath& shared = batch.sharedEdges[0];
    const QRgb land = QelMapPalette::light().land.rgba();
    int checked = 0, seams = 0;
    for (int i = 0; i + 1 < shared.elementCount(); ++i) {
      const QPainterPath::Element a = shared.elementAt(i), b = shared.elementAt(i + 1);
      if (b.isMoveTo()) continue;
      // Pixels along the edge, 120 pixels around Basel: far from any coast at these zooms.
      for (double t = 0; t < 1; t += 0.05) {
        const QPointF p = (QPointF(a.x, a.y) + t * (QPointF(b.x, b.y) - QPointF(a.x, a.y)) + batch.origin) * zoom - offset;
        if (std::hypot(p.x() - 480, p.y() - 270) > 120) continue;
        ++checked;
        seams += channelDifference(image.pixel(int(p.x()), int(p.y())), land) > 1;
      }
    }
    EXPECT_GT(checked, 50) << "the borders are in view";
    EXPECT_EQ(seams, 0);
  }
}

// The whole base map (land, borders, coasts, roads, runways) drawn in bands across the band pool
// has the pixels of one painter drawing it, within the rounding of lines cut at a band's edge.
TEST(BandedFill, TheBaseMapInBandsHasThePixelsOfOnePainter) {
  qelEnsureWidgetTestApplication();
  if (QelBandPool::instance().threads() < 2) GTEST_SKIP() << "one core: no bands to draw in";
  const QelLocation zurich{47.3769, 8.5417}, atlantic{30, -30}, kloten{47.4581, 8.5555};
  const std::vector<Scene> scenes = {
      {0.01, atlantic, 1}, {0.1, zurich, 1}, {0.4, zurich, 1}, {0.4, zurich, 2}, {6, kloten, 1},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(testing::Message() << "zoom " << scene.zoom << ", pixel ratio " << scene.pixelRatio);
    const auto render = [&](bool onePainter) {
      QelRowBands::setEnabled(!onePainter);
      const QImage image = drawBaseMap(scene, [&](QPainter& painter) {
        EXPECT_EQ(QelRowBands::bandsFor(painter, StaticMapCanvas::kFewestBandRows) == 0, onePainter);
      });
      QelRowBands::setEnabled(true);
      return image;
    };
    const QImage expected = render(true);
    const Difference d = compare(expected, render(false));
    EXPECT_GT(d.drawn, 1000) << "the scene shows the map";
    // A line that leaves a band's rows is stepped from where it is cut, a few pixels off its own
    // course: along it a pixel may differ by a few levels of 255 (up to 5 where two cores cut the
    // map into six bands, 3 with more threads and bands).
    EXPECT_LE(d.worst, 6);
    EXPECT_LE(d.differing, expected.width() * expected.height() / 500);
  }
}

// A band stroking only the segments near its rows leaves every byte of the base map as it was,
// from the world view to the airport and on a screen of twice the pixels.
TEST(BandedFill, StrokingOnlyTheSegmentsNearABandLeavesEveryPixelAsItWas) {
  qelEnsureWidgetTestApplication();
  const QelLocation kansas{39.5, -94.5}, zurich{47.3769, 8.5417}, atlantic{30, -30}, kloten{47.4581, 8.5555};
  const std::vector<Scene> scenes = {
      {0.01, atlantic, 1}, {0.01, kansas, 2}, {0.05, kansas, 1}, {0.1, kansas, 2},
      {0.1, zurich, 1},    {0.4, zurich, 1},  {0.4, zurich, 2}, {6, kloten, 1},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(testing::Message() << "zoom " << scene.zoom << ", pixel ratio " << scene.pixelRatio);
    const auto render = [&](bool nearSegmentsOnly) {
      StaticMapCanvas::setNearSegmentsOnly(nearSegmentsOnly);
      const QImage image = drawBaseMap(scene);
      StaticMapCanvas::setNearSegmentsOnly(true);
      return image;
    };
    const QImage expected = render(false), actual = render(true);
    const Difference d = compare(expected, actual);
    EXPECT_GT(d.drawn, 1000) << "the scene shows the map";
    EXPECT_EQ(d.differing, 0) << "worst " << d.worst;
  }
}

// A view drawn again reads its batches into runs once; another layer, level or geometry has runs
// of its own, the same as its batch's.
TEST(StaticMapBatches, ReadIntoRunsOnceForEachLayerLevelAndGeometry) {
  qelEnsureWidgetTestApplication();
  const QelMapTestBaseMap& base = qelMapTestBaseMap();
  const QelPoint c = *base.projection.point(QelLocation{39.1, -94.6});
  const auto view = [&](double zoom) { return QRectF(c.x - 480 / zoom, c.y - 270 / zoom, 960 / zoom, 540 / zoom); };
  const auto sameRuns = [](const StaticMapCanvas::PreparedBatch& a, const StaticMapCanvas::PreparedBatch& b) {
    if (a.origin != b.origin || a.paths.size() != b.paths.size()) return false;
    for (size_t i = 0; i < a.paths.size(); ++i)
      if (a.paths[i].points != b.paths[i].points || a.paths[i].runs.size() != b.paths[i].runs.size()) return false;
    return true;
  };
  const auto pointsOf = [](const StaticMapCanvas::PreparedBatch& batch) {
    size_t n = 0;
    for (const QelBandedFill::Runs& runs : batch.paths) n += runs.points.size();
    return n;
  };
  const QelMapGeometry& geometry = *base.geometry;
  const auto land = StaticMapCanvas::preparedBatch(base.geometry, geometry.boundaries, view(1), 1);
  EXPECT_EQ(StaticMapCanvas::preparedBatch(base.geometry, geometry.boundaries, view(1), 1), land);
  EXPECT_TRUE(sameRuns(*land, StaticMapCanvas::prepare(geometry.boundaries.batch(view(1), 1))));
  const auto roads = StaticMapCanvas::preparedBatch(base.geometry, geometry.roadways, view(1), 1);
  const auto wider = StaticMapCanvas::preparedBatch(base.geometry, geometry.boundaries, view(0.1), 0.1);
  EXPECT_NE(roads, land);
  EXPECT_NE(wider, land);
  EXPECT_TRUE(sameRuns(*roads, StaticMapCanvas::prepare(geometry.roadways.batch(view(1), 1))));
  EXPECT_TRUE(sameRuns(*wider, StaticMapCanvas::prepare(geometry.boundaries.batch(view(0.1), 0.1))));

  // A base map of one road through the view.
  QelRoadway road;
  road.locations = {{39.1, -96}, {39.1, -93}};
  const auto other = std::make_shared<const QelMapGeometry>(
      QelMapGeometry::makeBoundariesLayer({}, base.projection, {}), QelMapGeometry::makeRoadwaysLayer({road}, base.projection),
      QelMapGeometry::makeAerowaysLayer({}, base.projection));
  const auto oneRoad = StaticMapCanvas::preparedBatch(other, other->roadways, view(1), 1);
  EXPECT_NE(oneRoad, roads);
  EXPECT_TRUE(sameRuns(*oneRoad, StaticMapCanvas::prepare(other->roadways.batch(view(1), 1))));
  EXPECT_GE(pointsOf(*oneRoad), 2u) << "the view shows the road";
  EXPECT_EQ(StaticMapCanvas::preparedBatch(base.geometry, geometry.boundaries, view(1), 1), land);
}

}  // namespace banded_fill_test

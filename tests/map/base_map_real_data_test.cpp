// The map engine on the shipped base map: loading, layer building and batches at every zoom level.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "map/map_geometry.h"
#include "tests/map/base_map_resources.h"

namespace base_map_real_data_test {

struct Loaded {
  QelBaseMapResources resources;
  std::unique_ptr<QelMapGeometry> geometry;
};

// Loaded once for the suite: the data set is large and nothing here changes it (the batch caches
// aside, which every test may use).
const Loaded& loaded() {
  static const Loaded* instance = [] {
    auto* l = new Loaded;
    l->resources = qelLoadBaseMapResources(std::string(QEL_TEST_DATA_DIR) + "/basemap");
    const QelBaseMapResources& r = l->resources;
    // Built the way the world builds them: three concurrent tasks on their own copies.
    auto boundaries = std::async(std::launch::async, [&] {
      return QelMapGeometry::makeBoundariesLayer(r.countries, r.projection, r.boundaries);
    });
    auto roadways = std::async(std::launch::async, [&] {
      return QelMapGeometry::makeRoadwaysLayer(r.roadways, r.projection);
    });
    auto aeroways = std::async(std::launch::async, [&] {
      return QelMapGeometry::makeAerowaysLayer(r.aeroways, r.projection);
    });
    l->geometry = std::make_unique<QelMapGeometry>(boundaries.get(), roadways.get(), aeroways.get());
    return l;
  }();
  return *instance;
}

QRectF viewAround(const QelMercatorProjection& projection, QelLocation centre, double scale) {
  const QelPoint p = *projection.point(centre);
  const double w = 1200 / scale, h = 800 / scale;  // a window of 1200 × 800 screen points
  return QRectF(p.x - w / 2, p.y - h / 2, w, h);
}

std::pair<uint64_t, uint64_t> keyOf(const QPointF& p) {
  return {std::bit_cast<uint64_t>(p.x()), std::bit_cast<uint64_t>(p.y())};
}

TEST(BaseMapRealData, LoadsEveryShippedRingAndFitsTheProjectionOverThem) {
  const QelBaseMapResources& r = loaded().resources;
  ASSERT_EQ(r.boundaries.size(), 7395u);
  uint64_t points = 0;
  for (const QelBoundary& b : r.boundaries) {
    EXPECT_EQ(b.revision, b.locations.size()) << b.name;
    EXPECT_GE(b.locations.size(), 3u) << b.name;
    points += b.revision;
  }
  EXPECT_EQ(points, 296'324u);
  EXPECT_TRUE(std::is_sorted(r.boundaries.begin(), r.boundaries.end(),
                             [](const auto& a, const auto& b) { return a.name < b.name; }));
  EXPECT_EQ(r.boundaries.front().name.find(".lzfse"), std::string::npos);
  EXPECT_NEAR(r.projection.width, 160'300.1, 0.1);
  EXPECT_NEAR(r.projection.height, 212'022.7, 0.1);
  EXPECT_EQ(r.countries.size(), 3108u);
  EXPECT_EQ(r.aeroways.size(), 7551u);
  EXPECT_TRUE(r.roadways.empty());  // the shipped road file is an empty list
}

TEST(BaseMapRealData, LayersKeepTheirInvariants) {
  const QelMapGeometry& g = *loaded().geometry;
  struct Case {
    const char* name;
    const QelMapLayer& layer;
    int groups;
    bool flags;
  };
  const Case cases[] = {{"boundaries", g.boundaries, 2, true},
                        {"roadways", g.roadways, 1, false},
                        {"aeroways", g.aeroways, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QelMapLayer& layer = c.layer;
    EXPECT_EQ(layer.groupCount(), c.groups);
    EXPECT_EQ(size_t(layer.pointCount()), layer.points().size());
    EXPECT_EQ(layer.ranks().size(), layer.points().size());
    ASSERT_EQ(layer.flags().has_value(), c.flags);
    if (c.flags) {
      EXPECT_EQ(layer.flags()->size(), layer.points().size());
    }
    EXPECT_EQ(layer.grid().itemCount, int(layer.items().size()));

    // Items cover ascending disjoint ranges of at least two points inside their bounds, and the
    // grid lists each of them once as a large item or in every cell its bounds touch.
    const QelMapLayer::Grid& grid = layer.grid();
    std::vector<int> listed(layer.items().size(), 0);
    for (int32_t i : grid.largeItems) ++listed[size_t(i)];
    for (int32_t i : grid.cellItems) ++listed[size_t(i)];
    int previousEnd = 0;
    for (size_t i = 0; i < layer.items().size(); ++i) {
      const QelMapLayer::Item& item = layer.items()[i];
      ASSERT_GE(item.start, previousEnd);
      ASSERT_GE(item.end - item.start, 2);
      previousEnd = item.end;
      ASSERT_TRUE(item.group >= 0 && item.group < c.groups);
      for (int k = item.start; k < item.end; ++k) {
        const QPointF& p = layer.points()[size_t(k)];
        ASSERT_TRUE(p.x() >= item.bounds.left() && p.x() <= item.bounds.right() &&
                    p.y() >= item.bounds.top() && p.y() <= item.bounds.bottom());
      }
      ASSERT_GE(listed[i], 1) << "item " << i;
    }
    EXPECT_EQ(previousEnd, layer.pointCount());
  }
  EXPECT_GT(g.boundaries.items().size(), 10'000u);
  EXPECT_EQ(g.aeroways.items().size(), 7551u);
}

// Neighbouring rings must simplify their common border identically at every level, and draw it
// once: so every point carries one rank wherever it occurs, and every edge shared within a group
// is flagged in exactly one ring.
TEST(BaseMapRealData, SharedBordersRankAndFlagConsistently) {
  const QelMapLayer& layer = loaded().geometry->boundaries;
  std::map<std::pair<uint64_t, uint64_t>, float> rankOfPoint;
  size_t shared = 0;
  for (size_t k = 0; k < layer.points().size(); ++k) {
    const auto [it, inserted] = rankOfPoint.emplace(keyOf(layer.points()[k]), layer.ranks()[k]);
    if (inserted) continue;
    ++shared;
    ASSERT_EQ(it->second, layer.ranks()[k]) << "point " << k;
  }
  EXPECT_GT(shared, 100'000u);

  struct EdgeUse {
    int uses = 0;
    std::set<size_t> flaggedBy;  // items
  };
  std::map<std::tuple<int, std::pair<uint64_t, uint64_t>, std::pair<uint64_t, uint64_t>>, EdgeUse> edges;
  for (size_t i = 0; i < layer.items().size(); ++i) {
    const QelMapLayer::Item& item = layer.items()[i];
    for (int k = item.start; k < item.end; ++k) {
      const int next = k + 1 == item.end ? item.start : k + 1;
      auto a = keyOf(layer.points()[size_t(k)]);
      auto b = keyOf(layer.points()[size_t(next)]);
      if (b < a) std::swap(a, b);
      EdgeUse& use = edges[{item.group, a, b}];
      ++use.uses;
      if ((*layer.flags())[size_t(k)] & 1) use.flaggedBy.insert(i);
    }
  }
  size_t sharedEdges = 0;
  for (const auto& [edge, use] : edges) {
    // (A ring that runs along the same edge twice flags both of its own occurrences.)
    ASSERT_EQ(use.flaggedBy.size(), use.uses >= 2 ? 1u : 0u);
    sharedEdges += use.uses >= 2;
  }
  EXPECT_GT(sharedEdges, 10'000u);
}

TEST(BaseMapRealData, ServesBatchesAtEveryZoomLevel) {
  const Loaded& l = loaded();
  const QelMercatorProjection& projection = l.resources.projection;
  const QelMapGeometry& g = *l.geometry;
  const QRectF world(0, 0, projection.width, projection.height);
  const QelLocation zurich{47.4647, 8.5492};

  int previousWorldVertices = 0;
  for (int level = -9; level <= 9; ++level) {
    SCOPED_TRACE(level);
    const double scale = std::ldexp(1.5, level);

    // The whole map: a finer level never drops what a coarser one drew.
    const QelMapLayer::Batch all = g.boundaries.batch(world, scale);
    EXPECT_EQ(all.level, level);
    ASSERT_EQ(all.paths.size(), 2u);
    ASSERT_EQ(all.sharedEdges.size(), 2u);
    EXPECT_GE(all.vertexCount, previousWorldVertices);
    EXPECT_GT(all.vertexCount, 0);
    previousWorldVertices = all.vertexCount;

    // A window around Zurich: Switzerland's outline (or part of it) at every level, and its
    // borders with neighbours among the shared edges.
    const QRectF view = viewAround(projection, zurich, scale);
    const QelMapLayer::Batch local = g.boundaries.batch(view, scale);
    EXPECT_GT(local.vertexCount, 0);
    EXPECT_FALSE(local.paths[0].isEmpty());
    EXPECT_FALSE(local.sharedEdges[0].isEmpty());
    // Everything drawn lies near the batch's own rectangle (items may reach beyond it).
    const QRectF drawn = local.paths[1].boundingRect().translated(local.origin);
    EXPECT_TRUE(drawn.intersects(local.rect));

    const QelMapLayer::Batch runways = g.aeroways.batch(view, scale);
    if (level >= 3 && level <= 6) {
      EXPECT_GT(runways.vertexCount, 0);  // Zurich's runways, once big enough
    }
    EXPECT_TRUE(runways.sharedEdges[0].isEmpty());

    const QelMapLayer::Batch roads = g.roadways.batch(view, scale);
    ASSERT_EQ(roads.paths.size(), 1u);
    EXPECT_TRUE(roads.paths[0].isEmpty());
  }
  // The finest level draws (nearly) every point: only points exactly on a straight run drop out.
  EXPECT_GE(previousWorldVertices, g.boundaries.pointCount() * 99 / 100);
}

}  // namespace base_map_real_data_test

/*
 * Builds small layers from hand-made rings and lines, asks them for batches by rectangle and
 * scale, and checks the drawn points, shared edges, grid and cache against worked numbers. A layer
 * turns shapes into items over one flat point array, with a rank per point and optional flags per
 * edge. A batch then picks the items near the rectangle and drops points and shapes too small for
 * the level. Batches go into a cache that later calls on the same layer read, so several tests
 * depend on the order of their calls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "map/map_layer.h"

namespace base_map_layer_test {

using QelMapSimplifier::Shape;
using Points = std::vector<QPointF>;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Shape ring(Points points, int group = 0) { return Shape{std::move(points), true, group}; }
Shape line(Points points, int group = 0) { return Shape{std::move(points), false, group}; }

// The corners run (x, y), right, down, left, so edge 0 is the top side, 1 the right, 2 the bottom
// and 3 the left. The expected flags and shared runs below depend on this order.
Points square(double x, double y, double side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// Edge flags are on by default, since shared edges are drawn from them; pass false for a layer
// without them.
QelMapLayer rings(std::vector<Shape> shapes, bool flags = true, int groups = 1) {
  return QelMapLayer(std::move(shapes), groups, false, flags, 256, 512.0);
}

// The piece limit of 128 points is what cuts a long open line into several items. Edge flags are
// off here.
QelMapLayer lines(std::vector<Shape> shapes, int maxPiece = 128) {
  return QelMapLayer(std::move(shapes), 1, true, false, maxPiece, 128.0);
}

struct Element {
  QPainterPath::ElementType type;
  double x;
  double y;
};

// The coordinates stay as the path holds them, relative to the batch's origin.
std::vector<Element> elements(const QPainterPath& path) {
  std::vector<Element> out;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    out.push_back({e.type, e.x, e.y});
  }
  return out;
}

// Every separate run in a path opens with a move, so this counts runs; the comparison adds 0 or 1.
int moveCount(const QPainterPath& path) {
  int n = 0;
  for (const Element& e : elements(path)) n += e.type == QPainterPath::MoveToElement;
  return n;
}

// QRectF's own == is approximate, which could hide a small error in a margin or take one cached
// batch for another.
bool sameRect(const QRectF& a, const QRectF& b) {
  return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

TEST(MapLayerBatch, LevelMarginRankCutAndSizeCutFollowTheScale) {
  struct Case {
    double scale;
    int level;
    double margin;
    double rankCut;
    double sizeCut;
  };
  // The level is the scale's base-2 logarithm rounded down, and the other columns are 160, 0.15
  // and 0.25 divided by 2^level. For 0.01 the level is -7, as 1/128 <= 0.01 < 1/64, so the margin
  // is 160 * 128 = 20480, the rank cut 19.2 and the size cut 32.
  const std::vector<Case> cases = {
      {1.0, 0, 160, 0.15, 0.25},   {0.75, -1, 320, 0.3, 0.5},     {1.999, 0, 160, 0.15, 0.25},
      {2.0, 1, 80, 0.075, 0.125},  {0.5, -1, 320, 0.3, 0.5},      {0.01, -7, 20480, 19.2, 32},
      {400, 8, 0.625, 0.3 / 512, 0.5 / 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    // A line whose middle point lies just above or just below the rank cut, and a square just
    // above or just below the size cut; each kept thing adds its points to vertexCount.
    const auto vertices = [&](std::vector<Shape> shapes) {
      QelMapLayer layer(std::move(shapes), 1, false, false, 256, 512.0);
      return layer.batch(QRectF(-10, -10, 20, 20), c.scale).vertexCount;
    };
    // The middle point stands this far off the straight line between the two ends, and that
    // distance is what the rank cut is held against. The ends stay whatever the cut, hence 3
    // points or 2.
    EXPECT_EQ(vertices({line({{-100, 0}, {0, c.rankCut * 1.01}, {100, 0}})}), 3);
    EXPECT_EQ(vertices({line({{-100, 0}, {0, c.rankCut * 0.99}, {100, 0}})}), 2);
    EXPECT_EQ(vertices({ring(square(0, 0, c.sizeCut * 1.01))}), 4);
    EXPECT_EQ(vertices({ring(square(0, 0, c.sizeCut * 0.99))}), 0);

    // A new layer for each scale starts with an empty cache, so the batch's rectangle comes from
    // this request and not from an earlier one.
    QelMapLayer layer = rings({ring(square(0, 0, 10))});
    const QRectF rect(1000, 2000, 30, 40);
    const QelMapLayer::Batch batch = layer.batch(rect, c.scale);
    EXPECT_EQ(batch.level, c.level);
    EXPECT_TRUE(sameRect(batch.rect, rect.adjusted(-c.margin, -c.margin, c.margin, c.margin)));
    EXPECT_EQ(batch.origin, batch.rect.topLeft());
  }
}

TEST(MapLayerBatch, EmptyRectanglesAndBadScalesGiveEmptyBatchesWithoutTouchingTheCache) {
  QelMapLayer layer = rings({ring(square(0, 0, 10), 0), ring(square(20, 0, 10), 1)}, true, 2);
  const QRectF good(0, 0, 100, 100);
  const struct {
    QRectF rect;
    double scale;
  } cases[] = {
      {QRectF(), 1},           {QRectF(0, 0, 100, 0), 1},   {QRectF(0, 0, 0, 100), 1},
      {good, 0},               {good, -1},                  {good, kNaN},
      {good, std::numeric_limits<double>::infinity()},      {QRectF(kNaN, 0, 10, 10), 1},
  };
  for (const auto& c : cases) {
    const QelMapLayer::Batch batch = layer.batch(c.rect, c.scale);
    // Even an empty batch has one path and one shared-edge path per group, so a caller may index
    // by group without checking first.
    ASSERT_EQ(batch.paths.size(), 2u);
    ASSERT_EQ(batch.sharedEdges.size(), 2u);
    for (int g = 0; g < 2; ++g) {
      EXPECT_TRUE(batch.paths[size_t(g)].isEmpty());
      EXPECT_TRUE(batch.sharedEdges[size_t(g)].isEmpty());
      EXPECT_TRUE(batch.paths[size_t(g)].boundingRect().isNull());
    }
    EXPECT_EQ(batch.vertexCount, 0);
    EXPECT_EQ(batch.level, 0);
    EXPECT_TRUE(batch.rect.isNull());
    EXPECT_EQ(batch.origin, QPointF(0, 0));
  }
  // Had a rejected request been stored, it would have pushed out a useful batch.
  EXPECT_TRUE(layer.cachedBatches().empty());
  // A rectangle given with a negative size is the same rectangle.
  EXPECT_EQ(layer.batch(QRectF(100, 100, -100, -100), 1).vertexCount, 8);
}

TEST(MapLayerBatch, CacheReusesCoveringBatchesAndEvictsTheLeastRecentlyUsed) {
  QelMapLayer layer = rings({ring(square(0, 0, 10))});
  const QRectF view(0, 0, 1000, 1000);
  const auto levels = [&] {
    std::vector<int> out;
    for (const auto& b : layer.cachedBatches()) out.push_back(b.level);
    return out;
  };

  // With its margin this batch holds the layer's single ring, so from here on a hit depends on the
  // level alone.
  layer.batch(view, 1.0);
  layer.batch(view, 1.5);  // same level: served from the cache
  ASSERT_EQ(levels(), std::vector<int>{0});

  // These are levels 1 to 4, which with level 0 makes five batches for a cache that keeps four,
  // listed with the latest used first.
  for (double scale : {2.0, 4.0, 8.0, 16.0}) layer.batch(view, scale);
  EXPECT_EQ(levels(), (std::vector<int>{4, 3, 2, 1}));  // level 0 was the fifth: dropped
  // Level 0 has to be built again, and it pushes out level 1, by now the oldest.
  layer.batch(view, 1.0);
  EXPECT_EQ(levels(), (std::vector<int>{0, 4, 3, 2}));
  layer.batch(view, 8.0);  // a hit moves to the front
  EXPECT_EQ(levels(), (std::vector<int>{3, 0, 4, 2}));
}

TEST(MapLayerBatch, ACachedBatchServesOnlyRectanglesInsideItAndNotFarSmaller) {
  // The far ring keeps the cached batch from holding the whole layer.
  QelMapLayer layer = rings({ring(square(0, 0, 10)), ring(square(5000, 5000, 10))});
  const QRectF cached = layer.batch(QRectF(0, 0, 1000, 1000), 1.0).rect;  // 1320 × 1320
  struct Case {
    const char* name;
    QRectF rect;
    bool hit;
  };
  // The size test sets the requested area, without margin, against the cached rectangle with its
  // margin: 1320 * 1320 / 8 = 217,800. So 500 * 500 = 250,000 is served from the cache and 400 *
  // 400 = 160,000 gets a batch of its own. The last case reaches x = 1900, past the cached edge at
  // 1160.
  const std::vector<Case> cases = {
      {"same rectangle", QRectF(0, 0, 1000, 1000), true},
      {"inside, an eighth of the area or more", QRectF(100, 100, 500, 500), true},
      {"inside the margin", QRectF(-160, -160, 1320, 1320), true},
      {"inside, more than eight times smaller", QRectF(100, 100, 400, 400), false},
      {"crossing the edge", QRectF(900, 0, 1000, 1000), false},
  };
  for (const Case& c : cases) {
    const QelMapLayer::Batch batch = layer.batch(c.rect, 1.0);
    EXPECT_EQ(sameRect(batch.rect, cached), c.hit) << c.name;
    // Put the original back in front for the next case.
    layer.batch(QRectF(0, 0, 1000, 1000), 1.0);
  }
}

TEST(MapLayerBatch, ABatchHoldingTheWholeLayerServesEveryViewAtItsLevel) {
  QelMapLayer layer = rings({ring(square(0, 0, 10))});
  const QRectF cached = layer.batch(QRectF(0, 0, 1000, 1000), 1.0).rect;
  // The views reach outside the cached rectangle or are far below an eighth of its area. Neither
  // matters here, because a new batch could not contain anything more.
  for (const QRectF& view : {QRectF(900, 0, 1000, 1000), QRectF(2, 2, 3, 3), QRectF(-5000, 0, 9000, 900)})
    EXPECT_TRUE(sameRect(layer.batch(view, 1.0).rect, cached));
  EXPECT_FALSE(sameRect(layer.batch(QRectF(0, 0, 1000, 1000), 2.0).rect, cached));  // another level
}

TEST(MapLayerItems, OpenLinesAreCutIntoPiecesThatMeetAtDrawnPoints) {
  Points zigzag;
  for (int i = 0; i < 300; ++i) zigzag.push_back({double(i), double(i % 2)});
  QelMapLayer layer = lines({line(zigzag)});
  ASSERT_EQ(layer.items().size(), 3u);
  // Each piece after the first repeats the last point of the one before, so a full piece moves on
  // by 127 source points. The pieces cover source points 0-127, 127-254 and 254-299, which takes
  // 128 + 128 + 46 = 302 stored points.
  const int expected[][2] = {{0, 128}, {128, 256}, {256, 302}};
  for (size_t k = 0; k < 3; ++k) {
    const QelMapLayer::Item& item = layer.items()[k];
    EXPECT_EQ(item.start, expected[k][0]);
    EXPECT_EQ(item.end, expected[k][1]);
    EXPECT_FALSE(item.closed);
    // An infinite rank passes every cut, so both ends of a piece survive at each level and
    // neighbouring pieces still meet.
    EXPECT_EQ(layer.ranks()[size_t(item.start)], kInf);
    EXPECT_EQ(layer.ranks()[size_t(item.end - 1)], kInf);
    EXPECT_LT(layer.ranks()[size_t(item.start + 1)], kInf);
  }
  // Source indices 127 and 254 begin the second and third pieces.
  EXPECT_EQ(layer.points()[127], layer.points()[128]);
  EXPECT_EQ(layer.points()[255], layer.points()[256]);
  EXPECT_EQ(layer.points()[256].x(), 254.0);
  EXPECT_EQ(layer.pointCount(), 302);
  EXPECT_FALSE(layer.flags());
  // The last piece is 45 wide, above the size cut of 32 at scale 0.01, so it is still drawn below
  // with its two ends.
  EXPECT_TRUE(sameRect(layer.items()[2].bounds, QRectF(254, 0, 45, 1)));
  // At a coarse level only the ends of each piece are left.
  EXPECT_EQ(layer.batch(QRectF(0, 0, 300, 10), 0.01).vertexCount, 6);
}

TEST(MapLayerItems, RoadsMeetingEndToStartAreStitchedBeforeBeingCut) {
  QelMapLayer layer = lines({line({{0, 0}, {1, 1}}), line({{1, 1}, {2, 0}, {3, 1}})});
  ASSERT_EQ(layer.items().size(), 1u);
  // The joint (1, 1) is stored once, so 2 + 3 points become 4.
  EXPECT_EQ(layer.pointCount(), 4);
  EXPECT_LT(layer.ranks()[1], kInf);  // the joint is no longer a line end
}

TEST(MapLayerGrid, SizesCellsAndSortsItemsIntoThem) {
  // 2,000,000 units across: 512 doubles to 2048, the first size with at most 1024 cells across.
  const QelMapLayer::Grid wide = QelMapLayer::makeGrid({QRectF(0, 0, 2'000'000, 10)}, 512);
  // At 1024 units the width would still take 1954 cells; at 2048 it takes 977. The grid has one
  // column and one row more than that rounded-up count, hence 978 and 2.
  EXPECT_EQ(wide.cellSize, 2048);
  EXPECT_EQ(wide.columns, 978);
  EXPECT_EQ(wide.rows, 2);
  // A large item is listed once here instead of in each of the many cells it crosses.
  EXPECT_EQ(wide.largeItems, std::vector<int32_t>{0});

  const QelMapLayer::Grid empty = QelMapLayer::makeGrid({}, 512);
  EXPECT_EQ(empty.origin, QPointF(0, 0));
  EXPECT_EQ(empty.columns, 1);
  EXPECT_EQ(empty.rows, 1);
  // The items of cell c are cellItems from cellStarts[c] up to cellStarts[c + 1], so there is one
  // more start than there are cells, even for an empty grid.
  EXPECT_EQ(empty.cellStarts, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(empty.itemCount, 0);

  // Three items over a 3 × 3 grid of 512-unit cells from (100, 100); the third spans two cells.
  const QelMapLayer::Grid grid = QelMapLayer::makeGrid(
      {QRectF(100, 100, 100, 100), QRectF(700, 100, 10, 0), QRectF(100, 700, 600, 10)}, 512);
  EXPECT_EQ(grid.origin, QPointF(100, 100));
  EXPECT_EQ(grid.columns, 3);
  EXPECT_EQ(grid.rows, 3);
  // Cells are numbered row by row. Item 0 is in cell 0 and item 1, which has no height, in cell 1;
  // item 2 spans columns 0 and 1 of row 1, which are cells 3 and 4. Equal neighbouring starts mark
  // an empty cell.
  EXPECT_EQ(grid.cellStarts, (std::vector<int32_t>{0, 1, 2, 2, 3, 4, 4, 4, 4, 4}));
  EXPECT_EQ(grid.cellItems, (std::vector<int32_t>{0, 1, 2, 2}));
  EXPECT_TRUE(grid.largeItems.empty());
  // Items are counted once each, although cellItems has four entries.
  EXPECT_EQ(grid.itemCount, 3);
}

TEST(MapLayerGrid, AHugeRingStaysOneLargeItemAndIsStillDrawn) {
  Points circle;
  for (int i = 0; i < 10'000; ++i) {
    // Each point stands about 5000 * (1 - cos(2π / 10,000)) = 0.001 off the line between its
    // neighbours. That is above the rank cut of 0.15 / 4096 = 0.00004 at level 12, so no point
    // drops out there.
    const double a = 2 * M_PI * i / 10'000;
    circle.push_back({5000 + 5000 * std::cos(a), 5000 + 5000 * std::sin(a)});
  }
  QelMapLayer layer(std::vector<Shape>{ring(circle)}, 1, false, false, 256, 128.0);
  ASSERT_EQ(layer.items().size(), 1u);
  // The limit of 256 points per piece does not cut a closed ring.
  EXPECT_EQ(layer.items()[0].end - layer.items()[0].start, 10'000);
  EXPECT_EQ(layer.grid().largeItems, std::vector<int32_t>{0});
  EXPECT_TRUE(layer.grid().cellItems.empty());
  // Fine enough for every point at 4096 points per unit; only the two anchors far out.
  EXPECT_EQ(layer.batch(QRectF(9990, 4990, 20, 20), 4096).vertexCount, 10'000);
  // The level is -20 here, so the size cut is 0.25 * 2^20 = 262,144 against a ring 10,000 across.
  EXPECT_EQ(layer.batch(QRectF(0, 0, 10'000, 10'000), 1e-6).vertexCount, 0);  // smaller than the size cut
}

TEST(MapLayerBatch, CandidatesComeFromTheCellsUnderTheRectangleAndPointsAreRelative) {
  QelMapLayer layer = lines({
      line({{100, 0}, {100, 50}}),        // zero width, inside
      line({{5000, 5000}, {5100, 5000}}),  // far outside
      line({{300, 300}, {360, 300}}),      // inside the margin only
  });
  // The margin widens the rectangle to -160..360, which takes in the third line at 300 and leaves
  // out the one at 5000.
  const QelMapLayer::Batch batch = layer.batch(QRectF(0, 0, 200, 200), 1.0);
  EXPECT_EQ(batch.origin, QPointF(-160, -160));
  EXPECT_EQ(batch.vertexCount, 4);
  const std::vector<Element> e = elements(batch.paths[0]);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].type, QPainterPath::MoveToElement);
  // Whoever draws the path must shift it by the origin: (100, 0) is stored as (100 + 160, 0 +
  // 160).
  EXPECT_EQ(QPointF(e[0].x, e[0].y), QPointF(260, 160));
  EXPECT_EQ(QPointF(e[1].x, e[1].y), QPointF(260, 210));
  EXPECT_EQ(QPointF(e[2].x, e[2].y), QPointF(460, 460));
  EXPECT_EQ(batch.paths[0].fillRule(), Qt::WindingFill);
}

TEST(MapLayerBatch, SharedEdgesAreDrawnOnceAsMaximalRuns) {
  // Two squares sharing a side: the first one draws it.
  {
    // The two rings run along the common side in opposite directions, so edges have to match
    // whichever way they are walked.
    QelMapLayer layer = rings({ring(square(0, 0, 100)), ring(square(100, 0, 100))});
    const QelMapLayer::Batch batch = layer.batch(QRectF(0, 0, 200, 100), 1.0);
    // The count covers the points of the rings and leaves out those of the shared edges.
    EXPECT_EQ(batch.vertexCount, 8);
    EXPECT_EQ(moveCount(batch.paths[0]), 2);
    const std::vector<Element> e = elements(batch.sharedEdges[0]);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(QPointF(e[0].x, e[0].y), QPointF(260, 160));
    EXPECT_EQ(QPointF(e[1].x, e[1].y), QPointF(260, 260));
  }
  // Neighbours on the left and above: the two shared sides wrap past the ring's first point and
  // still make one run.
  {
    QelMapLayer layer = rings({ring(square(0, 0, 100)), ring(square(-100, 0, 100)), ring(square(0, -100, 100))});
    // A flag at point k stands for the edge from k to the next point of the ring. The first ring
    // has its top side (0) and left side (3) flagged; the neighbours leave theirs at 0, or the
    // sides would be drawn twice.
    ASSERT_EQ(*layer.flags(), (std::vector<uint8_t>{1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    const QelMapLayer::Batch batch = layer.batch(QRectF(0, 0, 100, 100), 1.0);
    const std::vector<Element> e = elements(batch.sharedEdges[0]);
    // The run starts at point 3 and goes on through point 0 to point 1. Starting at point 0
    // instead would split it in two.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(moveCount(batch.sharedEdges[0]), 1);
    EXPECT_EQ(QPointF(e[0].x, e[0].y), QPointF(160, 260));  // (0, 100)
    EXPECT_EQ(QPointF(e[1].x, e[1].y), QPointF(160, 160));  // (0, 0)
    EXPECT_EQ(QPointF(e[2].x, e[2].y), QPointF(260, 160));  // (100, 0)
  }
  // A ring shared all round (the same ring from another start point) is one closed run.
  {
    Points rotated = {{100, 0}, {100, 100}, {0, 100}, {0, 0}};
    QelMapLayer layer = rings({ring(square(0, 0, 100)), ring(rotated)});
    const QelMapLayer::Batch batch = layer.batch(QRectF(0, 0, 100, 100), 1.0);
    const std::vector<Element> e = elements(batch.sharedEdges[0]);
    // Four edges need five points, as a closed run repeats its first point at the end.
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(moveCount(batch.sharedEdges[0]), 1);
    EXPECT_EQ(QPointF(e[4].x, e[4].y), QPointF(e[0].x, e[0].y));
  }
  // Without flags nothing is drawn as shared.
  {
    QelMapLayer layer = rings({ring(square(0, 0, 100)), ring(square(100, 0, 100))}, false);
    EXPECT_TRUE(layer.batch(QRectF(0, 0, 200, 100), 1.0).sharedEdges[0].isEmpty());
  }
}

TEST(MapLayerBatch, ALayerWithNothingLeftAfterCleaningServesEmptyBatches) {
  // Two points cannot make a ring, one point cannot make a line, and the three equal points
  // collapse into one.
  QelMapLayer layer = rings({ring({{0, 0}, {1, 1}}), line({{5, 5}}), ring({{2, 2}, {2, 2}, {2, 2}})}, true, 2);
  EXPECT_TRUE(layer.items().empty());
  EXPECT_EQ(layer.pointCount(), 0);
  EXPECT_EQ(layer.grid().columns, 1);
  EXPECT_EQ(layer.grid().rows, 1);
  EXPECT_EQ(layer.grid().origin, QPointF(0, 0));
  const QelMapLayer::Batch batch = layer.batch(QRectF(-10, -10, 20, 20), 1.0);
  ASSERT_EQ(batch.paths.size(), 2u);
  EXPECT_TRUE(batch.paths[0].isEmpty() && batch.paths[1].isEmpty());
  EXPECT_EQ(batch.vertexCount, 0);
}

TEST(MapLayerBatch, ConcurrentCallersGetConsistentBatches) {
  std::vector<Shape> shapes;
  for (int i = 0; i < 50; ++i) shapes.push_back(ring(square(i * 120.0, (i % 7) * 90.0, 80)));
  QelMapLayer layer = rings(std::move(shapes));
  // The view holds the whole layer and the corners of squares 80 wide stay above the cuts, so the
  // count is the same at levels 0 to 5.
  const int expected = layer.batch(QRectF(0, 0, 6000, 700), 1.0).vertexCount;
  std::vector<std::thread> threads;
  std::atomic<int> faults{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Six levels compete for four cache places, and the offset t makes the threads ask for
        // different ones, so batches are evicted and rebuilt while others are being read.
        const double scale = std::ldexp(1.0, (i + t) % 6);
        const QelMapLayer::Batch b = layer.batch(QRectF(0, 0, 6000, 700), scale);
        // The threads only count mismatches; the check itself waits until they have been joined.
        if (b.level != (i + t) % 6 || b.vertexCount != expected) ++faults;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_LE(layer.cachedBatches().size(), 4u);
}

}  // namespace base_map_layer_test

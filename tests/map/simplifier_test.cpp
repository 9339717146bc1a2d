/*
 * Checks the steps that ready map outlines for thinning. clean() normalises shapes and drops
 * useless ones, stitch() joins lines end to end, and ranks() gives each point the importance by
 * which it outlasts a threshold, infinite for points that must stay. Several tests feed the output
 * of clean() to ranks() and sharedEdgeFlags(), whose results run parallel to the shapes and their
 * points, so indices refer to the cleaned shapes and not to the input. Points are matched exactly,
 * since neighbours must agree on their common border.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/decimal_text.h"
#include "map/map_simplifier.h"

namespace simplifier_test {

using QelMapSimplifier::Shape;
using Points = std::vector<QPointF>;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Exact comparison (QPointF's own == is fuzzy).
bool same(const Points& a, const Points& b) {
  // Keeps b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x() != b[i].x() || a[i].y() != b[i].y()) return false;
  return true;
}

std::string text(const Points& points) {
  std::string s;
  for (const QPointF& p : points) s += "(" + qelFixedDecimalText(p.x(), 6) + "," + qelFixedDecimalText(p.y(), 6) + ")";
  return s;
}

Shape ring(Points points, int group = 0) { return Shape{std::move(points), true, group}; }
Shape line(Points points, int group = 0) { return Shape{std::move(points), false, group}; }

// Clockwise is meant with y pointing down, as on a screen: (0,0), (1,0), (1,1) turns clockwise.
// Turning a ring reverses the whole list, so it then starts at its former last point.
TEST(MapSimplifierClean, RemovesDegenerateShapesRepeatsAndTurnsRingsClockwise) {
  struct Case {
    const char* name;
    Shape input;
    bool kept;
    Points expected;
  };
  const std::vector<Case> cases = {
      {"consecutive repeats collapse", line({{0, 0}, {0, 0}, {1, 1}, {1, 1}, {2, 0}}), true,
       {{0, 0}, {1, 1}, {2, 0}}},
      {"line of one distinct point", line({{3, 3}, {3, 3}}), false, {}},
      {"closing repeat dropped", ring({{0, 0}, {1, 0}, {1, 1}, {0, 0}}), true, {{0, 0}, {1, 0}, {1, 1}}},
      {"counter-clockwise ring reversed", ring({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), true,
       {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},
      {"clockwise ring kept as is", ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), true,
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {"ring of two points after closing repeat", ring({{0, 0}, {1, 0}, {0, 0}}), false, {}},
      {"ring of one point", ring({{5, 5}}), false, {}},
  };
  for (const Case& c : cases) {
    const std::vector<Shape> out = QelMapSimplifier::clean({c.input});
    ASSERT_EQ(out.size(), c.kept ? 1u : 0u) << c.name;
    if (c.kept) {
      EXPECT_TRUE(same(out[0].points, c.expected)) << c.name << ": " << text(out[0].points);
    }
  }
}

TEST(MapSimplifierClean, DropsOnlyExactRepeatsOfARingInTheSameGroup) {
  const Points square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // The same outline as square, begun one point later. Rings are compared point by point from
  // their start, so this one does not count as a repeat.
  const Points rotated = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  const std::vector<Shape> out = QelMapSimplifier::clean({
      ring(square, 0),
      line({{7, 7}, {8, 8}}),
      ring(square, 0),           // repeat: dropped
      ring(square, 1),           // other group: kept
      ring(rotated, 0),          // other start point: kept
      line({{7, 7}, {8, 8}}),    // lines never count as repeats
      ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 1),  // a repeat once its closing point goes
  });
  // Seven shapes go in; the third and the last go. The last equals the square of group 1 only
  // without its closing point, so that point has to be removed before repeats are looked for. The
  // survivors keep their input order.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_TRUE(out[0].closed && out[0].group == 0 && same(out[0].points, square));
  EXPECT_FALSE(out[1].closed);
  EXPECT_TRUE(out[2].closed && out[2].group == 1);
  EXPECT_TRUE(out[3].closed && same(out[3].points, rotated));
  EXPECT_FALSE(out[4].closed);
}

// A join needs exactly two line ends at a point; with three, no pair is preferred and all stay
// apart. The first line of a chain keeps its direction and the others are reversed to fit, being
// added at either end. A closed loop keeps its meeting point at both ends.
TEST(MapSimplifierStitch, JoinsLinesWhereExactlyTwoEndsMeet) {
  struct Case {
    const char* name;
    std::vector<Points> lines;
    std::vector<Points> expected;
  };
  const std::vector<Case> cases = {
      {"end meets start", {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}, {3, 0}}}, {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}},
      {"start meets start: one reversed", {{{1, 0}, {2, 0}}, {{1, 0}, {0, 0}}}, {{{0, 0}, {1, 0}, {2, 0}}}},
      {"end meets end", {{{0, 0}, {1, 0}}, {{2, 0}, {1, 0}}}, {{{0, 0}, {1, 0}, {2, 0}}}},
      {"chain found from its middle line",
       {{{1, 0}, {2, 0}}, {{2, 0}, {3, 0}}, {{0, 0}, {1, 0}}},
       {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}},
      {"three roads at one point stay apart",
       {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{1, 0}, {1, 1}}},
       {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{1, 0}, {1, 1}}}},
      {"a loop stops where it comes back",
       {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {0, 0}}},
       {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}},
      {"separate lines keep their order", {{{5, 5}, {6, 6}}, {{0, 0}, {1, 1}}}, {{{5, 5}, {6, 6}}, {{0, 0}, {1, 1}}}},
  };
  for (const Case& c : cases) {
    const std::vector<Points> out = QelMapSimplifier::stitch(c.lines);
    // Stops before out[i] and c.expected[i] could be read out of step.
    ASSERT_EQ(out.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_TRUE(same(out[i], c.expected[i])) << c.name << " #" << i << ": " << text(out[i]);
  }
}

// Against the chord from (0,0) to (4,0), points 1 and 3 both lie 1 away; the earlier one splits
// the line and gets 1. Against the chord from (1,1) to (4,0), points 2 and 3 both lie 2 / sqrt(10)
// = sqrt(0.4), about 0.632, away. The one left after that split lies 1 from its own chord but is
// capped at 0.632, so it cannot outrank the point that split its stretch.
TEST(MapSimplifierRanks, WorkedDouglasPeuckerRanksOfALoneLine) {
  const std::vector<std::vector<float>> ranks =
      QelMapSimplifier::ranks({line({{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}})});
  ASSERT_EQ(ranks.size(), 1u);
  // The root is taken in double and then narrowed, because the vectors are compared exactly below.
  const float root = float(std::sqrt(0.4));
  const std::vector<float> expected = {kInf, 1.0f, root, root, kInf};
  EXPECT_EQ(ranks[0], expected);
}

TEST(MapSimplifierRanks, DouglasPeuckerCapsRanksByTheSplittingPoint) {
  struct Case {
    const char* name;
    Points points;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      {"two points", {{0, 0}, {5, 5}}, {kInf, kInf}},
      {"one inner point", {{0, 0}, {1, 2}, {2, 0}}, {kInf, 2.0f, kInf}},
      // The far point beyond the segment end is measured to the end point, not the line.
      {"beyond the segment", {{0, 0}, {4, 3}, {2, 0}}, {kInf, float(std::sqrt(13.0)), kInf}},
      {"ends on one point", {{0, 0}, {3, 4}, {0, 0}}, {kInf, 5.0f, kInf}},
  };
  for (const Case& c : cases) {
    // Calls the ranking of a single run directly, without the junctions and ring anchors that
    // ranks() adds. When both ends coincide, there is no line to measure from, so the distance to
    // that point counts: 5 for (3,4).
    const std::vector<float> ranks = QelMapSimplifier::douglasPeucker(c.points);
    ASSERT_EQ(ranks.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < ranks.size(); ++i) EXPECT_FLOAT_EQ(ranks[i], c.expected[i]) << c.name << " #" << i;
  }
}

// Compares the first point with the last and moves inwards until a pair differs; the run is
// canonical if the front one is smaller. A run that reads the same both ways, an empty one
// included, counts as canonical. Of a run and its differing reverse just one qualifies, which
// gives both walks a common direction.
TEST(MapSimplifierRanks, CanonicalDirectionComparesFromBothEnds) {
  EXPECT_TRUE(QelMapSimplifier::isCanonical(Points{}));
  EXPECT_TRUE(QelMapSimplifier::isCanonical(Points{{3, 3}}));
  EXPECT_TRUE(QelMapSimplifier::isCanonical(Points{{0, 0}, {1, 0}}));
  EXPECT_FALSE(QelMapSimplifier::isCanonical(Points{{1, 0}, {0, 0}}));
  // Equal ends are skipped; the next pair decides (y breaks a tie in x).
  EXPECT_TRUE(QelMapSimplifier::isCanonical(Points{{2, 2}, {1, 0}, {5, 5}, {1, 1}, {2, 2}}));
  EXPECT_FALSE(QelMapSimplifier::isCanonical(Points{{2, 2}, {1, 1}, {5, 5}, {1, 0}, {2, 2}}));
  EXPECT_TRUE(QelMapSimplifier::isCanonical(Points{{2, 2}, {1, 1}, {2, 2}}));
}

TEST(MapSimplifierRanks, TwoSquaresSharingASideAgreeOnItAndFlagItOnce) {
  const std::vector<Shape> shapes = QelMapSimplifier::clean({
      ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
      ring({{1, 0}, {2, 0}, {2, 1}, {1, 1}}),
  });
  ASSERT_EQ(shapes.size(), 2u);
  const auto ranks = QelMapSimplifier::ranks(shapes);
  // (1,0) and (1,1): index 1 and 2 in the first square, 0 and 3 in the second.
  EXPECT_EQ(ranks[0][1], kInf);
  EXPECT_EQ(ranks[0][2], kInf);
  EXPECT_EQ(ranks[1][0], kInf);
  EXPECT_EQ(ranks[1][3], kInf);
  const auto flags = QelMapSimplifier::sharedEdgeFlags(shapes);
  // Flag k belongs to the edge from point k to the next. The second square holds the same edge as
  // its closing one, from (1,1) to (1,0), and leaves it at 0, so one copy is marked although the
  // two run in opposite directions.
  EXPECT_EQ(flags[0], (std::vector<uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(flags[1], (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(MapSimplifierRanks, SharedEdgesAreFlaggedPerGroupOnly) {
  // The edge from (1,0) to (1,1) occurs three times, but never in two rings of one group: the
  // second ring is in group 1, and the third shape is a line.
  const std::vector<Shape> shapes = {
      ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0),
      ring({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 1),
      line({{1, 0}, {1, 1}}, 0),
  };
  const auto flags = QelMapSimplifier::sharedEdgeFlags(shapes);
  for (const auto& f : flags)
    for (uint8_t bit : f) EXPECT_EQ(bit, 0);
}

// Two neighbours along a wiggly border walked in opposite directions: whatever the threshold,
// both must keep the same border points, or gaps open between them.
TEST(MapSimplifierRanks, ASharedRunGetsTheSameRanksInBothShapes) {
  const Points border = {{0, 0}, {1, 0.3}, {2, -0.2}, {3, 0.9}, {4, 0.1}, {5, 0.4}, {6, 0}};
  Points north = border;  // runs east along the border, then back over the top
  north.push_back({6, -5});
  north.push_back({3, -7});
  north.push_back({0, -5});
  Points south(border.rbegin(), border.rend());  // runs west along the border, then underneath
  south.push_back({0, 5});
  south.push_back({3, 6});
  south.push_back({6, 5});
  // Both rings run counter-clockwise, so clean() reverses them and their indices no longer match
  // those of border. That is why rankOf looks points up by their coordinates.
  const std::vector<Shape> shapes = QelMapSimplifier::clean({ring(north), ring(south)});
  ASSERT_EQ(shapes.size(), 2u);
  const auto ranks = QelMapSimplifier::ranks(shapes);
  const auto rankOf = [&](size_t s, const QPointF& p) {
    for (size_t k = 0; k < shapes[s].points.size(); ++k)
      if (shapes[s].points[k].x() == p.x() && shapes[s].points[k].y() == p.y()) return ranks[s][k];
    // Records the failure and goes on with 0, as a lambda returning a value cannot use ASSERT.
    ADD_FAILURE() << "border point missing";
    return 0.0f;
  };
  for (size_t i = 0; i < border.size(); ++i) EXPECT_EQ(rankOf(0, border[i]), rankOf(1, border[i])) << i;
  // The run's ends are junctions; its inner points have finite ranks.
  EXPECT_EQ(rankOf(0, border[0]), kInf);
  EXPECT_EQ(rankOf(0, border[6]), kInf);
  for (size_t i = 1; i < 6; ++i) EXPECT_LT(rankOf(0, border[i]), kInf) << i;
}

TEST(MapSimplifierRanks, AFreeRingIsAnchoredAtItsSmallestAndFarthestPoints) {
  // Smallest point (0,0) at index 3; farthest from it (4,3) at index 1.
  const std::vector<Shape> shapes = {ring({{4, 0}, {4, 3}, {0, 3}, {0, 0}, {2, -1}})};
  const auto ranks = QelMapSimplifier::ranks(shapes);
  // No other shape touches this ring, so it has no junctions and needs two fixed points to be
  // split into runs. (4,3) lies 5 from (0,0), against 4, 3 and sqrt(5) for the others.
  EXPECT_EQ(ranks[0][1], kInf);
  // Smallest goes by x and then y: (0,3) ties on x and loses on y, while (2,-1) loses on x despite
  // its lower y.
  EXPECT_EQ(ranks[0][3], kInf);
  for (size_t i : {0u, 2u, 4u}) EXPECT_LT(ranks[0][i], kInf) << i;
  // A line's inner points that another line crosses become junctions.
  const auto crossed = QelMapSimplifier::ranks({line({{0, 0}, {1, 1}, {2, 0}}), line({{1, 1}, {1, 5}, {2, 9}})});
  // Alone, (1,1) would rank 1, its distance from the chord; the other line starting there makes it
  // infinite.
  EXPECT_EQ(crossed[0][1], kInf);
}

}  // namespace simplifier_test

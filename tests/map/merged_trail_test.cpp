#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "map/merged_trail.h"

namespace merged_trail_test {

// The same points bit for bit (the NaN marks included, which == never matches).
bool samePoints(const std::vector<QPointF>& a, const std::vector<QPointF>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(QPointF)) == 0);
}

// Level -1 has the largest scale 1: map units are pixels.
constexpr int kUnitLevel = -1;

// A path of runs, each behind a NaN mark.
std::vector<QPointF> pathOf(const std::vector<std::vector<QPointF>>& runs) {
  std::vector<QPointF> path;
  for (const std::vector<QPointF>& run : runs) {
    path.emplace_back(std::nan(""), std::nan(""));
    path.insert(path.end(), run.begin(), run.end());
  }
  return path;
}

// The merged points as runs, the NaN marks taken out.
std::vector<std::vector<QPointF>> runsOf(const QelMergedTrail& merged) {
  std::vector<std::vector<QPointF>> runs;
  for (const QPointF& p : merged.points) {
    if (std::isnan(p.x())) runs.emplace_back();
    else if (!runs.empty()) runs.back().push_back(p);
  }
  return runs;
}

TEST(MergedTrail, KeepsTheEndsOfEachRunAndWhereItTurns) {
  const struct {
    const char* name;
    std::vector<std::vector<QPointF>> path;
    std::vector<std::vector<QPointF>> kept;  // empty: nothing merged
  } cases[] = {
      {"a straight run under a pixel a step",
       {{{0, 0}, {0.3, 0}, {0.6, 0}, {0.9, 0}, {1.2, 0}}},
       {{{0, 0}, {1.2, 0}}}},
      {"a right angle",
       {{{0, 0}, {0.8, 0}, {1.6, 0}, {2.4, 0}, {2.4, 0.8}, {2.4, 1.6}, {2.4, 2.4}}},
       {{{0, 0}, {2.4, 0}, {2.4, 2.4}}}},
      {"a wobble the line cannot show",
       {{{0, 0}, {0.3, 0.05}, {0.6, -0.05}, {0.9, 0.05}, {1.2, 0}}},
       {{{0, 0}, {1.2, 0}}}},
      {"a zig-zag it can show", {{{0, 0}, {0.4, 0.6}, {0.8, 0}, {1.2, 0.6}, {1.6, 0}}}, {}},
      {"doubling back keeps the far end",
       {{{0, 0}, {0.4, 0}, {0.8, 0}, {0.4, 0.02}, {0, 0.04}}},
       {{{0, 0}, {0.8, 0}, {0, 0.04}}}},
      {"points a pixel apart, even in a line", {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}, {}},
      {"a long step ends one run of short ones and starts the next",
       {{{0, 0}, {0.3, 0}, {0.6, 0}, {2, 0}, {2.3, 0}, {2.6, 0}}},
       {{{0, 0}, {0.6, 0}, {2, 0}, {2.6, 0}}}},
      {"gaps: each run on its own, a lone point kept",
       {{{0, 0}, {0.3, 0}, {0.6, 0}}, {{5, 5}, {5.3, 5}, {5.6, 5}}, {{9, 9}}},
       {{{0, 0}, {0.6, 0}}, {{5, 5}, {5.6, 5}}, {{9, 9}}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const QelMergedTrail merged = QelMergedTrail::make(pathOf(k.path), kUnitLevel);
    EXPECT_EQ(merged.level, kUnitLevel);
    EXPECT_EQ(merged.whole, k.kept.empty());
    if (k.kept.empty()) EXPECT_TRUE(merged.points.empty());
    else EXPECT_EQ(runsOf(merged), k.kept);
  }
}

TEST(MergedTrail, MergesAtTheLargestScaleOfItsLevel) {
  // A third of a map unit a step: under a pixel at scale 1, over one at scale 4.
  const std::vector<QPointF> path = pathOf({{{0, 0}, {0.3, 0}, {0.6, 0}, {0.9, 0}}});
  EXPECT_FALSE(QelMergedTrail::make(path, kUnitLevel).whole);
  EXPECT_TRUE(QelMergedTrail::make(path, 7).whole);  // scale 4
  EXPECT_TRUE(QelMergedTrail::make(path, QelMergedTrail::kNoLevel).whole);

  for (const double scale : {0.01, 0.05, 0.1, 1.0, 2.5, 16.0}) {
    SCOPED_TRACE(scale);
    const int level = QelMergedTrail::levelOf(scale);
    EXPECT_GE(QelMergedTrail::scaleOf(level), scale);
    EXPECT_LT(QelMergedTrail::scaleOf(level), scale * std::exp2(0.25) * (1 + 1e-12));
  }
  for (const double scale : {0.0, -1.0, std::nan(""), double(INFINITY)})
    EXPECT_EQ(QelMergedTrail::levelOf(scale), QelMergedTrail::kNoLevel);
}

// Distance from p to the segment a–b.
double distance(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double length2 = QPointF::dotProduct(d, d);
  const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / length2, 0.0, 1.0) : 0;
  const QPointF q = a + t * d - p;
  return std::hypot(q.x(), q.y());
}

TEST(MergedTrail, EveryPointLeftOutLiesWithinTheToleranceOfTheLineKept) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> jitter(-0.02, 0.02), turn(0, 1);
  for (const int level : {-30, -20, -12, -4}) {
    SCOPED_TRACE(level);
    const double scale = QelMergedTrail::scaleOf(level);
    // Random walks with a trend, as aircraft fly, and now and then a sharp turn.
    for (int walk = 0; walk < 50; ++walk) {
      std::vector<QPointF> run;
      QPointF p(0, 0), heading(0.01, 0.01);
      for (int i = 0; i < 300; ++i) {
        run.push_back(p);
        if (turn(random) < 0.03) heading = QPointF(-heading.y(), heading.x());
        p += heading + QPointF(jitter(random), jitter(random));
      }
      const QelMergedTrail merged = QelMergedTrail::make(pathOf({run}), level);
      if (merged.whole) continue;
      const std::vector<std::vector<QPointF>> kept = runsOf(merged);
      ASSERT_EQ(kept.size(), 1u);
      const std::vector<QPointF>& line = kept[0];
      ASSERT_GE(line.size(), 2u);
      EXPECT_EQ(line.front(), run.front());
      EXPECT_EQ(line.back(), run.back());
      // The points kept are points of the run, in order; those between two lie near their segment.
      size_t next = 1;
      double worst = 0;
      for (size_t i = 1; i < run.size() && next < line.size(); ++i) {
        if (run[i] == line[next]) {
          ++next;
          continue;
        }
        worst = std::max(worst, distance(run[i], line[next - 1], line[next]) * scale);
      }
      EXPECT_EQ(next, line.size()) << "kept points out of order";
      EXPECT_LE(worst, QelMergedTrail::kTolerance + 1e-9);
    }
  }
}

// Three runs of 40 steps of about `step` pixels that wander, with gaps between them.
std::vector<QPointF> wanderingPath(double step, std::mt19937& random) {
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  std::vector<std::vector<QPointF>> runs(3);
  QPointF p(0, 0);
  for (std::vector<QPointF>& run : runs) {
    for (int i = 0; i < 40; ++i, p += QPointF(step + jitter(random) * step, jitter(random) * step)) run.push_back(p);
    p += QPointF(10, 10);
  }
  return pathOf(runs);
}

TEST(MergedTrail, APathThatGrowsMergesOnToWhatAWholeMergeGives) {
  std::mt19937 random(5);
  // Runs of sub-pixel steps with gaps between them, and steps of a few pixels that keep all.
  for (const double step : {0.2, 3.0}) {
    const std::vector<QPointF> full = wanderingPath(step, random);
    const QelMergedTrail whole = QelMergedTrail::make(full, kUnitLevel);
    EXPECT_EQ(whole.whole, step > 1);
    for (const int keep : {1, 2, 17, 40, 41, 42, 80, 119, 120}) {
      SCOPED_TRACE(testing::Message() << "step " << step << ", first " << keep << " points");
      size_t cut = 0;
      for (int points = 0; points < keep; ++cut)
        if (!std::isnan(full[cut].x())) ++points;
      const std::vector<QPointF> prefix(full.begin(), full.begin() + std::ptrdiff_t(cut));
      const QelMergedTrail grown = QelMergedTrail::make(prefix, kUnitLevel).extended(full);
      EXPECT_EQ(grown.whole, whole.whole);
      EXPECT_TRUE(samePoints(grown.points, whole.points));
      EXPECT_EQ(grown.elements, full.size());
    }
  }
}

TEST(MergedTrail, APathThatLosesItsFrontMergesOnToWhatAWholeMergeGives) {
  std::mt19937 random(7);
  // Sub-pixel steps (the front's merge and the old one rarely keep the same points at first),
  // steps of a few pixels that keep all, and a mix of both.
  for (const double step : {0.2, 3.0, 0.9}) {
    const std::vector<QPointF> full = wanderingPath(step, random);
    // The trail kept to a time window: the first `gone` elements went and the one after them
    // became the mark of the first run; a point or none came at the end.
    for (const size_t gone : {1, 2, 5, 39, 40, 41, 45, 100}) {
      for (const bool grew : {false, true}) {
        SCOPED_TRACE(testing::Message() << "step " << step << ", " << gone << " gone, grown " << grew);
        std::vector<QPointF> kept = {QPointF(std::nan(""), std::nan(""))};
        kept.insert(kept.end(), full.begin() + std::ptrdiff_t(gone) + 1, full.end());
        if (grew) kept.push_back(kept.back() + QPointF(step, 0));
        QelMergedTrail merged = QelMergedTrail::make(full, kUnitLevel);
        merged.dropFront(gone);
        const QelMergedTrail rebased = merged.extended(kept), whole = QelMergedTrail::make(kept, kUnitLevel);
        EXPECT_EQ(rebased.gone, 0u);
        EXPECT_EQ(rebased.whole, whole.whole);
        EXPECT_TRUE(samePoints(rebased.points, whole.points));
        EXPECT_EQ(rebased.elementOf, whole.elementOf);
        EXPECT_EQ(rebased.elements, kept.size());
      }
    }
  }
}

}  // namespace merged_trail_test

// The budget of kept points across shapes of feed, through the real store with its clock injected,
// and the share's own steps.

#include "world/track_point_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/qt_application.h"
#include "tests/world/track_budget_probe.h"

namespace track_point_budget_test {

// Each shape a hundredth of its size, with a hundredth of the budget: every track's share is the
// one it has at full size. The total stays within the budget at every pass, and within a
// twentieth above it between passes.
TEST(TrackPointBudget, EveryShapeOfFeedKeepsWithinTheBudget) {
  qelEnsureTestApplication();
  constexpr double kScale = 0.01;
  const size_t budget = size_t(double(QelTrackPointBudget::kPoints) * kScale);
  for (const track_budget_probe::Shape& shape : track_budget_probe::shapes(kScale)) {
    SCOPED_TRACE(shape.name);
    track_budget_probe::Probe probe(budget);
    const track_budget_probe::Result result = probe.run(shape, budget);
    EXPECT_GT(result.passes, 0);
    EXPECT_LE(result.mostAtPass, budget);
    EXPECT_LE(result.mostBetween, budget + budget / 20);
    if (shape.restart) {
      EXPECT_LE(result.afterReload, budget);
    }
    // The budget is met, not left unused: every shape but the smallest fills most of it.
    EXPECT_GT(result.atEnd, budget / 2);
  }
}

// Tracks no longer heard, past the share that a busier sky brings, are thinned by the expiry
// passes a bounded number a turn of the main thread, never all in one turn, and all of them in
// the end.
TEST(TrackPointBudget, PassesThinTracksNoLongerHeardABoundedNumberATurn) {
  qelEnsureTestApplication();
  constexpr int kTracks = 3 * int(QelTrackStore::kThinningSlice) + 7;
  track_budget_probe::Probe probe(kTracks * 250);
  const auto counts = [&] {
    std::vector<size_t> held;
    for (int i = 0; i < kTracks; ++i)
      held.push_back(probe.store().tracks().at("A" + std::to_string(i))->waypoints.size());
    return held;
  };
  // The first tracks heard for 200 s, within the budget; then as many others, and the first fall
  // silent.
  for (int s = 0; s < 200; ++s) {
    for (int i = 0; i < kTracks; ++i) probe.ingest("A" + std::to_string(i), i, s);
    probe.clock().advance(std::chrono::seconds(1));
  }
  ASSERT_FALSE(probe.store().pointBudget().share());
  size_t mostInATurn = 0;
  for (int s = 200; s < 800; ++s) {
    for (int i = 0; i < kTracks; ++i) probe.ingest("B" + std::to_string(i), i, s);
    probe.clock().advance(std::chrono::seconds(1));
    if (s % 15 != 0) continue;
    auto before = counts();
    probe.store().expire(probe.clock().now());
    for (bool more = true; more;) {
      const auto after = counts();
      size_t thinned = 0;
      for (int i = 0; i < kTracks; ++i) thinned += after[size_t(i)] < before[size_t(i)];
      mostInATurn = std::max(mostInATurn, thinned);
      before = after;
      more = probe.store().isExpiring();
      probe.clock().advance(std::chrono::milliseconds(50));
      probe.delays().runDue();
    }
  }
  const auto share = probe.store().pointBudget().share();
  ASSERT_TRUE(share);
  // More of them than a turn thins were past the share at once.
  EXPECT_EQ(mostInATurn, QelTrackStore::kThinningSlice);
  for (const size_t held : counts()) EXPECT_LE(held, *share);
}

// Tracks heard alike reach the share together. No turn of the main thread thins much more than a
// slice's points of them, the rest waiting for the next turns; after the first time, each thins
// by its own part of the share, so that they take turns rather than all thinning together again;
// the count stays within a tenth of the budget once it is reached.
TEST(TrackPointBudget, TracksHeardAlikeThinABoundedAmountATurnAndTakeTurns) {
  qelEnsureTestApplication();
  constexpr int kTracks = 200;
  constexpr size_t kShare = 800;
  const size_t budget = kTracks * kShare;
  track_budget_probe::Probe probe(budget);
  std::vector<size_t> sizes(kTracks, 0);
  // Points of the tracks thinned since the last look, and how many were.
  const auto thinnedSinceLook = [&](size_t& tracks) {
    size_t points = 0;
    tracks = 0;
    for (int i = 0; i < kTracks; ++i) {
      const size_t now = probe.store().tracks().at("S" + std::to_string(i))->waypoints.size();
      if (now < sizes[size_t(i)]) {
        points += sizes[size_t(i)];
        ++tracks;
      }
      sizes[size_t(i)] = now;
    }
    return points;
  };
  size_t mostPointsInATurn = 0, fewestOnceReached = SIZE_MAX;
  std::optional<int> firstThinned;
  int mostInASecondLater = 0;
  for (int s = 0; s < 2400; ++s) {
    // Every track heard in the same turn, as one hand-over of a busy feed brings them.
    for (int i = 0; i < kTracks; ++i) probe.ingest("S" + std::to_string(i), i, s);
    if (s % 15 == 0) probe.store().expire(probe.clock().now());
    int thinnedThisSecond = 0;
    for (int turn = 0; turn < 20; ++turn) {
      if (turn > 0) probe.delays().runDue();
      size_t tracks = 0;
      mostPointsInATurn = std::max(mostPointsInATurn, thinnedSinceLook(tracks));
      thinnedThisSecond += int(tracks);
      probe.clock().advance(std::chrono::milliseconds(50));
    }
    if (thinnedThisSecond > 0 && !firstThinned) firstThinned = s;
    // Two periods of the deepest thinning after the first: the tracks have parted.
    if (firstThinned && s > *firstThinned + 2 * int(kShare * QelTrackPointBudget::kMostThinning))
      mostInASecondLater = std::max(mostInASecondLater, thinnedThisSecond);
    const size_t kept = probe.store().pointBudget().kept();
    if (firstThinned) fewestOnceReached = std::min(fewestOnceReached, kept);
  }
  ASSERT_TRUE(firstThinned);
  EXPECT_FALSE(probe.store().isThinning());
  EXPECT_LE(mostPointsInATurn, QelTrackStore::kThinningSlicePoints + kShare);
  EXPECT_GT(mostPointsInATurn, 0u);
  EXPECT_LE(mostInASecondLater, kTracks / 10);
  EXPECT_GE(fewestOnceReached * 10, budget * 9);
  EXPECT_LE(probe.store().pointBudget().kept(), budget);
}

// A track that a pass thins because it was not heard since the last one, but that is not silent
// yet (a pause shorter than its expiry), keeps its untouched minutes as far as they fit, as a heard
// track does: only a silent track gives them up.
TEST(TrackPointBudget, APassKeepsTheUntouchedMinutesOfATrackThatPausedButIsNotSilent) {
  qelEnsureTestApplication();
  constexpr int kTracks = 7;
  track_budget_probe::Probe probe(kTracks * 210);
  const auto track = [&](int i) { return probe.store().tracks().at("A" + std::to_string(i)); };
  // The A tracks heard for 200 s, then silent while as many B tracks are heard, with a pass every
  // 15 s (its slices run to the end).
  for (int s = 0; s < 200; ++s) {
    for (int i = 0; i < kTracks; ++i) probe.ingest("A" + std::to_string(i), i, s);
    probe.clock().advance(std::chrono::seconds(1));
  }
  for (int s = 200; s <= 225; ++s) {
    for (int i = 0; i < kTracks; ++i) probe.ingest("B" + std::to_string(i), i, s);
    if (s % 15 == 0) {
      if (s == 225) {
        const auto share = probe.store().pointBudget().share();
        ASSERT_TRUE(share);
        ASSERT_GT(track(0)->waypoints.size(), *share) << "the A tracks are past the share";
      }
      probe.store().expire(probe.clock().now());
      while (probe.store().isExpiring()) {
        probe.clock().advance(std::chrono::milliseconds(50));
        probe.delays().runDue();
      }
    }
    probe.clock().advance(std::chrono::seconds(1));
  }
  const auto share = probe.store().pointBudget().share();
  ASSERT_TRUE(share);
  for (int i = 0; i < kTracks; ++i) {
    const QelTrackPoints& points = track(i)->waypoints;
    ASSERT_FALSE(track(i)->expired);
    EXPECT_LE(points.size(), *share);
    // The last minute before its newest point, every point of it, one a second.
    const double newest = points.back().created().sinceReference;
    const size_t lastMinute = points.size() - points.firstCreatedFrom(newest - 59.5);
    EXPECT_EQ(lastMinute, 60u) << "track A" << i;
  }
}

struct StepCase {
  const char* name;
  std::vector<uint32_t> first, second;  // the counts of two measures
  size_t kept;                          // the count the budget holds at the second
  std::optional<size_t> share;          // the share after it
};

// A budget of 1,000: the first share is the level; later ones move a sixteenth at most, up only
// past a margin, down at once only when the count (or the counts measured) is past the budget. A
// track at 22/25 of the share or more (what the deepest thinning leaves) wants more.
TEST(TrackPointBudget, TheShareMovesInSteps) {
  const StepCase cases[] = {
      {"the first share is the level", {}, {500, 500, 500, 500}, 2000, 250},
      {"a lower level: one step down", {500, 500, 500, 500}, {225, 225, 225, 225, 100}, 1000, 234},
      {"a lower level past the budget: the level at once", {500, 500, 500, 500},
       {225, 225, 225, 225, 100}, 1001, 225},
      {"a lower level with counts past the budget: the level at once", {500, 500, 500, 500},
       {500, 500, 500, 500, 500}, 1000, 200},
      {"a level a little above: no change", {500, 500, 500, 500}, {500, 500, 500, 160}, 900, 250},
      {"a level well above: one step up", {500, 500, 500, 500}, {500, 500, 10, 10}, 900, 266},
      {"everything fits within the margin: no share", {500, 500, 500, 500}, {100, 100, 100}, 300,
       std::nullopt},
      {"everything fits, but only just: one step up", {500, 500, 500, 500}, {190, 190, 190, 190, 190},
       950, 266},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    QelTrackPointBudget budget(1000);
    budget.changed(0, 2000);
    if (!c.first.empty()) budget.measure(c.first);
    budget.changed(budget.kept(), c.kept);
    budget.measure(c.second);
    EXPECT_EQ(budget.share(), c.share);
  }
}

}  // namespace track_point_budget_test

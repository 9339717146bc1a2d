#pragma once
// A probe of the budget of kept points: the real track store (ingest, the one point a second,
// each track's bound, the budget, the expiry pass every 15 s with its slices) with its clock
// injected, fed one report a second per target in shapes of feed that meet the budget in different
// ways. It notes the points kept at every pass and between passes, the longest turn of the main
// thread that a pass took (its slices and removals, or the reload) and the longest that a tenth of
// a second's reports took (the thinning of tracks heard past the share; in the thread's CPU time,
// for the bench only). The publication, which has its own measures, is left out: it is cancelled
// before every turn.
//
// `scale` shrinks the targets and the budget together (the share of a track stays as it is), so
// that a test runs the shapes in a fraction of the reports.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "world/deferred_task.h"
#include "world/track_store.h"

namespace track_budget_probe {

// The calling thread's CPU time, in ms: a busy machine's other work is not counted.
inline double threadMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Shape {
  const char* name;
  int steady = 0;      // targets heard all along
  int comeAndGo = 0;   // targets alive at once, each heard for `heardMinutes` and then silent
  double heardMinutes = 30;
  int swapped = 0;     // targets heard for the first half, then as many others
  bool restart = false;  // the steady targets' last hour reloaded at the start
  double minutes = 80;
  // Reports a second of each steady target: at ten, every one is heard in every tenth of a second,
  // as a busy feed's hand-overs bring them.
  int perSecond = 1;
};

struct Result {
  size_t budget = 0;
  size_t mostAtPass = 0;     // points kept when a pass has run (its slices too), the most
  size_t mostBetween = 0;    // points kept at any turn, the most
  size_t atEnd = 0;
  size_t afterReload = 0;    // points kept right after the reload (restart only)
  double longestTurnMs = 0;  // the longest turn of the delay queue (a pass's slice or a removal)
  double longestIngestMs = 0;  // the longest tenth of a second's reports
  // Points kept at any turn once the count first came within a tenth of the budget, the fewest.
  size_t leastOnceReached = SIZE_MAX;
  int passes = 0;
};

class Probe {
 public:
  Probe(size_t budget, int limit = 100'000) {
    QelTrackStore::Environment environment;
    environment.delays = &delays_;
    environment.clock = clock_;
    environment.trackLimit = size_t(limit);
    environment.pointBudget = budget;
    store_ = std::make_unique<QelTrackStore>(std::move(environment), QelTrackStore::Hooks{});
    config_.id = QelUuid::random();
  }

  QelTrackStore& store() { return *store_; }
  QelManualClock& clock() { return *clock_; }
  QelDelayQueue& delays() { return delays_; }

  // Target `sender` at `t` seconds of its own flight: a wide zig-zag, so that the thinning by
  // shape has work to do.
  QelWaypoint report(const std::string& sender, int index, double t) const {
    QelWaypoint w;
    w.id = qelNewUuidText();
    w.created = clock_->now();
    w.sender = sender;
    const double zig = std::fmod(t, 40.0) < 20.0 ? std::fmod(t, 20.0) : 20.0 - std::fmod(t, 20.0);
    w.location = QelLocation{44.0 + (index % 100) * 0.05 + zig * 0.001, -4.0 + (index / 100) * 0.05 + t * 0.0005};
    return w;
  }
  void ingest(const std::string& sender, int index, double t) {
    store_->ingest(report(sender, index, t), QelWorldSourceName::adsb, config_, clock_->now());
  }

  // A reloaded hour of `targets` targets, every report of it one a second up to now.
  std::vector<QelTrack> recordedHour(int targets) const {
    std::vector<QelTrack> table;
    const QelDate now = clock_->now();
    for (int i = 0; i < targets; ++i) {
      const std::string sender = "S" + std::to_string(i);
      QelTrack track = QelTrack::make(sender, "adsb", config_.id, std::nullopt, now - 3600.0);
      for (int s = 3600; s >= 1; --s) {
        QelWaypoint w = report(sender, i, 3600.0 - s);
        w.created = now - double(s);
        track.waypoints.pushStored(w);
      }
      track.updated = track.waypoints.back().created().sinceReference;
      table.push_back(std::move(track));
    }
    return table;
  }

  Result run(const Shape& shape, size_t budget) {
    Result result;
    result.budget = budget;
    constexpr int kSteps = 10;  // each second in tenths, the delay queue run after each
    const int seconds = int(shape.minutes * 60);
    bool reached = false;
    const auto note = [&] {
      const size_t kept = store_->pointBudget().kept();
      result.mostBetween = std::max(result.mostBetween, kept);
      reached = reached || kept * 10 >= budget * 9;
      if (reached) result.leastOnceReached = std::min(result.leastOnceReached, kept);
    };
    const auto runDue = [&] {
      store_->cancelPublication();
      const double began = threadMs();
      const size_t ran = delays_.runDue();
      if (ran > 0) result.longestTurnMs = std::max(result.longestTurnMs, threadMs() - began);
    };
    // The targets heard at `second`, the `step`th tenth of them.
    const auto heardAt = [&](int second, int step) {
      if (shape.perSecond == kSteps)
        for (int i = 0; i < shape.steady; ++i) ingest("S" + std::to_string(i), i, second + 0.1 * step);
      else
        for (int i = step; i < shape.steady; i += kSteps) ingest("S" + std::to_string(i), i, second);
      if (shape.comeAndGo > 0) {
        // A new target every heardMinutes / comeAndGo; each heard for heardMinutes.
        const double every = shape.heardMinutes * 60.0 / shape.comeAndGo;
        const int newest = int(second / every);
        const int oldest = std::max(0, newest - shape.comeAndGo + 1);
        for (int n = oldest + step; n <= newest; n += kSteps)
          ingest("C" + std::to_string(n), n % 5000, second - n * every);
      }
      if (shape.swapped > 0) {
        const char* prefix = second < seconds / 2 ? "A" : "B";
        for (int i = step; i < shape.swapped; i += kSteps)
          ingest(prefix + std::to_string(i), i, second);
      }
    };
    if (shape.restart) {
      // The readers start with the world: a few seconds of live reports come before the reload.
      std::vector<QelTrack> hour = recordedHour(shape.steady);
      // What the world keeps of them, off the main thread.
      QelTrackStore::keepReloadedPoints(hour, QelTrackPointBound{}, budget, clock_->now() + 5.0);
      QelTrackTable reloaded;
      for (QelTrack& track : hour) {
        const std::string sender = track.sender;
        reloaded.insert_or_assign(sender, qelMakeTrackRef(std::move(track)));
      }
      for (int second = 0; second < 5; ++second)
        for (int step = 0; step < kSteps; ++step) {
          heardAt(3600 + second, step);
          clock_->advance(std::chrono::milliseconds(100));
        }
      const double began = threadMs();
      store_->reload(std::move(reloaded), {});
      result.longestTurnMs = threadMs() - began;
      while (store_->isReloading()) {
        clock_->advance(std::chrono::milliseconds(50));
        runDue();
      }
      result.afterReload = store_->pointBudget().kept();
      note();
    }
    for (int second = 0; second < seconds; ++second) {
      for (int step = 0; step < kSteps; ++step) {
        const double began = threadMs();
        heardAt(second + (shape.restart ? 3605 : 0), step);
        result.longestIngestMs = std::max(result.longestIngestMs, threadMs() - began);
        note();
        if (step == 0 && second % 15 == 0) {
          ++result.passes;
          store_->cancelPublication();
          const double began = threadMs();
          store_->expire(clock_->now());
          result.longestTurnMs = std::max(result.longestTurnMs, threadMs() - began);
          if (!store_->isExpiring())
            result.mostAtPass = std::max(result.mostAtPass, store_->pointBudget().kept());
        }
        clock_->advance(std::chrono::milliseconds(100));
        const bool expiring = store_->isExpiring();
        runDue();
        note();
        // A pass has done its work: its slices and removals ran.
        if (expiring && !store_->isExpiring())
          result.mostAtPass = std::max(result.mostAtPass, store_->pointBudget().kept());
      }
    }
    result.atEnd = store_->pointBudget().kept();
    return result;
  }

 private:
  std::shared_ptr<QelManualClock> clock_ =
      std::make_shared<QelManualClock>(QelDate::fromUnixSeconds(1'750'000'000.0));
  QelDelayQueue delays_{clock_, false};
  std::unique_ptr<QelTrackStore> store_;
  QelNetworkConfig config_;
};

// The shapes of feed, the restart, and 5,000 steady targets whose tracks all reach the share at
// once, at full size (scale 1).
inline std::vector<Shape> shapes(double scale) {
  const auto n = [&](int targets) { return std::max(1, int(std::lround(targets * scale))); };
  return {
      {"10,000 steady targets", n(10'000)},
      {"13,000 steady targets", n(13'000)},
      {"15,000 steady targets", n(15'000)},
      {"20,000 steady targets", n(20'000)},
      {"5,000 that come and go, each heard 30 minutes", 0, n(5'000), 30, 0, false, 100},
      {"a feed swapped for another of as many targets", 0, 0, 30, n(10'000), false, 130},
      {"a restart after an hour of 5,000 steady targets", n(5'000), 0, 30, 0, true, 20},
      {"5,000 steady targets", n(5'000), 0, 30, 0, false, 30},
      {"5,000 steady targets heard ten times a second", n(5'000), 0, 30, 0, false, 20, 10},
  };
}

}  // namespace track_budget_probe

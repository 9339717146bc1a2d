// The history player's main-thread work: rebuilding the replay scene, and playing at x600 with
// windows loaded along the way. A fake store answers reads from sightings made in memory (a read
// runs on the history's read queue in the application, so making the answer is not timed); the
// clock is a manual clock, so a simulated hour of play takes only the time its frames take.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "history/qt/replay/history_access.h"
#include "history/qt/replay/history_player.h"

namespace history_replay_bench_detail {

constexpr int64_t kMinute = 60000;
constexpr int64_t kHour = 3600000;
constexpr int64_t kStart = 1719000000000;

// Reads wait until the benchmark answers them; everything else answers nothing.
class BenchAccess final : public QelHistoryAccess {
 public:
  struct WindowRead {
    QelHistoryReplayRequest request;
    Done<QelHistoryPlayerWindow> done;
  };

  explicit BenchAccess(int64_t start)
      : manual_(std::make_shared<QelManualClock>(QelDate::fromUnixMillis(start))),
        clock_(manual_),
        delays_(clock_, false) {}

  const std::shared_ptr<QelClock>& clock() const override { return clock_; }
  QelDelayQueue& delays() override { return delays_; }
  void advance(std::chrono::milliseconds step) {
    manual_->advance(step);
    delays_.runDue();
  }

  void replayWindow(const QelHistoryReplayRequest& request, int64_t, Done<QelHistoryPlayerWindow> done) override {
    windows.push_back({request, std::move(done)});
  }
  void newest(int64_t now, Done<int64_t> done) override { done(now); }
  void activity(int64_t, int64_t, const std::set<QelTrackKind>&, std::optional<int64_t>,
                Done<QelHistoryActivity> done) override {
    done(std::nullopt);
  }
  void search(const QelHistorySearchRequest&, Done<QelHistorySearchResult> done) override { done(std::nullopt); }
  void card(int64_t, Done<QelHistoryCardData> done) override { done(std::nullopt); }
  void sighting(int64_t, Done<QelHistorySighting> done) override { done(std::nullopt); }
  void path(int64_t, std::function<void(std::vector<QelHistoryPoint>)> done) override { done({}); }
  void timeInView(int64_t, const QelHistoryArea&, Done<int64_t> done) override { done(std::nullopt); }

  std::deque<WindowRead> windows;

 private:
  std::shared_ptr<QelManualClock> manual_;
  std::shared_ptr<QelClock> clock_;
  QelDelayQueue delays_;
};

QelHistoryReplaySighting flight(int64_t id, int64_t start, int points, int64_t step, double lat, double lon) {
  QelTrack track = QelTrack::make("F" + std::to_string(id), "adsb", std::nullopt, std::nullopt, QelDate{});
  track.aircraft = QelAircraft{};
  QelHistoryReplaySighting s;
  s.id = id;
  s.kind = QelTrackKind::aircraft;
  s.sender = track.sender;
  s.recordBox = std::make_shared<const QelHistoryRecordBox>(QelHistoryRecordBox{std::move(track)});
  s.points.reserve(size_t(points));
  for (int i = 0; i < points; ++i) {
    QelHistoryPoint p;
    p.t = start + i * step;
    p.lat = int32_t(std::lround((lat + i * 0.01) * 1e6));
    p.lon = int32_t(std::lround((lon + i * 0.01) * 1e6));
    p.alt = 30000 + i * 10;
    s.points.push_back(std::move(p));
  }
  s.tFirst = s.points.front().t;
  s.tLast = s.points.back().t;
  return s;
}

// 5,000 sightings of 200 points 10 s apart: half still flying at the replay time (a head moves
// with it), half landed a few minutes before it (standing on their last point).
std::vector<QelHistoryReplaySighting> busyScene(int64_t time) {
  std::vector<QelHistoryReplaySighting> sightings;
  for (int64_t id = 0; id < 5000; ++id) {
    const bool moving = id % 2 == 0;
    const int64_t start = moving ? time - 1000000 - id * 10 : time - 2000000 - 300000 - id * 10;
    sightings.push_back(flight(id, start, 200, 10000, -60 + double(id % 120), -170 + double(id % 340)));
  }
  return sightings;
}

// The read's answer, made into entries where the read runs.
QelHistoryPlayerWindow answer(const QelHistoryReplayRequest& request, std::vector<QelHistoryReplaySighting> sightings) {
  QelHistoryReplayWindow w;
  w.request = request;
  w.sightings = std::move(sightings);
  w.newest = kStart + 400 * kHour;
  return QelHistoryPlayerWindow::make(std::move(w));
}

// `range(0)` 0: a rebuild at the same time (nothing may change); 1: a rebuild one replay second
// later (the flying half is rebuilt), each time from the scene at the start; 2: the same while a
// map view holds the trail map of the scene before, as it does between two frames.
void BM_SceneRebuild(benchmark::State& state) {
  const bool moveTime = state.range(0) >= 1;
  const bool viewHoldsTrails = state.range(0) == 2;
  const int64_t time = kStart + 10 * kHour;
  BenchAccess access(kStart + 400 * kHour);
  QelHistoryPlayer player(access, kStart + 400 * kHour, QTimeZone::utc());
  player.setSpeed(QelHistoryPlayer::Speed::x10);
  player.setVisibleArea(QelHistoryArea{-90, 90, -180, 180});
  player.showRange(time - kHour, time + kHour, time);
  player.start();
  auto read = std::move(access.windows.front());
  access.windows.clear();
  read.done(answer(read.request, busyScene(time)));
  const size_t drawn = player.currentTracksSortedForDrawing()->size() + player.expiredTracksSortedForDrawing()->size();
  const uint64_t revisions = player.currentTracksRevision() + player.expiredTracksRevision();
  for (auto _ : state) {
    if (moveTime) {
      // Every step starts from the same scene, so the figure does not drift as more of the sky
      // lands the longer the benchmark runs.
      state.PauseTiming();
      player.setTime(time);
      std::shared_ptr<const QelMapTrails> held;
      if (viewHoldsTrails) held = player.mapTrails();
      state.ResumeTiming();
      player.setTime(time + 1000);
    } else {
      player.rebuildScene();
    }
  }
  const uint64_t moved = player.currentTracksRevision() + player.expiredTracksRevision() - revisions;
  if (!moveTime && moved != 0) state.SkipWithError("a repeated rebuild changed a revision");
  state.counters["drawn"] = double(drawn);
  state.counters["revisionChanges"] = double(moved);
}
BENCHMARK(BM_SceneRebuild)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The flights of a busy sky in a window: `inAir` aircraft at any time, each flying 40 minutes with
// a point every 30 s, spread over the globe.
std::vector<QelHistoryReplaySighting> sky(const QelHistoryReplayRequest& request, int inAir) {
  constexpr int64_t kFlight = 40 * kMinute;
  const int64_t slot = kFlight / inAir;  // a flight starts every `slot`
  std::vector<QelHistoryReplaySighting> sightings;
  for (int64_t n = (request.from - kFlight) / slot; n * slot <= request.to; ++n) {
    const int64_t start = n * slot;
    if (start + kFlight < request.from) continue;
    sightings.push_back(flight(n, start, 80, 30000, -60 + double(n % 120), -170 + double(n % 340)));
  }
  return sightings;
}

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Plays at x600 for a simulated hour of the clock (a frame every 100 ms) over a sky of `range(0)`
// aircraft; reports the slowest frames: a tick with its scene, and the delivery of a window
// (which activates it and rebuilds every sighting drawn from it).
void BM_PlayAtX600(benchmark::State& state) {
  const int inAir = int(state.range(0));
  double slowestTick = 0, slowestDelivery = 0, slowestTickCpu = 0, slowestDeliveryCpu = 0, total = 0;
  int64_t frames = 0, reads = 0;
  for (auto _ : state) {
    BenchAccess access(kStart + 1000 * kHour);
    QelHistoryPlayer player(access, kStart + 1000 * kHour, QTimeZone::utc());
    player.setVisibleArea(QelHistoryArea{-90, 90, -180, 180});
    player.showRange(kStart, kStart + 24 * kHour, kStart + 2 * kHour);
    player.setSpeed(QelHistoryPlayer::Speed::x600);
    player.start();
    player.play();
    auto frame = [&](double& slowest, double& slowestCpu, auto work) {
      const auto begin = std::chrono::steady_clock::now();
      const double cpuBegin = threadCpuMs();
      work();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
      slowest = std::max(slowest, ms);
      slowestCpu = std::max(slowestCpu, threadCpuMs() - cpuBegin);
      total += ms;
      ++frames;
    };
    for (int tick = 0; tick < 36000; ++tick) {
      while (!access.windows.empty()) {
        auto read = std::move(access.windows.front());
        access.windows.pop_front();
        auto window = answer(read.request, sky(read.request, inAir));  // the read queue's work
        ++reads;
        frame(slowestDelivery, slowestDeliveryCpu, [&] { read.done(std::move(window)); });
      }
      frame(slowestTick, slowestTickCpu, [&] { access.advance(std::chrono::milliseconds(100)); });
    }
    benchmark::DoNotOptimize(player.time());
  }
  state.counters["slowestTickMs"] = slowestTick;
  // The same frames in this thread's processor time: on a busy machine the wall time of a frame
  // also counts the time the thread waited for a processor.
  state.counters["slowestTickCpuMs"] = slowestTickCpu;
  state.counters["slowestWindowCpuMs"] = slowestDeliveryCpu;
  state.counters["slowestWindowMs"] = slowestDelivery;
  state.counters["meanFrameMs"] = frames ? total / double(frames) : 0;
  state.counters["reads"] = double(reads);
}
BENCHMARK(BM_PlayAtX600)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace history_replay_bench_detail

BENCHMARK_MAIN();

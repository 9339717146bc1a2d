// Trail paths of the tracks canvas: 2,000 tracks of 100 positioned reports each, as a busy map
// shows them. "Cold" builds every entry (the first redraw, or the redraw after the projection
// changed); "Cached" is every later redraw with unchanged tracks, which must cost only a lookup
// per track; "AfterReports" is the redraw after one second of traffic, a new report added to
// every track (half of them going straight on, so that thinning replaces their last point).
// "AfterPublication" is the redraw after a second in which every track's list was thinned, so
// that each point kept is a new one to the cache: the oldest point went and a new one came, at
// 2,000, 10,000 and 20,000 tracks; "WithMerged" brings each entry's merged form up to date as
// well, at the level of a view that shows a few countries, as the trail layer does before it
// draws; "Prepared" brings the entries up to date on the band pool first, as the tracks layer does.
// "SharedAfterPublication" is the same second as the world publishes it now: each list a copy that
// shares the points before, one point added and the oldest dozen gone as a whole chunk every
// twelfth second. "BytesPerPoint" grows 2,000 trails a point a second for five minutes, as a live
// feed does, and counts the heap the cache took for each point it read.
// "Merge" merges the trails of the map view's fleet anew, as the trail layer does after a wheel
// notch (each notch a new level).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <random>
#include <string>
#include <vector>

#include "map/track_path.h"
#include "map/view/band_pool.h"
#include "model/track.h"
#include "model/track_snapshot.h"

namespace track_paths_bench {

constexpr int kTracks = 2000;
constexpr int kPoints = 100;

QelMercatorProjection projection() {
  QelMercatorProjection p;
  p.extend(QelLocation{45, 5});
  p.extend(QelLocation{55, 15});
  p.revision = 1;
  return p;
}

std::vector<QelTrack> tracks() {
  std::vector<QelTrack> list;
  list.reserve(kTracks);
  for (int i = 0; i < kTracks; ++i) {
    QelTrack t;
    t.id = "track-" + std::to_string(i);
    t.sender = std::to_string(0x3C0000 + i);
    // Every tenth track is an APRS station, whose trail joins over longer gaps.
    t.source = i % 10 == 0 ? "aprs" : "adsb";
    t.revision = 1;
    t.waypoints.reserve(kPoints);
    const double latitude = 45 + (i % 100) * 0.1;
    const double longitude = 5 + (i / 100) * 0.5;
    for (int j = 0; j < kPoints; ++j) {
      QelWaypoint w;
      // A gap every 40 reports breaks the trail into runs.
      w.created = QelDate{1000.0 + j * 10 + (j % 40 == 39 ? 2000 : 0)};
      w.location = QelLocation{latitude + j * 0.001, longitude + j * 0.0015};
      t.waypoints.push_back(std::move(w));
    }
    list.push_back(std::move(t));
  }
  return list;
}

// Every entry rebuilt: the projection's revision moves on each pass.
void BM_TrailPathsCold(benchmark::State& state) {
  const std::vector<QelTrack> list = tracks();
  QelMercatorProjection p = projection();
  QelTrackPath cache;
  for (auto _ : state) {
    ++p.revision;
    for (const QelTrack& t : list) benchmark::DoNotOptimize(&cache.entry(t, p));
  }
  state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_TrailPathsCold)->Unit(benchmark::kMillisecond);

// A new cache each pass: the window's first redraw, allocation of every entry included.
void BM_TrailPathsColdNewCache(benchmark::State& state) {
  const std::vector<QelTrack> list = tracks();
  const QelMercatorProjection p = projection();
  for (auto _ : state) {
    QelTrackPath cache;
    for (const QelTrack& t : list) benchmark::DoNotOptimize(&cache.entry(t, p));
  }
  state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_TrailPathsColdNewCache)->Unit(benchmark::kMillisecond);

// Unchanged tracks and projection: every entry is a hit.
void BM_TrailPathsCached(benchmark::State& state) {
  const std::vector<QelTrack> list = tracks();
  const QelMercatorProjection p = projection();
  QelTrackPath cache;
  for (const QelTrack& t : list) cache.entry(t, p);
  for (auto _ : state)
    for (const QelTrack& t : list) benchmark::DoNotOptimize(&cache.entry(t, p));
  state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_TrailPathsCached)->Unit(benchmark::kMicrosecond);

// One new report for every track between two redraws (goal: under 2 ms).
void BM_TrailPathsAfterReports(benchmark::State& state) {
  std::vector<QelTrack> list = tracks();
  const QelMercatorProjection p = projection();
  QelTrackPath cache;
  for (const QelTrack& t : list) cache.entry(t, p);
  int j = kPoints;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < list.size(); ++i) {
      QelTrack& t = list[i];
      QelWaypoint w;
      w.created = QelDate{1000.0 + j * 10};
      // Odd tracks zig-zag, even ones go straight on and lose their last point to thinning.
      const double aside = i % 2 == 1 ? (j % 2 == 0 ? 0.01 : -0.01) : 0.0;
      w.location = QelLocation{45 + double(i % 100) * 0.1 + j * 0.001,
                               5 + double(i / 100) * 0.5 + j * 0.0015 + aside};
      t.add(w, &p, w.created);
    }
    ++j;
    state.ResumeTiming();
    for (const QelTrack& t : list) benchmark::DoNotOptimize(&cache.entry(t, p));
  }
  state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_TrailPathsAfterReports)->Unit(benchmark::kMillisecond);

// The `j`th report of a track, ten seconds after the one before.
QelWaypoint pathPoint(int track, int j) {
  QelWaypoint w;
  w.created = QelDate{1000.0 + j * 10};
  // Odd tracks zig-zag, even ones go straight on.
  const double aside = track % 2 == 1 ? (j % 2 == 0 ? 0.01 : -0.01) : 0.0;
  w.location = QelLocation{45 + double(track % 100) * 0.1 + j * 0.001,
                           5 + double(track / 100 % 100) * 0.1 + j * 0.0015 + aside};
  return w;
}

// `count` tracks of kPoints reports each.
std::vector<QelTrack> publishedTracks(int count) {
  std::vector<QelTrack> list(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    QelTrack& t = list[size_t(i)];
    t.id = "track-" + std::to_string(i);
    t.sender = std::to_string(0x3C0000 + i);
    t.source = "adsb";
    t.revision = 1;
    t.waypoints.reserve(kPoints);
    for (int j = 0; j < kPoints; ++j) t.waypoints.push_back(pathPoint(i, j));
  }
  return list;
}

// Every track a point on, its list thinned: the oldest point dropped, every point kept restamped.
void publishNext(std::vector<QelTrack>& list, int& next) {
  std::vector<bool> keep(kPoints + 1, true);
  keep[0] = false;
  for (size_t i = 0; i < list.size(); ++i) {
    QelTrack& t = list[i];
    t.waypoints.push_back(pathPoint(int(i), next));
    t.waypoints.retain(keep);
    ++t.revision;
  }
  ++next;
}

enum class Walk { entries, withMerged, prepared };

void trailPathsAfterPublication(benchmark::State& state, Walk walk) {
  const int count = int(state.range(0));
  std::vector<QelTrack> list = publishedTracks(count);
  const QelMercatorProjection p = projection();
  const int level = QelMergedTrail::levelOf(0.25);
  QelTrackPath cache;
  // The tracks as a publication lists them; the list above owns them and stays where it is.
  QelTrackList refs;
  for (const QelTrack& t : list) refs.push_back(std::shared_ptr<const QelTrack>(&t, [](const QelTrack*) {}));
  QelBandPool& pool = QelBandPool::instance();
  const auto draw = [&] {
    if (walk == Walk::prepared)
      cache.prepare(refs, p, nullptr, [&](int count, const auto& job) { pool.run(count, 0, job); }, pool.threads());
    for (const QelTrack& t : list) {
      const QelTrackPath::Entry& entry = cache.entry(t, p);
      if (walk != Walk::withMerged || entry.merged().isFormOf(entry.path(), level)) continue;
      entry.keepDrawn(level, entry.merged().formFor(entry.path(), level));
    }
  };
  draw();
  int next = kPoints;
  for (auto _ : state) {
    state.PauseTiming();
    publishNext(list, next);
    state.ResumeTiming();
    draw();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_TrailPathsAfterPublication(benchmark::State& state) { trailPathsAfterPublication(state, Walk::entries); }
BENCHMARK(BM_TrailPathsAfterPublication)->ArgName("tracks")->Arg(2000)->Arg(10000)->Arg(20000)
    ->Unit(benchmark::kMillisecond);

void BM_TrailPathsWithMergedAfterPublication(benchmark::State& state) {
  trailPathsAfterPublication(state, Walk::withMerged);
}
BENCHMARK(BM_TrailPathsWithMergedAfterPublication)->ArgName("tracks")->Arg(2000)->Arg(10000)->Arg(20000)
    ->Unit(benchmark::kMillisecond);

// The same entries prepared on the band pool first, as the tracks layer does (its threads: as many
// as the cores the bench may run on).
void BM_TrailPathsPreparedAfterPublication(benchmark::State& state) { trailPathsAfterPublication(state, Walk::prepared); }
BENCHMARK(BM_TrailPathsPreparedAfterPublication)->ArgName("tracks")->Arg(2000)->Arg(10000)->Arg(20000)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Every track a point on in a copy of its list, as a publication hands the lists over: the points
// before are shared, not written anew, and the oldest go a chunk at a time once the trail is kept
// to its length.
void publishShared(std::vector<QelTrack>& list, int& next) {
  for (size_t i = 0; i < list.size(); ++i) {
    QelTrack& t = list[i];
    QelTrack published = t;
    published.waypoints.push_back(pathPoint(int(i), next));
    if (published.waypoints.size() >= kPoints + QelTrackPoints::kChunkSize)
      published.waypoints.dropFront(QelTrackPoints::kChunkSize);
    ++published.revision;
    t = std::move(published);
  }
  ++next;
}

void BM_TrailPathsSharedAfterPublication(benchmark::State& state) {
  const int count = int(state.range(0));
  std::vector<QelTrack> list = publishedTracks(count);
  const QelMercatorProjection p = projection();
  QelTrackPath cache;
  for (const QelTrack& t : list) cache.entry(t, p);
  int next = kPoints;
  for (auto _ : state) {
    state.PauseTiming();
    publishShared(list, next);
    state.ResumeTiming();
    for (const QelTrack& t : list) benchmark::DoNotOptimize(&cache.entry(t, p));
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TrailPathsSharedAfterPublication)->ArgName("tracks")->Arg(2000)->Arg(10000)
    ->Unit(benchmark::kMillisecond);

// Heap the cache holds for each point it read: 2,000 trails, each a point a second for five
// minutes (half of them going straight on, half zig-zagging), brought up to date every second.
// Only what the cache's updates allocate is counted, not the tracks' own growth.
void BM_TrailPathsBytesPerPoint(benchmark::State& state) {
  constexpr int kSeconds = 300;
  for (auto _ : state) {
    std::vector<QelTrack> list = publishedTracks(kTracks);
    for (QelTrack& t : list) t.waypoints.clear();
    const QelMercatorProjection p = projection();
    QelTrackPath cache;
    double held = 0;
    for (int second = 0; second < kSeconds; ++second) {
      for (size_t i = 0; i < list.size(); ++i) {
        QelWaypoint w = pathPoint(int(i), second);
        w.created = QelDate{1000.0 + second};
        list[i].waypoints.push_back(w);
        ++list[i].revision;
      }
      const size_t before = mallinfo2().uordblks;
      for (const QelTrack& t : list) benchmark::DoNotOptimize(&cache.entry(t, p));
      held += double(mallinfo2().uordblks) - double(before);
    }
    state.counters["bytesPerPoint"] = held / (double(kTracks) * kSeconds);
  }
}
BENCHMARK(BM_TrailPathsBytesPerPoint)->Unit(benchmark::kMillisecond)->Iterations(1);

// `count` aircraft as the map view's bench flies them: 100-point random walks ten seconds a point
// over the central United States, on a projection of the shipped base map's scale.
struct Fleet {
  QelMercatorProjection projection;
  std::vector<QelTrack> tracks;
  QelTrackPath cache;

  explicit Fleet(int count) {
    projection.extend(QelLocation{24, -125});
    projection.extend(QelLocation{50, -66});
    projection.revision = 1;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> latitude(33, 45), longitude(-105, -85), step(-0.02, 0.02);
    tracks.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
      QelTrack& t = tracks[size_t(i)];
      t.id = "track-" + std::to_string(i);
      t.sender = "S" + std::to_string(i);
      t.source = "adsb";
      t.revision = 1;
      QelLocation l{latitude(random), longitude(random)};
      for (int j = 0; j < kPoints; ++j) {
        QelWaypoint w;
        w.created = QelDate{700'000'000.0 + j * 10};
        w.location = l;
        t.waypoints.push_back(w);
        l.latitude += 0.01 + step(random);
        l.longitude += 0.01 + step(random);
      }
      cache.entry(t, projection);
    }
  }
};

// Every trail of 10,000 aircraft merged anew at the level of the full screen's `zoom` (hundredths
// of a pixel a map unit), on one thread: the world's (0.01), a continent's (0.05), a country's
// (0.1) and a city's (1).
void BM_TrailMerge(benchmark::State& state) {
  static Fleet fleet(10'000);
  const int level = QelMergedTrail::levelOf(double(state.range(0)) / 100);
  std::vector<const QelTrackPath::Entry*> entries;
  for (const QelTrack& t : fleet.tracks) entries.push_back(&fleet.cache.entry(t, fleet.projection));
  for (auto _ : state)
    for (const QelTrackPath::Entry* entry : entries) benchmark::DoNotOptimize(QelMergedTrail::make(entry->path(), level));
  size_t kept = 0;
  for (const QelTrackPath::Entry* entry : entries) {
    const QelMergedTrail merged = QelMergedTrail::make(entry->path(), level);
    const std::span<const QPointF> points = merged.whole ? entry->path() : std::span<const QPointF>(merged.points);
    kept += size_t(std::count_if(points.begin(), points.end(), [](const QPointF& p) { return !std::isnan(p.x()); }));
  }
  state.counters["keptPerTrail"] = double(kept) / double(fleet.tracks.size());
  state.SetItemsProcessed(state.iterations() * int64_t(fleet.tracks.size()));
}
BENCHMARK(BM_TrailMerge)->ArgName("zoom%")->Arg(1)->Arg(5)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The same trails one publication on, as a trail kept to a time window has them: the oldest point
// gone and a new one come, each form brought up to date from the one merged before.
void BM_TrailMergeAfterPublication(benchmark::State& state) {
  static Fleet fleet(10'000);
  const int level = QelMergedTrail::levelOf(double(state.range(0)) / 100);
  std::vector<QelMergedTrail> forms;
  std::vector<std::vector<QPointF>> paths;
  for (const QelTrack& t : fleet.tracks) {
    const std::span<const QPointF> path = fleet.cache.entry(t, fleet.projection).path();
    forms.push_back(QelMergedTrail::make(path, level));
    forms.back().dropFront(1);
    std::vector<QPointF>& next = paths.emplace_back(path.begin() + 1, path.end());
    next.front() = path.front();
    next.push_back(2 * path.back() - path[path.size() - 2]);
  }
  for (auto _ : state)
    for (size_t i = 0; i < forms.size(); ++i) benchmark::DoNotOptimize(forms[i].extended(paths[i]));
  state.SetItemsProcessed(state.iterations() * int64_t(forms.size()));
}
BENCHMARK(BM_TrailMergeAfterPublication)->ArgName("zoom%")->Arg(1)->Arg(5)->Arg(10)->Arg(100)
    ->Unit(benchmark::kMillisecond);

}  // namespace track_paths_bench

BENCHMARK_MAIN();

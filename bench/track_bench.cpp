// QelTrack::add on the ingestion path: aircraft reports as a readsb feed delivers them (an aircraft
// record with the usual members, a position, callsign, altitude, speed and heading), spread over
// many tracks, merged at the map's projection so that thinning runs too.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "model/track.h"
#include "model/track_point_bound.h"

namespace track_bench {

constexpr int kTracks = 1000;
constexpr int kTemplates = 64;

QelAircraft readsbRecord(int aircraft) {
  QelAircraft a;
  a.addressType = QelAircraft::AddressType{"adsb_icao"};
  a.callsign = "DLH" + std::to_string(aircraft);
  a.category = "A3";
  a.baroAltitude = 30000;
  a.geomAltitude = 30500;
  a.baroRate = 64;
  a.groundSpeed = 450.5;
  a.track = 87.25;
  a.squawk = "1000";
  a.nic = 8;
  a.nacPosition = 9;
  a.nacVelocity = 1;
  a.sil = 3;
  a.silType = QelAircraft::SilType::perhour;
  a.messages = 1000;
  a.positionAge = 0.2;
  a.messageAge = 0.1;
  a.rssi = -21.5;
  a.format = QelAircraft::Format::readsbJson;
  return a;
}

QelWaypoint report(int aircraft) {
  QelWaypoint w;
  w.id = qelNewUuidText();
  w.sender = std::to_string(0x3C0000 + aircraft);
  w.callsign = "DLH" + std::to_string(aircraft);
  w.altitude = 30000;
  w.speed = 450;
  w.heading = 87;
  w.aircraft = readsbRecord(aircraft);
  return w;
}

std::vector<QelTrack> freshTracks() {
  std::vector<QelTrack> tracks;
  for (int i = 0; i < kTracks; ++i)
    tracks.push_back(QelTrack::make(std::to_string(0x3C0000 + i), "adsb", std::nullopt,
                                    QelTrackOrigin::radio, QelDate::fromUnixSeconds(1765900800.0)));
  return tracks;
}

// A report as a decoder has just built it (its records still in cache) goes into one of many
// tracks, whose records are not. Every aircraft moves about 230 m a second on a slow turn; the
// map's projection thins the straight stretches.
void BM_TrackAddAircraftReport(benchmark::State& state) {
  std::vector<QelWaypoint> templates;
  for (int i = 0; i < kTemplates; ++i) templates.push_back(report(i));
  std::vector<QelTrack> tracks = freshTracks();
  QelMercatorProjection projection;
  projection.extend(QelLocation{47, 10});
  projection.extend(QelLocation{55, 16});
  uint64_t n = 0;
  size_t stored = 0;
  for (auto _ : state) {
    const uint64_t second = n / kTracks;
    const int track = int(n % kTracks);
    QelWaypoint& w = templates[n % kTemplates];
    w.created = QelDate::fromUnixSeconds(1765900800.0 + double(second));
    w.location = QelLocation{48.0 + track * 0.005 + double(second % 50) * 1e-5 * double(second % 7),
                             10.0 + double(second % 2000) * 0.003};
    stored += tracks[size_t(track)].add(w, &projection, w.created);
    if (++n % (uint64_t(kTracks) * 2000) == 0) {
      state.PauseTiming();
      tracks = freshTracks();
      state.ResumeTiming();
    }
  }
  benchmark::DoNotOptimize(stored);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TrackAddAircraftReport);

// The first report to each of 5,000 tracks of 120 points that a publication still holds: the
// track is copied before it changes, and the version it replaces is released (as the next
// publication does). Arg 0: the same reports to tracks that nobody else holds, changed in place.
void BM_TrackAddToPublished(benchmark::State& state) {
  constexpr int kCount = 5000;
  const bool published = state.range(0) != 0;
  std::vector<QelTrack> tracks;
  tracks.reserve(kCount);
  QelWaypoint w = report(0);
  w.aircraft.reset();
  for (int i = 0; i < kCount; ++i) {
    tracks.push_back(QelTrack::make(std::to_string(0x3C0000 + i), "adsb", std::nullopt,
                                    QelTrackOrigin::radio, QelDate::fromUnixSeconds(1765900800.0)));
    w.sender = tracks.back().sender;
    for (int second = 0; second < 120; ++second) {
      w.id = qelNewUuidText();
      w.created = QelDate::fromUnixSeconds(1765900800.0 + second);
      w.location = QelLocation{48.0 + (second % 2) * 0.01, 11.0 + second * 0.003};
      tracks.back().add(w, nullptr, w.created);
    }
  }
  std::vector<std::string> ids;
  for (int i = 0; i < kCount; ++i) ids.push_back(qelNewUuidText());
  int second = 120;
  for (auto _ : state) {
    std::vector<std::shared_ptr<const QelTrack>> held;
    if (published) {
      state.PauseTiming();
      held.reserve(kCount);
      for (QelTrack& track : tracks)
        held.push_back(std::make_shared<const QelTrack>(std::move(track)));
      state.ResumeTiming();
    }
    for (int i = 0; i < kCount; ++i) {
      if (published) tracks[size_t(i)] = *held[size_t(i)];
      QelTrack& track = tracks[size_t(i)];
      w.sender = track.sender;
      w.id = ids[size_t(i)];
      w.created = QelDate::fromUnixSeconds(1765900800.0 + second);
      w.location = QelLocation{48.0 + (second % 2) * 0.01, 11.0 + second * 0.003};
      track.add(w, nullptr, w.created);
    }
    held.clear();
    ++second;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_TrackAddToPublished)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One report added to a track of Arg points whose list before it a publication still holds, on a
// zig-zag that nothing thins: the cost must not grow with the track. The track goes back to its
// Arg points (sharing them again) every kBack reports, and takes the reports untimed until it
// starts a chunk: the first full chunk after going back finds the room of the shared list of
// chunks taken by the reports before it, a cost of the going back alone.
void BM_TrackAddWhileHeld(benchmark::State& state) {
  constexpr int kBack = 64;
  const int count = int(state.range(0));
  QelTrack original = freshTracks()[0];
  QelWaypoint w = report(0);
  w.aircraft.reset();
  w.sender = original.sender;
  const auto place = [&](int second) {
    w.id = qelNewUuidText();
    w.created = QelDate::fromUnixSeconds(1765900800.0 + second * 0.1);
    w.location = QelLocation{48.0 + (second % 2) * 0.01, 11.0 + second * 1e-5};
  };
  for (int second = 0; second < count; ++second) {
    place(second);
    original.add(w, nullptr, w.created);
  }
  QelTrack track = original;
  QelTrackPoints held;
  int added = 0;
  for (auto _ : state) {
    held = track.waypoints;
    place(count + added);
    track.add(w, nullptr, w.created);
    if (++added >= kBack) {
      state.PauseTiming();
      track = original;
      held = track.waypoints;
      added = 0;
      do {
        place(count + added++);
        track.add(w, nullptr, w.created);
      } while (track.waypoints.size() % QelTrackPoints::kChunkSize != 1);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TrackAddWhileHeld)->Arg(100)->Arg(1000)->Arg(10000)->Arg(36000);

// One report added and the live bound applied, as the store does, to a track heard ten times a
// second whose recent part is Arg points, while a publication holds the list before: the older
// part goes every slack reports, and that must not make a long track's report dearer.
void BM_TrackBoundWhileHeld(benchmark::State& state) {
  const int count = int(state.range(0));
  QelTrackPointBound bound;
  bound.fullDetailSeconds = count * 0.1;
  QelWaypoint w;
  w.sender = "bench";
  int second = 0;
  const auto place = [&] {
    w.id = qelNewUuidText();
    w.created = QelDate::fromUnixSeconds(1765900800.0 + second * 0.1);
    w.location = QelLocation{48.0 + (second % 2) * 0.01, 11.0 + second * 1e-5};
    ++second;
  };
  QelTrack track;
  while (second < count + int(bound.slack) * 2) {
    place();
    track.add(w, nullptr, w.created);
    bound.apply(track.waypoints);
  }
  QelTrackPoints held;
  for (auto _ : state) {
    held = track.waypoints;
    place();
    track.add(w, nullptr, w.created);
    bound.apply(track.waypoints);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TrackBoundWhileHeld)->Arg(2000)->Arg(10000)->Arg(36000);

// The history's side: a track of 200 thinned points written to JSON and read back.
void BM_TrackJsonRoundTrip(benchmark::State& state) {
  QelTrack track = freshTracks()[0];
  QelWaypoint w = report(0);
  for (int second = 0; second < 200; ++second) {
    w.created = QelDate::fromUnixSeconds(1765900800.0 + second);
    w.location = QelLocation{48.0 + second * 0.001, 11.0 + second * 0.003};
    track.add(w, nullptr, w.created);
  }
  for (auto _ : state) {
    const std::string text = track.toJson().jsonText();
    benchmark::DoNotOptimize(QelTrack::fromJson(*QelJsonValue::parse(text)));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TrackJsonRoundTrip);

}  // namespace track_bench

BENCHMARK_MAIN();

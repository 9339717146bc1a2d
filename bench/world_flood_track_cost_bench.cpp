// What one track at the limit costs during a flood of new aircraft addresses, part by part: the
// world's store filled to its 100,000 tracks by readsb lines like those of a peer that sends a new
// address on every line, the reports it hands to the history while they wait in its inbox, one
// publication of the lists, the traffic list's rows over them, and one more round of 100,000 new
// senders taking the places of the first while the published lists still hold the first round.
//
// Counters, in bytes per track (malloc's count plus the pool of full point chunks, as differences):
//   track, record, points: one track as ingestion makes it from one line (its header and texts,
//     its aircraft record, its one stored point), measured by letting each part go in turn;
//   stored: the store's whole cost per track, the three parts above with its table and index
//     rows, the limit's list of tracks heard once and the record times;
//   reports: a report as it waits for the history's batch in the history's own inbox (its slot in
//     the inbox's blocks, with its record for a new track);
//   published: the published lists' entries;
//   traffic: the traffic list's rows (the panel's snapshot, its facts and its model's entries);
//   trail: the trail a tracks layer's cache keeps for a track it drew (the cache holds up to
//     QelTrackPath::holdsManyGone's share more for tracks gone since);
//   churn: what a second round of new senders adds while the lists still hold the first round
//     (the replaced tracks kept alive by the lists, and each new track's kept first report);
//   after_publication: what is left of that once the next publication let the first round go,
//     while the traffic rows and the trails still hold it, as they do until their next redraw.
// The open sighting the history keeps for each recorded track is measured apart, by
// history_open_sightings_bench.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "common/clock.h"
#include "common/serial_queue.h"
#include "bench/hostile_peer_lines.h"
#include "feeds/adsb/decoders/adsb_report.h"
#include "history/history_inbox.h"
#include "map/track_path.h"
#include "ui/traffic/traffic_list.h"
#include "ui/traffic/traffic_model.h"
#include "world/track_store.h"

// Where a publication lets go of the lists it replaced (world/track_publication.cpp).
namespace track_publication_detail {
QelSerialQueue& releaseQueue();
}

namespace world_flood_track_cost_bench {

constexpr int kTracks = 100'000;


QelWaypoint waypoint(int n, QelDate now) {
  return QelAdsbReport::decodeReadsbLine(bench_hostile_peer::addressLine(n, now.unixSeconds()), now)->waypoint();
}

QelNetworkConfig receiver() {
  QelNetworkConfig config;
  config.id = QelUuid::random();
  config.type = QelNetworkConfigType::adsbTcp;
  config.enabled = true;
  config.name = "Hostile peer";
  config.host = "127.0.0.1";
  config.port = 30003;
  return config;
}

// One track as ingestion makes it, part by part.
void measureTrackParts(benchmark::State& state, QelDate now, const QelNetworkConfig& config) {
  std::vector<QelWaypoint> reports;
  reports.reserve(kTracks);
  for (int n = 0; n < kTracks; ++n) reports.push_back(waypoint(n + 1, now));
  std::vector<QelTrack> tracks;
  tracks.reserve(kTracks);
  const double before = qelHeapBytes();
  for (const QelWaypoint& w : reports)
    tracks.push_back(QelTrack::make(w.sender, "adsb", config.id, std::nullopt, now));
  for (size_t i = 0; i < tracks.size(); ++i) tracks[i].add(reports[i], nullptr, now);
  const double whole = qelHeapBytes();
  for (QelTrack& track : tracks) track.waypoints = QelTrackPoints();
  const double withoutPoints = qelHeapBytes();
  for (QelTrack& track : tracks) track.aircraft = {};
  const double withoutRecord = qelHeapBytes();
  const double per = 1.0 / kTracks;
  // The track's own place in the vector counts too: the table holds it in a block of its own.
  state.counters["track"] = (withoutRecord - before) * per + double(sizeof(QelTrack));
  state.counters["record"] = (withoutPoints - withoutRecord) * per;
  state.counters["points"] = (whole - withoutPoints) * per;
}

void BM_FloodTrackCost(benchmark::State& state) {
  auto clock = std::make_shared<QelManualClock>(QelDate::fromUnixSeconds(1'750'000'000.0));
  const QelNetworkConfig config = receiver();
  for (auto _ : state) {
    measureTrackParts(state, clock->now(), config);

    QelDelayQueue delays(clock, false);
    QelHistoryInbox inbox;
    QelTrackStore::Environment environment;
    environment.delays = &delays;
    environment.clock = clock;
    environment.trackLimit = kTracks;
    const std::vector<QelNetworkConfig> configs{config};
    environment.filter = [&] { return QelTrackPublication::Filter::make(configs, true, true); };
    environment.configs = [&] { return configs; };
    environment.acceptsReports = [] { return true; };
    environment.addReport = [&](QelHistoryReport report) { inbox.append(std::move(report)); };
    auto store = std::make_unique<QelTrackStore>(std::move(environment), QelTrackStore::Hooks{});
    // The request starts its wait on the next turn, and the rebuild runs when the wait is over.
    const auto publish = [&] {
      delays.runDue();
      clock->advance(std::chrono::seconds(2));
      delays.runDue();
      track_publication_detail::releaseQueue().sync([] {});
    };
    const auto ingestRound = [&](int first) {
      for (int n = first; n < first + kTracks; ++n)
        store->ingest(waypoint(n, clock->now()), QelWorldSourceName::adsb, config, clock->now());
    };

    const double before = qelHeapBytes();
    ingestRound(1);
    const double filled = qelHeapBytes();
    const double inboxBytes = [&] {
      const double held = qelHeapBytes();
      inbox.takeBlocks();
      return held - qelHeapBytes();
    }();
    publish();
    const double published = qelHeapBytes();

    // The traffic panel: its snapshot of the selection list, the list's facts and the rows.
    QelTrafficList list;
    const QelTrackList snapshot =
        QelTrafficList::snapshot(*store->publication().tracksForSelecting());
    const QelTrafficList::Items items =
        list.sortedItems(snapshot, QelTrafficList::Filter::all, QelTrafficList::Order::recent,
                         QelTrafficList::Search(QString()), std::nullopt);
    QelTrafficModel model;
    {
      std::vector<QelTrafficModel::Entry> entries;
      entries.reserve(items.size() + 1);
      entries.push_back(QelTrafficModel::Entry::section("live", QStringLiteral("Live")));
      for (const QelTrafficList::Item& item : items) {
        QelTrafficRow row;
        row.track = *item.track;
        row.miles = item.miles;
        row.now = clock->now();
        entries.push_back(QelTrafficModel::Entry::track(std::move(row)));
      }
      model.update(std::move(entries));
    }
    const double traffic = qelHeapBytes() - double(items.capacity() * sizeof(QelTrafficList::Item));

    // A tracks layer's trail cache, prepared for the published tracks as a drawing pass does.
    QelTrackPath trails;
    {
      QelMercatorProjection projection;
      projection.extend(QelLocation{50, -1});
      projection.extend(QelLocation{52, 1});
      projection.revision = 1;
      const QelTrackList& current = *store->publication().currentTracks();
      trails.prepare(current, projection, [](const std::string&) { return nullptr; },
                     [](int count, const std::function<void(int, int)>& job) {
                       for (int i = 0; i < count; ++i) job(i, 0);
                     },
                     1);
    }
    const double drawn = qelHeapBytes();

    // A second round of new senders while the lists hold the first.
    ingestRound(kTracks + 1);
    const double churned = qelHeapBytes();
    publish();
    const double republished = qelHeapBytes();

    const double per = 1.0 / kTracks;
    state.counters["stored"] = (filled - before - inboxBytes) * per;
    state.counters["reports"] = inboxBytes * per;
    state.counters["published"] = (published - filled + inboxBytes) * per;
    state.counters["traffic"] = (traffic - published) * per;
    state.counters["trail"] = (drawn - traffic) * per;
    state.counters["churn"] = (churned - drawn) * per;
    state.counters["after_publication"] = (republished - drawn) * per;
    state.counters["tracks"] = double(store->tracks().size());
    state.counters["kept_reports"] = double(store->trackCap().heardOnceCount());
  }
}
BENCHMARK(BM_FloodTrackCost)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace world_flood_track_cost_bench

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

/*
 * Turns recorded tracks into a track table and an index of OGN senders by address. run() fetches
 * the tracks and takes the detour over the background queue only when points are to be kept or an
 * OGN track can be checked against a device database. reload() then works in a fixed order: file
 * by sender, privacy pass, expiry and landing, and last the move into the result. The closures
 * share one Environment, so it outlives the call to run().
 */
#include "world/recent_tracks_reload.h"

#include <utility>

#include "common/qt/main_queue.h"
#include "history/history_event_builders.h"
#include "model/feed.h"

namespace recent_tracks_reload_detail {

using Table = std::unordered_map<std::string, QelTrack>;

// Applies the device database's privacy choices to the reloaded gliders.
void privacyPass(Table& bySender, const QelRecentTracksReload::Environment& environment) {
  const std::vector<QelNetworkConfig> configs =
      environment.configs ? environment.configs() : std::vector<QelNetworkConfig>{};
  // The loop has no step of its own: each branch either advances the iterator or takes the one
  // erase() returns, so a new branch must do one of the two.
  for (auto it = bySender.begin(); it != bySender.end();) {
    QelTrack& track = it->second;
    if (!QelRecentTracksReload::isOgnTrack(track) || !track.glider) {
      ++it;
      continue;
    }
    const std::string name = QelTrack::unescapedSender(track.sender);
    const auto key = environment.devices->deviceKey(name, track.glider->address, track.glider->addressType);
    if (!key) {
      ++it;
      continue;
    }
    const QelNetworkConfig* config = nullptr;
    if (track.configId)
      for (const QelNetworkConfig& candidate : configs)
        if (candidate.id == *track.configId) {
          // The pointer refers into `configs`, which lives unchanged until the pass ends.
          config = &candidate;
          break;
        }
    // No configuration, or no option set: registrations are shown.
    const bool shows = config ? config->internetOptions().showsRegistrations.value_or(true) : true;
    // The entries work on a copy, so the track's own glider is written only when a value really
    // changed.
    QelGlider glider = *track.glider;
    const auto entries = environment.devices->cachedEntries(*key);
    const auto decision = entries ? entries->apply(*key, glider, shows) : QelGliderDevices::Decision::pass;
    if (decision == QelGliderDevices::Decision::notTracked) {
      // The sender is read before the erase, because `track` refers into the entry that goes away.
      environment.effects.forgetTrack(track.sender, QelTrackKind::glider);
      it = bySender.erase(it);
      continue;
    }
    if (glider != *track.glider) track.glider = std::move(glider);
    ++it;
  }
}

}  // namespace recent_tracks_reload_detail

bool QelRecentTracksReload::isOgnTrack(const QelTrack& track) {
  return !qelFeedFromSource(track.source) &&
         qelInternetFeedFromSource(track.source) == QelInternetFeed::ogn;
}

QelRecentTracksReload::Result QelRecentTracksReload::reload(std::vector<QelTrack> tracks, QelDate now,
                                                            bool devicesLoaded,
                                                            const Environment& environment) {
  namespace detail = recent_tracks_reload_detail;
  detail::Table bySender;
  bySender.reserve(tracks.size());
  for (QelTrack& track : tracks) bySender.insert_or_assign(track.sender, std::move(track));

  if (devicesLoaded && environment.devices) detail::privacyPass(bySender, environment);

  for (auto& [sender, track] : bySender) {
    // A track without points keeps the update time and expiry it came with; back() below needs at
    // least one point.
    if (track.waypoints.empty()) continue;
    const QelDate last = track.waypoints.back().created();
    track.updated = last.sinceReference;
    // The comparison is strict: with an interval of 300 seconds, a last point 301 seconds old
    // expires the track and one exactly 300 seconds old does not.
    track.expired = last < now - track.expiryInterval();
    if (!track.expired || !track.sonde || track.sonde->phase != QelSonde::Phase::descending) continue;
    // Copied before the landing is marked, since the event builder gets the earlier state beside
    // the changed track.
    const QelSonde before = *track.sonde;
    track.sonde.mutate().markLanded(before.received.value_or(now), before.altitude, false);
    environment.effects.record(track);
    if (track.configId)
      if (auto event = qelHistoryBalloonEvent(track, &before, *track.configId))
        environment.effects.event(*event);
  }

  Result result;
  result.tracks.reserve(bySender.size());
  for (auto& [sender, track] : bySender) {
    // The index is filled before the track is moved from on the next step; `sender` is the map's
    // own key and stays valid after the move.
    if (isOgnTrack(track))
      if (const auto address = track.icaoAddress()) result.ognSendersByAddress[*address].insert(track.sender);
    result.tracks.insert_or_assign(sender, qelMakeTrackRef(std::move(track)));
  }
  return result;
}

void QelRecentTracksReload::run(Environment environment, QelDate now, std::function<void(Result)> done) {
  // Without a history to ask, `done` is never called.
  if (!environment.recentTracks) return;
  auto shared = std::make_shared<Environment>(std::move(environment));
  shared->recentTracks(now, [shared, now, done = std::move(done)](std::vector<QelTrack> tracks) mutable {
    if (shared->isTerminating && shared->isTerminating()) return;
    bool anyOgn = false;
    for (const QelTrack& track : tracks) anyOgn = anyOgn || isOgnTrack(track);
    const bool loadsDevices = anyOgn && shared->devices;
    // With no background work the result is handed over right here, and `false` leaves out the
    // privacy pass.
    if (!loadsDevices && !shared->keepPoints) {
      done(reload(std::move(tracks), now, false, *shared));
      return;
    }
    // The points are kept and the cached database is read off the main thread; its lock guards
    // the contents. Cancelled, the queue skips both and the quit ends the run on the main thread.
    std::shared_ptr<QelExecutor> mainThread = shared->mainThread;
    if (!mainThread) mainThread = QelMainQueue::shared();
    shared->background->run(
        [shared, now, loadsDevices, mainThread, tracks = std::move(tracks),
         done = std::move(done)](bool cancelled) mutable {
          if (!cancelled && shared->keepPoints) shared->keepPoints(tracks, now);
          if (!cancelled && loadsDevices) shared->devices->loadCached();
          // Posted even when cancelled, so that the termination check is made on the main thread.
          mainThread->post([shared, now, loadsDevices, tracks = std::move(tracks),
                            done = std::move(done)]() mutable {
            if (shared->isTerminating && shared->isTerminating()) return;
            // Asked again after the wait: a load that left the database without contents means no
            // privacy pass.
            const bool loaded = loadsDevices && shared->devices->isLoaded();
            done(reload(std::move(tracks), now, loaded, *shared));
          });
        });
  });
}

// The bodies of the three upkeep timers: expiry and removal of silent tracks (15 s), a fresh
// location (600 s), pruning of the FIS-B store (10 s).

#include <vector>

#include "common/qt/location_service.h"
#include "history/history_event_builders.h"
#include "history/qt/history.h"
#include "world/world.h"

void QelWorld::expireTracks() {
  if (isTerminating_) return;
  const double now = clock_->now().sinceReference;
  bool changed = false;

  std::vector<std::string> removing;
  for (auto& [key, ref] : tracksStorage_) {
    if (!ref) continue;
    const QelTrack& track = *ref;
    if (!track.expired) {
      if (track.updated >= now - track.expiryInterval()) continue;
      // Only changed tracks are written back: a copy is made when a publication holds this one.
      QelTrack& expiring = qelMutableTrack(ref);
      expiring.expired = true;
      std::optional<QelSonde> before;
      if (expiring.sonde && expiring.sonde->phase == QelSonde::Phase::descending) {
        before = *expiring.sonde;
        // A radiosonde that fell silent while descending has landed where it was last heard.
        QelSonde& sonde = expiring.sonde.mutate();
        sonde.phase = QelSonde::Phase::landed;
        sonde.landedTime = sonde.received ? *sonde.received : clock_->now();
        sonde.landingHeard = false;
        sonde.landingAltitude = sonde.altitude;
      }
      const auto written = trackWritten_.find(expiring.id);
      if (before || (written != trackWritten_.end() && written->second.sinceReference < expiring.updated)) {
        trackWritten_[expiring.id] = clock_->now();
        history_->addRecord(expiring);
      }
      if (before && expiring.configId) {
        if (auto event = qelHistoryBalloonEvent(expiring, &*before, *expiring.configId))
          history_->addEvent(std::move(*event));
      }
      changed = true;
    } else {
      const double keep = qelFeedFromSource(track.source) == QelFeed::sonde ? kExpiredSondeKeepSeconds
                                                                            : kExpiredKeepSeconds;
      if (track.updated >= now - keep) continue;
      removing.push_back(key);
    }
  }
  for (const auto& key : removing) {
    const auto found = tracksStorage_.find(key);
    if (found == tracksStorage_.end()) continue;
    const QelTrackRef track = found->second;
    tracksStorage_.erase(found);
    trackWritten_.erase(track->id);
    historyEvents_.forgetTrack(track->id);
    if (track->kind() == QelTrackKind::glider) {
      if (const auto address = track->icaoAddress()) {
        const auto senders = ognSendersByAddress_.find(*address);
        if (senders != ognSendersByAddress_.end()) {
          senders->second.erase(track->sender);
          if (senders->second.empty()) ognSendersByAddress_.erase(senders);
        }
      }
    }
    changed = true;
  }
  if (changed) schedulePublishTracks();
  releaseTrackCap();
  if (datalinkStorage_.prune(clock_->now())) schedulePublishDatalink();
}

void QelWorld::requestLocation() {
  if (!locationService_) return;
  locationService_->manager().requestWhenInUseAuthorization();
  locationService_->manager().requestLocation();
}

void QelWorld::publishFisbTick() {
  if (isTerminating_) return;
  if (fisbStorage_.prune(clock_->now())) schedulePublishFisb();
}

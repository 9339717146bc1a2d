// Expiry and removal of silent tracks, run by the world's 15 s timer, and the release of the track
// cap once the world is under its limit again.

#include <vector>

#include "history/history_event_builders.h"
#include "model/feed.h"
#include "world/track_store.h"

void QelTrackStore::expire(QelDate now) {
  if (isTerminating()) return;
  const double nowSeconds = now.sinceReference;
  bool changed = false;

  std::vector<std::string> removing;
  for (auto& [key, ref] : tracks_) {
    if (!ref) continue;
    const QelTrack& track = *ref;
    if (!track.expired) {
      if (track.updated >= nowSeconds - track.expiryInterval()) continue;
      // Only changed tracks are written back: a copy is made when a publication holds this one.
      QelTrack& expiring = qelMutableTrack(ref);
      expiring.expired = true;
      std::optional<QelSonde> before;
      if (expiring.sonde && expiring.sonde->phase == QelSonde::Phase::descending) {
        before = *expiring.sonde;
        // A radiosonde that fell silent while descending has landed where it was last heard.
        QelSonde& sonde = expiring.sonde.mutate();
        sonde.phase = QelSonde::Phase::landed;
        sonde.landedTime = sonde.received ? *sonde.received : now;
        sonde.landingHeard = false;
        sonde.landingAltitude = sonde.altitude;
      }
      const auto written = written_.find(expiring.id);
      if (before ||
          (written != written_.end() && written->second.sinceReference < expiring.updated)) {
        written_[expiring.id] = now;
        effects_.record(expiring);
      }
      if (before && expiring.configId) {
        if (auto event = qelHistoryBalloonEvent(expiring, &*before, *expiring.configId))
          effects_.event(*event);
      }
      changed = true;
    } else {
      const double keep = qelFeedFromSource(track.source) == QelFeed::sonde
                              ? kExpiredSondeKeepSeconds
                              : kExpiredKeepSeconds;
      if (track.updated >= nowSeconds - keep) continue;
      removing.push_back(key);
    }
  }
  for (const auto& key : removing) {
    const auto found = tracks_.find(key);
    if (found == tracks_.end()) continue;
    const QelTrackRef track = found->second;
    tracks_.erase(found);
    cap_->removed(key);
    forgetRemoved(*track);
    changed = true;
  }
  if (changed) schedulePublish();
}

void QelTrackStore::forgetRemoved(const QelTrack& track) {
  written_.erase(track.id);
  historyEvents_.forgetTrack(track.id);
  if (track.kind() != QelTrackKind::glider) return;
  const auto address = track.icaoAddress();
  if (!address) return;
  const auto senders = ognSendersByAddress_.find(*address);
  if (senders == ognSendersByAddress_.end()) return;
  senders->second.erase(track.sender);
  if (senders->second.empty()) ognSendersByAddress_.erase(senders);
}

void QelTrackStore::expireNow(const std::string& key) {
  const auto found = tracks_.find(key);
  if (found == tracks_.end() || !found->second || found->second->expired) return;
  qelMutableTrack(found->second).expired = true;
  schedulePublish();
}

std::vector<QelUuid> QelTrackStore::releaseCap() { return cap_->release(tracks_.size()); }

// Expiry and removal of silent tracks, run by the world's 15 s timer, and the release of the track
// cap once the world is under its limit again. Expiry and removals go a slice at a time, the rest
// on the main thread's next turns: after a flood they are a hundred thousand tracks, which at once
// would hold the main thread for a good part of a second.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/free_memory.h"
#include "history/history_event_builders.h"
#include "model/feed.h"
#include "world/track_store.h"

void QelTrackStore::expire(QelDate now) {
  if (isTerminating()) return;
  // A pass still under way goes on to its end, and the first tick after it starts the next. Begun
  // again from the first row instead, a pass over a flood's hundred thousand tracks that outlasts
  // the time between two ticks (a busy machine's main thread runs its slices late) would never
  // reach its removals, and the flood's memory would stay for good.
  if (removal_) return;
  floodHeardOnce_ = static_cast<double>(cap_->heardOnceCount()) >=
                    kFloodHeardOnceShare * static_cast<double>(cap_->limit());
  passCounts_.clear();
  budget_.holdToBudget();
  // What a track heard once a point interval adds until the next pass, taken to be as far off as
  // this one is from the last (at most a minute).
  passSince_ = lastPass_ ? std::clamp(now.sinceReference - *lastPass_, 0.0, 60.0) : 15.0;
  lastPass_ = now.sinceReference;
  expireSlice(0, std::make_shared<std::vector<std::string>>(), now);
}

void QelTrackStore::expireSlice(size_t fromSlot, std::shared_ptr<std::vector<std::string>> removing,
                                QelDate now) {
  removal_.reset();
  if (isTerminating()) return;
  const double nowSeconds = now.sinceReference;
  size_t endSlot = std::min(tracks_.slotCount(), fromSlot + kExpirySlice);
  bool changed = false;
  size_t thinned = 0, thinnedPoints = 0;

  for (auto row = tracks_.from(fromSlot); row != tracks_.end() && row.slot() < endSlot; ++row) {
    const auto& [key, ref] = *row;
    if (!ref) continue;
    // A track past the budget's share that was not heard since the last pass (a heard one is
    // thinned at its reports) gives up its points here, a silent one even its untouched part; a
    // bounded number a turn, the rest from the next.
    const bool silent = isSilent(*ref, nowSeconds);
    if ((silent || ref->updated < nowSeconds - passSince_) && budget_.isPast(ref->waypoints)) {
      if (thinned == kThinningSlice || thinnedPoints >= kThinningSlicePoints) {
        endSlot = row.slot();
        break;
      }
      thinnedPoints += ref->waypoints.size();
      budget_.apply(tracks_.change(row).waypoints, tracks_.size(), silent, key);
      ++thinned;
      changed = true;
    }
    // A heard track is counted with what it added since the last pass: as much again comes
    // before the next.
    const QelTrackPoints& points = ref->waypoints;
    const size_t counted = points.size() + (silent ? 0 : points.size() - points.firstCreatedFrom(nowSeconds - passSince_));
    passCounts_.push_back(uint32_t(std::min<size_t>(counted, UINT32_MAX)));
    const QelTrack& track = *ref;
    if (!track.expired) {
      if (isRemovable(key, track, nowSeconds)) {
        removing->push_back(key);
        continue;
      }
      if (track.updated >= nowSeconds - track.expiryInterval()) continue;
      // Only changed tracks are written back: a copy is made when a publication holds this one.
      QelTrack& expiring = tracks_.change(row);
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
    } else if (isRemovable(key, track, nowSeconds)) {
      removing->push_back(key);
    }
  }
  if (changed) schedulePublish();
  if (endSlot < tracks_.slotCount()) {
    removal_ = environment_.delays->schedule(
        kRemovalPause, [this, endSlot, removing = std::move(removing), now]() mutable {
          expireSlice(endSlot, std::move(removing), now);
        });
    return;
  }
  budget_.measure(std::exchange(passCounts_, {}));
  removeSlice(std::make_shared<const std::vector<std::string>>(std::move(*removing)), 0, nowSeconds);
}

bool QelTrackStore::isRemovable(const std::string& key, const QelTrack& track,
                                double nowSeconds) const {
  // Heard only once, and made in another's place (the history has nothing of it to keep it for)
  // or one of a flood's worth of such tracks (the history has its one report): after a flood
  // they would hold their memory for an hour. A real sender is heard again well within half its
  // kind's interval, so by then the track is a flood's, and going that early gives the memory
  // back within a minute of the flood's end.
  if (track.updated < nowSeconds - kUnrecordedSilenceShare * track.expiryInterval() &&
      (cap_->isUnrecorded(key) || (floodHeardOnce_ && cap_->isHeardOnce(key))))
    return true;
  if (!track.expired) return false;
  const double keep = qelFeedFromSource(track.source) == QelFeed::sonde ? kExpiredSondeKeepSeconds
                                                                       : kExpiredKeepSeconds;
  return track.updated < nowSeconds - keep;
}

void QelTrackStore::removeSlice(std::shared_ptr<const std::vector<std::string>> keys, size_t from,
                                double nowSeconds) {
  removal_.reset();
  if (isTerminating()) return;
  const size_t end = std::min(keys->size(), from + kRemovalSlice);
  bool changed = false;
  for (size_t i = from; i < end; ++i) {
    const std::string& key = (*keys)[i];
    const auto found = tracks_.find(key);
    // Gone already, or heard again since it was found silent.
    if (found == tracks_.end() || !found->second || !isRemovable(key, *found->second, nowSeconds))
      continue;
    const QelTrackRef track = found->second;
    tracks_.erase(found);
    cap_->removed(key);
    forgetRemoved(*track);
    changed = true;
  }
  if (changed) schedulePublish();
  if (end < keys->size()) {
    // A pause, not zero: the delay queue runs at once what is due while it runs.
    removal_ = environment_.delays->schedule(
        kRemovalPause, [this, keys = std::move(keys), end, nowSeconds] { removeSlice(keys, end, nowSeconds); });
    return;
  }
  // Many tracks fewer than at the end of an earlier pass (a flood's senders gone silent): their
  // memory goes back to the system instead of holding the process at its peak, once the published
  // lists and the views have let go of them too. Tracks removed while as many new ones came are no
  // drop: their places are taken, and returning memory would only walk the heap again.
  const size_t held = tracks_.size();
  if (held + kReleaseAfterRemovals <= mostHeldSinceRelease_) {
    mostHeldSinceRelease_ = held;
    environment_.delays->schedule(kReleaseDelay, [] { qelReleaseFreeMemorySoon(); });
  } else {
    mostHeldSinceRelease_ = std::max(mostHeldSinceRelease_, held);
  }
}

void QelTrackStore::forgetRemoved(const QelTrack& track) {
  budget_.changed(track.waypoints.size(), 0);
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
  tracks_.change(found).expired = true;
  schedulePublish();
}

std::vector<QelUuid> QelTrackStore::releaseCap() { return cap_->release(tracks_.size()); }

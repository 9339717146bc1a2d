// The thinning of heard tracks past the budget's share: at once while little was thinned lately,
// else queued and done a slice at a time on the main thread's next turns, so that however many
// tracks pass the share together no turn holds more than a few milliseconds of it.

#include <algorithm>
#include <utility>

#include "world/track_store.h"

void QelTrackStore::thinHeard(const std::string& key, QelTrack& track) {
  const double now = environment_.clock->now().sinceReference;
  if (now - thinnedFrom_ >= kRemovalPause || now < thinnedFrom_) {
    thinnedFrom_ = now;
    thinnedPoints_ = 0;
  }
  if (thinningQueue_.empty() && thinnedPoints_ + track.waypoints.size() <= kThinningSlicePoints) {
    thinnedPoints_ += track.waypoints.size();
    budget_.apply(track.waypoints, tracks_.size(), false, key);
    return;
  }
  if (!thinningQueued_.insert(key).second) return;
  thinningQueue_.push_back(key);
  if (thinning_) return;
  // A pause, not zero: the delay queue runs at once what is due while it runs.
  thinning_ = environment_.delays->schedule(kRemovalPause, [this] { thinSlice(); });
}

bool QelTrackStore::isSilent(const QelTrack& track, double now) {
  return track.expired || track.updated < now - track.expiryInterval();
}

void QelTrackStore::thinSlice() {
  thinning_.reset();
  if (isTerminating()) return;
  const double now = environment_.clock->now().sinceReference;
  size_t thinned = 0, points = 0;
  while (!thinningQueue_.empty() && points < kThinningSlicePoints) {
    const std::string key = std::move(thinningQueue_.front());
    thinningQueue_.pop_front();
    thinningQueued_.erase(key);
    // Removed meanwhile, or brought within the share by a pass or a higher share.
    const auto found = tracks_.find(key);
    if (found == tracks_.end() || !found->second || !budget_.isPast(found->second->waypoints))
      continue;
    const QelTrack& track = *found->second;
    const bool silent = isSilent(track, now);
    points += track.waypoints.size();
    budget_.apply(tracks_.change(found).waypoints, tracks_.size(), silent, key);
    ++thinned;
  }
  if (thinned > 0) schedulePublish();
  if (!thinningQueue_.empty())
    thinning_ = environment_.delays->schedule(kRemovalPause, [this] { thinSlice(); });
}

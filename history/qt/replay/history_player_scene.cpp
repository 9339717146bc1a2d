// The player's scene: places every entry at the replay time, keeps what did not move, and
// publishes the two track lists only when their (sighting, revision) lists changed.

#include <algorithm>

#include "history/qt/replay/history_player.h"

namespace {

constexpr int kExtraLookBack = 64;

}  // namespace

void QelHistoryPlayer::placeEntry(const QelHistoryPlayerEntry& entry, int windowId, bool wholePath,
                                  std::unordered_map<std::string, size_t>& senders,
                                  std::vector<Placed>& list) const {
  if (!wholePath && wholePathSighting_ && *wholePathSighting_ == entry.sighting.id) return;
  // The map filter comes before the one-per-sender rule: a hidden sighting never hides another.
  if (!mapFilter_.showsInternet && entry.isInternet) return;
  if (!mapFilter_.showsObjects && entry.isObject) return;
  if (entry.configId && mapFilter_.hiddenConfigs.contains(*entry.configId)) return;
  const auto placement = QelHistoryScene::place(entry, time_, int64_t(trailMinutes_) * 60000, wholePath);
  if (!placement) return;
  const auto [found, added] = senders.try_emplace(entry.sighting.sender, list.size());
  if (added) {
    list.push_back({&entry, *placement, windowId});
    return;
  }
  Placed& old = list[found->second];
  if (entry.sighting.tFirst >= old.entry->sighting.tFirst) old = {&entry, *placement, windowId};
}

void QelHistoryPlayer::rebuildScene() {
  std::vector<Placed> list;
  std::unordered_map<std::string, size_t> senders;
  if (active_) {
    list.reserve(active_->window.entries.size());
    senders.reserve(active_->window.entries.size());
    for (const auto& entry : active_->window.entries) placeEntry(entry, active_->id, false, senders, list);
  }
  if (wholePath_) placeEntry(*wholePath_, -1, true, senders, list);
  std::stable_sort(list.begin(), list.end(), [](const Placed& a, const Placed& b) {
    return a.entry->sighting.tFirst < b.entry->sighting.tFirst;
  });

  std::unordered_map<int64_t, std::shared_ptr<const Drawn>> drawn;
  std::unordered_map<std::string, int64_t> bySender;
  auto trails = std::make_shared<QelMapTrails>();
  drawn.reserve(list.size());
  bySender.reserve(list.size());
  trails->reserve(list.size());
  std::vector<Signature> currentSignature, expiredSignature;
  std::vector<QelTrackRef> current, expired;

  for (const Placed& placed : list) {
    const QelHistoryReplaySighting& sighting = placed.entry->sighting;
    const auto old = drawn_.find(sighting.id);
    std::shared_ptr<const Drawn> made;
    if (old != drawn_.end() && old->second->windowId == placed.windowId &&
        old->second->placement == placed.placement) {
      made = old->second;
    } else {
      auto fresh = std::make_shared<Drawn>();
      fresh->windowId = placed.windowId;
      fresh->placement = placed.placement;
      fresh->partialIndex = QelHistoryScene::extraIndex(sighting.points, placed.placement.last, kExtraLookBack);
      if (fresh->partialIndex) {
        // The extra of the same point from the same window was decoded already (or failed to).
        if (old != drawn_.end() && old->second->windowId == placed.windowId &&
            old->second->partialIndex == fresh->partialIndex)
          fresh->partial = old->second->partial;
        else
          fresh->partial = QelHistoryExtra::decode(*sighting.points[size_t(*fresh->partialIndex)].extra);
      }
      fresh->track = qelMakeTrackRef(QelHistoryScene::track("history-" + std::to_string(sighting.id),
                                                            *sighting.recordBox, sighting.points,
                                                            placed.placement, fresh->partial, ++nextRevision_));
      fresh->trail = QelHistoryScene::trail(sighting.points, placed.placement);
      made = std::move(fresh);
    }
    drawn.emplace(sighting.id, made);
    (*trails)[made->track->id] = made->trail;
    bySender[sighting.sender] = sighting.id;
    const Signature signature{sighting.id, made->track->revision};
    if (!made->placement.expired) {
      current.push_back(made->track);
      currentSignature.push_back(signature);
    } else {
      expired.push_back(made->track);
      expiredSignature.push_back(signature);
    }
  }

  drawn_ = std::move(drawn);
  drawnBySender_ = std::move(bySender);
  mapTrails_ = std::move(trails);
  builtTime_ = time_;
  bool currentChanged = false, expiredChanged = false;
  if (currentSignature != currentSignature_) {
    currentSignature_ = std::move(currentSignature);
    currentTracks_ = std::make_shared<const QelTrackList>(std::move(current));
    ++currentTracksRevision_;
    selectableTracks_.reset();
    currentChanged = true;
  }
  if (expiredSignature != expiredSignature_) {
    expiredSignature_ = std::move(expiredSignature);
    expiredTracks_ = std::make_shared<const QelTrackList>(std::move(expired));
    ++expiredTracksRevision_;
    selectableTracks_.reset();
    expiredChanged = true;
  }
  if (currentChanged) Q_EMIT currentTracksRevisionChanged();
  if (expiredChanged) Q_EMIT expiredTracksRevisionChanged();
  if (currentChanged || expiredChanged) Q_EMIT tracksPublished();
}

QelTrackSnapshot QelHistoryPlayer::tracksSortedForSelecting() const {
  if (!selectableTracks_) {
    auto list = std::make_shared<QelTrackList>();
    if (expiredTracks_) list->insert(list->end(), expiredTracks_->begin(), expiredTracks_->end());
    if (currentTracks_) list->insert(list->end(), currentTracks_->begin(), currentTracks_->end());
    std::stable_sort(list->begin(), list->end(),
                     [](const QelTrackRef& a, const QelTrackRef& b) { return a->updated > b->updated; });
    selectableTracks_ = std::move(list);
  }
  return selectableTracks_;
}

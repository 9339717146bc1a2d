// The player's scene: places every entry at the replay time, keeps what did not move, and
// publishes the two track lists only when their (sighting, revision) lists changed.

#include <algorithm>

#include "history/qt/replay/history_player.h"

namespace {

constexpr int kExtraLookBack = 64;

}  // namespace

void QelHistoryPlayer::placeEntry(const QelHistoryPlayerEntry& entry, int windowId, bool wholePath,
                                  uint32_t senderSlot, SenderPositions& senders,
                                  std::vector<Placed>& list) const {
  if (!wholePath && wholePathSighting_ && *wholePathSighting_ == entry.sighting.id) return;
  // The map filter comes before the one-per-sender rule: a hidden sighting never hides another.
  if (!mapFilter_.showsInternet && entry.isInternet) return;
  if (!mapFilter_.showsObjects && entry.isObject) return;
  if (entry.configId && mapFilter_.hiddenConfigs.contains(*entry.configId)) return;
  const auto placement = QelHistoryScene::place(entry, time_, int64_t(trailMinutes_) * 60000, wholePath);
  if (!placement) return;
  int32_t& position = senders[senderSlot];
  if (position < 0) {
    position = int32_t(list.size());
    list.push_back({&entry, *placement, windowId});
    return;
  }
  // Of two sightings of one sender the later-started one is drawn; of equal starts, the later placed.
  Placed& old = list[size_t(position)];
  if (entry.sighting.tFirst >= old.entry->sighting.tFirst) old = {&entry, *placement, windowId};
}

void QelHistoryPlayer::rebuildScene() {
  std::vector<Placed>& list = placedScratch_;
  list.clear();
  const size_t slots = active_ ? active_->slotOfSender.size() : 0;
  SenderPositions senders(slots + 1, -1);
  if (active_) {
    const auto& entries = active_->window.entries;
    list.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
      placeEntry(entries[i], active_->id, false, active_->senderSlots[i], senders, list);
  }
  if (wholePath_) {
    uint32_t slot = uint32_t(slots);  // a sender the window does not have
    if (active_) {
      const auto found = active_->slotOfSender.find(wholePath_->sighting.sender);
      if (found != active_->slotOfSender.end()) slot = found->second;
    }
    placeEntry(*wholePath_, -1, true, slot, senders, list);
  }
  std::stable_sort(list.begin(), list.end(), [](const Placed& a, const Placed& b) {
    return a.entry->sighting.tFirst < b.entry->sighting.tFirst;
  });

  std::vector<std::shared_ptr<const Drawn>>& made = madeScratch_;
  std::vector<const Drawn*>& previous = previousScratch_;
  made.clear();
  previous.clear();
  made.reserve(list.size());
  previous.reserve(list.size());
  std::vector<Signature> currentSignature, expiredSignature;
  std::vector<QelTrackRef> current, expired;

  for (const Placed& placed : list) {
    const QelHistoryReplaySighting& sighting = placed.entry->sighting;
    const auto oldFound = drawn_.find(sighting.id);
    const Drawn* old = oldFound == drawn_.end() ? nullptr : oldFound->second.get();
    previous.push_back(old);
    if (old && old->windowId == placed.windowId && old->placement == placed.placement) {
      made.push_back(oldFound->second);
    } else {
      auto fresh = std::make_shared<Drawn>();
      fresh->windowId = placed.windowId;
      fresh->placement = placed.placement;
      if (placed.entry->hasExtras)
        fresh->partialIndex = QelHistoryScene::extraIndex(sighting.points, placed.placement.last, kExtraLookBack);
      if (fresh->partialIndex) {
        // The extra of the same point from the same window was decoded already (or failed to).
        if (old && old->windowId == placed.windowId && old->partialIndex == fresh->partialIndex)
          fresh->partial = old->partial;
        else
          if (auto decoded = QelHistoryExtra::decode(*sighting.points[size_t(*fresh->partialIndex)].extra))
            fresh->partial = std::make_shared<const QelHistoryExtra>(std::move(*decoded));
      }
      fresh->track = qelMakeTrackRef(QelHistoryScene::track("history-" + std::to_string(sighting.id),
                                                            *sighting.recordBox, sighting.points,
                                                            placed.placement, fresh->partial.get(), ++nextRevision_));
      fresh->trail = QelHistoryScene::trail(sighting.points, placed.placement);
      made.push_back(std::move(fresh));
    }
    const Drawn& drawn = *made.back();
    const Signature signature{sighting.id, drawn.track->revision};
    if (!drawn.placement.expired) {
      current.push_back(drawn.track);
      currentSignature.push_back(signature);
    } else {
      expired.push_back(drawn.track);
      expiredSignature.push_back(signature);
    }
  }

  publishMaps(list, made, previous);
  made.clear();  // the scratch list must not keep tracks alive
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

void QelHistoryPlayer::publishMaps(const std::vector<Placed>& list,
                                   std::vector<std::shared_ptr<const Drawn>>& made,
                                   const std::vector<const Drawn*>& previous) {
  bool sameSightings = list.size() == drawnIds_.size() && mapTrails_;
  for (size_t i = 0; sameSightings && i < list.size(); ++i)
    sameSightings = list[i].entry->sighting.id == drawnIds_[i];

  if (sameSightings) {
    std::shared_ptr<QelMapTrails> trails;
    for (size_t i = 0; i < list.size(); ++i) {
      if (made[i].get() == previous[i]) continue;
      const int64_t id = list[i].entry->sighting.id;
      // A trail map the map view still holds is never changed under it.
      if (!trails)
        trails = mapTrails_.use_count() == 1 ? std::const_pointer_cast<QelMapTrails>(mapTrails_)
                                              : std::make_shared<QelMapTrails>(*mapTrails_);
      if (previous[i]->track->id != made[i]->track->id) trails->erase(previous[i]->track->id);
      (*trails)[made[i]->track->id] = made[i]->trail;
      drawn_[id] = std::move(made[i]);
    }
    if (trails) mapTrails_ = std::move(trails);
    return;
  }

  std::unordered_map<int64_t, std::shared_ptr<const Drawn>> drawn;
  std::unordered_map<std::string, int64_t> bySender;
  auto trails = std::make_shared<QelMapTrails>();
  drawn.reserve(list.size());
  bySender.reserve(list.size());
  trails->reserve(list.size());
  drawnIds_.clear();
  drawnIds_.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const QelHistoryReplaySighting& sighting = list[i].entry->sighting;
    (*trails)[made[i]->track->id] = made[i]->trail;
    bySender[sighting.sender] = sighting.id;
    drawnIds_.push_back(sighting.id);
    drawn.emplace(sighting.id, std::move(made[i]));
  }
  drawn_ = std::move(drawn);
  drawnBySender_ = std::move(bySender);
  mapTrails_ = std::move(trails);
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

// The player's scene: places every entry at the replay time, keeps what did not move, and
// publishes the two track lists only when their (sighting, revision) lists changed.

#include "history/qt/replay/history_player_scene.h"

#include <algorithm>

#include "history/qt/replay/history_player.h"

namespace {

constexpr int kExtraLookBack = 64;

}  // namespace

void QelHistoryPlayerScene::setMapFilter(QelHistoryMapFilter filter) {
  if (filter == mapFilter_) return;
  mapFilter_ = std::move(filter);
  // The filter is applied while placing, so a change needs a rebuild but no new read.
  rebuild();
}

void QelHistoryPlayerScene::setWholePathSighting(std::optional<int64_t> id) {
  if (id == wholePathSighting_) return;
  wholePathSighting_ = id;
  Q_EMIT player_.wholePathSightingChanged();
}

void QelHistoryPlayerScene::showWholePath(QelHistoryReplaySighting sighting) {
  const int64_t id = sighting.id;
  auto entry = QelHistoryPlayerEntry::make(std::move(sighting));
  // A sighting without an entry leaves the whole path shown before as it is.
  if (!entry) return;
  wholePath_ = std::move(entry);
  // A new number for each path shown, so that a changed placement is not built on a track and
  // trail made from another path's points.
  ++wholePathsShown_;
  // The old value belongs to the points of the path before.
  wholePathNear_ = {};
  // Set before the rebuild, because placeEntry() uses the id to leave out the window's own entry
  // of this sighting.
  setWholePathSighting(id);
  rebuild();
}

void QelHistoryPlayerScene::hideWholePath() {
  if (!wholePath_) return;
  wholePath_.reset();
  // With the id gone, the rebuild can draw the window's own entry of this sighting again.
  setWholePathSighting(std::nullopt);
  rebuild();
}

std::optional<int64_t> QelHistoryPlayerScene::drawnSighting(const std::string& sender) const {
  const auto found = drawnBySender_.find(sender);
  if (found == drawnBySender_.end()) return std::nullopt;
  return found->second;
}

void QelHistoryPlayerScene::placeEntry(const QelHistoryPlayerEntry& entry, int windowId,
                                       int64_t madeFrom, bool wholePath, uint32_t senderSlot,
                                       QelHistoryScene::Near& near, SenderPositions& senders,
                                       std::vector<Placed>& list) const {
  // The whole path stands in for the window's entry of the same sighting; both would otherwise be
  // placed.
  if (!wholePath && wholePathSighting_ && *wholePathSighting_ == entry.sighting.id) return;
  // The map filter comes before the one-per-sender rule: a hidden sighting never hides another.
  if (!mapFilter_.showsInternet && entry.isInternet) return;
  if (!mapFilter_.showsObjects && entry.isObject) return;
  if (entry.configId && mapFilter_.hiddenConfigs.contains(*entry.configId)) return;
  const QelHistoryPlayerClock& clock = player_.clock_;
  const auto placement = QelHistoryScene::place(entry, clock.time(), int64_t(clock.trailMinutes()) * 60000,
                                                wholePath, &near);
  // An entry that is not drawn at this time takes no sender slot, so it cannot displace another
  // sighting of its sender.
  if (!placement) return;
  int32_t& position = senders[senderSlot];
  if (position < 0) {
    position = int32_t(list.size());
    list.push_back({&entry, *placement, windowId, madeFrom, entry.sighting.tFirst});
    return;
  }
  // Of two sightings of one sender the later-started one is drawn; of equal starts, the later placed.
  Placed& old = list[size_t(position)];
  // The winner overwrites the loser where it stands, so the slot's position stays right. If
  // sightings of one sender start at 10:00 and 12:00 and both can be drawn at 12:30, only the
  // second stays in the list.
  if (entry.sighting.tFirst >= old.tFirst)
    old = {&entry, *placement, windowId, madeFrom, entry.sighting.tFirst};
}

// Works in three steps: place the entries into a list ordered by start, reuse or make a drawing
// for each, then publish what changed. Signals come last.
void QelHistoryPlayerScene::rebuild() {
  const std::shared_ptr<QelHistoryPlayerWindows::Loaded>& active = player_.windows_.active();
  std::vector<Placed>& list = scratch_.placed;
  list.clear();
  const size_t slots = active ? active->window.slotOfSender.size() : 0;
  SenderPositions& senders = scratch_.senders;
  // One slot more than the window has senders: with three senders, slots 0 to 2 are theirs and
  // slot 3 is for a whole path whose sender is not among them.
  senders.assign(slots + 1, -1);
  if (active) {
    QelHistoryPlayerWindows::Loaded& loaded = *active;
    const auto& entries = loaded.window.entries;
    // One per entry, kept with the loaded window, so that an entry meets its own again at the next
    // rebuild.
    loaded.near.resize(entries.size());
    list.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
      placeEntry(entries[i], loaded.id, loaded.id, false, loaded.window.senderSlots[i],
                 loaded.near[i], senders, list);
  }
  if (wholePath_) {
    uint32_t slot = uint32_t(slots);  // a sender the window does not have
    if (active) {
      const auto found = active->window.slotOfSender.find(wholePath_->sighting.sender);
      if (found != active->window.slotOfSender.end()) slot = found->second;
    }
    // The first path shown is made from -1, the second from -2. Using the window's slot for a
    // known sender keeps the rule of one sighting per sender.
    placeEntry(*wholePath_, -1, -wholePathsShown_, true, slot, wholePathNear_, senders, list);
  }
  // The window's order is by start already; only a sender's later sighting or the whole path
  // can stand out of it. Otherwise (start, place) pairs are sorted, which needs no room of its own.
  const auto byStart = [](const Placed& a, const Placed& b) { return a.tFirst < b.tFirst; };
  if (!std::is_sorted(list.begin(), list.end(), byStart)) {
    std::vector<std::pair<int64_t, size_t>>& order = scratch_.order;
    order.clear();
    order.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) order.emplace_back(list[i].tFirst, i);
    // The place breaks ties, so equal starts keep their order: starts 50, 20, 50 become (20, 1),
    // (50, 0), (50, 2).
    std::sort(order.begin(), order.end());
    std::vector<Placed>& sorted = scratch_.sorted;
    sorted.clear();
    sorted.reserve(list.size());
    for (const auto& [start, i] : order) sorted.push_back(list[i]);
    // Swapping leaves both lists their room for the next rebuild.
    list.swap(sorted);
  }

  std::vector<std::shared_ptr<const Drawn>>& made = scratch_.made;
  std::vector<std::shared_ptr<const Drawn>*>& previous = scratch_.previous;
  made.clear();
  previous.clear();
  made.reserve(list.size());
  previous.reserve(list.size());
  std::vector<Signature>& currentSignature = scratch_.currentSignature;
  std::vector<Signature>& expiredSignature = scratch_.expiredSignature;
  currentSignature.clear();
  expiredSignature.clear();

  for (const Placed& placed : list) {
    const QelHistoryReplaySighting& sighting = placed.entry->sighting;
    const auto oldFound = drawn_.find(sighting.id);
    const Drawn* old = oldFound == drawn_.end() ? nullptr : oldFound->second.get();
    // Points at the value inside drawn_, which must stay unchanged until publishMaps() has used
    // it.
    previous.push_back(old ? &oldFound->second : nullptr);
    // A placement refers to the points of one entry, so an equal placement from another window
    // does not prove an equal drawing.
    if (old && old->windowId == placed.windowId && old->placement == placed.placement) {
      made.push_back(oldFound->second);
    } else {
      // Made from the same entry object: its track and trail are a start for the new ones.
      const Drawn* earlier = old && old->madeFrom == placed.madeFrom ? old : nullptr;
      auto fresh = std::make_shared<Drawn>();
      fresh->windowId = placed.windowId;
      fresh->madeFrom = placed.madeFrom;
      fresh->placement = placed.placement;
      if (placed.entry->hasExtras)
        fresh->partialIndex = QelHistoryScene::extraIndex(sighting.points, placed.placement.last, kExtraLookBack);
      if (fresh->partialIndex) {
        // The extra of the same point of the same entry was decoded already (or failed to).
        if (earlier && earlier->partialIndex == fresh->partialIndex)
          fresh->partial = earlier->partial;
        else
          if (auto decoded = QelHistoryExtra::decode(*sighting.points[size_t(*fresh->partialIndex)].extra))
            fresh->partial = std::make_shared<const QelHistoryExtra>(std::move(*decoded));
      }
      // The shared pointers are compared, not the contents. An earlier track made with another
      // extra is no start for this one, as it could carry over that extra's values.
      const QelTrack* earlierTrack =
          earlier && earlier->partial == fresh->partial ? &earlier->track : nullptr;
      // Each new drawing takes the next revision, which is what makes its signature differ from
      // the last one and gets its list published.
      fresh->track = QelHistoryScene::track("history-" + std::to_string(sighting.id),
                                            *sighting.recordBox, sighting.points, placed.placement,
                                            fresh->partial.get(), ++nextRevision_, earlierTrack);
      fresh->trail = earlier ? QelHistoryScene::trail(sighting.points, placed.placement,
                                                      &*earlier->trail, &earlier->placement)
                             : QelHistoryScene::trail(sighting.points, placed.placement);
      made.push_back(std::move(fresh));
    }
    // The signature goes to the list the drawing belongs to, so a sighting that expires changes
    // both lists.
    const Drawn& drawn = *made.back();
    (drawn.placement.expired ? expiredSignature : currentSignature)
        .push_back({sighting.id, drawn.track.revision});
  }

  // A list is made only when it changed: a standstill copies no reference.
  const bool currentChanged = currentSignature != currentSignature_;
  const bool expiredChanged = expiredSignature != expiredSignature_;
  std::shared_ptr<QelTrackList> current, expired;
  if (currentChanged) {
    current = std::make_shared<QelTrackList>();
    current->reserve(currentSignature.size());
  }
  if (expiredChanged) {
    expired = std::make_shared<QelTrackList>();
    expired->reserve(expiredSignature.size());
  }
  // For a list that did not change, into is null and its drawings are passed over.
  if (current || expired)
    for (const auto& drawn : made)
      if (const auto& into = drawn->placement.expired ? expired : current)
        into->push_back(trackOf(drawn));

  // This can move drawings out of made, so the track lists above have to be filled first.
  publishMaps(list, made, previous);
  made.clear();  // the scratch list must not keep tracks alive
  builtTime_ = player_.clock_.time();
  if (currentChanged) {
    // The old signatures go back to the scratch lists, which keep their room.
    std::swap(currentSignature_, currentSignature);
    currentTracks_ = std::move(current);
    ++currentTracksRevision_;
    // The list for selecting is merged from both lists, so a change of either one drops it.
    selectableTracks_.reset();
  }
  if (expiredChanged) {
    std::swap(expiredSignature_, expiredSignature);
    expiredTracks_ = std::move(expired);
    ++expiredTracksRevision_;
    selectableTracks_.reset();
  }
  // Emitted after everything is stored, so a slot reads tracks, trails and revisions of one scene.
  // A slot that causes another rebuild finds the scratch lists no longer in use.
  if (currentChanged) Q_EMIT player_.currentTracksRevisionChanged();
  if (expiredChanged) Q_EMIT player_.expiredTracksRevisionChanged();
  if (currentChanged || expiredChanged) Q_EMIT player_.tracksPublished();
}

void QelHistoryPlayerScene::publishMaps(const std::vector<Placed>& list,
                                        std::vector<std::shared_ptr<const Drawn>>& made,
                                        const std::vector<std::shared_ptr<const Drawn>*>& previous) {
  // Without a trail map yet, the full path below runs even for an empty list, so mapTrails_ is set
  // after the first rebuild.
  bool sameSightings = list.size() == drawnIds_.size() && mapTrails_;
  for (size_t i = 0; sameSightings && i < list.size(); ++i)
    sameSightings = list[i].entry->sighting.id == drawnIds_[i];

  if (sameSightings) {
    std::shared_ptr<QelMapTrails> trails;
    for (size_t i = 0; i < list.size(); ++i) {
      // The same sightings were drawn last time, so each has its earlier drawing.
      std::shared_ptr<const Drawn>& slot = *previous[i];
      // Drawings that were kept need no update; if all were kept, the trail map is not even
      // copied.
      if (made[i] == slot) continue;
      // A trail map the map view still holds is never changed under it.
      if (!trails)
        trails = mapTrails_.use_count() == 1 ? std::const_pointer_cast<QelMapTrails>(mapTrails_)
                                              : std::make_shared<QelMapTrails>(*mapTrails_);
      // Drawings of the same entry have the same track id.
      if (slot->madeFrom != made[i]->madeFrom && slot->track.id != made[i]->track.id)
        trails->erase(slot->track.id);
      // The trail is taken before the next line empties made[i].
      trails->set(made[i]->track.id, trailOf(made[i]));
      // The slot lies inside drawn_, so this updates that map in place. The ids and senders stay
      // valid because the sightings are the same.
      slot = std::move(made[i]);
    }
    if (trails) mapTrails_ = std::move(trails);
    return;
  }

  // The maps are built anew and then replaced, so sightings that left the scene drop out, and a
  // holder of the old trail map keeps it unchanged.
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
    trails->set(made[i]->track.id, trailOf(made[i]));
    bySender[sighting.sender] = sighting.id;
    drawnIds_.push_back(sighting.id);
    drawn.emplace(sighting.id, std::move(made[i]));
  }
  // The pointers in the scratch list of previous drawings end here; the next rebuild clears them
  // before use.
  drawn_ = std::move(drawn);
  drawnBySender_ = std::move(bySender);
  mapTrails_ = std::move(trails);
}

// Fills a mutable cache although it is const, so it too belongs on the main thread.
QelTrackSnapshot QelHistoryPlayerScene::tracksSortedForSelecting() const {
  if (!selectableTracks_) {
    auto list = std::make_shared<QelTrackList>();
    // Either list is null until its signature first changes; with both null the result is an empty
    // list, not null.
    if (expiredTracks_) list->insert(list->end(), expiredTracks_->begin(), expiredTracks_->end());
    if (currentTracks_) list->insert(list->end(), currentTracks_->begin(), currentTracks_->end());
    // The sort is stable, so of tracks updated at the same time the expired ones come before the
    // current ones.
    std::stable_sort(list->begin(), list->end(),
                     [](const QelTrackRef& a, const QelTrackRef& b) { return a->updated > b->updated; });
    selectableTracks_ = std::move(list);
  }
  return selectableTracks_;
}

// A publication that follows what changed: the changed slots' published versions are replaced,
// removed or inserted in the kept lists, so one changed report costs a few binary searches
// instead of a rebuild of every list, and a round in which every track changed refills the lists
// from the kept order without a sort or a look-up by key.

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "common/serial_queue.h"
#include "world/track_publication.h"

namespace track_publication_detail {

QelSerialQueue& releaseQueue();

namespace {

// One slot's published version before and after (either may be null), and what the order and
// the lists read of them.
struct Change {
  QelTrackRef before;
  QelTrackRef after;
  bool wasExpired = false;
  bool nowExpired = false;
  bool keepsPlace = false;  // same place in the drawing order
  bool sameRevision = false;
};

// What one list loses and gains, in its own order.
struct ListEdit {
  std::vector<std::pair<QelTrackRef, QelTrackRef>> replaced;  // same place in the order
  std::vector<QelTrackRef> removed;
  std::vector<QelTrackRef> inserted;
  bool observable = false;  // the list differs beyond equal copies of a track

  bool empty() const { return replaced.empty() && removed.empty() && inserted.empty(); }
  size_t size() const { return replaced.size() + removed.size() + inserted.size(); }
};

// Up to this many changes are edited into the lists one by one with binary searches; more refill
// them from the kept order.
constexpr size_t kLargestSmallEdit = 64;

// Two versions of a track that read the same. A changed track has a new revision, so that is
// compared first, before the points.
bool sameTrack(const QelTrack& a, const QelTrack& b) {
  return a.revision == b.revision && a == b;
}

// `observing`: whether the edit tells if the list differs observably (the revisions need it).
ListEdit editFor(const std::vector<Change>& changes, bool (*belongs)(const QelTrack&),
                 bool observing = true) {
  ListEdit edit;
  for (const Change& change : changes) {
    const bool wasIn = change.before && belongs(*change.before);
    const bool isIn = change.after && belongs(*change.after);
    if (wasIn && isIn && change.keepsPlace) {
      edit.replaced.emplace_back(change.before, change.after);
      if (observing && !edit.observable &&
          !(change.sameRevision && sameTrack(*change.before, *change.after)))
        edit.observable = true;
      continue;
    }
    if (wasIn) edit.removed.push_back(change.before);
    if (isIn) edit.inserted.push_back(change.after);
    if (wasIn || isIn) edit.observable = true;
  }
  return edit;
}

// The position of `track` in `list`, or end.
template <typename Less>
QelTrackList::iterator find(QelTrackList& list, const QelTrackRef& track, Less less) {
  const auto refLess = [&](const QelTrackRef& a, const QelTrackRef& b) { return less(*a, *b); };
  auto [first, last] = std::equal_range(list.begin(), list.end(), track, refLess);
  const auto found = std::find(first, last, track);
  return found == last ? list.end() : found;
}

template <typename Less>
void applySmall(QelTrackList& list, ListEdit& edit, Less less, std::vector<QelTrackRef>& let) {
  for (auto& [before, after] : edit.replaced) {
    const auto at = find(list, before, less);
    if (at == list.end()) continue;
    let.push_back(std::exchange(*at, std::move(after)));
  }
  for (const QelTrackRef& before : edit.removed) {
    const auto at = find(list, before, less);
    if (at == list.end()) continue;
    let.push_back(std::move(*at));
    list.erase(at);
  }
  const auto refLess = [&](const QelTrackRef& a, const QelTrackRef& b) { return less(*a, *b); };
  for (QelTrackRef& after : edit.inserted)
    list.insert(std::upper_bound(list.begin(), list.end(), after, refLess), std::move(after));
}

// Applies `edit` to the published `snapshot`: where it is, when no reader holds it any more,
// else to a copy (the old list goes to `letLists`).
template <typename Less>
void applyEdit(QelTrackSnapshot& snapshot, ListEdit edit, Less less, std::vector<QelTrackRef>& let,
               QelTrackPublication::Lists& letLists, QelTrackSnapshot QelTrackPublication::Lists::*slot) {
  if (edit.empty()) return;
  std::shared_ptr<QelTrackList> list;
  if (snapshot.use_count() == 1) {
    // Sole owner of a list made non-const (std::make_shared<QelTrackList>): changing it is sound.
    list = std::const_pointer_cast<QelTrackList>(snapshot);
  } else {
    list = std::make_shared<QelTrackList>(*snapshot);
    letLists.*slot = snapshot;
  }
  applySmall(*list, edit, less, let);
  snapshot = std::move(list);
}

// How far ahead the passes over many tracks ask for the next tracks' memory: each track lies
// elsewhere, and waiting for one after the other costs more than the work on them.
constexpr size_t kReadAhead = 8;

// Asks for what a publication reads of `track`: its reference count and its identity, the
// fields the filter reads, and its expiry and revision further on.
void readAhead(const QelTrack* track) {
  if (!track) return;
  __builtin_prefetch(reinterpret_cast<const char*>(track) - 16);
  __builtin_prefetch(&track->sender);
  __builtin_prefetch(&track->configId);
  __builtin_prefetch(&track->station);
  __builtin_prefetch(&track->expired);
  __builtin_prefetch(&track->revision);
}

bool isCurrent(const QelTrack& track) { return !track.expired; }
bool isExpired(const QelTrack& track) { return track.expired; }
bool isAny(const QelTrack&) { return true; }

}  // namespace
}  // namespace track_publication_detail

bool QelTrackPublication::publish(QelTrackTable& table, const Filter& filter) {
  const std::vector<QelTrackTable::Slot> changed = table.takeChanged();
  bool currentChanged = false;
  bool expiredChanged = false;
  if (rebuildWhole_ || senderShared_ || publishedGeneration_ != table.generation() ||
      publishedFilter_ != filter ||
      !publishChanges(table, filter, changed, currentChanged, expiredChanged)) {
    return publishWhole(table, filter);
  }
  if (currentChanged) ++currentRevision_;
  if (expiredChanged) ++expiredRevision_;
  if (currentChanged && environment_.currentTracksChanged) environment_.currentTracksChanged();
  if (expiredChanged && environment_.expiredTracksChanged) environment_.expiredTracksChanged();
  return currentChanged || expiredChanged;
}

void QelTrackPublication::place(QelTrackTable::Slot slot, const QelTrackRef& track) {
  Placed& placed = placed_[slot];
  placed.created = track ? track->created.sinceReference : 0;
  placed.revision = track ? track->revision : 0;
  placed.expired = track && track->expired;
  if (!track)
    placed.sender.clear();
  else if (placed.sender != track->sender)
    placed.sender = track->sender;
}

bool QelTrackPublication::slotDrawsBefore(QelTrackTable::Slot a, QelTrackTable::Slot b) const {
  // The creation time kept beside the slot decides first, without reading the tracks.
  if (placed_[a].created != placed_[b].created) return placed_[a].created < placed_[b].created;
  return drawsBefore(*bySlot_[a], *bySlot_[b]);
}

void QelTrackPublication::reorder(std::vector<QelTrackTable::Slot> inserted, bool anyLeaving) {
  using track_publication_detail::kLargestSmallEdit;
  const auto less = [this](QelTrackTable::Slot a, QelTrackTable::Slot b) {
    return slotDrawsBefore(a, b);
  };
  if (anyLeaving) {
    std::erase_if(order_, [this](QelTrackTable::Slot slot) {
      return std::exchange(placed_[slot].leaving, false);
    });
  }
  if (inserted.size() <= kLargestSmallEdit) {
    for (const QelTrackTable::Slot slot : inserted)
      order_.insert(std::upper_bound(order_.begin(), order_.end(), slot, less), slot);
    return;
  }
  std::sort(inserted.begin(), inserted.end(), less);
  std::vector<QelTrackTable::Slot> merged;
  merged.reserve(order_.size() + inserted.size());
  std::merge(order_.begin(), order_.end(), inserted.begin(), inserted.end(),
             std::back_inserter(merged), less);
  order_ = std::move(merged);
}

bool QelTrackPublication::publishWhole(const QelTrackTable& table, const Filter& filter) {
  using track_publication_detail::releaseQueue;
  // One pass over the rows makes the index by slot and the order, and the lists follow the order.
  std::vector<QelTrackRef> bySlot(table.slotCount());
  placed_.assign(table.slotCount(), Placed{});
  order_.clear();
  for (auto row = table.begin(); row != table.end(); ++row) {
    const QelTrackRef& track = row->second;
    if (!track || !filter.admits(*track)) continue;
    bySlot[row.slot()] = track;
    order_.push_back(row.slot());
  }
  release(std::exchange(bySlot_, std::move(bySlot)));
  for (const QelTrackTable::Slot slot : order_) place(slot, bySlot_[slot]);
  std::sort(order_.begin(), order_.end(), [this](QelTrackTable::Slot a, QelTrackTable::Slot b) {
    return slotDrawsBefore(a, b);
  });

  Lists lists = listsInOrder();
  senderShared_ = lists.bySender->size() != order_.size();
  publishedFilter_ = filter;
  publishedGeneration_ = table.generation();
  rebuildWhole_ = false;
  return apply(std::move(lists));
}

QelTrackPublication::Lists QelTrackPublication::listsInOrder() const {
  using track_publication_detail::kReadAhead;
  // One pass in drawing order: each track is read once and lands in its three lists and the
  // sender map while it is at hand.
  size_t expiredCount = 0;
  for (const QelTrackTable::Slot slot : order_) expiredCount += placed_[slot].expired;
  auto bySender = std::make_shared<QelTrackSenderMap>();
  bySender->reserve(order_.size());
  auto current = std::make_shared<QelTrackList>();
  auto expired = std::make_shared<QelTrackList>();
  auto selecting = std::make_shared<QelTrackList>(order_.size());
  current->reserve(order_.size() - expiredCount);
  expired->reserve(expiredCount);
  size_t last = order_.size();
  for (size_t i = 0; i < order_.size(); ++i) {
    if (i + kReadAhead < order_.size()) {
      const QelTrackTable::Slot ahead = order_[i + kReadAhead];
      __builtin_prefetch(reinterpret_cast<const char*>(bySlot_[ahead].get()) - 16);
      __builtin_prefetch(&bySlot_[ahead]->sender);
      __builtin_prefetch(&placed_[ahead]);
    }
    const QelTrackTable::Slot slot = order_[i];
    const QelTrackRef& track = bySlot_[slot];
    // A later track of the same sender replaces an earlier one.
    bySender->put(track);
    (placed_[slot].expired ? *expired : *current).push_back(track);
    (*selecting)[--last] = track;
  }
  return {std::move(current), std::move(expired), std::move(selecting), std::move(bySender)};
}

bool QelTrackPublication::publishChanges(const QelTrackTable& table, const Filter& filter,
                                         const std::vector<QelTrackTable::Slot>& changed,
                                         bool& currentChanged, bool& expiredChanged) {
  using namespace track_publication_detail;
  if (changed.empty()) return true;
  bySlot_.resize(table.slotCount());
  placed_.resize(table.slotCount());
  std::vector<Change> changes;
  changes.reserve(changed.size());
  std::vector<QelTrackTable::Slot> inserted;
  bool anyLeaving = false;
  for (size_t i = 0; i < changed.size(); ++i) {
    if (i + kReadAhead < changed.size()) {
      readAhead(table.row(changed[i + kReadAhead]).second.get());
      __builtin_prefetch(&placed_[changed[i + kReadAhead]]);
    }
    const QelTrackTable::Slot slot = changed[i];
    const QelTrackRef& row = table.row(slot).second;
    QelTrackRef after = row && filter.admits(*row) ? row : nullptr;
    QelTrackRef& published = bySlot_[slot];
    if (published == after) continue;
    Placed& placed = placed_[slot];
    Change change;
    change.wasExpired = placed.expired;
    // Only a sender shared by two tracks would let the id decide the order, and then the table
    // is published whole. What the order reads of the version before is kept beside the slot.
    change.keepsPlace = published && after && placed.created == after->created.sinceReference &&
                        placed.sender == after->sender;
    change.sameRevision = published && after && placed.revision == after->revision;
    if (!change.keepsPlace) {
      if (published) {
        placed.leaving = true;
        anyLeaving = true;
      }
      if (after) inserted.push_back(slot);
    }
    change.before = std::exchange(published, after);
    change.after = std::move(after);
    place(slot, change.after);
    change.nowExpired = placed.expired;
    changes.push_back(std::move(change));
  }
  if (changes.empty()) return true;

  std::vector<QelTrackRef> let;
  let.reserve(changes.size());
  Lists letLists;
  if (changes.size() > kLargestSmallEdit) {
    reorder(std::move(inserted), anyLeaving);
    Lists lists = listsInOrder();
    // Two published tracks of one sender: which one the map holds depends on the order.
    if (lists.bySender->size() != order_.size()) return false;
    // Which lists differ: a track that kept its place and its list differs only when it reads
    // differently; any other change touches the lists it left and joined.
    for (const Change& change : changes) {
      const bool isExpiredNow = change.nowExpired;
      if (change.before && change.after && change.keepsPlace && change.wasExpired == isExpiredNow) {
        if (!(change.sameRevision && sameTrack(*change.before, *change.after)))
          (isExpiredNow ? expiredChanged : currentChanged) = true;
        continue;
      }
      if (change.before) (change.wasExpired ? expiredChanged : currentChanged) = true;
      if (change.after) (isExpiredNow ? expiredChanged : currentChanged) = true;
    }
    // The lists replaced still hold the versions before: they are released with them.
    letLists = std::exchange(lists_, std::move(lists));
  } else {
    // The sender map first: two published tracks of one sender (under different keys) make the
    // table go whole, since which one the map holds depends on the order.
    std::shared_ptr<QelTrackSenderMap> bySender;
    if (lists_.bySender.use_count() == 1) {
      bySender = std::const_pointer_cast<QelTrackSenderMap>(lists_.bySender);
    } else {
      bySender = std::make_shared<QelTrackSenderMap>(*lists_.bySender);
      letLists.bySender = lists_.bySender;
    }
    lists_.bySender = bySender;
    bool shared = false;
    for (const Change& change : changes) {
      if (change.before && (!change.after || change.before->sender != change.after->sender))
        bySender->remove(change.before);
      if (!change.after) continue;
      QelTrackRef replaced = bySender->put(change.after);
      if (replaced && replaced != change.before) shared = true;
      // The map's own reference to the version before goes with the other let go of.
      if (replaced) let.push_back(std::move(replaced));
    }
    if (shared) {
      release(std::move(letLists));
      return false;
    }
    reorder(std::move(inserted), anyLeaving);

    const auto drawing = [](const QelTrack& a, const QelTrack& b) { return drawsBefore(a, b); };
    const auto selecting = [](const QelTrack& a, const QelTrack& b) { return drawsBefore(b, a); };
    ListEdit current = editFor(changes, isCurrent);
    ListEdit expired = editFor(changes, isExpired);
    currentChanged = current.observable;
    expiredChanged = expired.observable;
    applyEdit(lists_.current, std::move(current), drawing, let, letLists, &Lists::current);
    applyEdit(lists_.expired, std::move(expired), drawing, let, letLists, &Lists::expired);
    applyEdit(lists_.selecting, editFor(changes, isAny, false), selecting, let, letLists,
              &Lists::selecting);
  }
  for (Change& change : changes)
    if (change.before) let.push_back(std::move(change.before));
  release(std::move(let));
  release(std::move(letLists));
  return true;
}

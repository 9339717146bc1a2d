// A publication that follows what changed: the noted keys' published versions are replaced,
// removed or inserted in the kept lists, so one changed report costs a few binary searches
// instead of a rebuild of every list.

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/serial_queue.h"
#include "world/track_publication.h"

namespace track_publication_detail {

QelSerialQueue& releaseQueue();

namespace {

// One key's published version before and after (either may be null).
struct Change {
  QelTrackRef before;
  QelTrackRef after;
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

// More changed keys than the table's size divided by this publish the table whole.
constexpr size_t kLargestChangedShare = 8;

// Up to this many edits are applied one by one with binary searches; more in one pass.
constexpr size_t kLargestSmallEdit = 64;

// Two versions of a track that read the same. A changed track has a new revision, so that is
// compared first, before the points.
bool sameTrack(const QelTrack& a, const QelTrack& b) {
  return a.revision == b.revision && a == b;
}

// `observing`: whether the edit tells if the list differs observably (the revisions need it).
template <typename Less>
ListEdit editFor(const std::vector<Change>& changes, bool (*belongs)(const QelTrack&), Less less,
                 bool observing = true) {
  ListEdit edit;
  for (const Change& change : changes) {
    const bool wasIn = change.before && belongs(*change.before);
    const bool isIn = change.after && belongs(*change.after);
    if (wasIn && isIn && !less(*change.before, *change.after) &&
        !less(*change.after, *change.before)) {
      edit.replaced.emplace_back(change.before, change.after);
      if (observing && !edit.observable && !sameTrack(*change.before, *change.after))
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

template <typename Less>
void applyLarge(QelTrackList& list, ListEdit& edit, Less less, std::vector<QelTrackRef>& let) {
  std::unordered_map<const QelTrack*, QelTrackRef> replacing;
  replacing.reserve(edit.replaced.size());
  for (auto& [before, after] : edit.replaced) replacing.emplace(before.get(), std::move(after));
  std::unordered_set<const QelTrack*> removing;
  removing.reserve(edit.removed.size());
  for (const QelTrackRef& before : edit.removed) removing.insert(before.get());

  QelTrackList kept;
  kept.reserve(list.size() + edit.inserted.size() - edit.removed.size());
  for (QelTrackRef& track : list) {
    if (const auto found = replacing.find(track.get()); found != replacing.end()) {
      let.push_back(std::move(track));
      kept.push_back(std::move(found->second));
    } else if (removing.contains(track.get())) {
      let.push_back(std::move(track));
    } else {
      kept.push_back(std::move(track));
    }
  }
  const auto refLess = [&](const QelTrackRef& a, const QelTrackRef& b) { return less(*a, *b); };
  std::sort(edit.inserted.begin(), edit.inserted.end(), refLess);
  list.clear();
  list.reserve(kept.size() + edit.inserted.size());
  std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
             std::make_move_iterator(edit.inserted.begin()),
             std::make_move_iterator(edit.inserted.end()), std::back_inserter(list), refLess);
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
  if (edit.size() <= kLargestSmallEdit)
    applySmall(*list, edit, less, let);
  else
    applyLarge(*list, edit, less, let);
  snapshot = std::move(list);
}

bool isCurrent(const QelTrack& track) { return !track.expired; }
bool isExpired(const QelTrack& track) { return track.expired; }
bool isAny(const QelTrack&) { return true; }

}  // namespace
}  // namespace track_publication_detail

bool QelTrackPublication::publish(const QelTrackTable& table, const Filter& filter) {
  bool currentChanged = false;
  bool expiredChanged = false;
  if (rebuildWhole_ || senderShared_ || publishedFilter_ != filter ||
      !publishChanges(table, filter, currentChanged, expiredChanged)) {
    Lists lists = build(table, filter);
    senderShared_ = lists.bySender->size() != lists.selecting->size();
    publishWhole(table, filter);
    return apply(std::move(lists));
  }
  if (currentChanged) ++currentRevision_;
  if (expiredChanged) ++expiredRevision_;
  if (currentChanged && environment_.currentTracksChanged) environment_.currentTracksChanged();
  if (expiredChanged && environment_.expiredTracksChanged) environment_.expiredTracksChanged();
  return currentChanged || expiredChanged;
}

void QelTrackPublication::publishWhole(const QelTrackTable& table, const Filter& filter) {
  using track_publication_detail::releaseQueue;
  // The index is brought up to date where it is: a key kept keeps its node. What it let go of,
  // and the noted keys (a node per changed track), are freed on the release queue.
  std::vector<QelTrackRef> let;
  for (const auto& [key, track] : table) {
    QelTrackRef published = track && filter.admits(*track) ? track : nullptr;
    auto [entry, added] = publishedByKey_.try_emplace(key, published);
    if (!added && entry->second != published)
      let.push_back(std::exchange(entry->second, std::move(published)));
  }
  if (publishedByKey_.size() != table.size()) {
    for (auto entry = publishedByKey_.begin(); entry != publishedByKey_.end();) {
      if (table.contains(entry->first)) {
        ++entry;
        continue;
      }
      if (entry->second) let.push_back(std::move(entry->second));
      entry = publishedByKey_.erase(entry);
    }
  }
  release(std::move(let));
  releaseQueue().async([keys = std::exchange(changedKeys_, {})]() mutable { keys = {}; });
  publishedFilter_ = filter;
  rebuildWhole_ = false;
}

bool QelTrackPublication::publishChanges(const QelTrackTable& table, const Filter& filter,
                                         bool& currentChanged, bool& expiredChanged) {
  using namespace track_publication_detail;
  // Past this share of the table a change costs more in look-ups by key than a rebuild in order.
  if (changedKeys_.size() > table.size() / kLargestChangedShare) return false;
  std::vector<Change> changes;
  changes.reserve(changedKeys_.size());
  for (const std::string& key : changedKeys_) {
    const auto row = table.find(key);
    const bool present = row != table.end();
    QelTrackRef after = present && row->second && filter.admits(*row->second) ? row->second : nullptr;
    auto known = publishedByKey_.find(key);
    if (known == publishedByKey_.end()) {
      if (!present) continue;
      known = publishedByKey_.emplace(key, nullptr).first;
    }
    QelTrackRef before = present ? std::exchange(known->second, after) : std::move(known->second);
    if (!present) publishedByKey_.erase(known);
    if (before != after) changes.push_back({std::move(before), std::move(after)});
  }
  changedKeys_.clear();
  // A change nobody noted leaves the index behind the table.
  if (publishedByKey_.size() != table.size()) return false;
  if (changes.empty()) return true;
  // Two published tracks of one sender (under different keys): which one the sender map holds
  // depends on the order, so such a table is published whole.
  for (const Change& change : changes)
    if (change.after)
      if (const auto found = lists_.bySender->find(change.after->sender);
          found != lists_.bySender->end() && found->second != change.before)
        return false;

  const auto drawing = [](const QelTrack& a, const QelTrack& b) { return drawsBefore(a, b); };
  const auto selecting = [](const QelTrack& a, const QelTrack& b) { return drawsBefore(b, a); };
  ListEdit current = editFor(changes, isCurrent, drawing);
  ListEdit expired = editFor(changes, isExpired, drawing);
  currentChanged = current.observable;
  expiredChanged = expired.observable;

  std::vector<QelTrackRef> let;
  Lists letLists;
  applyEdit(lists_.current, std::move(current), drawing, let, letLists, &Lists::current);
  applyEdit(lists_.expired, std::move(expired), drawing, let, letLists, &Lists::expired);
  applyEdit(lists_.selecting, editFor(changes, isAny, selecting, false), selecting, let, letLists,
            &Lists::selecting);

  std::shared_ptr<QelTrackSenderMap> bySender;
  if (lists_.bySender.use_count() == 1) {
    bySender = std::const_pointer_cast<QelTrackSenderMap>(lists_.bySender);
  } else {
    bySender = std::make_shared<QelTrackSenderMap>(*lists_.bySender);
    letLists.bySender = lists_.bySender;
  }
  for (Change& change : changes) {
    if (change.before) {
      const auto found = bySender->find(change.before->sender);
      if (found != bySender->end() && found->second == change.before) bySender->erase(found);
    }
    if (change.after) (*bySender)[change.after->sender] = change.after;
    // What the lists let go of is in `let` already; the change's own references go with it.
    if (change.before) let.push_back(std::move(change.before));
  }
  lists_.bySender = std::move(bySender);
  release(std::move(let));
  release(std::move(letLists));
  return true;
}

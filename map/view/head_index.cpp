/*
 * Builds a flat array with one item per distinct track and two hash tables over it, one keyed by
 * the track's address and one by its id. build fills all three in a single call, or hands back the
 * previous table when its inputs are the same. Lookups then go from a slot to an item: find also
 * records where it landed, and beside uses that to try the neighbouring items without hashing.
 * Tables pass between threads as shared pointers to const, under the slot's mutex.
 */
#include "map/view/head_index.h"

#include <bit>
#include <functional>
#include <string>

#include "map/track_path.h"
#include "map/view/map_snapshots.h"
#include "model/feed.h"

// The mask must be a power of two minus one, so that the AND keeps a slot number within the table.
size_t QelHeadIndex::slotOf(const QelTrack* track, size_t mask) {
  // Tracks are heap objects, aligned and spread: a multiplicative hash of the address suffices,
  // its high half taken (the low bits of the product repeat the address's alignment).
  const auto address = reinterpret_cast<uintptr_t>(track);
  return size_t((uint64_t(address) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

std::optional<QPointF> QelHeadIndex::operatorPointOf(const QelTrack& track,
                                                     const QelMercatorProjection& projection) {
  if (qelFeedFromSource(track.source) != QelFeed::remoteId || !track.drone ||
      !track.drone->operatorLocation || !projection.isInitialized)
    return std::nullopt;
  const std::optional<QelPoint> point = projection.point(*track.drone->operatorLocation);
  if (!point) return std::nullopt;
  return QPointF(point->x, point->y);
}

std::shared_ptr<const QelHeadIndex> QelHeadIndex::build(const TracksMapSnapshot& snapshot,
                                                        std::shared_ptr<const QelHeadIndex> previous) {
  if (!snapshot.trackCache || !snapshot.map || !snapshot.tracks) return nullptr;
  const QelMercatorProjection& projection = *snapshot.map;
  if (previous && previous->tracks_ == snapshot.tracks && previous->cache_ == snapshot.trackCache &&
      previous->trails_ == snapshot.trails && previous->projectionRevision_ == projection.revision)
    return previous;
  auto index = std::make_shared<QelHeadIndex>();
  index->tracks_ = snapshot.tracks;
  index->projectionRevision_ = projection.revision;
  index->cache_ = snapshot.trackCache;
  index->trails_ = snapshot.trails;
  index->items_.reserve(snapshot.tracks->size());
  // At most half of the slots fill up, so a probe is sure to meet an empty one and stop: 100
  // tracks ask for 200 slots and get 256.
  index->slots_.resize(std::bit_ceil(std::max<size_t>(2 * snapshot.tracks->size(), 16)));
  // The layer's pass that follows finds these entries current; built here one by one, they would
  // leave the band pool idle.
  const TracksMapSnapshot::ListedEntries listed = snapshot.prepareEntries();
  const size_t mask = index->slots_.size() - 1;
  size_t place = 0;
  for (const QelTrackRef& ref : *snapshot.tracks) {
    // Counted before the null check, so that it stays the track's place in the list and not its
    // place among the items.
    const size_t listedAt = place++;
    if (!ref) continue;
    const QelTrack& track = *ref;
    size_t at = slotOf(&track, mask);
    while (index->slots_[at] && index->items_[index->slots_[at] - 1].track != &track)
      at = (at + 1) & mask;
    if (index->slots_[at]) continue;  // listed twice
    const QelTrackPath::Entry& entry = snapshot.entryAt(listed, listedAt, track);
    Item& item = index->items_.emplace_back();
    item.track = &track;
    item.end = entry.end;
    item.bounds = entry.bounds;
    item.expired = track.expired;
    item.operatorPoint = operatorPointOf(track, projection);
    // The item has just been appended, so the size is its index plus one: the first item is stored
    // as 1, and 0 still means empty.
    index->slots_[at] = uint32_t(index->items_.size());
  }
  // The same size as the address table, so one mask serves both.
  index->idSlots_.resize(index->slots_.size());
  for (size_t i = 0; i < index->items_.size(); ++i) {
    const std::string& id = index->items_[i].track->id;
    size_t at = std::hash<std::string>{}(id) & mask;
    while (index->idSlots_[at] && index->items_[index->idSlots_[at] - 1].track->id != id)
      at = (at + 1) & mask;
    if (!index->idSlots_[at]) index->idSlots_[at] = uint32_t(i + 1);  // the first of an id listed twice
  }
  return index;
}

// On a hit `near` moves to the item found, ready for the next step of the walk; on a miss it stays
// where it was, and the caller can turn to find. `near` must be null or point into this table.
const QelHeadIndex::Item* QelHeadIndex::beside(const QelTrack* track, const Item*& near) const {
  if (!near) return nullptr;
  const Item* first = items_.data();
  const Item* last = first + items_.size() - 1;
  if (near < last && near[1].track == track) return ++near;
  if (near > first && near[-1].track == track) return --near;
  return nullptr;
}

const QelHeadIndex::Item* QelHeadIndex::find(const QelTrack* track, const Item*& near) const {
  // A table that was never built has no slots, and the mask below would wrap round.
  if (items_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t at = slotOf(track, mask); slots_[at]; at = (at + 1) & mask) {
    const Item& item = items_[slots_[at] - 1];
    // Sets `near` so that the next lookup can begin with beside; a miss leaves it unchanged.
    if (item.track == track) return near = &item;
  }
  return nullptr;
}

const QelHeadIndex::Item* QelHeadIndex::findId(const std::string& id) const {
  if (items_.empty()) return nullptr;
  const size_t mask = idSlots_.size() - 1;
  for (size_t at = std::hash<std::string>{}(id) & mask; idSlots_[at]; at = (at + 1) & mask) {
    const Item& item = items_[idSlots_[at] - 1];
    if (item.track->id == id) return &item;
  }
  return nullptr;
}

void QelHeadIndexSlot::store(std::shared_ptr<const QelHeadIndex> index) {
  std::lock_guard lock(mutex_);
  index_ = std::move(index);
}

std::shared_ptr<const QelHeadIndex> QelHeadIndexSlot::load() const {
  // The copy is taken under the lock and shares ownership, so a reader keeps its table even if
  // store replaces it a moment later.
  std::lock_guard lock(mutex_);
  return index_;
}

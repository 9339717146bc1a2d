#include "model/track_points.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "common/block_pool.h"

namespace track_points_detail {

// Stamps are never given twice in a process: every list on every thread draws from one count.
uint64_t newStamp() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

size_t grownCapacity(size_t size) {
  return std::min(QelTrackPoints::kChunkSize, std::max<size_t>(4, 2 * size));
}

}  // namespace track_points_detail

QelBlockPool& QelTrackPoints::fullChunkPool() {
  // Outlives every list: never destroyed.
  static QelBlockPool* const pool =
      new QelBlockPool(sizeof(Chunk) + kChunkSize * sizeof(QelTrackPoint));
  return *pool;
}

size_t QelTrackPoints::pooledBytes() {
  const QelBlockPool& pool = fullChunkPool();
  return pool.usedBlocks() * pool.blockBytes();
}

bool QelTrackPoints::Chunk::keeps(const QelTrackPoint::Extra* kept) const {
  return !kept || extra.get() == kept ||
         std::any_of(moreExtras.begin(), moreExtras.end(),
                     [&](const QelTrackPoint::ExtraRef& ref) { return ref.get() == kept; });
}

void QelTrackPoints::Chunk::write(size_t index, const QelTrackPoint& point,
                                  QelTrackPoint::ExtraRef&& made) {
  using Extra = QelTrackPoint::Extra;
  using ExtraRef = QelTrackPoint::ExtraRef;
  const size_t count = size.load(std::memory_order_relaxed);
  const Extra* replaced = index < count ? points()[index].extra_ : nullptr;
  const Extra* kept = point.extra_;
  std::memcpy(static_cast<void*>(points() + index), &point, sizeof point);
  if (index == count) size.store(uint32_t(count + 1), std::memory_order_relaxed);
  unordered = unordered || point.isUnordered();
  if (kept != replaced && !keeps(kept)) {
    ExtraRef ref = made.get() == kept ? std::move(made) : ExtraRef::share(kept);
    if (!extra.get()) {
      extra = std::move(ref);
    } else {
      // Points whose records differ from report to report have an Extra each: room for them all
      // at once rather than growing by doubling.
      if (moreExtras.empty()) moreExtras.reserve(capacity - 1);
      moreExtras.push_back(std::move(ref));
    }
  }
  if (replaced && replaced != kept &&
      std::none_of(points(), points() + size.load(std::memory_order_relaxed),
                   [&](const QelTrackPoint& p) { return p.extra_ == replaced; })) {
    if (extra.get() == replaced) {
      extra = ExtraRef();
      if (!moreExtras.empty()) {
        extra = std::move(moreExtras.back());
        moreExtras.pop_back();
      }
    } else {
      std::erase_if(moreExtras, [&](const ExtraRef& ref) { return ref.get() == replaced; });
    }
  }
}

QelTrackPoints::ChunkRef::ChunkRef(size_t capacity, const Chunk* from, size_t count, bool take) {
  const size_t bytes = sizeof(Chunk) + capacity * sizeof(QelTrackPoint);
  void* memory = capacity == kChunkSize ? fullChunkPool().allocate() : ::operator new(bytes);
  chunk_ = new (memory) Chunk;
  chunk_->capacity = uint32_t(capacity);
  if (!from) return;
  // Points copy as bytes: their Extras are kept by the chunk's references.
  std::memcpy(static_cast<void*>(chunk_->points()), from->points(), count * sizeof(QelTrackPoint));
  chunk_->size.store(uint32_t(count), std::memory_order_relaxed);
  chunk_->unordered = from->unordered;
  if (take) {
    Chunk& taken = const_cast<Chunk&>(*from);
    chunk_->extra = std::move(taken.extra);
    chunk_->moreExtras = std::move(taken.moreExtras);
  } else {
    chunk_->extra = from->extra;
    chunk_->moreExtras = from->moreExtras;
  }
}

QelTrackPoints::ChunkRef::~ChunkRef() {
  if (!chunk_ || chunk_->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Points need no destruction; the chunk's references keep their Extras.
  const size_t capacity = chunk_->capacity;
  chunk_->~Chunk();
  if (capacity == kChunkSize)
    fullChunkPool().deallocate(chunk_);
  else
    ::operator delete(chunk_);
}

QelTrackPoints::QelTrackPoints(const std::vector<QelWaypoint>& waypoints) {
  reserve(waypoints.size());
  for (const QelWaypoint& waypoint : waypoints) push_back(waypoint);
}

QelTrackPoints::QelTrackPoints(std::initializer_list<QelWaypoint> waypoints) {
  reserve(waypoints.size());
  for (const QelWaypoint& waypoint : waypoints) push_back(waypoint);
}

const QelTrackPoint& QelTrackPoints::at(size_t index) const {
  if (index >= size_) throw std::out_of_range("QelTrackPoints::at");
  return (*this)[index];
}

QelTrackPoints::SpineRef::SpineRef(size_t capacity, Spine* from, size_t count, bool take) {
  void* memory = ::operator new(sizeof(Spine) + capacity * sizeof(ChunkRef));
  spine_ = new (memory) Spine;
  spine_->capacity = uint32_t(capacity);
  if (!from) return;
  ChunkRef* to = spine_->entries();
  ChunkRef* entries = from->entries();
  for (size_t i = 0; i < count; ++i) {
    if (take)
      new (to + i) ChunkRef(std::move(entries[i]));
    else
      new (to + i) ChunkRef(entries[i]);
  }
  spine_->size.store(uint32_t(count), std::memory_order_relaxed);
}

QelTrackPoints::SpineRef::~SpineRef() {
  if (!spine_ || spine_->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  const size_t size = spine_->size.load(std::memory_order_relaxed);
  for (size_t i = 0; i < size; ++i) spine_->entries()[i].~ChunkRef();
  spine_->~Spine();
  ::operator delete(spine_);
}

void QelTrackPoints::trimSpine(Spine& spine, size_t count) {
  const size_t written = spine.size.load(std::memory_order_relaxed);
  for (size_t i = count; i < written; ++i) spine.entries()[i].~ChunkRef();
  spine.size.store(uint32_t(count), std::memory_order_relaxed);
}

QelTrackPoints::ChunkRef* QelTrackPoints::mutableSpine(size_t capacity) {
  const size_t count = fullCount();
  capacity = std::max(capacity, count);
  if (!full_) {
    full_ = SpineRef(std::max<size_t>(capacity, 8));
  } else if (const bool shared = full_.isShared(); shared || full_->capacity < capacity) {
    full_ = SpineRef(std::max<size_t>(capacity, full_->capacity), full_.get(), count, !shared);
  } else {
    trimSpine(*full_.get(), count);
  }
  return full_.get()->entries();
}

void QelTrackPoints::pushFull(ChunkRef&& chunk) {
  const size_t count = fullCount();
  if (full_ && count < full_->capacity) {
    Spine& spine = *full_.get();
    bool claimed = true;
    if (full_.isShared()) {
      // Into the room of a shared spine when this list holds every chunk written there; claiming
      // the room first makes it this list's alone.
      uint32_t expected = uint32_t(count);
      claimed =
          spine.size.compare_exchange_strong(expected, expected + 1, std::memory_order_acq_rel);
    } else {
      trimSpine(spine, count);
      spine.size.store(uint32_t(count + 1), std::memory_order_relaxed);
    }
    if (claimed) {
      new (spine.entries() + count) ChunkRef(std::move(chunk));
      return;
    }
  }
  ChunkRef* entries = mutableSpine(std::max<size_t>(8, 2 * count));
  new (entries + count) ChunkRef(std::move(chunk));
  full_.get()->size.store(uint32_t(count + 1), std::memory_order_relaxed);
}

void QelTrackPoints::reserve(size_t count) {
  if (count / kChunkSize > (full_ ? full_->capacity : 0)) mutableSpine(count / kChunkSize);
}

QelTrackPoints::Chunk& QelTrackPoints::mutableChunk(ChunkRef& ref, size_t count, bool room) {
  const size_t needed = count + (room ? 1 : 0);
  const bool shared = ref.isShared();
  if (shared || ref->capacity < needed) {
    // A copy gets its room at once (after thinning too), so that the next point does not move
    // every point again.
    const size_t capacity = std::max(needed, track_points_detail::grownCapacity(count));
    ref = ChunkRef(capacity, ref.get(), count, !shared);
  }
  Chunk& chunk = ref.mutableChunk();
  // Points a list that shared the chunk once added are no one's now.
  chunk.size.store(uint32_t(count), std::memory_order_relaxed);
  return chunk;
}

void QelTrackPoints::append(QelTrackPoint point, QelTrackPoint::ExtraRef&& made) {
  point.setStamp(track_points_detail::newStamp());
  size_t count = last_ ? lastCount() : 0;
  if (count == kChunkSize) {
    pushFull(std::move(last_));
    count = 0;
  }
  // A list that filled a chunk (or was given room for more) goes on growing: its next chunk is
  // made whole at once.
  if (!last_) last_ = ChunkRef(full_ ? kChunkSize : track_points_detail::grownCapacity(0));
  // Into a shared chunk's room when this list holds every point written there, the chunk keeps
  // the point's Extra already (its list of them cannot change while shared) and the point does
  // not make the chunk unequal to itself. Claiming the room first makes it this list's alone.
  if (last_.isShared() && count < last_->capacity && last_->keeps(point.extra_) &&
      !point.isUnordered()) {
    uint32_t expected = uint32_t(count);
    if (last_.mutableChunk().size.compare_exchange_strong(expected, expected + 1,
                                                          std::memory_order_acq_rel)) {
      std::memcpy(static_cast<void*>(last_.mutableChunk().points() + count), &point, sizeof point);
      ++size_;
      return;
    }
  }
  Chunk& chunk = mutableChunk(last_, count, true);
  chunk.write(count, point, std::move(made));
  ++size_;
}

void QelTrackPoints::replaceBack(QelTrackPoint point, QelTrackPoint::ExtraRef&& made) {
  point.setStamp(track_points_detail::newStamp());
  const size_t count = lastCount();
  Chunk& chunk = mutableChunk(last_, count, false);
  chunk.write(count - 1, point, std::move(made));
}

void QelTrackPoints::push_back(const QelWaypoint& waypoint) {
  QelTrackPoint::ExtraRef made;
  const QelTrackPoint point = QelTrackPoint::whole(waypoint, neighbour(0), neighbour(1), made);
  append(point, std::move(made));
}

void QelTrackPoints::push_back(const QelTrackPoint::Fields& fields,
                               const QelTrackPoint::Records& records) {
  QelTrackPoint::ExtraRef made;
  const QelTrackPoint point(fields, records, neighbour(0), neighbour(1), made);
  append(point, std::move(made));
}

void QelTrackPoints::pushStored(const QelWaypoint& report) {
  QelTrackPoint::ExtraRef made;
  const QelTrackPoint point = QelTrackPoint::stored(report, neighbour(0), neighbour(1), made);
  append(point, std::move(made));
}

void QelTrackPoints::replaceBack(const QelWaypoint& waypoint) {
  QelTrackPoint::ExtraRef made;
  const QelTrackPoint point = QelTrackPoint::whole(waypoint, neighbour(0), neighbour(1), made);
  replaceBack(point, std::move(made));
}

void QelTrackPoints::replaceBackStored(const QelWaypoint& report) {
  QelTrackPoint::ExtraRef made;
  const QelTrackPoint point = QelTrackPoint::stored(report, neighbour(0), neighbour(1), made);
  replaceBack(point, std::move(made));
}

void QelTrackPoints::set(size_t index, const QelWaypoint& waypoint) {
  QelTrackPoint::ExtraRef made;
  QelTrackPoint point =
      QelTrackPoint::whole(waypoint, index > 0 ? &(*this)[index - 1] : nullptr, nullptr, made);
  const size_t first = index / kChunkSize;
  for (size_t c = first; c <= fullCount(); ++c) {
    const bool full = c < fullCount();
    const size_t count = full ? kChunkSize : lastCount();
    Chunk& chunk = mutableChunk(full ? mutableSpine()[c] : last_, count, false);
    const size_t from = c == first ? index % kChunkSize : 0;
    if (c == first) chunk.write(from, point, std::move(made));
    // Every point from here on is new to a reader that knew the list before.
    for (size_t i = from; i < count; ++i)
      chunk.points()[i].setStamp(track_points_detail::newStamp());
  }
}

void QelTrackPoints::retain(const std::vector<bool>& keep) {
  QelTrackPoints kept;
  size_t count = 0;
  for (size_t i = 0; i < size_ && i < keep.size(); ++i) count += keep[i] ? 1 : 0;
  kept.reserve(count);
  // Points copy as bytes: each new chunk takes its own reference to the Extras its points use
  // while this list still holds theirs.
  for (size_t i = 0; i < size_; ++i)
    if (i < keep.size() && keep[i]) kept.append((*this)[i], QelTrackPoint::ExtraRef());
  swap(kept);
}

size_t QelTrackPoints::dropFront(size_t count) {
  const size_t full = fullCount();
  const size_t chunks = std::min(count / kChunkSize, full);
  if (chunks == 0) return 0;
  // The chunks after them, in a spine of their own: one that a publication still reads keeps
  // every chunk it holds.
  const bool take = !full_.isShared();
  SpineRef spine(full_->capacity);
  ChunkRef* from = full_.get()->entries() + chunks;
  ChunkRef* to = spine.get()->entries();
  for (size_t i = 0; i < full - chunks; ++i) {
    if (take)
      new (to + i) ChunkRef(std::move(from[i]));
    else
      new (to + i) ChunkRef(from[i]);
  }
  spine.get()->size.store(uint32_t(full - chunks), std::memory_order_relaxed);
  full_ = std::move(spine);
  size_ -= chunks * kChunkSize;
  return chunks * kChunkSize;
}

void QelTrackPoints::clear() {
  full_ = SpineRef();
  last_ = ChunkRef();
  size_ = 0;
}

std::vector<QelWaypoint> QelTrackPoints::plainForm() const {
  std::vector<QelWaypoint> waypoints;
  waypoints.reserve(size_);
  for (const QelTrackPoint& point : *this) waypoints.push_back(point.waypoint());
  return waypoints;
}

bool operator==(const QelTrackPoints& a, const QelTrackPoints& b) {
  // Equal sizes give equal layouts.
  if (a.size_ != b.size_) return false;
  const auto same = [](const QelTrackPoints::Chunk* x, const QelTrackPoints::Chunk* y,
                       size_t count) {
    if (x == y && !x->unordered) return true;
    return std::equal(x->points(), x->points() + count, y->points());
  };
  for (size_t c = 0; c < a.fullCount(); ++c)
    if (!same(a.full_->entries()[c].get(), b.full_->entries()[c].get(),
              QelTrackPoints::kChunkSize))
      return false;
  return !a.last_ || same(a.last_.get(), b.last_.get(), a.lastCount());
}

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

// A list's first chunk starts with room for one point, as most tracks of a flood of senders keep
// no more, and doubles as points come.
size_t grownCapacity(size_t size) {
  return std::min(QelTrackPoints::kChunkSize, std::max<size_t>(1, 2 * size));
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

bool QelTrackPoints::Chunk::keepsMore(const Arena* kept) const {
  return std::any_of(moreArenas->begin(), moreArenas->end(),
                     [&](const ArenaRef& ref) { return ref.get() == kept; });
}

void QelTrackPoints::Chunk::add(ArenaRef&& ref) {
  if (!arena.get()) {
    arena = std::move(ref);
    return;
  }
  if (!moreArenas) moreArenas = std::make_unique<std::vector<ArenaRef>>();
  moreArenas->push_back(std::move(ref));
}

void QelTrackPoints::Chunk::drop(const Arena* dropped) {
  std::vector<ArenaRef>* more = moreArenas.get();
  if (arena.get() == dropped) {
    arena = ArenaRef();
    if (more && !more->empty()) {
      arena = std::move(more->back());
      more->pop_back();
    }
  } else if (more) {
    std::erase_if(*more, [&](const ArenaRef& ref) { return ref.get() == dropped; });
  }
  if (more && more->empty()) moreArenas.reset();
}

bool QelTrackPoints::Chunk::uses(const Arena* used) const {
  return std::any_of(points(), points() + size.load(),
                     [&](const QelTrackPoint& p) { return p.extra_ && &p.extra_->arena() == used; });
}

const QelTrackPoint::Extra* QelTrackPoints::Chunk::claim(const NewExtra& made) const {
  const Extra* claimed = nullptr;
  forEachArena(*this, [&](const ArenaRef& ref) {
    if (!claimed && ref.get()->context.get() == made.context.get()) claimed = ref.claim(made.bytes);
  });
  if (claimed)
    placed.fetch_add(
        uint16_t(std::min<size_t>(sizeof(Extra::place) + made.bytes.size(), 0xFFFF)),
        std::memory_order_relaxed);
  return claimed;
}

void QelTrackPoints::Chunk::move(ArenaRef& ref, size_t capacity, QelTrackPoint* also,
                                 const Arena*& watched) {
  const Arena* old = ref.get();
  const auto from = reinterpret_cast<uintptr_t>(old->data());
  const uintptr_t to = from + old->used.load();
  const std::ptrdiff_t by = ref.move(capacity);
  const auto follow = [&](QelTrackPoint& p) {
    const auto at = reinterpret_cast<uintptr_t>(p.extra_);
    if (p.extra_ && at >= from && at < to)
      p.extra_ = reinterpret_cast<const Extra*>(reinterpret_cast<const uint8_t*>(p.extra_) + by);
  };
  std::for_each(points(), points() + size.load(), follow);
  if (also) follow(*also);
  if (watched == old) watched = ref.get();
}

const QelTrackPoint::Extra* QelTrackPoints::Chunk::place(const NewExtra& made, size_t index,
                                                         const Arena*& watched) {
  if (const Extra* claimed = claim(made)) return claimed;
  // No room: an arena of the Context that this chunk alone holds grows by what the points still
  // to come would take if they were alike, else the Extra starts a new arena.
  const size_t bytes = sizeof(Extra::place) + made.bytes.size();
  // A list's first chunk starts small, but a track heard twice is heard on: its arena has room for
  // the Extras of four points from the start, as a shared arena cannot grow.
  const size_t points =
      std::max<size_t>(1, std::max<size_t>(capacity, 4) - std::min<size_t>(index, capacity));
  ArenaRef* own = nullptr;
  bool ofContext = false;
  forEachArena(*this, [&](ArenaRef& ref) {
    if (ref.get()->context.get() != made.context.get()) return;
    ofContext = true;
    if (!own && !ref.isShared()) own = &ref;
  });
  if (own) {
    const size_t used = own->get()->used.load();
    if (used + bytes <= QelTrackPoint::kMaxArenaBytes) {
      move(*own, std::min(used + bytes * points, QelTrackPoint::kMaxArenaBytes), nullptr, watched);
      return claim(made);
    }
  }
  // A Context new to a chunk that has points of another is often this point's alone (a first
  // report's callsign, a text that changes from report to report): its arena grows when another
  // point has it too.
  size_t start = bytes * points;
  if (index == 0 && room)
    start = std::max<size_t>(bytes, room);
  else if (arena.get() && !ofContext)
    start = bytes;
  add(ArenaRef(made.context.get(), start));
  return claim(made);
}

void QelTrackPoints::Chunk::write(size_t index, QelTrackPoint& point, NewExtra&& made) {
  const size_t count = size.load();
  const Arena* replaced = nullptr;
  if (index < count) {
    QelTrackPoint& old = points()[index];
    if (old.extra_) {
      replaced = &old.extra_->arena();
      // A point replaced by one with an Extra of its own gives back its Extra's room when it was
      // the last written (thinning replaces the last point over and over).
      const Extra* extra = old.extra_;
      old.extra_ = nullptr;
      if (made && !std::any_of(points(), points() + count, [&](const QelTrackPoint& p) {
            return p.extra_ == extra;
          }))
        forEachArena(*this, [&](ArenaRef& ref) {
          if (ref.get() == replaced) ref.unclaim(extra);
        });
    }
  }
  if (made) point.extra_ = place(made, index, replaced);
  std::memcpy(static_cast<void*>(points() + index), &point, sizeof point);
  if (index == count) size.set(uint32_t(count + 1));
  unordered = unordered || point.isUnordered();
  const Arena* kept = point.extra_ ? &point.extra_->arena() : nullptr;
  if (!keeps(kept)) add(ArenaRef::share(kept));
  if (replaced && replaced != kept && !uses(replaced)) drop(replaced);
}

void QelTrackPoints::Chunk::fit(QelTrackPoint* also) {
  const Arena* none = nullptr;
  // Less than malloc's step of sixteen bytes would free nothing.
  const auto tight = [&](ArenaRef& ref) {
    const Arena* held = ref.get();
    const size_t used = held->used.load();
    if (!ref.isShared() && held->capacity >= used + 16) move(ref, used, also, none);
  };
  forEachArena(*this, tight);
}

QelTrackPoints::ChunkRef QelTrackPoints::newChunk(size_t capacity, const Chunk* from,
                                                  size_t count, bool take) {
  using ArenaRef = QelTrackPoint::ArenaRef;
  const size_t bytes = sizeof(Chunk) + capacity * sizeof(QelTrackPoint);
  void* memory = capacity == kChunkSize ? fullChunkPool().allocate() : ::operator new(bytes);
  ChunkRef ref = ChunkRef::adopt(new (memory) Chunk);
  Chunk& chunk = ref.soleBlock();
  chunk.capacity = uint16_t(capacity);
  if (!from) return ref;
  // Points copy as bytes: their Extras' arenas are kept by the chunk's references.
  std::memcpy(static_cast<void*>(chunk.points()), from->points(), count * sizeof(QelTrackPoint));
  chunk.size.set(uint32_t(count));
  chunk.unordered = from->unordered;
  chunk.placed.store(from->placed.load(std::memory_order_relaxed), std::memory_order_relaxed);
  chunk.room = from->room;
  if (take) {
    Chunk& taken = const_cast<Chunk&>(*from);
    chunk.arena = std::move(taken.arena);
    chunk.moreArenas = std::move(taken.moreArenas);
  } else {
    chunk.arena = from->arena;
    if (from->moreArenas)
      chunk.moreArenas = std::make_unique<std::vector<ArenaRef>>(*from->moreArenas);
  }
  return ref;
}

void QelTrackPoints::Chunk::freeBlock(Chunk* chunk) {
  // Points need no destruction; the chunk's references keep their Extras' arenas.
  const size_t capacity = chunk->capacity;
  chunk->~Chunk();
  if (capacity == kChunkSize)
    fullChunkPool().deallocate(chunk);
  else
    ::operator delete(chunk);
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

QelTrackPoints::SpineRef QelTrackPoints::newSpine(size_t capacity, const Spine* from, size_t count,
                                                  bool take, size_t first) {
  void* memory = ::operator new(sizeof(Spine) + capacity * sizeof(ChunkRef));
  SpineRef ref = SpineRef::adopt(new (memory) Spine);
  Spine& spine = ref.soleBlock();
  spine.capacity = uint32_t(capacity);
  if (!from) return ref;
  ChunkRef* to = spine.entries();
  const ChunkRef* entries = from->entries() + first;
  for (size_t i = 0; i < count; ++i) {
    if (take)  // the caller holds `from` alone and lets it go
      new (to + i) ChunkRef(std::move(const_cast<ChunkRef&>(entries[i])));
    else
      new (to + i) ChunkRef(entries[i]);
  }
  spine.size.set(uint32_t(count));
  return ref;
}

void QelTrackPoints::Spine::freeBlock(Spine* spine) {
  const size_t size = spine->size.load();
  for (size_t i = 0; i < size; ++i) spine->entries()[i].~ChunkRef();
  spine->~Spine();
  ::operator delete(spine);
}

void QelTrackPoints::trimSpine(Spine& spine, size_t count) {
  const size_t written = spine.size.load();
  for (size_t i = count; i < written; ++i) spine.entries()[i].~ChunkRef();
  spine.size.set(uint32_t(count));
}

QelTrackPoints::ChunkRef* QelTrackPoints::mutableSpine(size_t capacity) {
  const size_t count = fullCount();
  capacity = std::max(capacity, count);
  if (!full_) {
    full_ = newSpine(std::max<size_t>(capacity, 8));
  } else if (const bool shared = full_.isShared(); shared || full_->capacity < capacity) {
    full_ = newSpine(std::max<size_t>(capacity, full_->capacity), full_.get(), count, !shared);
  } else {
    trimSpine(full_.soleBlock(), count);
  }
  return full_.soleBlock().entries();
}

void QelTrackPoints::pushFull(ChunkRef&& chunk) {
  const size_t count = fullCount();
  if (full_ && count < full_->capacity) {
    if (full_.isShared()) {
      // Into the room of a shared spine when this list holds every chunk written there; claiming
      // the room first makes it this list's alone (rule "claim").
      Spine& spine = full_.claimingBlock();
      if (spine.size.claimAfter(uint32_t(count), 1)) {
        new (spine.entries() + count) ChunkRef(std::move(chunk));
        return;
      }
    } else {
      Spine& spine = full_.soleBlock();
      trimSpine(spine, count);
      spine.size.set(uint32_t(count + 1));
      new (spine.entries() + count) ChunkRef(std::move(chunk));
      return;
    }
  }
  ChunkRef* entries = mutableSpine(std::max<size_t>(8, 2 * count));
  new (entries + count) ChunkRef(std::move(chunk));
  full_.soleBlock().size.set(uint32_t(count + 1));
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
    ref = newChunk(capacity, ref.get(), count, !shared);
  }
  Chunk& chunk = ref.soleBlock();
  // Points a list that shared the chunk once added are no one's now.
  chunk.size.set(uint32_t(count));
  return chunk;
}

void QelTrackPoints::append(QelTrackPoint point, QelTrackPoint::NewExtra&& made) {
  point.setStamp(track_points_detail::newStamp());
  size_t count = last_ ? lastCount() : 0;
  size_t room = 0;
  if (count == kChunkSize) {
    // The next chunk's arena starts with the room this one's Extras took. While a publication
    // shares the chunks, an arena cannot move to a block of its size: it starts with that room and
    // some to spare. Else with room for half the points, growing as they come; a track's last
    // chunk is often part-filled.
    room = last_->placed.load(std::memory_order_relaxed);
    if (last_.isShared()) {
      room += room / 8;
    } else {
      last_.soleBlock().fit(&point);
      room = room / 2 + room / 16;
    }
    pushFull(std::move(last_));
    count = 0;
  }
  // A list that filled a chunk (or was given room for more) goes on growing: its next chunk is
  // made whole at once.
  if (!last_) {
    last_ = newChunk(full_ ? kChunkSize : track_points_detail::grownCapacity(0));
    last_.soleBlock().room = uint16_t(std::min(room, QelTrackPoint::kMaxArenaBytes));
  }
  // Into a shared chunk's room when this list holds every point written there, the chunk keeps
  // the arena of the point's Extra already or has room in one for it (its list of them cannot
  // change while shared), and the point does not make the chunk unequal to itself. Claiming the
  // room first makes it this list's alone (rule "claim"); an Extra placed before a list took that
  // room stays, for the copy of the chunk below.
  if (last_.isShared() && count < last_->capacity && !point.isUnordered()) {
    if (made) {
      if (const QelTrackPoint::Extra* claimed = last_->claim(made)) {
        point.extra_ = claimed;
        made = QelTrackPoint::NewExtra();
      }
    }
    if (!made && last_->keeps(point.extra_ ? &point.extra_->arena() : nullptr)) {
      Chunk& chunk = last_.claimingBlock();
      if (chunk.size.claimAfter(uint32_t(count), 1)) {
        std::memcpy(static_cast<void*>(chunk.points() + count), &point, sizeof point);
        ++size_;
        return;
      }
    }
  }
  Chunk& chunk = mutableChunk(last_, count, true);
  chunk.write(count, point, std::move(made));
  ++size_;
}

void QelTrackPoints::replaceBack(QelTrackPoint point, QelTrackPoint::NewExtra&& made) {
  point.setStamp(track_points_detail::newStamp());
  const size_t count = lastCount();
  Chunk& chunk = mutableChunk(last_, count, false);
  chunk.write(count - 1, point, std::move(made));
}

void QelTrackPoints::push_back(const QelWaypoint& waypoint) {
  QelTrackPoint::NewExtra made;
  const QelTrackPoint point = QelTrackPoint::whole(waypoint, neighbour(0), neighbour(1), made);
  append(point, std::move(made));
}

void QelTrackPoints::push_back(const QelTrackPoint::Fields& fields,
                               const QelTrackPoint::Records& records) {
  QelTrackPoint::NewExtra made;
  const QelTrackPoint point(fields, records, neighbour(0), neighbour(1), made);
  append(point, std::move(made));
}

void QelTrackPoints::pushStored(const QelWaypoint& report) {
  QelTrackPoint::NewExtra made;
  const QelTrackPoint point = QelTrackPoint::stored(report, neighbour(0), neighbour(1), made);
  append(point, std::move(made));
}

void QelTrackPoints::replaceBack(const QelWaypoint& waypoint) {
  QelTrackPoint::NewExtra made;
  const QelTrackPoint point = QelTrackPoint::whole(waypoint, neighbour(0), neighbour(1), made);
  replaceBack(point, std::move(made));
}

void QelTrackPoints::replaceBackStored(const QelWaypoint& report) {
  QelTrackPoint::NewExtra made;
  const QelTrackPoint point = QelTrackPoint::stored(report, neighbour(0), neighbour(1), made);
  replaceBack(point, std::move(made));
}

void QelTrackPoints::set(size_t index, const QelWaypoint& waypoint) {
  QelTrackPoint::NewExtra made;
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
  // The kept points' Extras are written anew, into the new chunks' arenas, so that the arenas of
  // this list (most of whose Extras may be let go) do not live on; a run of points that share an
  // Extra shares it again.
  const QelTrackPoint::Extra* shared = nullptr;
  for (size_t i = 0; i < size_; ++i) {
    if (i >= keep.size() || !keep[i]) continue;
    QelTrackPoint point = (*this)[i];
    QelTrackPoint::NewExtra made;
    const QelTrackPoint::Extra* extra = point.extra_;
    if (extra && extra == shared) {
      point.extra_ = kept.back().extra_;
    } else if (extra) {
      point.extra_ = nullptr;
      made.context = QelTrackPoint::ContextRef::share(&extra->context());
      made.bytes.assign(reinterpret_cast<const char*>(extra->bytes()), extra->byteCount());
    }
    shared = extra;
    kept.append(point, std::move(made));
  }
  swap(kept);
}

size_t QelTrackPoints::firstCreatedFrom(double from) const {
  size_t low = 0, high = size_;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if ((*this)[middle].created().sinceReference < from)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

size_t QelTrackPoints::dropFront(size_t count) {
  const size_t full = fullCount();
  const size_t chunks = std::min(count / kChunkSize, full);
  if (chunks == 0) return 0;
  // The chunks after them, in a spine of their own: one that a publication still reads keeps
  // every chunk it holds.
  full_ = newSpine(full_->capacity, full_.get(), full - chunks, !full_.isShared(), chunks);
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

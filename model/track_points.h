#pragma once
// A track's stored points, oldest first: an indexable, iterable list of QelTrackPoint that copies
// cheaply. The points sit in chunks of up to kChunkSize, each shared by reference count; a copy of
// the list shares every chunk, and a change copies only the chunk it touches, and only while
// another list still shares it (copy on write). The usual changes touch the last chunk alone:
// adding a point and replacing the last one (thinning). So changing a track that a publication
// still holds copies a few pointers and at most one chunk, never every point. Adding a point to a
// shared last chunk does not even copy that: the point goes into the chunk's free room, which the
// lists sharing it never read (each reads only as many points as it holds), once the chunk's count
// of points written shows that no other list took that room first; a point's new Extra goes the
// same way into the free room of the chunk's arena (see QelTrackPoint::Arena), which a copy of the
// chunk shares.
//
// Layout: every chunk before the last holds exactly kChunkSize points, and they are held as one
// shared list of chunks (the spine); the last, held apart so that adding reads no list of chunks,
// holds 1 to kChunkSize, and an empty list has no chunk. The spine has spare room like a chunk: a
// full chunk goes into it even while another list shares it, since each list reads only as many
// chunks as its points fill, so adding a point costs the same however long the track and whether
// or not a publication holds the list before it. The spine is copied only when a shared one must
// change inside (set()) or runs out of room, and its room doubles. A chunk's room grows by doubling up to kChunkSize, so a track of
// few points keeps a small one; kChunkSize keeps the copy of a shared last chunk cheap. Full chunks
// come from a pool of their own (see fullChunkPool()).
//
// Stamps: each point written into a list gets a number no point anywhere had before, and writing
// a point gives every later one a new number as well. So when two lists hold points with the same
// stamp at index i, they hold the same points at every index up to i: a reader that kept the stamp
// of the last point it used can tell an extended list from a changed one (see QelTrackPath).
//
// Equality, hash and JSON are those of the std::vector of the waypoints (plainForm()). Lists are
// plain values: one thread changes a list at a time; lists that share chunks may be read and
// changed on different threads (the rules of that sharing are in model/counted_block.h).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "model/counted_block.h"
#include "model/track_point.h"
#include "model/waypoint.h"

class QelBlockPool;

class QelTrackPoints {
 public:
  static constexpr size_t kChunkSize = 12;

  using value_type = QelTrackPoint;
  using PlainForm = std::vector<QelWaypoint>;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = QelTrackPoint;
    using difference_type = std::ptrdiff_t;
    using pointer = const QelTrackPoint*;
    using reference = const QelTrackPoint&;

    const_iterator() = default;
    reference operator*() const { return (*points_)[index_]; }
    pointer operator->() const { return &(*points_)[index_]; }
    reference operator[](difference_type n) const {
      return (*points_)[size_t(difference_type(index_) + n)];
    }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++index_;
      return old;
    }
    const_iterator& operator--() {
      --index_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator old = *this;
      --index_;
      return old;
    }
    const_iterator& operator+=(difference_type n) {
      index_ = size_t(difference_type(index_) + n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return difference_type(a.index_) - difference_type(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.index_ == b.index_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.index_ <=> b.index_;
    }

   private:
    friend class QelTrackPoints;
    const_iterator(const QelTrackPoints* points, size_t index) : points_(points), index_(index) {}
    const QelTrackPoints* points_ = nullptr;
    size_t index_ = 0;
  };
  using iterator = const_iterator;

  QelTrackPoints() = default;
  // The points of `waypoints`, in order.
  QelTrackPoints(const std::vector<QelWaypoint>& waypoints);
  QelTrackPoints(std::initializer_list<QelWaypoint> waypoints);
  QelTrackPoints(const QelTrackPoints&) = default;
  QelTrackPoints(QelTrackPoints&& other) noexcept { swap(other); }
  QelTrackPoints& operator=(const QelTrackPoints&) = default;
  QelTrackPoints& operator=(QelTrackPoints&& other) noexcept {
    QelTrackPoints(std::move(other)).swap(*this);
    return *this;
  }

  size_t size() const { return size_; }
  // The index of the first point created at or after `from` (seconds since 2001-01-01), or size()
  // when none is: a track stores its points in time order.
  size_t firstCreatedFrom(double from) const;
  bool empty() const { return size_ == 0; }
  const QelTrackPoint& operator[](size_t index) const {
    const size_t chunk = index / kChunkSize;
    return (chunk < fullCount() ? *full_->entries()[chunk] : *last_).points()[index % kChunkSize];
  }
  // Throws std::out_of_range past the end.
  const QelTrackPoint& at(size_t index) const;
  const QelTrackPoint& front() const { return (*this)[0]; }
  const QelTrackPoint& back() const { return last_->points()[lastCount() - 1]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  // Appends `waypoint` as given, or what a track keeps of `report` (QelWaypoint::storedCopy).
  void push_back(const QelWaypoint& waypoint);
  // Appends the point of `fields` and `records`: the point of the waypoint they describe.
  void push_back(const QelTrackPoint::Fields& fields, const QelTrackPoint::Records& records);
  void pushStored(const QelWaypoint& report);
  // Replaces the last point, which must exist, likewise.
  void replaceBack(const QelWaypoint& waypoint);
  void replaceBackStored(const QelWaypoint& report);
  // Replaces the point at `index` (< size()) by `waypoint`; every later point gets a new stamp.
  void set(size_t index, const QelWaypoint& waypoint);
  // Keeps only the points whose `keep` entry (one per point) is true, in order, as new points
  // with new stamps; the lists that shared chunks with this one keep theirs.
  void retain(const std::vector<bool>& keep);
  // Lets go of the most whole chunks that lie within the first `count` points, never the last
  // chunk, and returns how many points went. No point is copied and the rest keep their stamps:
  // the list's older part goes at the cost of its list of chunks, however long the track.
  size_t dropFront(size_t count);
  void clear();
  // Room in the list of chunks for this many points; the chunks grow as points come.
  void reserve(size_t count);

  // The waypoints of every point, in order.
  std::vector<QelWaypoint> plainForm() const;

  // Bytes of the full chunks of every list now held, which the C library's counts leave out.
  static size_t pooledBytes();

  friend bool operator==(const QelTrackPoints& a, const QelTrackPoints& b);

 private:
  // Up to kChunkSize points in one allocation after this header, shared by reference count. The
  // chunk holds one reference to each arena its points' Extras lie in, so that its points copy as
  // bytes; the Extras made for its points go into its own arena, one block for them all.
  struct Chunk : QelCountedBlock {
    using Arena = QelTrackPoint::Arena;
    using ArenaRef = QelTrackPoint::ArenaRef;
    using Extra = QelTrackPoint::Extra;
    using NewExtra = QelTrackPoint::NewExtra;

    // Points written, by any of the lists that share the chunk; each list holds a prefix of them.
    QelWrittenCount<uint32_t> size;
    uint16_t capacity = 0;
    // Bytes of the Extras placed for the chunk's points, and the room the chunk's own arena starts
    // with when it follows a full one, from the bytes placed there: a track's reports differ alike
    // from one to the next.
    mutable std::atomic<uint16_t> placed{0};
    uint16_t room = 0;
    // A point equals nothing (see QelTrackPoint): sharing the chunk does not make two lists equal.
    bool unordered = false;
    // Most chunks need one arena, held without a list; the list is made for a second.
    ArenaRef arena;
    std::unique_ptr<std::vector<ArenaRef>> moreArenas;

    QelTrackPoint* points() { return reinterpret_cast<QelTrackPoint*>(this + 1); }
    const QelTrackPoint* points() const { return reinterpret_cast<const QelTrackPoint*>(this + 1); }
    // Whether the chunk keeps `kept` (null: no arena) alive already.
    bool keeps(const Arena* kept) const {
      return !kept || arena.get() == kept || (moreArenas && keepsMore(kept));
    }
    // `made` written into the free room of an arena the chunk keeps, or null when none of its
    // Context has room. The chunk does not change: a list that shares it may do so (rule
    // "claim").
    const Extra* claim(const NewExtra& made) const;
    // Writes `point` at `index` (at most size; at size, one more point), keeping the arenas its
    // points use; `made`, when set, is the point's Extra, placed in one of them. The chunk must be
    // held by one list alone (rule "copy").
    void write(size_t index, QelTrackPoint& point, NewExtra&& made);
    // Moves the arenas that this chunk alone holds into blocks of the size they fill, once its
    // points are all written (rule "move"); `also`, a point to be written elsewhere, may use one of
    // them.
    void fit(QelTrackPoint* also);
    // Lets go of the chunk's arenas and gives its block back; its points need no destruction.
    static void freeBlock(Chunk* chunk);

   private:
    // `made` placed for a point at `index`: into an arena of its Context, moving one that this
    // chunk alone holds to a larger block if need be (rule "move"), or into a new one. `watched`
    // follows an arena that moves.
    const Extra* place(const NewExtra& made, size_t index, const Arena*& watched);
    // Moves the arena of `ref`, which this chunk alone holds, into a block of `capacity` bytes,
    // pointing every point's Extra (and `also`'s) after it (rule "move"); `watched` follows it.
    void move(ArenaRef& ref, size_t capacity, QelTrackPoint* also, const Arena*& watched);
    template <class Self, class Fn>
    static void forEachArena(Self& self, Fn&& fn) {
      if (self.arena.get()) fn(self.arena);
      if (self.moreArenas)
        for (auto& ref : *self.moreArenas) fn(ref);
    }
    bool keepsMore(const Arena* kept) const;
    void add(ArenaRef&& ref);
    // Lets go of `dropped`, which the chunk keeps.
    void drop(const Arena* dropped);
    // Whether a point of the chunk has its Extra in `used`.
    bool uses(const Arena* used) const;
  };
  // Full chunks are most of a busy sky's memory and live as long as their tracks: they come from
  // a pool of their own (common/block_pool.h), away from the short-lived blocks of the reports
  // that fill them.
  static QelBlockPool& fullChunkPool();
  // A counted reference to a chunk.
  using ChunkRef = QelCountedRef<Chunk>;
  // A new chunk with room for `capacity` points, holding the first `count` points of `from`:
  // copied, or taken over when `from` is held by no one else (`take`).
  static ChunkRef newChunk(size_t capacity, const Chunk* from = nullptr, size_t count = 0,
                           bool take = false);

  void swap(QelTrackPoints& other) noexcept {
    std::swap(full_, other.full_);
    std::swap(last_, other.last_);
    std::swap(size_, other.size_);
  }
  // The chunk of `ref`, of which this list holds `count` points, for changing: copied first while
  // shared (rule "copy"); `room`: with room for one more point.
  static Chunk& mutableChunk(ChunkRef& ref, size_t count, bool room);
  // Points this list holds in the last chunk.
  size_t lastCount() const { return size_ - fullCount() * kChunkSize; }
  // The point `back` places before the end, whose Extra a new point may share; null before the
  // start.
  const QelTrackPoint* neighbour(size_t back) const {
    return size_ > back ? &(*this)[size_ - 1 - back] : nullptr;
  }
  void append(QelTrackPoint point, QelTrackPoint::NewExtra&& made);
  void replaceBack(QelTrackPoint point, QelTrackPoint::NewExtra&& made);

  // The full chunks, held as one: copying a list copies one reference for all of them. Up to
  // `capacity` references to chunks after this header, of which `size` are written, by any of the
  // lists that share the spine; each list reads a prefix of them (fullCount()).
  // Aligned so that the references after the header are.
  struct alignas(void*) Spine : QelCountedBlock {
    QelWrittenCount<uint32_t> size;
    uint32_t capacity = 0;

    ChunkRef* entries() { return reinterpret_cast<ChunkRef*>(this + 1); }
    const ChunkRef* entries() const { return reinterpret_cast<const ChunkRef*>(this + 1); }
    // Lets go of the chunks written and gives the block back.
    static void freeBlock(Spine* spine);
  };
  // A counted reference to a spine.
  using SpineRef = QelCountedRef<Spine>;
  // A new spine with room for `capacity` chunks, holding `count` of `from` from its `first` on:
  // moved when `from` is held by no one else (`take`), else shared.
  static SpineRef newSpine(size_t capacity, const Spine* from = nullptr, size_t count = 0,
                           bool take = false, size_t first = 0);
  size_t fullCount() const { return size_ == 0 ? 0 : (size_ - 1) / kChunkSize; }
  // Drops the chunks past `count` that lists no longer held wrote into `spine`, which this list
  // alone holds now (rule "copy").
  static void trimSpine(Spine& spine, size_t count);
  // Adds `chunk`, full, after the full chunks: into the room of a shared spine by rule "claim".
  void pushFull(ChunkRef&& chunk);
  // The full chunks for changing, copied first while shared (rule "copy"); `capacity`: room for
  // at least this many.
  ChunkRef* mutableSpine(size_t capacity = 0);

  SpineRef full_;
  ChunkRef last_;
  size_t size_ = 0;
};

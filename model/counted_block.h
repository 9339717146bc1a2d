#pragma once
// The shared blocks that hold a track's kept points, and the rules by which lists share them.
//
// A list of points (QelTrackPoints) holds its points in blocks that copies of the list share: the
// Context of a run of points (QelTrackPoint::Context), the arena that holds the Extras of a chunk's
// points (QelTrackPoint::Arena), the chunk of points, and the spine that holds the full chunks.
// Each is a QelCountedBlock, held by QelCountedRef, and points refer into arenas by plain
// pointers, so that a chunk copies its points as bytes. That is safe by four rules:
//
// - Rule "claim": a chunk, a spine and an arena have spare room past what is written in them
//   (a QelWrittenCount). A holder of a shared block writes into that room only after winning a
//   compare-and-swap of the written count, from the count it holds (a chunk, a spine: every list
//   holds a prefix of what is written) or from what is written now (an arena: its Extras are
//   found by pointer, not by count). Whoever loses copies the block, or starts another arena.
// - Rule "copy": a block that another reference holds (isShared()) never changes inside what is
//   written: a holder that would change it copies it first and changes its copy.
// - Rule "move": an arena moves to a block of another size (its Extras move, and the points that
//   point into it are pointed after them) only while the arena and the chunk whose points use it
//   are each held once: no other chunk then points into it.
// - Rule "one thread": a list object is changed and read by one thread at a time. Lists that share
//   blocks may be read and changed on different threads: the counts are atomic.
//
// What a reader of a publication (a copy of a list, read on another thread) may assume: every
// point it holds, and the Extra and Context of each, stay as they were while it holds the copy, as
// nobody writes inside what was written in a shared block ("copy"), writes past it only into
// room that no other holder took ("claim"), and moves no shared arena ("move").
//
// What a writer must do before it writes into a block: ask isShared(). When it is, append only
// into room it claimed, else copy the block; when it is not, it may write anything, and set the
// written count back to what it holds itself, as what lists since gone wrote there is no one's.
//
// The count's memory orders: a new reference is made from one that already keeps the block alive
// (relaxed); letting go publishes the holder's writes to whoever lets go next or frees the block
// (acq_rel); and a holder that finds itself alone sees every write of those that let go before
// (acquire in isShared()).

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

// A block counted by the references that hold it, the count inside the block. A block starts
// with one reference, which QelCountedRef::adopt takes over; T::freeBlock(T*) frees what the
// block holds and the block itself when the last reference lets go.
class QelCountedBlock {
 public:
  QelCountedBlock() = default;
  // Blocks are copied by their users, field by field: a copy is held by no one yet.
  QelCountedBlock(const QelCountedBlock&) = delete;
  QelCountedBlock& operator=(const QelCountedBlock&) = delete;

 private:
  template <class>
  friend class QelCountedRef;
  mutable std::atomic<uint32_t> references_{1};
};

template <class T>
class QelCountedRef {
 public:
  QelCountedRef() = default;
  // Takes over the reference a new block starts with.
  static QelCountedRef adopt(T* fresh) noexcept {
    QelCountedRef ref;
    ref.block_ = fresh;
    return ref;
  }
  // Another reference to a block that some reference holds.
  static QelCountedRef share(const T* held) noexcept {
    QelCountedRef ref;
    ref.block_ = const_cast<T*>(held);
    if (held) held->references_.fetch_add(1, std::memory_order_relaxed);
    return ref;
  }
  QelCountedRef(const QelCountedRef& other) noexcept : QelCountedRef(share(other.block_)) {}
  QelCountedRef(QelCountedRef&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  QelCountedRef& operator=(QelCountedRef other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~QelCountedRef() {
    if (block_ && block_->references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
      T::freeBlock(block_);
  }

  const T* get() const { return block_; }
  const T& operator*() const { return *block_; }
  const T* operator->() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }
  // Whether another reference holds the block too; while none does, the block may change.
  bool isShared() const { return block_->references_.load(std::memory_order_acquire) != 1; }
  // The block for writing anything, by a holder that holds it alone (rule "copy"): a new block, or
  // one that isShared() said no other reference holds. No other thread can take a reference to it
  // meanwhile, as one would copy it from a list of this holder's thread ("one thread").
  T& soleBlock() {
    assert(!isShared() && "a shared block is written only into claimed room");
    return *block_;
  }
  // The block for rule "claim" alone, shared or not: to claim room in one of its written counts and
  // write into the room won, and nothing else. Holders claim through a const reference, as every
  // holder of a shared block may.
  T& claimingBlock() const { return *block_; }

 private:
  T* block_ = nullptr;
};

// How many units (points, chunks, bytes) are written into a block's room, by any of its holders.
//
// The count tells who may write where, never what was written: the units a list reads are those it
// holds, and a list reaches another thread only through a hand-over that orders everything written
// before it (the publication), while a holder that finds itself alone is ordered after everything
// the others did by the count of references (isShared()). So:
// - load() and set() are relaxed: a holder reads the count to write into room it then holds alone
//   (a block held once, or room it claimed), or as the first guess of a claim, which the exchange
//   checks; and set() is only ever made by such a holder.
// - A claim is one read-modify-write of the count, whose atomicity alone keeps two claims from
//   overlapping, whatever the memory order; what the winner writes into its room reaches another
//   thread with the list that holds it. So the claim's acq_rel is not what makes sharing safe, and
//   relaxed would do: it only orders each winner after the claims before it, which no holder reads.
//   It is kept as the cautious choice, at no cost on x86 (a locked exchange either way).
template <class U>
class QelWrittenCount {
 public:
  U load() const { return count_.load(std::memory_order_relaxed); }
  // For a holder that alone holds the block, or one that claimed the room up to `count`.
  void set(U count) { count_.store(count, std::memory_order_relaxed); }
  // Rule "claim", for a holder of `held` units, all that are written: the `more` units after
  // them; false when another holder took them first.
  bool claimAfter(U held, U more) {
    U expected = held;
    return count_.compare_exchange_strong(expected, U(held + more), std::memory_order_acq_rel);
  }
  // Rule "claim", for a holder that finds what it wrote by place: `more` units past whatever is
  // written, within `capacity`; the place of the first, or none when the room is too small.
  std::optional<U> claimPast(size_t more, size_t capacity) {
    U written = count_.load(std::memory_order_relaxed);
    do {
      if (written + more > capacity) return std::nullopt;
    } while (!count_.compare_exchange_weak(written, U(written + more), std::memory_order_acq_rel));
    return written;
  }

 private:
  std::atomic<U> count_{0};
};

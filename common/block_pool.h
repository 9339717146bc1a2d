#pragma once
// Blocks of one size for objects that are many and live long (a live track's full chunks of
// points), kept in slabs mapped for them alone. Made by the C library's allocator, each such block
// would sit in the heap between the short-lived blocks of the work that made it (the report, its
// history item, the lines it came in): once those are freed, the holes between the long-lived
// blocks are too small for the next one and too scattered to go back to the system, and at a busy
// sky they come to a fifth of the process. Here the blocks of a pool lie side by side, a freed one
// is the next one handed out, and a slab that holds none any more goes back to the system at once
// (one stays mapped, so that a count of blocks going up and down across a slab's edge does not map
// and unmap it each time).
//
// Any thread: one lock, held for a handful of instructions per call.

#include <cstddef>
#include <cstdint>
#include <mutex>

class QelBlockPool {
 public:
  // Each slab's size and alignment: a block's slab is found from its address.
  static constexpr size_t kSlabBytes = size_t(1) << 20;

  // Blocks of `blockBytes` (rounded up to 16), aligned to 16; at most what fits a slab after its
  // header.
  explicit QelBlockPool(size_t blockBytes);
  // Unmaps every slab: every block must have been given back.
  ~QelBlockPool();
  QelBlockPool(const QelBlockPool&) = delete;
  QelBlockPool& operator=(const QelBlockPool&) = delete;

  // A block of blockBytes(); throws std::bad_alloc when no slab can be mapped.
  void* allocate();
  // Gives back a block this pool handed out.
  void deallocate(void* block) noexcept;

  size_t blockBytes() const { return blockBytes_; }
  size_t blocksPerSlab() const { return blocksPerSlab_; }
  // Slabs mapped now, and blocks handed out and not given back.
  size_t slabCount() const;
  size_t usedBlocks() const;

 private:
  struct Slab;

  Slab* mapSlab();
  void unmapSlab(Slab* slab) noexcept;
  void link(Slab* slab) noexcept;
  void unlink(Slab* slab) noexcept;
  std::byte* blocksOf(Slab* slab) const;

  const size_t blockBytes_;
  const size_t blocksPerSlab_;
  mutable std::mutex mutex_;
  Slab* withRoom_ = nullptr;  // guarded by mutex_: the slabs with a free block, most recent first
  Slab* full_ = nullptr;      // guarded by mutex_: the slabs without one
  size_t slabs_ = 0;          // guarded by mutex_
  size_t used_ = 0;           // guarded by mutex_
};

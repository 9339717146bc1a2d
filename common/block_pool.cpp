#include "common/block_pool.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

// A slab's header, at its start; its blocks follow. A free block holds the next free one.
struct QelBlockPool::Slab {
  Slab* previous = nullptr;
  Slab* next = nullptr;
  void* free = nullptr;  // blocks given back, most recent first
  size_t used = 0;       // blocks handed out
  size_t carved = 0;     // blocks handed out at least once: the rest were never touched
  bool hasRoom = true;   // in withRoom_, else in full_
};

namespace {

constexpr size_t kAlignment = 16;

constexpr size_t roundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

// Room for the slab's header, the blocks' alignment kept.
constexpr size_t kHeaderBytes = 64;

}  // namespace

QelBlockPool::QelBlockPool(size_t blockBytes)
    : blockBytes_(roundUp(blockBytes == 0 ? 1 : blockBytes, kAlignment)),
      blocksPerSlab_((kSlabBytes - kHeaderBytes) / blockBytes_) {
  static_assert(sizeof(Slab) <= kHeaderBytes);
  if (blocksPerSlab_ == 0) throw std::bad_alloc();
}

QelBlockPool::~QelBlockPool() {
  for (Slab* list : {withRoom_, full_})
    while (list) {
      Slab* next = list->next;
      unmapSlab(list);
      list = next;
    }
}

std::byte* QelBlockPool::blocksOf(Slab* slab) const {
  return reinterpret_cast<std::byte*>(slab) + kHeaderBytes;
}

QelBlockPool::Slab* QelBlockPool::mapSlab() {
  // Twice the size, then the ends cut off: what stays starts at a multiple of kSlabBytes. Pages
  // are faulted in only as blocks are first used.
  void* mapped = ::mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = roundUp(start, kSlabBytes);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const uintptr_t end = start + 2 * kSlabBytes;
  if (end > aligned + kSlabBytes)
    ::munmap(reinterpret_cast<void*>(aligned + kSlabBytes), end - aligned - kSlabBytes);
  ++slabs_;
  return new (reinterpret_cast<void*>(aligned)) Slab;
}

void QelBlockPool::unmapSlab(Slab* slab) noexcept {
  slab->~Slab();
  ::munmap(slab, kSlabBytes);
  --slabs_;
}

void QelBlockPool::link(Slab* slab) noexcept {
  Slab*& head = slab->hasRoom ? withRoom_ : full_;
  slab->previous = nullptr;
  slab->next = head;
  if (head) head->previous = slab;
  head = slab;
}

void QelBlockPool::unlink(Slab* slab) noexcept {
  Slab*& head = slab->hasRoom ? withRoom_ : full_;
  if (slab->previous)
    slab->previous->next = slab->next;
  else
    head = slab->next;
  if (slab->next) slab->next->previous = slab->previous;
  slab->previous = slab->next = nullptr;
}

void* QelBlockPool::allocate() {
  std::lock_guard lock(mutex_);
  if (!withRoom_) link(mapSlab());
  Slab* slab = withRoom_;
  void* block;
  if (slab->free) {
    block = slab->free;
    slab->free = *static_cast<void**>(block);
  } else {
    block = blocksOf(slab) + slab->carved++ * blockBytes_;
  }
  ++used_;
  if (++slab->used == blocksPerSlab_) {
    unlink(slab);
    slab->hasRoom = false;
    link(slab);
  }
  return block;
}

void QelBlockPool::deallocate(void* block) noexcept {
  if (!block) return;
  std::lock_guard lock(mutex_);
  Slab* slab = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(kSlabBytes - 1));
  *static_cast<void**>(block) = slab->free;
  slab->free = block;
  if (!slab->hasRoom) {
    unlink(slab);
    slab->hasRoom = true;
    link(slab);
  }
  --used_;
  if (--slab->used == 0 && (slab->previous || slab->next)) {
    // Another slab has room: this one goes back.
    unlink(slab);
    unmapSlab(slab);
  }
}

size_t QelBlockPool::slabCount() const {
  std::lock_guard lock(mutex_);
  return slabs_;
}

size_t QelBlockPool::usedBlocks() const {
  std::lock_guard lock(mutex_);
  return used_;
}

#include "common/free_memory.h"

#include <atomic>

#include "common/serial_queue.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace free_memory_detail {

std::atomic<bool> pending{false};

// Made once and never destroyed: a release may still run while the process ends.
QelSerialQueue& queue() {
  static QelSerialQueue* const instance = new QelSerialQueue("Qel.memory");
  return *instance;
}

}  // namespace free_memory_detail

void qelReleaseFreeMemorySoon() {
#if defined(__GLIBC__)
  using namespace free_memory_detail;
  if (pending.exchange(true)) return;
  queue().async([] {
    pending = false;
    malloc_trim(0);
  });
#endif
}

void qelSetUpAllocator() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

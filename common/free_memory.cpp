#include "common/free_memory.h"

#include "common/memory_release.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void qelReleaseFreeMemorySoon() {
#if defined(__GLIBC__)
  // Made once and never destroyed: a release may still run while the process ends.
  static QelMemoryRelease* const release = new QelMemoryRelease([] { malloc_trim(0); });
  release->request();
#endif
}

void qelSetUpAllocator() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
#endif
}

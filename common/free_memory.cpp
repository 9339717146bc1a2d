#include "common/free_memory.h"

#include <sys/types.h>

#include <cstddef>
#include <initializer_list>

#include "common/memory_release.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// jemalloc's control call, present when the process runs on jemalloc (the application links it);
// null otherwise (the tests, the benchmarks), where the C library's allocator serves.
extern "C" int mallctl(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen)
    __attribute__((weak));

namespace free_memory_detail {

bool onJemalloc() { return mallctl != nullptr; }

void release() {
  if (onJemalloc()) {
    // Every arena's unused dirty pages back to the system at once, rather than as they decay.
    mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);  // 4096: MALLCTL_ARENAS_ALL
    return;
  }
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace free_memory_detail

void qelReleaseFreeMemorySoon() {
  // Made once and never destroyed: a release may still run while the process ends.
  static QelMemoryRelease* const release = new QelMemoryRelease(free_memory_detail::release);
  release->request();
}

void qelSetUpAllocator() {
  if (free_memory_detail::onJemalloc()) {
    // The drawing threads free much of what a moving map made and then rest, and an arena returns
    // its unused pages as it goes on being used: theirs would keep them until the next motion. A
    // background thread returns every arena's pages once they stayed unused for two seconds.
    bool on = true;
    mallctl("background_thread", nullptr, nullptr, &on, sizeof on);
    for (const char* name : {"arenas.dirty_decay_ms", "arena.0.dirty_decay_ms"}) {
      ssize_t milliseconds = 2000;
      mallctl(name, nullptr, nullptr, &milliseconds, sizeof milliseconds);
    }
    // Pages given back at once, not kept first as lazily freed ones that still count as resident.
    for (const char* name : {"arenas.muzzy_decay_ms", "arena.0.muzzy_decay_ms"}) {
      ssize_t milliseconds = 0;
      mallctl(name, nullptr, nullptr, &milliseconds, sizeof milliseconds);
    }
    return;
  }
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
#endif
}

#pragma once
// Whether a shared pointer is the only holder of its object, for a holder about to change the
// object in place (copy on write). Readers on other threads hold copies and drop them when done;
// use_count() is a relaxed read, which says that they let go but orders none of their reads of
// the object before the writes that follow. Each reader's drop is a release on the count, and the
// acquire here, once the count says it is alone, puts every such read before this thread's writes.

#include <atomic>
#include <memory>

#if defined(__SANITIZE_THREAD__)
#define QEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QEL_THREAD_SANITIZER 1
#endif
#endif

template <class T>
bool qelHoldsAlone(const std::shared_ptr<T>& held) {
  if (held.use_count() != 1) return false;
#ifdef QEL_THREAD_SANITIZER
  // ThreadSanitizer does not model a fence: the same acquire as a read-modify-write of the count
  // (a copy taken and dropped), which it does.
  std::shared_ptr<T>(held).reset();
#else
  std::atomic_thread_fence(std::memory_order_acquire);
#endif
  return true;
}

#pragma once
// Whether the exact layer image being drawn on this thread is still wanted. A layer's job runs
// its drawing under the layer's stop flag, which a newer request raises when it makes the image
// useless; the drawing looks at it between its phases and the band pool between its jobs, so that
// a superseded image stops early instead of keeping the threads from the one the user waits for.
// What a stopped drawing made is thrown away.

#include <atomic>

class QelRenderStop {
 public:
  // Whether the drawing on this thread should stop now.
  static bool requested() { return current && current->load(std::memory_order_relaxed); }
  // This thread's flag, or null when nothing stops its drawing.
  static const std::atomic<bool>* flag() { return current; }

  // While it lives, `flag` says whether this thread's drawing should stop (null: nothing does).
  class Scope {
   public:
    explicit Scope(const std::atomic<bool>* flag) : previous(current) { current = flag; }
    ~Scope() { current = previous; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const std::atomic<bool>* previous;
  };

 private:
  static inline thread_local const std::atomic<bool>* current = nullptr;
};

#pragma once
// Whether the exact layer image being drawn on this thread is still wanted. A layer's job runs
// its drawing under the layer's stop flag, which a newer request raises when it makes the image
// useless; the drawing looks at it between its phases and the band pool between its jobs, so that
// a superseded image stops early instead of keeping the threads from the one the user waits for.
// What a stopped drawing made is thrown away.
//
// The flag may be lowered again while the drawing runs (the image is wanted after all), but what
// was left out by then stays out: each look that finds the flag raised sets the drawing's mark of
// work left out, when it has one, and an image so marked is never shown as done.

#include <atomic>

class QelRenderStop {
 public:
  // What a drawing looks at: its stop flag, and the mark it sets when it leaves work out.
  struct Watch {
    const std::atomic<bool>* stop;
    std::atomic<bool>* leftOut;
    // Whether the drawing should stop now; if so, it leaves out what it would do next.
    bool requested() const {
      if (!stop || !stop->load(std::memory_order_relaxed)) return false;
      if (leftOut) leftOut->store(true, std::memory_order_relaxed);
      return true;
    }
  };

  // Whether the drawing on this thread should stop now (what it would do next is then left out).
  static bool requested() { return current.requested(); }
  // What this thread's drawing looks at; no flag when nothing stops it.
  static Watch watch() { return current; }

  // While it lives, `flag` says whether this thread's drawing should stop (null: nothing does),
  // and `leftOut`, when given, is set once the drawing leaves anything out.
  class Scope {
   public:
    explicit Scope(const std::atomic<bool>* flag, std::atomic<bool>* leftOut = nullptr) : previous(current) {
      current = Watch{flag, flag ? leftOut : nullptr};
    }
    ~Scope() { current = previous; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Watch previous;
  };

 private:
  static inline thread_local Watch current{nullptr, nullptr};
};

#pragma once
// The start and stop of a feed reader whose callbacks cross a QelMainThreadHandoff, in the one
// order that cannot deadlock. start() arms the hand-over, then starts the byte source. stop()
// stops the hand-over FIRST, which wakes a source thread blocked in post() on a lagging main
// thread, and only then stops the byte source, which waits for that thread: in the other order a
// main thread waiting for the source would wait for a thread that waits for it.
//
// The reader passes its own steps: `startSource` makes and starts what reads (a line reader, a
// ticker, a client), `stopSource` stops it and waits for its threads, then clears what only those
// threads touched. start() and stop() may come from any thread, one at a time (a mutex serialises
// them), never from inside a step. start() while started and stop() while stopped skip the step;
// stop() stops the hand-over in any case, so nothing that was posted runs once it returns.

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "sources/main_thread_handoff.h"

class QelReaderLifecycle {
 public:
  explicit QelReaderLifecycle(std::shared_ptr<QelMainThreadHandoff> handoff)
      : handoff_(std::move(handoff)) {}

  QelReaderLifecycle(const QelReaderLifecycle&) = delete;
  QelReaderLifecycle& operator=(const QelReaderLifecycle&) = delete;

  // `startSource` returns nothing, or whether the source runs now: false (a reader that refuses
  // to read, having said why through the hand-over) leaves the reader stopped, so the next
  // start() tries again.
  template <class StartSource>
  void start(StartSource&& startSource) {
    std::lock_guard lock(mutex_);
    if (started_) return;
    handoff_->start();
    if constexpr (std::is_void_v<std::invoke_result_t<StartSource&>>) {
      started_ = true;
      startSource();
    } else {
      started_ = bool(startSource());
    }
  }

  template <class StopSource>
  void stop(StopSource&& stopSource) {
    std::lock_guard lock(mutex_);
    handoff_->stop();
    if (!started_) return;
    started_ = false;
    stopSource();
  }

 private:
  const std::shared_ptr<QelMainThreadHandoff> handoff_;
  std::mutex mutex_;
  bool started_ = false;
};

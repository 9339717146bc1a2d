#pragma once
// The consumer side's pause of main-thread hand-overs. While the gate is closed, every
// QelMainThreadHandoff made with it stops running its items on the main thread (the one it runs
// when the gate closes finishes); its queue then fills, and at its bound it blocks its reader, so
// TCP flow control holds the peers back and nothing is dropped. Opening the gate lets every
// paused hand-over go on, in its own order. Whoever closes a gate must open it again: the world
// closes its gate while the history's inbox is full, and opens it once the recorder has taken it.
//
// Any thread may open, close and ask; closing never blocks and never waits for a reader.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class QelHandoffGate {
 public:
  QelHandoffGate() = default;
  QelHandoffGate(const QelHandoffGate&) = delete;
  QelHandoffGate& operator=(const QelHandoffGate&) = delete;

  bool isOpen() const { return open_.load(std::memory_order_acquire); }
  void close();
  // Runs the resumes of the hand-overs that paused here, on the calling thread.
  void open();

  // A hand-over that found the gate closed leaves `resume` here. True: the gate was still closed
  // and `resume` runs at the next open(); false: it had opened meanwhile, nothing is kept and the
  // caller goes on at once.
  bool pause(std::function<void()> resume);

  // Hand-overs waiting for the gate to open.
  size_t pausedCount() const;

 private:
  std::atomic<bool> open_{true};
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> paused_;  // guarded by mutex_
};

#include "sources/main_thread_handoff.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "common/qt/main_queue.h"

namespace main_thread_handoff_detail {

// How many items one drain runs before it yields the main thread to other events.
constexpr size_t kDrainBatch = 512;

}  // namespace main_thread_handoff_detail

struct QelMainThreadHandoff::State : std::enable_shared_from_this<QelMainThreadHandoff::State> {
  State(size_t bound, std::shared_ptr<QelExecutor> mainThread)
      : bound(std::max<size_t>(bound, 2)), mainThread(std::move(mainThread)) {}

  // Runs on the main thread: works through the queue in batches, re-posting itself after each so
  // that the user interface stays responsive under a flood.
  void drain() {
    std::unique_lock lock(mutex);
    for (size_t ran = 0; ran < main_thread_handoff_detail::kDrainBatch; ++ran) {
      if (stopped || queue.empty()) {
        drainPosted = false;
        return;
      }
      std::function<void()> work = std::move(queue.front());
      queue.pop_front();
      running = true;
      lock.unlock();
      work();
      work = nullptr;  // its captures are released outside the lock
      lock.lock();
      running = false;
      idle.notify_all();
      // The finished item leaves the pending count; a waiting reader wakes below half the bound.
      if (queue.size() < bound / 2) drained.notify_all();
    }
    if (stopped || queue.empty()) {
      drainPosted = false;
      return;
    }
    lock.unlock();
    scheduleDrain();
  }

  void scheduleDrain() {
    mainThread->post([self = shared_from_this()] { self->drain(); });
  }

  const size_t bound;
  const std::shared_ptr<QelExecutor> mainThread;

  mutable std::mutex mutex;
  std::condition_variable drained;  // a waiting post() may go on; or the hand-over stopped
  std::condition_variable idle;     // the main thread finished the item it was running
  std::deque<std::function<void()>> queue;
  bool running = false;      // an item runs on the main thread
  bool drainPosted = false;  // a drain is queued on the main thread
  bool stopped = false;
  uint64_t generation = 0;   // counts stops, so a post() woken by one never waits on
};

QelMainThreadHandoff::QelMainThreadHandoff(size_t bound, std::shared_ptr<QelExecutor> mainThread)
    : state_(std::make_shared<State>(bound, mainThread ? std::move(mainThread)
                                                       : std::shared_ptr<QelExecutor>(
                                                             QelMainQueue::shared()))) {}

QelMainThreadHandoff::~QelMainThreadHandoff() { stop(); }

bool QelMainThreadHandoff::post(std::function<void()> work) {
  if (!work) return true;
  // A share of the state keeps a woken reader safe even if the hand-over goes away meanwhile.
  const std::shared_ptr<State> state = state_;
  State& s = *state;
  const bool onMainThread = s.mainThread->isCurrent();
  std::unique_lock lock(s.mutex);
  if (s.stopped) return false;
  s.queue.push_back(std::move(work));
  if (!s.drainPosted) {
    s.drainPosted = true;
    lock.unlock();
    s.scheduleDrain();
    lock.lock();
  }
  const size_t pending = s.queue.size() + (s.running ? 1 : 0);
  if (pending <= s.bound || onMainThread) return true;
  const uint64_t generation = s.generation;
  s.drained.wait(lock, [&] {
    return s.stopped || s.generation != generation || s.queue.size() < s.bound / 2;
  });
  return true;  // the work was queued; a stop while waiting dropped it with the rest
}

void QelMainThreadHandoff::start() {
  std::lock_guard lock(state_->mutex);
  state_->stopped = false;
}

void QelMainThreadHandoff::stop() {
  State& s = *state_;
  std::deque<std::function<void()>> dropped;
  {
    std::unique_lock lock(s.mutex);
    s.stopped = true;
    ++s.generation;
    dropped.swap(s.queue);
    s.drained.notify_all();
    // Work running right now on the main thread must finish before this returns, unless this is
    // that work (or the main thread) calling.
    if (!s.mainThread->isCurrent()) s.idle.wait(lock, [&] { return !s.running; });
  }
  // `dropped` releases its captures here, outside the lock.
}

size_t QelMainThreadHandoff::pendingCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->queue.size() + (state_->running ? 1 : 0);
}

size_t QelMainThreadHandoff::bound() const { return state_->bound; }

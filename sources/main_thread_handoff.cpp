#include "sources/main_thread_handoff.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#include "common/qt/main_queue.h"

namespace main_thread_handoff_detail {

// How many values one drain runs before it yields the main thread to other events.
constexpr size_t kDrainBatch = 512;

}  // namespace main_thread_handoff_detail

struct QelMainThreadHandoff::State : std::enable_shared_from_this<QelMainThreadHandoff::State> {
  State(size_t bound, size_t byteBound, std::shared_ptr<QelExecutor> mainThread,
        std::shared_ptr<QelHandoffGate> gate)
      : bound(std::max<size_t>(bound, 2)),
        byteBound(std::max<size_t>(byteBound, 2)),
        mainThread(std::move(mainThread)),
        gate(std::move(gate)) {}

  // A work, or a run of values (see postRun()).
  struct Item {
    std::function<void()> work;
    std::function<bool()> next;
    size_t bytes = 0;
    size_t count = 1;  // values not yet handled
  };

  // Runs on the main thread: works through the queue in batches, re-posting itself after each so
  // that the user interface stays responsive under a flood. A closed gate ends the drain with the
  // drain still counted as posted: the gate posts the next one when it opens, and posts meanwhile
  // schedule none.
  void drain() {
    std::function<bool()> dropped;  // a run cut short by a stop: released after the lock
    std::unique_lock lock(mutex);
    for (size_t ran = 0; ran < main_thread_handoff_detail::kDrainBatch;) {
      if (stopped || queue.empty()) {
        drainPosted = false;
        return;
      }
      if (gate && !gate->isOpen()) {
        lock.unlock();
        if (gate->pause([weak = weak_from_this()] {
              if (const auto self = weak.lock()) self->scheduleDrain();
            }))
          return;
        lock.lock();
        continue;
      }
      Item item = std::move(queue.front());
      queue.pop_front();
      queuedBytes -= item.bytes;
      queuedCount -= item.count;
      runningCount = item.count;
      // A stop while the item runs shows as a new generation, even when a start() from inside
      // the item has cleared `stopped` again by the time it returns.
      const uint64_t began = generation.load(std::memory_order_relaxed);
      lock.unlock();
      const size_t handled = runItem(item, main_thread_handoff_detail::kDrainBatch - ran, began);
      ran += handled;
      const bool unfinished = handled < item.count && item.next;
      if (!unfinished) {
        // Its captures are released outside the lock.
        item.work = nullptr;
        item.next = nullptr;
      }
      lock.lock();
      runningCount = 0;
      if (unfinished && generation.load(std::memory_order_relaxed) == began) {
        // The rest of the run goes first next time, holding its share of the bytes.
        const size_t bytesLeft = item.bytes / item.count * (item.count - handled);
        item.count -= handled;
        item.bytes = bytesLeft;
        queuedBytes += bytesLeft;
        queuedCount += item.count;
        queue.push_front(std::move(item));
      } else if (unfinished) {
        dropped = std::move(item.next);
      }
      idle.notify_all();
      // The finished item leaves the pending count; a waiting reader wakes below half the bounds.
      if (belowHalf()) drained.notify_all();
    }
    if (stopped || queue.empty()) {
      drainPosted = false;
      return;
    }
    lock.unlock();
    scheduleDrain();
  }

  // Outside the lock: runs a work, or a run's values while the main thread may go on (at most
  // `turn`, at least one, none after a stop since generation `began`). Returns the values handled.
  size_t runItem(Item& item, size_t turn, uint64_t began) {
    if (item.work) {
      item.work();
      return 1;
    }
    size_t handled = 0;
    for (;;) {
      const bool more = item.next();
      ++handled;
      if (!more) return item.count;
      if (handled >= turn || generation.load(std::memory_order_relaxed) != began ||
          (gate && !gate->isOpen()))
        return handled;
    }
  }

  void scheduleDrain() {
    mainThread->post([self = shared_from_this()] { self->drain(); });
  }

  // Under the lock.
  bool belowHalf() const { return queuedCount < bound / 2 && queuedBytes < byteBound / 2; }
  bool overBound() const { return queuedCount + runningCount > bound || queuedBytes > byteBound; }

  const size_t bound;
  const size_t byteBound;
  const std::shared_ptr<QelExecutor> mainThread;
  const std::shared_ptr<QelHandoffGate> gate;

  mutable std::mutex mutex;
  std::condition_variable drained;  // a waiting post() may go on; or the hand-over stopped
  std::condition_variable idle;     // the main thread finished the item it was running
  std::deque<Item> queue;
  size_t queuedBytes = 0;    // of the items in `queue`
  size_t queuedCount = 0;    // values of the items in `queue`
  size_t runningCount = 0;   // of the item running on the main thread, its values left as it began (0: none runs)
  bool drainPosted = false;  // a drain is queued on the main thread, or waits at the closed gate
  size_t waitingPosts = 0;   // post() calls waiting in `drained`
  bool stopped = false;
  // Counts stops, so a post() woken by one never waits on, and a run asks between its values
  // whether one came. Written under the lock; read without it only by a running item.
  std::atomic<uint64_t> generation{0};
};

QelMainThreadHandoff::QelMainThreadHandoff(size_t bound, std::shared_ptr<QelExecutor> mainThread,
                                           std::shared_ptr<QelHandoffGate> gate, size_t byteBound)
    : state_(std::make_shared<State>(
          bound, byteBound,
          mainThread ? std::move(mainThread) : std::shared_ptr<QelExecutor>(QelMainQueue::shared()),
          std::move(gate))) {}

QelMainThreadHandoff::~QelMainThreadHandoff() { stop(); }

bool QelMainThreadHandoff::post(std::function<void()> work, size_t bytes) {
  if (!work) return true;
  return enqueue(std::move(work), nullptr, bytes, 1);
}

bool QelMainThreadHandoff::postRun(std::function<bool()> next, size_t bytes, size_t count) {
  if (!next || count == 0) return true;
  return enqueue(nullptr, std::move(next), bytes, count);
}

bool QelMainThreadHandoff::enqueue(std::function<void()> work, std::function<bool()> next,
                                   size_t bytes, size_t count) {
  // A share of the state keeps a woken reader safe even if the hand-over goes away meanwhile.
  const std::shared_ptr<State> state = state_;
  State& s = *state;
  const bool onMainThread = s.mainThread->isCurrent();
  std::unique_lock lock(s.mutex);
  if (s.stopped) return false;
  s.queue.push_back(State::Item{std::move(work), std::move(next), bytes, count});
  s.queuedBytes += bytes;
  s.queuedCount += count;
  if (!s.drainPosted) {
    s.drainPosted = true;
    lock.unlock();
    s.scheduleDrain();
    lock.lock();
  }
  if (!s.overBound() || onMainThread) return true;
  const uint64_t generation = s.generation.load(std::memory_order_relaxed);
  ++s.waitingPosts;
  s.drained.wait(lock, [&] {
    return s.stopped || s.generation.load(std::memory_order_relaxed) != generation || s.belowHalf();
  });
  --s.waitingPosts;
  return true;  // the work was queued; a stop while waiting dropped it with the rest
}

void QelMainThreadHandoff::start() {
  std::lock_guard lock(state_->mutex);
  state_->stopped = false;
}

void QelMainThreadHandoff::stop() {
  State& s = *state_;
  std::deque<State::Item> dropped;
  {
    std::unique_lock lock(s.mutex);
    s.stopped = true;
    s.generation.fetch_add(1, std::memory_order_relaxed);
    dropped.swap(s.queue);
    s.queuedBytes = 0;
    s.queuedCount = 0;
    s.drained.notify_all();
    // Work running right now on the main thread must finish before this returns, unless this is
    // that work (or the main thread) calling.
    if (!s.mainThread->isCurrent()) s.idle.wait(lock, [&] { return s.runningCount == 0; });
  }
  // `dropped` releases its captures here, outside the lock.
}

size_t QelMainThreadHandoff::pendingCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->queuedCount + state_->runningCount;
}

size_t QelMainThreadHandoff::pendingBytes() const {
  std::lock_guard lock(state_->mutex);
  return state_->queuedBytes;
}

bool QelMainThreadHandoff::holdsAPoster() const {
  std::lock_guard lock(state_->mutex);
  return state_->waitingPosts > 0;
}

size_t QelMainThreadHandoff::bound() const { return state_->bound; }

size_t QelMainThreadHandoff::byteBound() const { return state_->byteBound; }

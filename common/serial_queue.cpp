#include "common/serial_queue.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <utility>

struct QelSerialQueue::State {
  using Key = std::pair<QelClock::TimePoint, uint64_t>;

  std::shared_ptr<QelClock> clock;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> ready;
  std::map<Key, std::function<void()>> delayed;
  uint64_t nextSequence = 0;
  bool stopping = false;
  bool sleeping = false;  // the thread waits on `wake`: only then is a notification needed
  std::thread::id threadId;
  // Last member: it ends first on destruction, while the mutex above still exists.
  QelClockObservation clockObservation;

  // Moves delayed work whose deadline has passed behind the ready work. Called with the mutex held
  // before anything is added to `ready`, so work that became due first also runs first.
  void promoteDue() {
    if (delayed.empty()) return;
    const auto now = clock->monotonicNow();
    while (!delayed.empty() && delayed.begin()->first.first <= now) {
      ready.push_back(std::move(delayed.begin()->second));
      delayed.erase(delayed.begin());
    }
  }
};

namespace serial_queue_detail {

void nameThread(const std::string& label) {
  // Linux allows 15 bytes plus the terminator.
  const std::string name = label.substr(0, 15);
  pthread_setname_np(pthread_self(), name.c_str());
}

void runGuarded(const std::function<void()>& work, const std::string& label) {
  // An exception escaping a queue's thread would end the process; the queue keeps serving instead.
  try {
    work();
  } catch (const std::exception& error) {
    std::cerr << "QelSerialQueue " << label << ": work ended with an exception: " << error.what()
              << '\n';
  } catch (...) {
    std::cerr << "QelSerialQueue " << label << ": work ended with an exception\n";
  }
}

}  // namespace serial_queue_detail

void QelSerialQueue::run(const std::shared_ptr<State>& state, const std::string& label) {
  serial_queue_detail::nameThread(label);
  // Ready work is taken a batch at a time, so producers and the thread meet on the mutex once per
  // batch rather than once per item. Work queued meanwhile lands behind the batch.
  std::deque<std::function<void()>> batch;
  std::unique_lock lock(state->mutex);
  for (;;) {
    if (!state->stopping) state->promoteDue();
    if (!state->ready.empty()) {
      batch.swap(state->ready);
      lock.unlock();
      while (!batch.empty()) {
        auto work = std::move(batch.front());
        batch.pop_front();
        serial_queue_detail::runGuarded(work, label);
        // Released before the next item: the work's captures may own this very queue.
        work = nullptr;
      }
      lock.lock();
      continue;
    }
    if (state->stopping) break;
    state->sleeping = true;
    if (state->delayed.empty()) {
      state->wake.wait(lock);
    } else {
      state->clock->waitUntil(state->wake, lock, state->delayed.begin()->first.first);
    }
    state->sleeping = false;
  }
  auto dropped = std::move(state->delayed);
  state->delayed.clear();
  lock.unlock();
  dropped.clear();
}

QelSerialQueue::QelSerialQueue(std::string label, std::shared_ptr<QelClock> clock)
    : label_(std::move(label)), state_(std::make_shared<State>()) {
  state_->clock = clock ? std::move(clock) : QelSystemClock::shared();
  State* raw = state_.get();
  state_->clockObservation = state_->clock->observeTimeChanges([raw] {
    // Taking the mutex orders this after the thread's deadline check, so the wake-up is not lost.
    std::lock_guard guard(raw->mutex);
    raw->wake.notify_all();
  });
  std::lock_guard guard(state_->mutex);
  thread_ = std::thread([state = state_, label = label_] { run(state, label); });
  state_->threadId = thread_.get_id();
}

QelSerialQueue::~QelSerialQueue() {
  shutdown();
  if (thread_.joinable()) {
    if (isCurrent()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
}

const std::shared_ptr<QelClock>& QelSerialQueue::clock() const { return state_->clock; }

void QelSerialQueue::async(std::function<void()> work) {
  if (!work) return;
  {
    std::lock_guard guard(state_->mutex);
    if (!state_->stopping) {
      state_->promoteDue();
      state_->ready.push_back(std::move(work));
      if (state_->sleeping) state_->wake.notify_one();
      return;
    }
  }
  // Dropped outside the lock: its captures may own this queue.
  work = nullptr;
}

QelSerialQueue::Scheduled QelSerialQueue::asyncAfter(QelClock::TimePoint deadline,
                                                     std::function<void()> work) {
  Scheduled scheduled{deadline, 0};
  if (!work) return scheduled;
  {
    std::lock_guard guard(state_->mutex);
    if (!state_->stopping) {
      scheduled.sequence = state_->nextSequence++;
      state_->delayed.emplace(State::Key{deadline, scheduled.sequence}, std::move(work));
      if (state_->sleeping) state_->wake.notify_one();
      return scheduled;
    }
  }
  work = nullptr;
  return scheduled;
}

QelSerialQueue::Scheduled QelSerialQueue::asyncAfter(QelClock::Duration delay,
                                                     std::function<void()> work) {
  return asyncAfter(state_->clock->monotonicNow() + delay, std::move(work));
}

bool QelSerialQueue::cancel(const Scheduled& scheduled) {
  std::function<void()> removed;
  {
    std::lock_guard guard(state_->mutex);
    auto it = state_->delayed.find(State::Key{scheduled.deadline, scheduled.sequence});
    if (it == state_->delayed.end()) return false;
    removed = std::move(it->second);
    state_->delayed.erase(it);
  }
  // `removed` ends here, outside the lock.
  return true;
}

bool QelSerialQueue::isCurrent() const { return std::this_thread::get_id() == state_->threadId; }

void QelSerialQueue::shutdown() {
  {
    std::lock_guard guard(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
  }
  if (thread_.joinable() && !isCurrent()) thread_.join();
}

void QelSerialQueue::syncVoid(const std::function<void()>& work) {
  std::mutex doneMutex;
  std::condition_variable doneWake;
  bool done = false;
  std::exception_ptr error;
  {
    std::lock_guard guard(state_->mutex);
    if (state_->stopping) throw QelQueueClosedError("QelSerialQueue " + label_ + " has shut down");
    state_->promoteDue();
    state_->ready.push_back([&] {
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard doneGuard(doneMutex);
      done = true;
      doneWake.notify_one();
    });
    if (state_->sleeping) state_->wake.notify_one();
  }
  std::unique_lock doneLock(doneMutex);
  doneWake.wait(doneLock, [&] { return done; });
  doneLock.unlock();
  if (error) std::rethrow_exception(error);
}

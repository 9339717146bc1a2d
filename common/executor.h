#pragma once
// "Deliver on this queue": the one interface through which callers hand work to a serial queue, the
// main thread or, in tests, an executor they drive by hand.

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QelExecutor {
 public:
  virtual ~QelExecutor() = default;
  // Runs `work` later on this executor, in posting order. Never blocks on the work itself.
  virtual void post(std::function<void()> work) = 0;
  // Whether the calling thread is this executor's own (its work may run inline here). An executor
  // that cannot tell answers false, which only costs a hop.
  virtual bool isCurrent() const { return false; }
};

// Runs work at once on the posting thread. For tests and for callers that are already where the
// work belongs.
class QelInlineExecutor final : public QelExecutor {
 public:
  void post(std::function<void()> work) override {
    if (work) work();
  }
  bool isCurrent() const override { return true; }
};

// Collects posted work until runAll() runs it on the calling thread. Posting is thread-safe, so a
// test can play "the main thread" deterministically.
class QelManualExecutor final : public QelExecutor {
 public:
  void post(std::function<void()> work) override {
    if (!work) return;
    std::lock_guard guard(mutex_);
    pending_.push_back(std::move(work));
  }

  // The calling thread counts as this executor's while it is inside runAll().
  bool isCurrent() const override {
    std::lock_guard guard(mutex_);
    return runner_ == std::this_thread::get_id();
  }

  // Runs pending work, including work posted while it runs, until none is left; returns how many
  // items ran.
  size_t runAll() {
    size_t count = 0;
    std::unique_lock lock(mutex_);
    struct Runner {
      QelManualExecutor& executor;
      std::unique_lock<std::mutex>& lock;
      std::thread::id outer = executor.runner_;
      ~Runner() {
        if (!lock.owns_lock()) lock.lock();
        executor.runner_ = outer;
      }
    } runner{*this, lock};
    runner_ = std::this_thread::get_id();
    while (!pending_.empty()) {
      auto work = std::move(pending_.front());
      pending_.pop_front();
      lock.unlock();
      work();
      work = nullptr;  // released outside the lock: it may post again
      ++count;
      lock.lock();
    }
    return count;
  }

  size_t pendingCount() const {
    std::lock_guard guard(mutex_);
    return pending_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
  std::thread::id runner_;
};

#pragma once
// A holder of queued work: tasks wait in a pending list and start on `taskQueue`, at most
// `concurrent` at a time, picked in `order`. All state but the two counters belongs to
// `manageQueue` (the main thread in the app): call every operation there. Completions may come from
// any thread; they hop to `manageQueue`. The scheduler is always destroyed on `manageQueue`.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "common/uuid.h"

class QelTaskScheduler {
  struct Passkey {};

 public:
  enum class Order { firstToLast, lastToFirst };

  // The work's completion closure: call it once when the task has finished, from any thread.
  using Completion = std::function<void()>;
  using Task = std::function<void(Completion)>;

  struct TaskContainer {
    QelUuid id;
    QelClock::TimePoint created;
    std::string name;
    Task task;  // moved out when the task starts
  };

  // `concurrent` below 1 counts as 1. `finalizer` runs on `manageQueue` each time the last
  // unfinished task finishes. When the last reference goes anywhere but on `manageQueue`, the
  // destruction is posted there; it drops pending tasks unrun and releases the finalizer uncalled.
  static std::shared_ptr<QelTaskScheduler> create(
      std::string identifier, std::shared_ptr<QelExecutor> taskQueue,
      std::shared_ptr<QelExecutor> manageQueue, int32_t concurrent = 1,
      Order order = Order::firstToLast, bool debug = false, std::function<void()> finalizer = {},
      std::shared_ptr<QelClock> clock = QelSystemClock::shared());

  QelTaskScheduler(Passkey, std::string identifier, std::shared_ptr<QelExecutor> taskQueue,
                   std::shared_ptr<QelExecutor> manageQueue, int32_t concurrent, Order order,
                   bool debug, std::function<void()> finalizer, std::shared_ptr<QelClock> clock);

  QelTaskScheduler(const QelTaskScheduler&) = delete;
  QelTaskScheduler& operator=(const QelTaskScheduler&) = delete;

  // Queues a task and starts what the concurrency limit allows; returns the task's id. A task that
  // throws instead of completing counts as finished.
  QelUuid enqueue(std::string name, Task task);

  // "QelTaskScheduler<identifier>: running/total", where total counts every task ever queued.
  std::string description() const;

  const std::string& identifier() const { return identifier_; }
  int32_t concurrent() const { return concurrent_; }
  Order order() const { return order_; }
  bool debug() const { return debug_; }
  int32_t running() const { return running_->load(std::memory_order_relaxed); }
  int64_t total() const { return total_->load(std::memory_order_relaxed); }
  size_t pendingCount() const { return tasksPending_.size(); }
  size_t runningCount() const { return tasksRunning_.size(); }

 private:
  void startWhatFits();
  void finished(const QelUuid& id);

  std::shared_ptr<QelExecutor> taskQueue_;
  std::shared_ptr<QelExecutor> manageQueue_;
  int32_t concurrent_;
  Order order_;
  std::string identifier_;
  bool debug_;
  std::vector<TaskContainer> tasksPending_;
  std::unordered_map<QelUuid, TaskContainer> tasksRunning_;
  std::shared_ptr<std::atomic<int32_t>> running_;
  std::shared_ptr<std::atomic<int64_t>> total_;
  std::function<void()> finalizer_;
  std::shared_ptr<QelClock> clock_;
  std::weak_ptr<QelTaskScheduler> weakSelf_;
};

std::ostream& operator<<(std::ostream& out, const QelTaskScheduler& scheduler);

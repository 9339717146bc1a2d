/*
 * Runs queued tasks on one executor while keeping at most a set number unfinished, with the
 * bookkeeping done on a second executor, the manage queue. enqueue adds a task and startWhatFits
 * fills the free slots; a task holds its slot until its completion is called, which posts finished
 * to the manage queue to free the slot and start more. The pending and running collections have no
 * lock, so enqueue has to be called on the manage queue as well.
 */
#include "common/task_scheduler.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

std::shared_ptr<QelTaskScheduler> QelTaskScheduler::create(
    std::string identifier, std::shared_ptr<QelExecutor> taskQueue,
    std::shared_ptr<QelExecutor> manageQueue, int32_t concurrent, Order order, bool debug,
    std::function<void()> finalizer, std::shared_ptr<QelClock> clock) {
  if (!taskQueue || !manageQueue)
    throw std::invalid_argument("QelTaskScheduler needs a task queue and a manage queue");
  auto* scheduler = new QelTaskScheduler(Passkey{}, std::move(identifier), std::move(taskQueue),
                                         manageQueue, concurrent, order, debug,
                                         std::move(finalizer), std::move(clock));
  // The last reference may be dropped on any thread, so the deleter moves destruction to the
  // manage queue, where it cannot overlap the bookkeeping.
  std::shared_ptr<QelTaskScheduler> shared(scheduler, [manageQueue](QelTaskScheduler* doomed) {
    if (manageQueue->isCurrent()) {
      delete doomed;
      return;
    }
    // Owned by the posted work, so it is still freed if the queue drops the work unrun.
    std::shared_ptr<QelTaskScheduler> owner(doomed);
    manageQueue->post([owner = std::move(owner)]() mutable { owner.reset(); });
  });
  // Completions copy this weak pointer, so it must be set before the first enqueue; with it empty,
  // finished would never be reached and slots would stay taken.
  scheduler->weakSelf_ = shared;
  return shared;
}

// The limit is raised to at least 1: with 0 nothing would ever start, and a negative number would
// turn huge in the size_t comparison of startWhatFits.
QelTaskScheduler::QelTaskScheduler(Passkey, std::string identifier,
                                   std::shared_ptr<QelExecutor> taskQueue,
                                   std::shared_ptr<QelExecutor> manageQueue, int32_t concurrent,
                                   Order order, bool debug, std::function<void()> finalizer,
                                   std::shared_ptr<QelClock> clock)
    : taskQueue_(std::move(taskQueue)),
      manageQueue_(std::move(manageQueue)),
      concurrent_(std::max<int32_t>(concurrent, 1)),
      order_(order),
      identifier_(std::move(identifier)),
      debug_(debug),
      running_(std::make_shared<std::atomic<int32_t>>(0)),
      total_(std::make_shared<std::atomic<int64_t>>(0)),
      finalizer_(std::move(finalizer)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()) {}

QelUuid QelTaskScheduler::enqueue(std::string name, Task task) {
  const QelUuid id = QelUuid::random();
  tasksPending_.push_back(TaskContainer{id, clock_->monotonicNow(), std::move(name), std::move(task)});
  total_->fetch_add(1, std::memory_order_relaxed);
  startWhatFits();
  return id;
}

void QelTaskScheduler::startWhatFits() {
  // With a limit of 2 and three tasks enqueued, two start at once and the third waits until
  // finished frees a slot.
  while (!tasksPending_.empty() && tasksRunning_.size() < size_t(concurrent_)) {
    // With A, B and C pending, firstToLast picks A; otherwise the newest, C, goes first.
    auto picked = order_ == Order::firstToLast ? tasksPending_.begin() : tasksPending_.end() - 1;
    TaskContainer container = std::move(*picked);
    tasksPending_.erase(picked);
    // The task leaves the container before the container moves into the running map, which keeps
    // only what finished and the debug output need.
    Task task = std::move(container.task);
    const QelUuid id = container.id;
    if (debug_) std::clog << description() << " starts " << container.name << '\n';
    tasksRunning_.emplace(id, std::move(container));
    running_->fetch_add(1, std::memory_order_relaxed);

    // The completion may come from any thread and more than once; only the first call counts,
    // and it does its bookkeeping on the manage queue, if the scheduler is still there.
    auto once = std::make_shared<std::atomic<bool>>(false);
    // Holds the scheduler weakly, so an unfinished task does not keep it alive; the manage queue
    // is held strongly, so posting still works after the scheduler is gone.
    Completion completion = [once, weak = weakSelf_, manage = manageQueue_, id] {
      if (once->exchange(true)) return;
      manage->post([weak, id] {
        if (auto self = weak.lock()) self->finished(id);
      });
    };
    taskQueue_->post([task = std::move(task), completion] {
      try {
        if (task) task(completion);
        else completion();
      } catch (...) {
        // A task that throws still gives its slot back. If it had already called its completion,
        // this second call is ignored.
        completion();
      }
    });
  }
}

void QelTaskScheduler::finished(const QelUuid& id) {
  auto it = tasksRunning_.find(id);
  if (it == tasksRunning_.end()) return;
  if (debug_) std::clog << description() << " finished " << it->second.name << '\n';
  tasksRunning_.erase(it);
  running_->fetch_sub(1, std::memory_order_relaxed);
  // Refilling comes before the idle check, so the finalizer runs only when nothing is left to
  // start. It runs again each time the scheduler drains.
  startWhatFits();
  if (tasksRunning_.empty() && tasksPending_.empty() && finalizer_) {
    // A copy: the finalizer may replace state of this scheduler while it runs.
    auto finalizer = finalizer_;
    finalizer();
  }
}

// Shows running tasks over all tasks ever enqueued: 1/3 means one is running out of three enqueued
// so far, whether the others wait or are done.
std::string QelTaskScheduler::description() const {
  return "QelTaskScheduler<" + identifier_ + ">: " +
         std::to_string(running_->load(std::memory_order_relaxed)) + "/" +
         std::to_string(total_->load(std::memory_order_relaxed));
}

std::ostream& operator<<(std::ostream& out, const QelTaskScheduler& scheduler) {
  return out << scheduler.description();
}

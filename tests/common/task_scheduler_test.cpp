/*
 * Drives the task scheduler with two hand-pumped executors, so a test decides when task bodies and
 * bookkeeping run and can look at the state in between. Tasks built by the harness record their
 * name and park their completion; calling that completion and then settling both queues frees the
 * slot and lets the next task start. The cases cover pick order, the concurrency limit, finalizing
 * once drained, and release from another thread.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/executor.h"
#include "common/task_scheduler.h"

namespace task_scheduler_test {

// Tasks that start on `taskQueue` record their name and keep their completion for the test.
struct SchedulerHarness {
  std::shared_ptr<QelManualExecutor> tasks = std::make_shared<QelManualExecutor>();
  std::shared_ptr<QelManualExecutor> main = std::make_shared<QelManualExecutor>();
  std::vector<std::string> started;
  // Filled in the same call as started, so completions[n] finishes started[n].
  std::vector<QelTaskScheduler::Completion> completions;
  int finalized = 0;

  std::shared_ptr<QelTaskScheduler> make(int32_t concurrent,
                                         QelTaskScheduler::Order order = QelTaskScheduler::Order::firstToLast) {
    // The finalizer captures the harness by address, so the harness must outlive any run of it.
    return QelTaskScheduler::create("jobs", tasks, main, concurrent, order, false,
                                    [this] { ++finalized; });
  }
  QelTaskScheduler::Task recording(std::string name) {
    return [this, name](QelTaskScheduler::Completion done) {
      started.push_back(name);
      completions.push_back(std::move(done));
    };
  }
  // Completes the n-th started task and lets both queues catch up.
  void complete(size_t n) {
    // at throws when fewer than n + 1 tasks have started, so a test that completes too early fails
    // instead of reading past the end.
    completions.at(n)();
    settle();
  }
  void settle() {
    // The sum calls both runAll functions on each pass, with no short circuit. Work on one queue
    // may post to the other, so the loop ends after a pass in which both ran nothing.
    while (tasks->runAll() + main->runAll() > 0) {
    }
  }
};

}  // namespace task_scheduler_test

using task_scheduler_test::SchedulerHarness;

TEST(TaskScheduler, DescriptionShowsRunningOverTotal) {
  SchedulerHarness h;
  auto scheduler = h.make(2);
  EXPECT_EQ(scheduler->description(), "QelTaskScheduler<jobs>: 0/0");
  for (const char* name : {"a", "b", "c"}) scheduler->enqueue(name, h.recording(name));
  std::ostringstream out;
  out << *scheduler;
  // No queue has been pumped yet, so slots are taken at enqueue and not when a body runs: 2 of 3
  // tasks already count as running.
  EXPECT_EQ(out.str(), "QelTaskScheduler<jobs>: 2/3");
  h.settle();
  h.complete(0);
  h.complete(1);
  h.complete(2);
  // The total keeps counting finished tasks; the running part alone falls back to 0.
  EXPECT_EQ(scheduler->description(), "QelTaskScheduler<jobs>: 0/3");
}

TEST(TaskScheduler, StartsAtMostConcurrentTasksPickedInOrder) {
  using Order = QelTaskScheduler::Order;
  // With lastToFirst and one slot, "a" still goes first because it takes the free slot on arrival.
  // The newest waiting task follows each time, giving a, d, c, b.
  const struct {
    Order order;
    int32_t concurrent;
    std::vector<std::string> firstWave, all;
  } cases[] = {
      {Order::firstToLast, 1, {"a"}, {"a", "b", "c", "d"}},
      {Order::lastToFirst, 1, {"a"}, {"a", "d", "c", "b"}},
      {Order::firstToLast, 2, {"a", "b"}, {"a", "b", "c", "d"}},
      {Order::lastToFirst, 0, {"a"}, {"a", "d", "c", "b"}},  // a limit below 1 counts as 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.concurrent);
    SchedulerHarness h;
    auto scheduler = h.make(c.concurrent, c.order);
    for (const char* name : {"a", "b", "c", "d"}) scheduler->enqueue(name, h.recording(name));
    h.settle();
    EXPECT_EQ(h.started, c.firstWave);
    EXPECT_EQ(scheduler->pendingCount(), 4 - c.firstWave.size());
    EXPECT_EQ(scheduler->runningCount(), c.firstWave.size());
    // Completing a task can start another and lengthen completions, so the size is read afresh on
    // each pass and the loop reaches tasks that had not started when it began.
    for (size_t i = 0; i < h.completions.size(); ++i) h.complete(i);
    EXPECT_EQ(h.started, c.all);
    EXPECT_EQ(scheduler->running(), 0);
    EXPECT_EQ(h.finalized, 1);
  }
}

TEST(TaskScheduler, CompletionsCountOnceFromAnyThreadAndThrowingTasksFinish) {
  SchedulerHarness h;
  auto scheduler = h.make(1);
  // This task throws without calling its completion. With a limit of 1, "a" can start below only
  // if the throw gave the slot back.
  scheduler->enqueue("throws", [](QelTaskScheduler::Completion) { throw std::runtime_error("x"); });
  scheduler->enqueue("a", h.recording("a"));
  scheduler->enqueue("b", h.recording("b"));
  h.settle();
  ASSERT_EQ(h.started, std::vector<std::string>{"a"});

  // Completed from a worker thread, twice: the bookkeeping waits for the main queue and the
  // second call must not finish "b" as well.
  std::thread worker([&] { h.completions[0](); h.completions[0](); });
  worker.join();
  // The main queue has not run, so "a" still holds its slot although its completion was called.
  EXPECT_EQ(scheduler->running(), 1);
  h.settle();
  EXPECT_EQ(h.started, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(scheduler->running(), 1);
  EXPECT_EQ(h.finalized, 0);
  h.complete(1);
  EXPECT_EQ(h.finalized, 1);

  // A new batch finalizes again once it has drained.
  scheduler->enqueue("c", h.recording("c"));
  h.settle();
  h.complete(2);
  EXPECT_EQ(h.finalized, 2);
  EXPECT_EQ(scheduler->total(), 4);
}

TEST(TaskScheduler, DestructionRunsOnTheManageQueueAndDropsPendingWorkUntold) {
  SchedulerHarness h;
  // A probe for the finalizer's lifetime: the shared int is moved into the closure, so the weak
  // pointer expires when the closure is destroyed, whether or not it was called.
  auto finalizerCapture = std::make_shared<int>(0);
  std::weak_ptr<int> finalizerAlive = finalizerCapture;
  bool finalized = false;
  auto scheduler = QelTaskScheduler::create("gone", h.tasks, h.main, 1,
                                            QelTaskScheduler::Order::firstToLast, false,
                                            [&finalized, c = std::move(finalizerCapture)] { finalized = true; });
  scheduler->enqueue("running", h.recording("running"));
  scheduler->enqueue("pending", h.recording("pending"));
  h.settle();

  // Moving the pointer into the thread makes that thread drop the last reference, away from the
  // manage queue. The lambda is mutable because reset changes its captured copy.
  std::thread other([s = std::move(scheduler)]() mutable { s.reset(); });
  other.join();
  EXPECT_FALSE(finalizerAlive.expired());  // posted to the manage queue, not yet run
  h.settle();
  EXPECT_TRUE(finalizerAlive.expired());
  EXPECT_FALSE(finalized);

  // The running task's late completion finds nothing and starts nothing.
  h.complete(0);
  EXPECT_EQ(h.started, std::vector<std::string>{"running"});

  // Released on the manage queue itself: at once.
  auto again = h.make(1);
  std::weak_ptr<QelTaskScheduler> weak = again;
  bool expiredAtOnce = false;
  h.main->post([&] {
    again.reset();
    // Read inside the same posted job, before main can run anything else, so destruction cannot
    // have waited for a later post.
    expiredAtOnce = weak.expired();
  });
  h.main->runAll();
  EXPECT_TRUE(expiredAtOnce);
}

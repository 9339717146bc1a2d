/*
 * Drives the clocks and the serial queue through their timing and threading rules. Delayed work
 * becomes due by the queue's clock, so tests move a manual clock and then use an empty sync() as a
 * barrier: once it returns, earlier and due work has run, and the test thread can read the shared
 * vectors without a lock. Where the queue is destroyed or has to wake by itself, promises signal
 * instead.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/serial_queue.h"

using namespace std::chrono_literals;

namespace clock_queue_test {

// Names the calling thread, so it has to run inside the queue's work. Linux names take up to 16
// bytes with the terminator, and the call fails on a buffer too small for the name.
std::string threadName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

}  // namespace clock_queue_test

TEST(ManualClock, AdvanceMovesBothTimesAndSetMovesOnlyTheWallTime) {
  QelManualClock clock(QelDate::fromUnixSeconds(1000));
  const auto start = clock.monotonicNow();
  clock.advance(2500ms);
  EXPECT_EQ(clock.now().unixSeconds(), 1002.5);
  EXPECT_EQ(clock.monotonicNow() - start, 2500ms);
  clock.setNow(QelDate::fromUnixSeconds(10));
  EXPECT_EQ(clock.now().unixSeconds(), 10.0);
  EXPECT_EQ(clock.monotonicNow() - start, 2500ms);
  // A negative step is refused, and the reading below confirms that the monotonic time did not
  // move.
  EXPECT_THROW(clock.advance(-1ns), std::invalid_argument);
  EXPECT_EQ(clock.monotonicNow() - start, 2500ms);
}

TEST(SystemClock, ReadsTheOperatingSystemClocks) {
  const auto clock = QelSystemClock::shared();
  EXPECT_EQ(clock, QelSystemClock::shared());
  const double before = std::chrono::duration<double>(
      std::chrono::system_clock::now().time_since_epoch()).count();
  const double now = clock->now().unixSeconds();
  const double after = std::chrono::duration<double>(
      std::chrono::system_clock::now().time_since_epoch()).count();
  // A double holding the present Unix time is only fine to about a quarter of a microsecond, so
  // the bounds leave a microsecond for rounding.
  EXPECT_LE(before - 1e-6, now);
  EXPECT_LE(now, after + 1e-6);
  const auto first = clock->monotonicNow();
  EXPECT_LE(first, clock->monotonicNow());
}

TEST(SerialQueue, RunsWorkInOrderOnItsOwnNamedThread) {
  QelSerialQueue queue("QelHistory.recorder");
  std::vector<int> seen;
  for (int i = 0; i < 500; ++i) queue.async([&seen, i] { seen.push_back(i); });
  queue.post([&seen] { seen.push_back(500); });
  const auto [current, name] = queue.sync([&] { return std::pair(queue.isCurrent(), clock_queue_test::threadName()); });
  ASSERT_EQ(seen.size(), 501u);
  for (int i = 0; i <= 500; ++i) ASSERT_EQ(seen[size_t(i)], i);
  EXPECT_TRUE(current);
  EXPECT_FALSE(queue.isCurrent());
  EXPECT_EQ(name, "QelHistory.reco");  // the 15 bytes Linux keeps
  EXPECT_EQ(queue.label(), "QelHistory.recorder");
}

TEST(SerialQueue, SyncPassesResultsAndErrorsAndRunsInlineOnItsOwnQueue) {
  QelSerialQueue queue("sync");
  EXPECT_EQ(queue.sync([] { return 42; }), 42);
  EXPECT_THROW(queue.sync([]() -> int { throw std::out_of_range("x"); }), std::out_of_range);
  // From the queue itself: waiting for itself would never end.
  const int nested = queue.sync([&] { return queue.sync([&] { return queue.isCurrent() ? 7 : 0; }); });
  EXPECT_EQ(nested, 7);
  // The queue survives work that throws.
  queue.async([] { throw std::runtime_error("dropped"); });
  EXPECT_EQ(queue.sync([] { return 1; }), 1);
}

TEST(SerialQueue, DelayedWorkFollowsTheClockInDeadlineThenSubmissionOrder) {
  auto clock = std::make_shared<QelManualClock>();
  QelSerialQueue queue("delayed", clock);
  std::vector<std::string> seen;
  queue.asyncAfter(30s, [&] { seen.push_back("30"); });
  queue.asyncAfter(10s, [&] { seen.push_back("10a"); });
  const auto dropped = queue.asyncAfter(20s, [&] { seen.push_back("20"); });
  // The clock has not moved yet, so this absolute deadline equals that of 10a and submission order
  // has to decide.
  queue.asyncAfter(clock->monotonicNow() + 10s, [&] { seen.push_back("10b"); });
  queue.sync([] {});
  EXPECT_TRUE(seen.empty());

  clock->advance(9s);
  queue.sync([] {});
  EXPECT_TRUE(seen.empty());

  // Work that became due runs before work submitted afterwards.
  clock->advance(6s);
  queue.async([&] { seen.push_back("after"); });
  queue.sync([] {});
  EXPECT_EQ(seen, (std::vector<std::string>{"10a", "10b", "after"}));

  // The clock stands at 15 s, so the item due at 20 s is still waiting and can be cancelled once.
  // The second call finds nothing.
  EXPECT_TRUE(queue.cancel(dropped));
  EXPECT_FALSE(queue.cancel(dropped));
  clock->advance(100s);
  queue.sync([] {});
  EXPECT_EQ(seen, (std::vector<std::string>{"10a", "10b", "after", "30"}));
}

TEST(SerialQueue, AdvancingTheClockWakesAnIdleQueue) {
  auto clock = std::make_shared<QelManualClock>();
  QelSerialQueue queue("wake", clock);
  // Nothing but the clock moves: the queue's own wait has to notice.
  for (int round = 0; round < 50; ++round) {
    std::promise<void> ran;
    // The queue may be asleep or still on its way there when the clock moves. Many rounds give
    // both orders a chance, and a missed wake-up would leave the wait below hanging.
    queue.asyncAfter(1s, [&] { ran.set_value(); });
    clock->advance(1s);
    ran.get_future().wait();
  }
  // The real clock passes by itself.
  QelSerialQueue real("real");
  std::promise<void> ran;
  real.asyncAfter(1ms, [&] { ran.set_value(); });
  ran.get_future().wait();
}

TEST(SerialQueue, ShutdownFinishesQueuedWorkAndDropsTheRest) {
  auto clock = std::make_shared<QelManualClock>();
  QelSerialQueue queue("shutdown", clock);
  std::promise<void> gate;
  std::vector<int> seen;
  auto delayedCapture = std::make_shared<int>(0);
  std::weak_ptr<int> delayedAlive = delayedCapture;
  // Holds up the queue until the other items are submitted. The gate has to open before
  // shutdown(), which waits for this item.
  queue.async([&, f = gate.get_future().share()] { f.wait(); seen.push_back(1); });
  queue.async([&] { seen.push_back(2); });
  queue.asyncAfter(1s, [&, c = std::move(delayedCapture)] { seen.push_back(99); });
  gate.set_value();
  queue.shutdown();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  // The expired pointer shows that the closure itself was destroyed, not merely left unrun, so its
  // captures do not outlive shutdown().
  EXPECT_TRUE(delayedAlive.expired());

  auto lateCapture = std::make_shared<int>(0);
  std::weak_ptr<int> lateAlive = lateCapture;
  queue.async([&, c = std::move(lateCapture)] { seen.push_back(3); });
  EXPECT_TRUE(lateAlive.expired());
  // A closed queue has no result to hand back, so sync() throws where async() drops the work
  // silently.
  EXPECT_THROW(queue.sync([] {}), QelQueueClosedError);
  clock->advance(2s);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(SerialQueue, DestroyedByItsOwnWorkFinishesQueuedWorkWithoutDeadlock) {
  auto queue = std::make_shared<QelSerialQueue>("self");
  std::promise<void> released;
  std::promise<bool> laterRan;
  std::promise<void> delayedDropped;
  // Signals when the closure holding it is destroyed. The shared pointer around it makes that
  // happen once, even if the closure is copied.
  struct OnDrop {
    std::promise<void>* promise;
    ~OnDrop() { promise->set_value(); }
  };
  auto dropMarker = std::make_shared<OnDrop>(&delayedDropped);
  queue->asyncAfter(1h, [marker = std::move(dropMarker)] {});
  // Waits until the test has let go of its own reference, so that the reset() below is certain to
  // release the last one.
  queue->async([owner = queue, f = released.get_future().share()]() mutable {
    f.wait();
    owner.reset();  // the last reference: the queue is destroyed on its own thread
  });
  // Captures a raw pointer: after the destruction the work may not touch the queue.
  queue->async([&laterRan] { laterRan.set_value(true); });
  queue.reset();
  released.set_value();
  // Both waits come before the test returns, because the queue's thread still sets promises that
  // live on this stack.
  EXPECT_TRUE(laterRan.get_future().get());
  delayedDropped.get_future().wait();
}

// The hand-over from a reader's thread to the main thread: order, the bounds (items and bytes) that
// block the reader, the gate that pauses the main thread's side, and stop() that wakes the reader
// and lets nothing run afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/executor.h"
#include "common/qt/main_queue.h"
#include "sources/handoff_gate.h"
#include "sources/main_thread_handoff.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"

namespace handoff_test {

// Runs the "main thread" until `condition` holds; the bound only ends a test that would hang.
template <class Condition>
bool drainUntil(QelManualExecutor& main, Condition condition) {
  for (int i = 0; i < 2'000'000 && !condition(); ++i) {
    if (main.runAll() == 0) std::this_thread::yield();
  }
  return condition();
}

TEST(MainThreadHandoff, DeliversInOrderAndNeverLetsThePendingCountPassTheBound) {
  auto main = std::make_shared<QelManualExecutor>();
  QelMainThreadHandoff handoff(8, main);
  std::vector<int> delivered;  // touched by the "main thread" only
  std::atomic<size_t> largestSeen{0};
  std::atomic<bool> done{false};

  std::thread reader([&] {
    for (int i = 0; i < 500; ++i) {
      EXPECT_TRUE(handoff.post([&delivered, i] { delivered.push_back(i); }));
      // What a post() returns to: never more than the bound waiting.
      largestSeen = std::max(largestSeen.load(), handoff.pendingCount());
    }
    done = true;
  });
  EXPECT_TRUE(drainUntil(*main, [&] { return done && handoff.pendingCount() == 0; }));
  reader.join();
  main->runAll();

  ASSERT_EQ(delivered.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(delivered[size_t(i)], i);
  EXPECT_LE(largestSeen.load(), 8u);
}

TEST(MainThreadHandoff, BytesBoundTheQueueAsItemsDo) {
  auto main = std::make_shared<QelManualExecutor>();
  QelMainThreadHandoff handoff(1000, main, nullptr, /*byteBound=*/1000);
  std::vector<int> delivered;
  std::atomic<size_t> largestBytes{0};
  std::atomic<bool> done{false};

  std::thread reader([&] {
    for (int i = 0; i < 100; ++i) {
      handoff.post([&delivered, i] { delivered.push_back(i); }, 300);
      largestBytes = std::max(largestBytes.load(), handoff.pendingBytes());
    }
    // One value larger than the whole bound still passes, alone.
    handoff.post([&delivered] { delivered.push_back(-1); }, 5000);
    done = true;
  });
  EXPECT_TRUE(drainUntil(*main, [&] { return done && handoff.pendingCount() == 0; }));
  reader.join();

  ASSERT_EQ(delivered.size(), 101u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(delivered[size_t(i)], i);
  EXPECT_EQ(delivered.back(), -1);
  EXPECT_LE(largestBytes.load(), 1000u);
  EXPECT_EQ(handoff.pendingBytes(), 0u);
}

TEST(MainThreadHandoff, AClosedGatePausesTheMainThreadAndHoldsTheReaderAtTheBound) {
  auto main = std::make_shared<QelManualExecutor>();
  auto gate = std::make_shared<QelHandoffGate>();
  QelMainThreadHandoff handoff(4, main, gate);
  std::vector<int> delivered;
  std::atomic<bool> done{false};

  // The gate closes while the main thread runs the first item: that one finishes, no other runs.
  handoff.post([&] {
    delivered.push_back(0);
    gate->close();
  });
  main->runAll();
  std::thread reader([&] {
    for (int i = 1; i <= 10; ++i) handoff.post([&delivered, i] { delivered.push_back(i); });
    done = true;
  });
  while (handoff.pendingCount() < 5) {
    main->runAll();
    std::this_thread::yield();
  }
  for (int i = 0; i < 1000; ++i) {
    main->runAll();
    std::this_thread::yield();
  }
  EXPECT_EQ(delivered, std::vector<int>{0});
  EXPECT_EQ(handoff.pendingCount(), 5u);  // the bound plus the one that passed it
  EXPECT_FALSE(done.load());              // the reader waits
  EXPECT_EQ(gate->pausedCount(), 1u);
  EXPECT_EQ(main->pendingCount(), 0u);    // nothing spins on the main thread meanwhile

  gate->open();
  EXPECT_TRUE(drainUntil(*main, [&] { return done && handoff.pendingCount() == 0; }));
  reader.join();
  ASSERT_EQ(delivered.size(), 11u);
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(delivered[size_t(i)], i);

  // Stopping a paused hand-over wakes its reader; the gate's later opening runs nothing of it.
  gate->close();
  std::thread blocked([&] {
    for (int i = 0; i < 10; ++i) handoff.post([&delivered] { delivered.push_back(99); });
  });
  while (handoff.pendingCount() < 5) {
    main->runAll();
    std::this_thread::yield();
  }
  handoff.stop();
  blocked.join();
  gate->open();
  main->runAll();
  EXPECT_EQ(delivered.size(), 11u);
}

// A run of values handed over in one piece (`next` appends the next of `values` to `delivered`).
std::function<bool()> runOf(std::vector<int> values, std::vector<int>& delivered,
                            std::function<void(int)> after = {}) {
  return [values = std::move(values), &delivered, after = std::move(after), next = size_t(0)]() mutable {
    delivered.push_back(values[next]);
    if (after) after(values[next]);
    return ++next < values.size();
  };
}

TEST(MainThreadHandoff, ARunCountsEachOfItsValuesAgainstTheBound) {
  auto main = std::make_shared<QelManualExecutor>();
  QelMainThreadHandoff handoff(8, main, nullptr, /*byteBound=*/1000);
  std::vector<int> delivered;
  std::atomic<bool> done{false};

  handoff.postRun(runOf({0, 1, 2, 3, 4, 5}, delivered), 600, 6);
  EXPECT_EQ(handoff.pendingCount(), 6u);
  EXPECT_EQ(handoff.pendingBytes(), 600u);
  // Three more values pass the bound of 8: the reader waits although only two works wait.
  std::thread reader([&] {
    handoff.postRun(runOf({6, 7, 8}, delivered), 30, 3);
    done = true;
  });
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_FALSE(done.load());
  EXPECT_TRUE(drainUntil(*main, [&] { return done && handoff.pendingCount() == 0; }));
  reader.join();
  EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(handoff.pendingBytes(), 0u);
}

// A run is no way past the gate or a stop: the main thread stops between two of its values as
// between two works, and the rest goes first once the gate opens.
TEST(MainThreadHandoff, ARunStopsBetweenItsValuesAtTheGateAndAtAStop) {
  auto main = std::make_shared<QelManualExecutor>();
  auto gate = std::make_shared<QelHandoffGate>();
  QelMainThreadHandoff handoff(100, main, gate);
  std::vector<int> delivered;
  handoff.postRun(runOf({1, 2, 3, 4}, delivered, [&](int value) {
                    if (value == 2) gate->close();
                  }),
                  400, 4);
  handoff.post([&] { delivered.push_back(5); }, 100);
  main->runAll();
  EXPECT_EQ(delivered, (std::vector<int>{1, 2}));
  EXPECT_EQ(handoff.pendingCount(), 3u);
  EXPECT_EQ(handoff.pendingBytes(), 300u);  // the rest of the run holds its share
  gate->open();
  main->runAll();
  EXPECT_EQ(delivered, (std::vector<int>{1, 2, 3, 4, 5}));

  delivered.clear();
  handoff.postRun(runOf({1, 2, 3}, delivered, [&](int value) {
                    if (value == 1) handoff.stop();  // on the main thread: returns at once
                  }),
                  0, 3);
  handoff.post([&] { delivered.push_back(4); });
  main->runAll();
  EXPECT_EQ(delivered, (std::vector<int>{1}));
  EXPECT_EQ(handoff.pendingCount(), 0u);
}

// A stop from inside a run ends it even when a start() follows at once: the restarted hand-over
// runs only what was posted after the start, wherever in the run (in its first turn, at a turn's
// end, in a later turn) the restart came.
TEST(MainThreadHandoff, AStartFromInsideARunRunsNothingPostedBeforeTheStop) {
  constexpr int kValues = 1200;  // a few turns of the drain
  for (int restartAt = 1; restartAt <= kValues; ++restartAt) {
    auto main = std::make_shared<QelManualExecutor>();
    QelMainThreadHandoff handoff(100'000, main);
    std::vector<int> values(kValues);
    for (int i = 0; i < kValues; ++i) values[size_t(i)] = i + 1;
    std::vector<int> delivered;
    handoff.postRun(runOf(values, delivered, [&](int value) {
                      if (value != restartAt) return;
                      handoff.stop();
                      handoff.start();
                      handoff.post([&] { delivered.push_back(-1); });
                    }),
                    0, values.size());
    handoff.post([&] { delivered.push_back(-2); });  // posted before the stop: dropped by it
    main->runAll();
    std::vector<int> expected(values.begin(), values.begin() + restartAt);
    expected.push_back(-1);
    ASSERT_EQ(delivered, expected) << "restarted at " << restartAt;
    EXPECT_EQ(handoff.pendingCount(), 0u);
  }
}

// A long run does not hold the main thread: the drain yields after its turn's values and goes
// on with the rest of the run at its next turn.
TEST(MainThreadHandoff, ALongRunYieldsTheMainThreadBetweenTurns) {
  auto main = std::make_shared<QelManualExecutor>();
  QelMainThreadHandoff handoff(100'000, main);
  std::vector<int> values(2000);
  for (int i = 0; i < 2000; ++i) values[size_t(i)] = i;
  std::vector<int> delivered;
  handoff.postRun(runOf(values, delivered), 0, values.size());
  // Other work for the main thread, posted behind the first turn.
  size_t deliveredBeforeOther = 0;
  main->post([&] { deliveredBeforeOther = delivered.size(); });
  main->runAll();
  EXPECT_GT(deliveredBeforeOther, 0u);
  EXPECT_LT(deliveredBeforeOther, values.size());
  EXPECT_EQ(delivered, values);
}

TEST(MainThreadHandoff, StopWakesABlockedReaderAndDropsWhatWaits) {
  auto main = std::make_shared<QelManualExecutor>();
  QelMainThreadHandoff handoff(4, main);
  std::atomic<int> ran{0};
  std::atomic<int> refused{0};

  std::thread reader([&] {
    for (int i = 0; i < 10; ++i)
      if (!handoff.post([&] { ++ran; })) ++refused;
  });
  // The fifth item passes the bound: the reader now waits for a main thread that never drains.
  while (!handoff.holdsAPoster()) std::this_thread::yield();
  EXPECT_EQ(handoff.pendingCount(), 5u);
  handoff.stop();
  reader.join();  // would hang without the wake-up
  EXPECT_FALSE(handoff.holdsAPoster());

  main->runAll();
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(refused.load(), 5);
  EXPECT_EQ(handoff.pendingCount(), 0u);

  // Armed again, it delivers.
  handoff.start();
  EXPECT_TRUE(handoff.post([&] { ++ran; }));
  main->runAll();
  EXPECT_EQ(ran.load(), 1);
}

TEST(MainThreadHandoff, NothingRunsAfterStopFromACallback) {
  auto main = std::make_shared<QelManualExecutor>();
  QelMainThreadHandoff handoff(100, main);
  std::vector<char> delivered;
  handoff.post([&] { delivered.push_back('a'); });
  handoff.post([&] {
    delivered.push_back('b');
    handoff.stop();  // on the main thread: returns at once
  });
  handoff.post([&] { delivered.push_back('c'); });
  main->runAll();
  EXPECT_EQ(delivered, (std::vector<char>{'a', 'b'}));
}

TEST(MainThreadHandoff, StopOffTheMainThreadWaitsForTheRunningCallback) {
  auto main = std::make_shared<QelManualExecutor>();
  QelMainThreadHandoff handoff(100, main);
  std::atomic<bool> started{false}, stopCalled{false}, finished{false};
  handoff.post([&] {
    started = true;
    while (!stopCalled) std::this_thread::yield();
    for (int i = 0; i < 10'000; ++i) std::this_thread::yield();  // give stop() every chance to return early
    finished = true;
  });
  std::thread mainThread([&] { main->runAll(); });
  while (!started) std::this_thread::yield();
  stopCalled = true;
  handoff.stop();
  EXPECT_TRUE(finished.load());
  mainThread.join();
}

TEST(MainThreadHandoff, RunsOnTheQtMainThreadByDefault) {
  qelEnsureTestApplication();
  QelMainThreadHandoff handoff;
  std::atomic<int> onMain{0}, elsewhere{0};
  std::thread reader([&] {
    for (int i = 0; i < 3; ++i)
      handoff.post([&] { (qelIsMainThread() ? onMain : elsewhere)++; });
  });
  reader.join();
  EXPECT_TRUE(qelRunEventsUntil([&] { return onMain + elsewhere == 3; }));
  EXPECT_EQ(onMain.load(), 3);
}

}  // namespace handoff_test

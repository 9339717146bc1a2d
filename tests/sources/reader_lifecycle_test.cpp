// A reader's start and stop around its hand-over: the stop that waits for a source thread blocked
// on a main thread that lags (here: never runs) returns, the steps run once per start, and a
// refused start leaves the reader stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "common/executor.h"
#include "sources/main_thread_handoff.h"
#include "sources/reader_lifecycle.h"

namespace reader_lifecycle_test {

TEST(ReaderLifecycle, StopsTheHandOverBeforeWaitingForTheSourceThread) {
  auto main = std::make_shared<QelManualExecutor>();  // never drained: the main thread lags
  auto handoff = std::make_shared<QelMainThreadHandoff>(1, main);
  QelReaderLifecycle lifecycle(handoff);
  std::thread source;
  std::atomic<bool> posting{false};
  int ran = 0;
  lifecycle.start([&] {
    source = std::thread([&] {
      posting = true;
      // Blocks at the bound until the hand-over stops.
      while (handoff->post([&ran] { ++ran; })) {
      }
    });
  });
  while (!posting || handoff->pendingCount() == 0) std::this_thread::yield();

  bool joined = false;
  lifecycle.stop([&] {
    source.join();
    joined = true;
  });
  EXPECT_TRUE(joined);
  main->runAll();
  EXPECT_EQ(ran, 0);
}

TEST(ReaderLifecycle, RunsEachStepOncePerStartAndRetriesARefusedStart) {
  auto main = std::make_shared<QelManualExecutor>();
  auto handoff = std::make_shared<QelMainThreadHandoff>(8, main);
  QelReaderLifecycle lifecycle(handoff);
  int starts = 0, stops = 0;

  lifecycle.stop([&] { ++stops; });
  lifecycle.start([&] { ++starts; });
  lifecycle.start([&] { ++starts; });
  EXPECT_EQ(starts, 1);
  lifecycle.stop([&] { ++stops; });
  lifecycle.stop([&] { ++stops; });
  EXPECT_EQ(stops, 1);

  // A refusal is said through the hand-over, and said again at the next start.
  int refusals = 0;
  const auto refuse = [&] {
    handoff->post([&] { ++refusals; });
    return false;
  };
  lifecycle.start(refuse);
  lifecycle.start(refuse);
  main->runAll();
  EXPECT_EQ(refusals, 2);
  // Stopped, with nothing to stop but the hand-over: what waits there is dropped.
  lifecycle.start(refuse);
  lifecycle.stop([&] { ++stops; });
  main->runAll();
  EXPECT_EQ(refusals, 2);
  EXPECT_EQ(stops, 1);
}

}  // namespace reader_lifecycle_test

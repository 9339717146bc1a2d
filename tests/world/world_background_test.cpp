// The world's background queue: work runs in order off the calling thread, work that begins after
// a cancel is told so, and a drain answers on the main thread once what came before has ended.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/executor.h"
#include "world/world_background.h"

namespace world_background_test {

TEST(WorldBackground, RunsInOrderTellsLateWorkItIsCancelledAndDrains) {
  auto main = std::make_shared<QelManualExecutor>();
  std::vector<std::string> ran;  // written on the queue, read after the drain
  std::promise<void> begun, release;
  auto held = release.get_future().share();
  {
    QelWorldBackground background;
    background.run([&, held](bool cancelled) {
      begun.set_value();
      held.wait();  // running when the cancel comes: it finishes as begun
      ran.push_back(cancelled ? "first cancelled" : "first");
    });
    background.run([&](bool cancelled) { ran.push_back(cancelled ? "second cancelled" : "second"); });
    begun.get_future().wait();
    background.cancel();
    release.set_value();
    background.drain(main, [&] { ran.push_back("drained"); });
    EXPECT_FALSE(background.isDrained());
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!background.isDrained() && std::chrono::steady_clock::now() < giveUp) {
      main->runAll();
      std::this_thread::yield();
    }
    EXPECT_TRUE(background.isDrained());
    // Run after the end, work is still told and still runs; the queue goes with its owner.
    background.run([&](bool cancelled) { ran.push_back(cancelled ? "late cancelled" : "late"); });
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second cancelled", "drained", "late cancelled"}));
}

}  // namespace world_background_test

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/memory_release.h"

using namespace std::chrono_literals;

namespace memory_release_test {

struct Releases {
  std::mutex mutex;
  std::vector<std::thread::id> threads;

  size_t count() {
    std::lock_guard lock(mutex);
    return threads.size();
  }
};

}  // namespace memory_release_test

TEST(MemoryRelease, RunsOffTheCallersThreadAtMostOncePerInterval) {
  using memory_release_test::Releases;
  auto clock = std::make_shared<QelManualClock>();
  Releases releases;
  QelMemoryRelease release(
      [&] {
        std::lock_guard lock(releases.mutex);
        releases.threads.push_back(std::this_thread::get_id());
      },
      clock, 60s);

  // The first request runs at once, on the release's own thread.
  release.request();
  release.waitForDue();
  ASSERT_EQ(releases.count(), 1u);
  EXPECT_NE(releases.threads[0], std::this_thread::get_id());

  // Requests within the interval wait for its end and are folded into one release.
  for (int i = 0; i < 3; ++i) {
    clock->advance(10s);
    release.request();
  }
  clock->advance(29s);  // 59 s after the first
  release.waitForDue();
  EXPECT_EQ(releases.count(), 1u);
  clock->advance(1s);
  release.waitForDue();
  EXPECT_EQ(releases.count(), 2u);

  // A request long after the last release runs at once; none runs unasked.
  clock->advance(10min);
  release.waitForDue();
  EXPECT_EQ(releases.count(), 2u);
  release.request();
  release.waitForDue();
  EXPECT_EQ(releases.count(), 3u);
}

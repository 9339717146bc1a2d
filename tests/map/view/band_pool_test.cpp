// The drawing pool: sized by the cores the process may run on (read under a real affinity mask of
// one and of two cores in a thread of its own), and every job run once, on a worker whose index
// the job may use for scratch of its own; the workers yield to the GUI thread.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "map/view/band_pool.h"
#include "map/view/render_stop.h"

namespace band_pool_test {

// The first `count` cores of the calling thread's own mask, or none when it has fewer.
std::optional<cpu_set_t> firstCores(int count) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return std::nullopt;
  cpu_set_t first;
  CPU_ZERO(&first);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
    if (CPU_ISSET(cpu, &mask)) {
      CPU_SET(cpu, &first);
      ++taken;
    }
  if (taken < count) return std::nullopt;
  return first;
}

TEST(BandPool, CountsTheCoresOfTheAffinityMaskNotOfTheMachine) {
  for (const int cores : {1, 2}) {
    SCOPED_TRACE(cores);
    const std::optional<cpu_set_t> mask = firstCores(cores);
    if (!mask) continue;  // a machine of one core has no second
    int seen = 0;
    // In a thread of its own, so the test's own threads keep their mask.
    std::thread limited([&] {
      if (sched_setaffinity(0, sizeof *mask, &*mask) == 0) seen = QelBandPool::usableCores();
    });
    limited.join();
    EXPECT_EQ(seen, cores);
  }
  cpu_set_t own;
  CPU_ZERO(&own);
  ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
  EXPECT_EQ(QelBandPool::usableCores(), CPU_COUNT(&own));
  EXPECT_EQ(QelBandPool::instance().threads(), QelBandPool::threadCount(QelBandPool::usableCores()));
}

TEST(BandPool, ThreadCountIsTheCoresBetweenOneAndSixtyFour) {
  struct Case {
    int cores, threads;
  };
  for (const Case c : {Case{-1, 1}, Case{0, 1}, Case{1, 1}, Case{8, 8}, Case{64, 64}, Case{200, 64}})
    EXPECT_EQ(QelBandPool::threadCount(c.cores), c.threads) << c.cores;
}

TEST(BandPool, RunsEveryJobOnceOnWorkersNumberedBelowItsThreads) {
  QelBandPool& pool = QelBandPool::instance();
  for (const int maxThreads : {0, 1, 2}) {
    SCOPED_TRACE(maxThreads);
    std::vector<std::atomic<int>> runs(200);
    std::vector<std::atomic<int>> busy(size_t(pool.threads()));
    std::atomic<bool> overlapped{false}, outOfRange{false};
    std::mutex mutex;
    std::vector<int> workers;
    pool.run(int(runs.size()), maxThreads, [&](int index, int worker) {
      if (worker < 0 || worker >= pool.threads()) {
        outOfRange = true;
        return;
      }
      // A worker's scratch is its own: no two jobs run on one worker at once.
      if (busy[size_t(worker)].fetch_add(1) != 0) overlapped = true;
      ++runs[size_t(index)];
      {
        std::lock_guard lock(mutex);
        workers.push_back(worker);
      }
      busy[size_t(worker)].fetch_sub(1);
    });
    EXPECT_FALSE(outOfRange);
    EXPECT_FALSE(overlapped);
    for (const std::atomic<int>& count : runs) EXPECT_EQ(count.load(), 1);
    const std::set<int> distinct(workers.begin(), workers.end());
    if (maxThreads == 1) {
      EXPECT_EQ(distinct, std::set<int>{0});
    }
    if (maxThreads > 0) {
      EXPECT_LE(int(distinct.size()), maxThreads);
    }
  }
}

// The workers draw beside the GUI thread for the layer render pool's threads, which run at nice 10:
// at nice 0 they would take half a core from the frames the user moves.
TEST(BandPool, WorkersRunAtTheNiceValueOfTheLayerRenders) {
  QelBandPool& pool = QelBandPool::instance();
  if (pool.threads() < 2) GTEST_SKIP() << "no workers on one core";
  std::mutex mutex;
  std::condition_variable started;
  int running = 0;
  std::map<int, int> niceByWorker;
  // Each job waits until every thread has one, so that the workers take all but the caller's.
  pool.run(pool.threads(), 0, [&](int, int worker) {
    std::unique_lock lock(mutex);
    niceByWorker[worker] = getpriority(PRIO_PROCESS, id_t(gettid()));
    ++running;
    started.notify_all();
    started.wait_for(lock, std::chrono::seconds(10), [&] { return running == pool.threads(); });
  });
  ASSERT_EQ(int(niceByWorker.size()), pool.threads());
  for (const auto& [worker, nice] : niceByWorker)
    if (worker != 0) {
      EXPECT_EQ(nice, 10) << worker;
    }
}

// While the caller's drawing is asked to stop, the jobs not yet begun are left out, whether the
// workers take them or the caller runs them alone, and the drawing is marked as having left work
// out; a part of the drawing that must finish runs whole.
TEST(BandPool, LeavesOutTheJobsOfADrawingAskedToStop) {
  QelBandPool& pool = QelBandPool::instance();
  std::atomic<bool> stop{false}, leftOut{false};
  const QelRenderStop::Scope stoppable(&stop, &leftOut);
  std::atomic<int> ran{0};
  pool.run(50, 0, [&](int, int) { ++ran; });
  EXPECT_EQ(ran.load(), 50);
  EXPECT_FALSE(leftOut.load());
  ran = 0;
  pool.run(50, 1, [&](int index, int) {
    ++ran;
    if (index == 3) stop = true;
  });
  EXPECT_EQ(ran.load(), 4);
  EXPECT_TRUE(leftOut.load());
  for (const int maxThreads : {0, 1}) {
    ran = 0;
    leftOut = false;
    pool.run(50, maxThreads, [&](int, int) { ++ran; });
    EXPECT_EQ(ran.load(), 0);
    EXPECT_TRUE(leftOut.load()) << maxThreads;
  }
  {
    const QelRenderStop::Scope unstoppable(nullptr);
    pool.run(50, 0, [&](int, int) { ++ran; });
  }
  EXPECT_EQ(ran.load(), 50);
}

}  // namespace band_pool_test

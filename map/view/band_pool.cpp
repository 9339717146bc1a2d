#include "map/view/band_pool.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "map/view/render_stop.h"

QelBandPool& QelBandPool::instance() {
  static QelBandPool* pool = new QelBandPool;  // never destroyed: workers may outlive static teardown
  return *pool;
}

int QelBandPool::usableCores() {
  // A process limited to fewer cores than the machine has (taskset, a container's cpuset) gains
  // nothing from more threads than it may run at once.
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0)
    if (const int allowed = CPU_COUNT(&mask); allowed > 0) return allowed;
  return int(std::thread::hardware_concurrency());
}

int QelBandPool::threadCount(int cores) { return std::clamp(cores, 1, 64); }

QelBandPool::QelBandPool() {
  const int count = threadCount(usableCores());
  for (int worker = 1; worker < count; ++worker) workers.emplace_back([this, worker] { work(worker); });
}

void QelBandPool::run(int count, int maxThreads, const std::function<void(int, int)>& job) {
  // The caller's image may be superseded meanwhile: the jobs not yet begun are then left out.
  const QelRenderStop::Watch stop = QelRenderStop::watch();
  std::unique_lock busy(runMutex, std::try_to_lock);
  if (maxThreads <= 0) maxThreads = threads();
  const int helpers = std::min({maxThreads, threads(), count}) - 1;
  if (!busy.owns_lock() || helpers <= 0) {
    for (int i = 0; i < count && !QelRenderStop::requested(); ++i) job(i, 0);
    return;
  }
  std::unique_lock lock(mutex);
  current = &job;
  currentStop = stop;
  jobs = count;
  nextJob = 0;
  remaining = count;
  helpersWanted = helpers;
  helpersJoined = 0;
  ++generation;
  lock.unlock();
  wake.notify_all();
  lock.lock();
  takeJobs(lock, 0);
  done.wait(lock, [&] { return remaining == 0; });
  current = nullptr;
  currentStop = {};
}

// With `mutex` held.
void QelBandPool::takeJobs(std::unique_lock<std::mutex>& lock, int worker) {
  while (nextJob < jobs) {
    const int index = nextJob++;
    const std::function<void(int, int)>* job = current;
    const QelRenderStop::Watch stop = currentStop;
    lock.unlock();
    if (!stop.requested()) (*job)(index, worker);
    lock.lock();
    if (--remaining == 0) done.notify_all();
  }
}

void QelBandPool::work(int worker) {
  // The workers help draw exact layer images, which the render pool's threads draw beside the GUI
  // thread at nice 10: at nice 0 a helper would take half a core from the frames the user moves.
  // Linux keeps a nice value per thread; a failure only leaves the thread as it was.
  (void)setpriority(PRIO_PROCESS, pid_t(gettid()), 10);
  uint64_t seen = 0;
  std::unique_lock lock(mutex);
  for (;;) {
    wake.wait(lock, [&] { return generation != seen && nextJob < jobs && helpersJoined < helpersWanted; });
    seen = generation;
    ++helpersJoined;
    takeJobs(lock, worker);
  }
}

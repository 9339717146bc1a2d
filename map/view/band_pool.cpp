#include "map/view/band_pool.h"

#include <algorithm>

QelBandPool& QelBandPool::instance() {
  static QelBandPool* pool = new QelBandPool;  // never destroyed: workers may outlive static teardown
  return *pool;
}

QelBandPool::QelBandPool() {
  const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 1; i < std::min(hardware, 64); ++i) workers.emplace_back([this] { work(); });
}

void QelBandPool::run(int count, int maxThreads, const std::function<void(int)>& job) {
  std::unique_lock busy(runMutex, std::try_to_lock);
  if (maxThreads <= 0) maxThreads = threads();
  const int helpers = std::min({maxThreads, threads(), count}) - 1;
  if (!busy.owns_lock() || helpers <= 0) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  std::unique_lock lock(mutex);
  current = &job;
  jobs = count;
  nextJob = 0;
  remaining = count;
  helpersWanted = helpers;
  helpersJoined = 0;
  ++generation;
  lock.unlock();
  wake.notify_all();
  lock.lock();
  takeJobs(lock);
  done.wait(lock, [&] { return remaining == 0; });
  current = nullptr;
}

// With `mutex` held.
void QelBandPool::takeJobs(std::unique_lock<std::mutex>& lock) {
  while (nextJob < jobs) {
    const int index = nextJob++;
    const std::function<void(int)>* job = current;
    lock.unlock();
    (*job)(index);
    lock.lock();
    if (--remaining == 0) done.notify_all();
  }
}

void QelBandPool::work() {
  uint64_t seen = 0;
  std::unique_lock lock(mutex);
  for (;;) {
    wake.wait(lock, [&] { return generation != seen && nextJob < jobs && helpersJoined < helpersWanted; });
    seen = generation;
    ++helpersJoined;
    takeJobs(lock);
  }
}

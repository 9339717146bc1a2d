#pragma once
// A fixed pool of worker threads for drawing a canvas in horizontal bands: the trails and the
// heads of the tracks layer. Made on first use and kept for the process, with one thread (the
// caller included) for each core the process may run on, the workers at nice 10 like the layer
// render pool. A drawing pass hands it a number of jobs; the calling thread and the workers take
// the next job left until none is.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "map/view/render_stop.h"

class QelBandPool {
 public:
  static QelBandPool& instance();

  // The calling thread and the workers.
  int threads() const { return int(workers.size()) + 1; }

  // Runs job(index, worker) for index 0 .. count − 1 on the caller and at most `maxThreads` − 1
  // workers (0: all) and returns when all are done. `worker` is 0 on the calling thread and
  // 1 .. threads() − 1 on the pool's, so a job may use scratch of its own by worker. Another
  // thread running jobs at the same time runs its own alone, as worker 0. While the caller's
  // drawing is asked to stop (QelRenderStop), the jobs not yet begun are skipped, and the
  // drawing is marked as having left them out.
  void run(int count, int maxThreads, const std::function<void(int index, int worker)>& job);

  // The cores the calling thread may run on (its affinity mask), or the machine's cores when
  // the mask cannot be read.
  static int usableCores();
  // The threads of a pool for `cores` usable cores, the caller's included: at least one, at
  // most 64.
  static int threadCount(int cores);

 private:
  QelBandPool();
  void takeJobs(std::unique_lock<std::mutex>& lock, int worker);
  void work(int worker);

  std::mutex runMutex;
  std::mutex mutex;
  std::condition_variable wake, done;
  const std::function<void(int, int)>* current = nullptr;
  QelRenderStop::Watch currentStop{};  // the caller's
  uint64_t generation = 0;
  int jobs = 0, nextJob = 0, remaining = 0;
  int helpersWanted = 0, helpersJoined = 0;
  std::vector<std::thread> workers;
};

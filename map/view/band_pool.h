#pragma once
// A fixed pool of worker threads for drawing a canvas in horizontal bands: the trails and the
// heads of the tracks layer. Made on first use and kept for the process. A drawing pass hands it
// a number of jobs; the calling thread and the workers take the next job left until none is.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QelBandPool {
 public:
  static QelBandPool& instance();

  // The calling thread and the workers.
  int threads() const { return int(workers.size()) + 1; }

  // Runs job(0 .. count − 1) on the caller and at most `maxThreads` − 1 workers (0: all) and
  // returns when all are done. Another thread running jobs at the same time runs its own alone.
  void run(int count, int maxThreads, const std::function<void(int)>& job);

 private:
  QelBandPool();
  void takeJobs(std::unique_lock<std::mutex>& lock);
  void work();

  std::mutex runMutex;
  std::mutex mutex;
  std::condition_variable wake, done;
  const std::function<void(int)>* current = nullptr;
  uint64_t generation = 0;
  int jobs = 0, nextJob = 0, remaining = 0;
  int helpersWanted = 0, helpersJoined = 0;
  std::vector<std::thread> workers;
};

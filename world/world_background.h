#pragma once
// The world's work that must stay off the main thread: reading the base map and building its
// layers, and loading the OGN device database's cache for the reload of recent tracks. It runs on
// one serial queue that the world owns, so nothing of it outlives the world or runs unseen at
// termination.
//
// Termination cancels the queue: work that begins afterwards is told so and only answers (each
// item looks), the item already running finishes, and drain() tells the main thread once nothing
// runs any more. The destructor cancels too and waits for the item running.
//
// run() and cancel() from any thread; drain() and isDrained() on the main thread.

#include <atomic>
#include <functional>
#include <memory>

#include "common/executor.h"
#include "common/serial_queue.h"

class QelWorldBackground {
 public:
  QelWorldBackground();
  ~QelWorldBackground();

  QelWorldBackground(const QelWorldBackground&) = delete;
  QelWorldBackground& operator=(const QelWorldBackground&) = delete;

  // Runs `work` on the queue after what was run before; `cancelled` says whether the world began
  // terminating before the work began.
  void run(std::function<void(bool cancelled)> work);
  void cancel();
  // Calls `done` on `mainThread` once everything run before has ended; from then on isDrained().
  void drain(std::shared_ptr<QelExecutor> mainThread, std::function<void()> done);
  bool isDrained() const { return *drained_; }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<bool> drained_ = std::make_shared<bool>(false);  // main thread only
  QelSerialQueue queue_{"QelWorld.background"};
};

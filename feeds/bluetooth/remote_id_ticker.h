#pragma once
// The once-a-second beat of a Remote ID reader: calls `tick` on a serial queue of its own, one
// interval of the clock after the previous call has ended (so a slow tick never piles up calls).
// With a QelManualClock it beats as the test advances time. stop() returns once no call runs and
// none will follow; the ticker can be started again. Other work of the reader may run on the same
// queue (post(), sync()), so that it never overlaps a tick.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/clock.h"
#include "common/serial_queue.h"

class QelRemoteIdTicker {
 public:
  QelRemoteIdTicker(std::string label, double interval, std::shared_ptr<QelClock> clock);
  ~QelRemoteIdTicker();

  QelRemoteIdTicker(const QelRemoteIdTicker&) = delete;
  QelRemoteIdTicker& operator=(const QelRemoteIdTicker&) = delete;

  // Starts beating with `tick`; a running ticker beats on with the new one.
  void start(std::function<void()> tick);
  // Stops and waits for a call that is running.
  void stop();
  // Runs `work` on the queue after what was posted before; sync() waits for it.
  void post(std::function<void()> work) { queue_->async(std::move(work)); }
  void sync(const std::function<void()>& work) { queue_->sync(work); }

 private:
  // On the queue only.
  void schedule();

  const std::chrono::nanoseconds interval_;
  std::unique_ptr<QelSerialQueue> queue_;
  // Touched on the queue only.
  std::function<void()> tick_;
  uint64_t generation_ = 0;
  QelSerialQueue::Scheduled scheduled_;
};

#pragma once
// A named serial queue: one thread that runs submitted work one item at a time, in order. Delayed
// work follows the queue's clock, so with a QelManualClock it runs when the test advances time.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "common/clock.h"
#include "common/executor.h"

// Thrown by sync() on a queue that has shut down: the work cannot run any more.
class QelQueueClosedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class QelSerialQueue final : public QelExecutor {
 public:
  // Names a piece of delayed work so it can be cancelled.
  struct Scheduled {
    QelClock::TimePoint deadline;
    uint64_t sequence = 0;
  };

  // The label also names the thread (cut to the 15 bytes Linux allows) for debuggers.
  explicit QelSerialQueue(std::string label,
                          std::shared_ptr<QelClock> clock = QelSystemClock::shared());
  // Shuts down (see shutdown()) and joins the thread. Destroyed from its own thread (by work it is
  // running), the queue cannot join itself: the thread finishes the queued work on its own.
  ~QelSerialQueue() override;

  QelSerialQueue(const QelSerialQueue&) = delete;
  QelSerialQueue& operator=(const QelSerialQueue&) = delete;

  const std::string& label() const { return label_; }
  const std::shared_ptr<QelClock>& clock() const;

  // Queues `work` behind everything queued before it. After shutdown it is dropped.
  void async(std::function<void()> work);
  void post(std::function<void()> work) override { async(std::move(work)); }

  // Runs `work` on the queue and waits for it, passing its result or exception on. Called on the
  // queue itself it runs inline (waiting for itself would never end). Throws QelQueueClosedError
  // after shutdown.
  template <class Work>
  auto sync(Work&& work) -> std::invoke_result_t<Work&>;

  // Queues `work` once the queue's clock reaches `deadline` (or after `delay`). Work that is due
  // runs before anything queued after it became due.
  Scheduled asyncAfter(QelClock::TimePoint deadline, std::function<void()> work);
  Scheduled asyncAfter(QelClock::Duration delay, std::function<void()> work);
  // Drops delayed work that has not yet become due; false when it is due, ran or was dropped.
  bool cancel(const Scheduled& scheduled);

  // Whether the calling thread is this queue's thread.
  bool isCurrent() const override;

  // Stops taking work: what is queued for immediate running still runs, delayed work that is not
  // yet due is dropped, and later submissions are dropped. Waits for the thread unless called on it.
  // Not to be called from two threads at once.
  void shutdown();

 private:
  struct State;

  // The thread's loop; it owns a share of the state so it can outlive a detached queue.
  static void run(const std::shared_ptr<State>& state, const std::string& label);

  // Runs `work` on the queue and waits; rethrows what it threw.
  void syncVoid(const std::function<void()>& work);

  std::string label_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

template <class Work>
auto QelSerialQueue::sync(Work&& work) -> std::invoke_result_t<Work&> {
  using Result = std::invoke_result_t<Work&>;
  if constexpr (std::is_void_v<Result>) {
    if (isCurrent()) return work();
    syncVoid([&work] { work(); });
  } else if constexpr (std::is_reference_v<Result>) {
    if (isCurrent()) return work();
    std::remove_reference_t<Result>* result = nullptr;
    syncVoid([&] { result = &work(); });
    return static_cast<Result>(*result);
  } else {
    if (isCurrent()) return work();
    std::optional<Result> result;
    syncVoid([&] { result.emplace(work()); });
    return std::move(*result);
  }
}

#pragma once
// Sleeping on the main thread without blocking it: QelDelayQueue keeps work due at a time of its
// clock and runs it from the main thread's event loop once due; QelDeferredTask is the world's
// "request starts a task only when none is pending; the task sleeps, then works once" pattern on
// top of it.
//
// Every deadline is read from the injected QelClock. With the system clock a QTimer wakes the
// queue at the next deadline; tests pass a manual clock, advance it and call runDue(), so nothing
// ever waits on real time. Main thread only.

#include <QtCore/QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "common/clock.h"

class QelDelayQueue {
 public:
  using Token = uint64_t;

  // `wakeWithTimer` false: nothing runs unless runDue() is called (tests).
  explicit QelDelayQueue(std::shared_ptr<QelClock> clock = QelSystemClock::shared(),
                         bool wakeWithTimer = true);
  ~QelDelayQueue();

  QelDelayQueue(const QelDelayQueue&) = delete;
  QelDelayQueue& operator=(const QelDelayQueue&) = delete;

  // Runs `work` once `seconds` of the clock have passed (at once at the next runDue() for zero or
  // less). Entries due together run in deadline order, ties in scheduling order.
  Token schedule(double seconds, std::function<void()> work);
  // Drops a pending entry; nothing when it already ran or was cancelled.
  void cancel(Token token);
  // Runs every entry due by the clock now, including entries they schedule that are due already;
  // returns how many ran.
  size_t runDue();

  size_t pendingCount() const { return entries_.size(); }
  const std::shared_ptr<QelClock>& clock() const { return clock_; }

 private:
  using Key = std::pair<QelClock::TimePoint, Token>;

  void rearm();

  std::shared_ptr<QelClock> clock_;
  std::map<Key, std::function<void()>> entries_;
  std::map<Token, Key> keys_;
  Token next_ = 1;
  std::unique_ptr<QTimer> timer_;
};

// One deferred job: request() starts a sleep of `delay` seconds unless one is pending; when it
// ends the work runs once and the job is idle again, so every request made before the wake-up is
// served by that one run. Once `isTerminating` answers true, requests start nothing; with
// `checkTerminatingOnWake` a pending sleep that wakes then does no work and the job stays pending
// for good, so nothing starts after termination began. A cancelled job is idle again.
class QelDeferredTask {
 public:
  QelDeferredTask(QelDelayQueue& queue, double delay, std::function<bool()> isTerminating,
                  bool checkTerminatingOnWake, std::function<void()> work);
  ~QelDeferredTask();

  QelDeferredTask(const QelDeferredTask&) = delete;
  QelDeferredTask& operator=(const QelDeferredTask&) = delete;

  void request();
  // Ends a pending sleep without work. The job is idle again, so a later request (once the
  // world is not quitting) starts a new sleep: a cancelled store is still published and saved.
  void cancel();
  bool isPending() const { return pending_; }

 private:
  void wake();

  QelDelayQueue& queue_;
  const double delay_;
  const std::function<bool()> isTerminating_;
  const bool checkTerminatingOnWake_;
  const std::function<void()> work_;
  bool pending_ = false;
  std::optional<QelDelayQueue::Token> token_;
};

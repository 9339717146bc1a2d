#pragma once
// The periodic timer: ticks every `timeInterval` seconds of its clock and hands each tick to the
// handler on the executor the caller chose. Every change of state (arm, disarm, tick) happens on
// the timer's own control queue; start() and stop() only submit work to it.
//
// Ownership: a timer lives in a std::shared_ptr. While armed, its pending tick holds the timer, so
// an armed timer keeps ticking after its owner lets go, until stop() has run.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/executor.h"
#include "common/serial_queue.h"

class QelTimer : public std::enable_shared_from_this<QelTimer> {
  struct Passkey {};

 public:
  using Handler = std::function<void()>;

  // A new, idle timer: nothing ticks until start(). Its control queue is labelled
  // "BraskTimer2.controlOn--" followed by the identifier. `callbackOn` must not be null.
  static std::shared_ptr<QelTimer> create(std::string identifier, double timeInterval, bool repeats,
                                          bool debug, std::shared_ptr<QelExecutor> callbackOn,
                                          Handler eventHandler,
                                          std::shared_ptr<QelClock> clock = QelSystemClock::shared());

  QelTimer(Passkey, std::string identifier, double timeInterval, bool repeats, bool debug,
           std::shared_ptr<QelExecutor> callbackOn, Handler eventHandler,
           std::shared_ptr<QelClock> clock);
  // Disarms on the control queue (inline when already running there) and waits for it.
  ~QelTimer();

  QelTimer(const QelTimer&) = delete;
  QelTimer& operator=(const QelTimer&) = delete;

  // Stores the interval and (re-)arms: the first tick comes one interval after the arm step runs,
  // then one per interval. An interval that is not a positive number arms nothing (a running
  // source is still cancelled).
  void start(double timeInterval);
  // Disarms and drops the handler for good: a later start() arms a source that calls nothing. A
  // tick already handed to `callbackOn` still runs.
  void stop();

  // A label for a timer made at the caller's source location: "<file name>+<line>::<function>()
  // <UUID>", e.g. "world.cpp+120::setup() 6F1A...". The compiler builtins fill in the caller
  // (std::source_location is missing from clang's view of this standard library).
  static std::string identifierFor(const char* file = __builtin_FILE(),
                                   unsigned line = __builtin_LINE(),
                                   const char* function = __builtin_FUNCTION());

  const std::string& identifier() const { return identifier_; }
  double timeInterval() const { return timeInterval_.load(); }
  bool repeats() const { return repeats_; }
  bool debug() const { return debug_; }
  QelSerialQueue& controlOn() const { return *controlOn_; }
  const std::shared_ptr<QelExecutor>& callbackOn() const { return callbackOn_; }

 private:
  struct Source {
    uint64_t generation = 0;
    QelClock::Duration period{};
    QelClock::TimePoint deadline;
    QelSerialQueue::Scheduled scheduled;
  };

  // These run on the control queue only.
  void arm();
  void fire(uint64_t generation);
  void disarm();
  void cancelSource();
  void schedule(QelClock::TimePoint deadline);

  const std::string identifier_;
  std::atomic<double> timeInterval_;
  const bool repeats_;
  const bool debug_;
  std::unique_ptr<QelSerialQueue> controlOn_;
  std::shared_ptr<QelExecutor> callbackOn_;
  Handler eventHandler_;              // empty once stopped
  std::optional<Source> timer_;       // the armed source
  uint64_t generation_ = 0;           // tells a re-armed source's stale tick from a live one
};

#pragma once
// The world's three upkeep timers and their bodies: expiry and removal of silent tracks with the
// track limit's notes released and old datalink traffic pruned (every 15 s), a fresh location
// (every 600 s), pruning of the FIS-B store (every 10 s). Started once set-up has started the
// readers, stopped at shut-down.
//
// Main thread only; time comes from the injected clock.

#include <functional>
#include <memory>

#include "common/clock.h"
#include "common/executor.h"
#include "common/timer.h"

class QelDatalinkFeedStore;
class QelFisbFeedStore;
class QelSourceStatuses;
class QelTrackStore;

class QelWorldUpkeep {
 public:
  // The repeat intervals of the three timers, in seconds.
  static constexpr double kTrackTimerInterval = 15.0;
  static constexpr double kLocationTimerInterval = 600.0;
  static constexpr double kFisbTimerInterval = 10.0;

  // The parts kept up; each outlives this part.
  struct Environment {
    std::shared_ptr<QelExecutor> mainThread;
    std::shared_ptr<QelClock> clock;
    QelTrackStore* tracks = nullptr;
    QelSourceStatuses* statuses = nullptr;
    QelDatalinkFeedStore* datalink = nullptr;
    QelFisbFeedStore* fisb = nullptr;
    std::function<bool()> isTerminating;
    std::function<void()> requestLocation;
    // Called after each timer was made.
    std::function<void()> timersChanged;
  };

  explicit QelWorldUpkeep(Environment environment);
  // Stops the timers still running.
  ~QelWorldUpkeep();

  QelWorldUpkeep(const QelWorldUpkeep&) = delete;
  QelWorldUpkeep& operator=(const QelWorldUpkeep&) = delete;

  void start();
  void stop();

  const std::shared_ptr<QelTimer>& trackTimer() const { return trackTimer_; }
  const std::shared_ptr<QelTimer>& locationTimer() const { return locationTimer_; }
  const std::shared_ptr<QelTimer>& fisbTimer() const { return fisbTimer_; }

  // The timers' bodies.
  void expireTracks();
  void requestLocation();
  void publishFisbTick();

 private:
  bool isTerminating() const { return environment_.isTerminating && environment_.isTerminating(); }

  Environment environment_;
  // Tells the timers' bodies this part has gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<QelTimer> trackTimer_;
  std::shared_ptr<QelTimer> locationTimer_;
  std::shared_ptr<QelTimer> fisbTimer_;
};

#pragma once
// The history player's clock: the replay time and the day the timeline shows, play state, speed
// and trail length, the newest recorded time, and the play loop that advances the time (a tick
// every 100 ms on the access's delay queue, by the measured time times the speed).
//
// A part of QelHistoryPlayer: it emits the player's change signals and, when the time moves,
// asks the player's other parts for the window and the scene of the new time. Main thread only.

#include <QtCore/QTimeZone>

#include <cstdint>
#include <optional>

#include "history/qt/replay/history_access.h"
#include "history/qt/replay/history_day.h"

class QelHistoryPlayer;

class QelHistoryPlayerClock {
 public:
  enum class Speed { x1 = 1, x10 = 10, x60 = 60, x600 = 600 };
  static constexpr Speed kSpeeds[] = {Speed::x1, Speed::x10, Speed::x60, Speed::x600};
  static std::optional<Speed> speedFromRaw(int raw);
  static double factor(Speed speed) { return double(int(speed)); }

  // `newest` none: the access's clock. Starts nothing.
  QelHistoryPlayerClock(QelHistoryPlayer& player, QelHistoryAccess& access, std::optional<int64_t> newest,
                        QTimeZone timeZone);
  ~QelHistoryPlayerClock();
  QelHistoryPlayerClock(const QelHistoryPlayerClock&) = delete;
  QelHistoryPlayerClock& operator=(const QelHistoryPlayerClock&) = delete;

  int64_t time() const { return time_; }
  const QelHistoryTimeSpan& span() const { return span_; }
  bool isPlaying() const { return isPlaying_; }
  Speed speed() const { return speed_; }
  void setSpeed(Speed speed);
  int trailMinutes() const { return trailMinutes_; }
  void setTrailMinutes(int minutes);
  int64_t newest() const { return newest_; }
  const QTimeZone& timeZone() const { return timeZone_; }
  bool isStopped() const { return isStopped_; }

  void start() { isStopped_ = false; }
  // Pauses and drops the newest-time answer still under way.
  void stop();
  void play();
  void pause();
  void setTime(int64_t t);
  void showRange(int64_t from, int64_t to, int64_t at);
  // Asks the history for its newest recorded time (one question at a time).
  void refreshNewest();
  // Takes a newest time the history reported; the replay time never stays past it.
  void adoptNewest(int64_t newest);

 private:
  void setTimeValue(int64_t t);
  void setSpan(QelHistoryTimeSpan span);
  void setPlaying(bool playing);
  void tick();

  QelHistoryPlayer& player_;
  QelHistoryAccess& access_;
  QTimeZone timeZone_;
  int64_t time_ = 0;
  QelHistoryTimeSpan span_;
  bool isPlaying_ = false;
  Speed speed_ = Speed::x1;
  int trailMinutes_ = 15;
  int64_t newest_ = 0;
  bool isStopped_ = false;
  // Tasks: an answer carries the generation it was asked under and is dropped when it moved on.
  std::optional<QelDelayQueue::Token> playTask_;
  QelClock::TimePoint lastTick_{};
  bool newestRunning_ = false;
  uint64_t newestGeneration_ = 0;
};

// The player's clock: its stores, the play loop, moving the time and the newest recorded time.

#include "history/qt/replay/history_player_clock.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "history/qt/replay/history_player.h"

// The raw value is the factor itself: 60 gives Speed::x60, while 30 matches no entry and gives
// nothing.
std::optional<QelHistoryPlayerClock::Speed> QelHistoryPlayerClock::speedFromRaw(int raw) {
  for (Speed speed : kSpeeds)
    if (int(speed) == raw) return speed;
  return std::nullopt;
}

QelHistoryPlayerClock::QelHistoryPlayerClock(QelHistoryPlayer& player, QelHistoryAccess& access,
                                             std::optional<int64_t> newest, QTimeZone timeZone)
    : player_(player), access_(access), timeZone_(std::move(timeZone)) {
  // The members are set directly, not through the setters, so building the clock emits no signal
  // of the player.
  newest_ = newest ? *newest : access_.nowMillis();
  // Ten minutes before the newest time, since play() refuses to start at the newest time.
  time_ = newest_ - 600000;
  span_ = qelHistoryDayAround(time_, timeZone_);
}

QelHistoryPlayerClock::~QelHistoryPlayerClock() {
  // The scheduled tick holds a bare pointer to this clock, so it must not outlive it.
  if (playTask_) access_.delays().cancel(*playTask_);
}

// Observed stores ----------------------------------------------------------------------------------

void QelHistoryPlayerClock::setTimeValue(int64_t t) {
  if (t == time_) return;
  time_ = t;
  Q_EMIT player_.timeChanged();
}

void QelHistoryPlayerClock::setSpan(QelHistoryTimeSpan span) {
  if (span == span_) return;
  span_ = span;
  Q_EMIT player_.spanChanged();
}

void QelHistoryPlayerClock::setPlaying(bool playing) {
  if (playing == isPlaying_) return;
  isPlaying_ = playing;
  Q_EMIT player_.isPlayingChanged();
}

// Writes with effects ---------------------------------------------------------------------------------

void QelHistoryPlayerClock::setSpeed(Speed speed) {
  if (speed == speed_) return;
  speed_ = speed;
  Q_EMIT player_.speedChanged();
  player_.windows_.ensureWindow();  // the margins of a read depend on x600
}

void QelHistoryPlayerClock::setTrailMinutes(int minutes) {
  if (minutes == trailMinutes_) return;
  trailMinutes_ = minutes;
  Q_EMIT player_.trailMinutesChanged();
  player_.windows_.ensureWindow();
  // The scene measures its trails by this length, so it is rebuilt although the time stands still.
  player_.scene_.rebuild();
}

// Controls ---------------------------------------------------------------------------------------------

void QelHistoryPlayerClock::stop() {
  isStopped_ = true;
  pause();
  // An answer of an older generation returns before it clears newestRunning_. The flag is
  // therefore cleared here, or refreshNewest() would ask nothing after the next start().
  ++newestGeneration_;
  newestRunning_ = false;
}

void QelHistoryPlayerClock::play() {
  if (isPlaying_ || isStopped_ || time_ >= newest_) return;
  setPlaying(true);
  // Measuring starts here; otherwise the first tick would count the whole pause as replay time.
  lastTick_ = access_.clock()->monotonicNow();
  playTask_ = access_.delays().schedule(0.1, [this] { tick(); });
}

void QelHistoryPlayerClock::pause() {
  setPlaying(false);
  if (playTask_) access_.delays().cancel(*playTask_);
  playTask_.reset();
}

void QelHistoryPlayerClock::tick() {
  playTask_.reset();
  if (!isPlaying_) return;
  const auto now = access_.clock()->monotonicNow();
  const double seconds = std::chrono::duration<double>(now - lastTick_).count();
  lastTick_ = now;
  // Measured, not counted: a late tick still moves the replay by the real time that passed.
  const auto advance = static_cast<int64_t>(seconds * 1000.0 * factor(speed_));
  // At x60 a tick after 0.1 s moves the time by about 6000 ms. Reaching the newest time pauses,
  // which the next line sees.
  setTime(time_ + advance);
  // The signals of setTime() may have led to a pause and a new play(), which schedules its own
  // tick; a second one would run two loops.
  if (isPlaying_ && !playTask_) playTask_ = access_.delays().schedule(0.1, [this] { tick(); });
}

void QelHistoryPlayerClock::setTime(int64_t t) {
  if (t >= newest_) {
    t = newest_;
    pause();
    refreshNewest();
  }
  setTimeValue(t);
  // The span changes only when the time leaves it, so a range set by showRange() stays while the
  // replay moves inside it.
  if (!span_.contains(t)) {
    setSpan(qelHistoryDayAround(t, timeZone_));
    player_.activity_.load();
  }
  player_.windows_.ensureWindow();
  // Playing at normal speed, the scene is rebuilt about once per replay second.
  const int64_t builtTime = player_.scene_.builtTime();
  // The check for the lowest value also keeps the subtraction from overflowing before the first
  // rebuild.
  if (isPlaying_ && speed_ == Speed::x1 && builtTime != std::numeric_limits<int64_t>::min() &&
      std::llabs(t - builtTime) < 1000)
    return;
  player_.scene_.rebuild();
}

void QelHistoryPlayerClock::showRange(int64_t from, int64_t to, int64_t at) {
  pause();
  // An end before from, or less than a minute after it, becomes from + 60000. The span is set
  // before the time, so setTime() keeps it if it contains at, and otherwise takes the day around
  // at.
  setSpan({from, std::max(from + 60000, to)});
  player_.activity_.load();
  setTime(at);
}

// Newest time ------------------------------------------------------------------------------------------

void QelHistoryPlayerClock::refreshNewest() {
  if (newestRunning_ || isStopped_) return;
  newestRunning_ = true;
  const uint64_t generation = newestGeneration_;
  const int64_t now = access_.nowMillis();
  // The clock lives as long as the player, which the guard watches.
  access_.newest(now, [self = QPointer(&player_), this, generation, now](std::optional<int64_t> newest) {
    if (!self || newestGeneration_ != generation) return;
    // Cleared before adoptNewest(), which can come back to refreshNewest() through setTime().
    newestRunning_ = false;
    adoptNewest(newest.value_or(now));
  });
}

void QelHistoryPlayerClock::adoptNewest(int64_t newest) {
  if (newest != newest_) {
    newest_ = newest;
    Q_EMIT player_.newestChanged();
  }
  // With newest_ at 5000 and time_ at 8000 the time becomes 5000. setTime() also pauses and asks
  // again; the same answer then finds both equal and ends there.
  if (newest_ < time_) setTime(newest_);
}

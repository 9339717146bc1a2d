// The player's state, controls, play loop, newest time and activity counts.

#include "history/qt/replay/history_player.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>

std::optional<QelHistoryPlayer::Speed> QelHistoryPlayer::speedFromRaw(int raw) {
  for (Speed speed : kSpeeds)
    if (int(speed) == raw) return speed;
  return std::nullopt;
}

QelHistoryTimeSpan QelHistoryPlayer::spanAroundTime(int64_t t, const QTimeZone& zone) {
  return qelHistoryDayAround(t, zone);
}

QelHistoryPlayer::QelHistoryPlayer(QelHistoryAccess& access, std::optional<int64_t> newest,
                                   QTimeZone timeZone, QObject* parent)
    : QObject(parent), access_(access), timeZone_(std::move(timeZone)) {
  newest_ = newest ? *newest : access_.nowMillis();
  time_ = newest_ - 600000;
  span_ = spanAroundTime(time_, timeZone_);
}

QelHistoryPlayer::~QelHistoryPlayer() {
  if (playTask_) access_.delays().cancel(*playTask_);
  if (retryTask_) access_.delays().cancel(*retryTask_);
  if (releaseTask_) access_.delays().cancel(*releaseTask_);
}

// Observed stores ----------------------------------------------------------------------------------

void QelHistoryPlayer::setTimeValue(int64_t t) {
  if (t == time_) return;
  time_ = t;
  Q_EMIT timeChanged();
}

void QelHistoryPlayer::setSpan(QelHistoryTimeSpan span) {
  if (span == span_) return;
  span_ = span;
  Q_EMIT spanChanged();
}

void QelHistoryPlayer::setPlaying(bool playing) {
  if (playing == isPlaying_) return;
  isPlaying_ = playing;
  Q_EMIT isPlayingChanged();
}

void QelHistoryPlayer::setIsLoading(bool loading) {
  if (loading == isLoading_) return;
  isLoading_ = loading;
  Q_EMIT isLoadingChanged();
}

void QelHistoryPlayer::setWholePathSighting(std::optional<int64_t> id) {
  if (id == wholePathSighting_) return;
  wholePathSighting_ = id;
  Q_EMIT wholePathSightingChanged();
}

// Writes with effects ---------------------------------------------------------------------------------

void QelHistoryPlayer::setSpeed(Speed speed) {
  if (speed == speed_) return;
  speed_ = speed;
  Q_EMIT speedChanged();
  ensureWindow();  // the margins of a read depend on x600
}

void QelHistoryPlayer::setTrailMinutes(int minutes) {
  if (minutes == trailMinutes_) return;
  trailMinutes_ = minutes;
  Q_EMIT trailMinutesChanged();
  ensureWindow();
  rebuildScene();
}

void QelHistoryPlayer::setActivityKinds(std::set<QelTrackKind> kinds) {
  if (kinds == activityKinds_) return;
  activityKinds_ = std::move(kinds);
  Q_EMIT activityKindsChanged();
  loadActivity();
}

void QelHistoryPlayer::setActivitySource(std::optional<int64_t> source) {
  if (source == activitySource_) return;
  activitySource_ = source;
  Q_EMIT activitySourceChanged();
  loadActivity();
}

void QelHistoryPlayer::setMapFilter(QelHistoryMapFilter filter) {
  if (filter == mapFilter_) return;
  mapFilter_ = std::move(filter);
  rebuildScene();
}

// Controls ---------------------------------------------------------------------------------------------

void QelHistoryPlayer::start() {
  isStopped_ = false;
  loadActivity();
  refreshNewest();
  ensureWindow();
}

void QelHistoryPlayer::stop() {
  isStopped_ = true;
  pause();
  // Answers still under way are dropped when they arrive.
  ++loadGeneration_;
  ++activityGeneration_;
  ++newestGeneration_;
  loadRunning_ = false;
  newestRunning_ = false;
  pendingRequest_.reset();
  loadingRequest_.reset();
  failedLoad_.reset();
  if (retryTask_) access_.delays().cancel(*retryTask_);
  retryTask_.reset();
  windows_.clear();
  active_.reset();
  setIsLoading(false);
}

void QelHistoryPlayer::play() {
  if (isPlaying_ || isStopped_ || time_ >= newest_) return;
  setPlaying(true);
  lastTick_ = access_.clock()->monotonicNow();
  playTask_ = access_.delays().schedule(0.1, [this] { tick(); });
}

void QelHistoryPlayer::pause() {
  setPlaying(false);
  if (playTask_) access_.delays().cancel(*playTask_);
  playTask_.reset();
}

void QelHistoryPlayer::tick() {
  playTask_.reset();
  if (!isPlaying_) return;
  const auto now = access_.clock()->monotonicNow();
  const double seconds = std::chrono::duration<double>(now - lastTick_).count();
  lastTick_ = now;
  // Measured, not counted: a late tick still moves the replay by the real time that passed.
  const auto advance = static_cast<int64_t>(seconds * 1000.0 * factor(speed_));
  setTime(time_ + advance);
  if (isPlaying_ && !playTask_) playTask_ = access_.delays().schedule(0.1, [this] { tick(); });
}

void QelHistoryPlayer::setTime(int64_t t) {
  if (t >= newest_) {
    t = newest_;
    pause();
    refreshNewest();
  }
  setTimeValue(t);
  if (!span_.contains(t)) {
    setSpan(spanAroundTime(t, timeZone_));
    loadActivity();
  }
  ensureWindow();
  // Playing at normal speed, the scene is rebuilt about once per replay second.
  if (isPlaying_ && speed_ == Speed::x1 && builtTime_ != std::numeric_limits<int64_t>::min() &&
      std::llabs(t - builtTime_) < 1000)
    return;
  rebuildScene();
}

void QelHistoryPlayer::showRange(int64_t from, int64_t to, int64_t at) {
  pause();
  setSpan({from, std::max(from + 60000, to)});
  loadActivity();
  setTime(at);
}

void QelHistoryPlayer::showWholePath(QelHistoryReplaySighting sighting) {
  const int64_t id = sighting.id;
  auto entry = QelHistoryPlayerEntry::make(std::move(sighting));
  if (!entry) return;
  wholePath_ = std::move(entry);
  ++wholePathsShown_;
  wholePathNear_ = {};
  setWholePathSighting(id);
  rebuildScene();
}

void QelHistoryPlayer::hideWholePath() {
  if (!wholePath_) return;
  wholePath_.reset();
  setWholePathSighting(std::nullopt);
  rebuildScene();
}

std::optional<int64_t> QelHistoryPlayer::drawnSighting(const std::string& sender) const {
  const auto found = drawnBySender_.find(sender);
  if (found == drawnBySender_.end()) return std::nullopt;
  return found->second;
}

// Newest time and activity ---------------------------------------------------------------------------

void QelHistoryPlayer::refreshNewest() {
  if (newestRunning_ || isStopped_) return;
  newestRunning_ = true;
  const uint64_t generation = newestGeneration_;
  const int64_t now = access_.nowMillis();
  access_.newest(now, [self = QPointer(this), generation, now](std::optional<int64_t> newest) {
    if (!self || self->newestGeneration_ != generation) return;
    self->newestRunning_ = false;
    self->adoptNewest(newest.value_or(now));
  });
}

void QelHistoryPlayer::adoptNewest(int64_t newest) {
  if (newest != newest_) {
    newest_ = newest;
    Q_EMIT newestChanged();
  }
  if (newest_ < time_) setTime(newest_);
}

void QelHistoryPlayer::loadActivity() {
  if (isStopped_) return;
  const uint64_t generation = ++activityGeneration_;
  access_.activity(span_.from, span_.to, activityKinds_, activitySource_,
                   [self = QPointer(this), generation](std::optional<QelHistoryActivity> activity) {
                     if (!self || self->activityGeneration_ != generation) return;
                     if (activity == self->activity_) return;
                     self->activity_ = std::move(activity);
                     Q_EMIT self->activityChanged();
                   });
}

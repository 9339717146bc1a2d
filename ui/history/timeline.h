#pragma once
// The replay control bar of the History window: the activity strip of the day shown, a time
// slider over the day, the day's start and end times, and the controls: a minute back, play or
// pause, a minute forward, the speed and trail menus, the replay time (or the Live marker at the
// newest recorded moment) and an optional Days button.
//
// The bar keeps no state of its own: the owner hands it the player's state with setState() and
// carries out what the bar asks through Actions. Steps and the slider never pause; a press on the
// strip pauses first, then seeks. The slider's values are milliseconds from the start of the span
// (a span longer than an int holds is counted in coarser steps), never times since 1970.
// Times are written in the bar's time zone (the system's by default). Main thread.

#include <QtCore/QTimeZone>

#include <cstdint>
#include <functional>
#include <optional>

#include "history/history_activity.h"
#include "ui/controls/glass_surface.h"

class QAbstractButton;
class QLabel;
class QProgressBar;
class QSlider;
class QToolButton;
class QelHistoryDensityStrip;

class QelHistoryTimeline : public QelGlassSurface {
  Q_OBJECT

 public:
  // What the bar shows of the player.
  struct State {
    int64_t time = 0;
    int64_t lower = 0;  // the span shown
    int64_t upper = 0;
    bool isPlaying = false;
    int speed = 1;  // 1, 10, 60 or 600
    int trailMinutes = 15;
    int64_t newest = 0;
    std::optional<QelHistoryActivity> activity;
    bool isLoading = false;
    friend bool operator==(const State&, const State&) = default;
  };

  // What the bar asks of the player and of its owner.
  struct Actions {
    std::function<void()> play;
    std::function<void()> pause;
    std::function<void(int64_t)> setTime;
    std::function<void(int)> setSpeed;
    std::function<void(int)> setTrailMinutes;
    // Without it there is no Days button.
    std::function<void()> onDays;
    // Without it the Live marker is a plain label.
    std::function<void()> onLive;
  };

  static constexpr int kSpeeds[] = {1, 10, 60, 600};
  static constexpr int kTrailChoices[] = {5, 15, 60};

  QelHistoryTimeline(Actions actions, bool isCompact, QWidget* parent = nullptr);

  void setState(State state);
  const State& state() const { return state_; }
  // Compact (a narrow pane): the replay time on a line of its own under the start and end times,
  // and the controls wrapping onto a further line where the width runs out, so that nothing is
  // cut at a large font; its height then follows the width (heightForWidth).
  void setCompact(bool compact);
  bool isCompact() const { return isCompact_; }
  void setTimeZone(QTimeZone zone);

  // "00:00"; the end reads "24:00" when it falls on midnight and the span is a whole day (at least
  // 23 hours, so also on the days the clocks change).
  static QString startText(int64_t lower, const QTimeZone& zone);
  static QString endText(int64_t lower, int64_t upper, const QTimeZone& zone);
  // "Tue 4 Mar 14:05:09".
  static QString replayTimeText(int64_t time, const QTimeZone& zone);
  // "600×", "Trail 15 min".
  static QString speedText(int speed);
  static QString trailText(int minutes);
  // Milliseconds per slider step for a span (1 unless the span outgrows an int).
  static int64_t sliderScale(int64_t lower, int64_t upper);

  // Null without onDays.
  // The replay time, hidden while the Live marker shows.

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void refresh();
  void placeCurrentGroup();
  void sliderMoved(int value);

  Actions actions_;
  bool isCompact_;
  State state_;
  QTimeZone zone_ = QTimeZone::systemTimeZone();
  QelHistoryDensityStrip* strip_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* start_ = nullptr;
  QLabel* end_ = nullptr;
  QWidget* current_ = nullptr;  // the loading indicator, the Live marker and the replay time
  QProgressBar* loading_ = nullptr;
  QAbstractButton* live_ = nullptr;
  QLabel* timeText_ = nullptr;
  QAbstractButton* back_ = nullptr;
  QAbstractButton* play_ = nullptr;
  QAbstractButton* forward_ = nullptr;
  QToolButton* speed_ = nullptr;
  QToolButton* trail_ = nullptr;
  QAbstractButton* days_ = nullptr;
  class QHBoxLayout* labelsRow_ = nullptr;
  class QHBoxLayout* currentRow_ = nullptr;  // the replay time's own line, when compact
  class QHBoxLayout* controlsRow_ = nullptr;
  class QelFlowLayout* compactControls_ = nullptr;
};

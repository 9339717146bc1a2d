// The replay bar: whole-day end labels on every kind of day, which controls are enabled around the
// newest moment, steps and the slider that never pause, the strip that does, slider values counted
// from the span's start, and the Live marker, the menus and the optional Days button.

#include "ui/history/timeline.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include "tests/support/find_child.h"
#include "ui/history/density_strip.h"

namespace timeline_test {

// A click on a child widget of the bar runs one of FakePlayer's actions, which changes the
// player's state and pushes it back through setState. The tests then compare the state, the
// recorded calls and what the widgets show. This all happens within the click, so no event loop
// has to run in between. London is the zone because its clocks change on 30 March and 26 October
// 2025, which gives real days of 23 and 25 hours.
const QTimeZone kLondon(QByteArrayLiteral("Europe/London"));

// Reads the arguments as London wall-clock time, so in June the result is an hour earlier in UTC:
// at(2025, 6, 3, 0, 0) is 2 June 23:00 UTC.
int64_t at(int year, int month, int day, int hour, int minute, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), kLondon).toMSecsSinceEpoch();
}

// Steps one calendar day, not 86400000 ms. On 30 March adding 24 hours would give 01:00 on 31
// March, because that day has only 23.
int64_t midnightAfter(int year, int month, int day) {
  return QDateTime(QDate(year, month, day).addDays(1), QTime(0, 0), kLondon).toMSecsSinceEpoch();
}

// A stand-in for the player: clamps at the newest time, pauses there, and shows the day of the
// time as the real one does.
struct FakePlayer {
  QelHistoryTimeline::State state;
  // Holds play, pause and setTime in call order; speed and trail changes are not recorded. Tests
  // clear it just before the step whose calls they compare.
  std::vector<std::string> calls;
  // Not owned, and null until the test sets it: the bar's constructor needs the actions first, so
  // the player has to exist before the bar.
  QelHistoryTimeline* bar = nullptr;

  // The lambdas hold this, so the player must stay where it is and outlive the bar; each test
  // declares it first. Every call returns a fresh set working on the same state, which lets a test
  // move the player without touching a widget.
  QelHistoryTimeline::Actions actions() {
    QelHistoryTimeline::Actions a;
    a.play = [this] { calls.push_back("play"); state.isPlaying = true; push(); };
    a.pause = [this] { calls.push_back("pause"); state.isPlaying = false; push(); };
    a.setTime = [this](int64_t t) {
      calls.push_back("setTime");
      // Reaching the newest time exactly also stops. The flag is cleared directly, so this stop
      // leaves no "pause" in calls and can't be mistaken for one the bar asked for.
      if (t >= state.newest) {
        t = state.newest;
        state.isPlaying = false;
      }
      state.time = t;
      // The day is taken from the clamped time, and exactly midnight belongs to the day it starts.
      // Both ends move together, so a step over midnight gives the bar a whole new span.
      const QDate day = QDateTime::fromMSecsSinceEpoch(t, kLondon).date();
      state.lower = QDateTime(day, QTime(0, 0), kLondon).toMSecsSinceEpoch();
      state.upper = QDateTime(day.addDays(1), QTime(0, 0), kLondon).toMSecsSinceEpoch();
      push();
    };
    a.setSpeed = [this](int s) { state.speed = s; push(); };
    a.setTrailMinutes = [this](int m) { state.trailMinutes = m; push(); };
    return a;
  }
  void push() {
    if (bar) bar->setState(state);
  }
};

TEST(HistoryTimeline, WholeDaysEndAt2400AlsoWhenTheClocksChange) {
  // "24:00" needs both ends at midnight: a span from 10:00 to the same midnight ends at "00:00".
  const struct {
    const char* name;
    int64_t lower, upper;
    const char* start;
    const char* end;
  } cases[] = {
      {"ordinary day", at(2025, 6, 3, 0, 0), midnightAfter(2025, 6, 3), "00:00", "24:00"},
      {"23-hour day", at(2025, 3, 30, 0, 0), midnightAfter(2025, 3, 30), "00:00", "24:00"},
      {"25-hour day", at(2025, 10, 26, 0, 0), midnightAfter(2025, 10, 26), "00:00", "24:00"},
      {"from 10:00 to midnight", at(2025, 6, 3, 10, 0), midnightAfter(2025, 6, 3), "10:00", "00:00"},
      {"a sighting's range", at(2025, 6, 3, 9, 5), at(2025, 6, 3, 13, 40), "09:05", "13:40"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QelHistoryTimeline::startText(c.lower, kLondon), QString::fromUtf8(c.start)) << c.name;
    EXPECT_EQ(QelHistoryTimeline::endText(c.lower, c.upper, kLondon), QString::fromUtf8(c.end)) << c.name;
  }
  // Checks the test data itself: if this day had 24 hours, the short-day case above would prove
  // nothing.
  EXPECT_EQ(midnightAfter(2025, 3, 30) - at(2025, 3, 30, 0, 0), 23 * 3600000);
  EXPECT_EQ(QelHistoryTimeline::replayTimeText(at(2025, 3, 4, 14, 5, 9), kLondon), QStringLiteral("Tue 4 Mar 14:05:09"));
  EXPECT_EQ(QelHistoryTimeline::speedText(600), QString::fromUtf8("600×"));
  EXPECT_EQ(QelHistoryTimeline::trailText(7), QStringLiteral("Trail 7 min"));
}

TEST(HistoryTimeline, AtTheNewestMomentOnlyBackWorksAndLiveShows) {
  FakePlayer player;
  const int64_t newest = at(2025, 6, 3, 15, 0);
  // The values are positional and must follow the order of State's fields: time, lower, upper,
  // isPlaying, speed, trailMinutes, newest and the rest. Time equals newest here and the player is
  // paused.
  player.state = {newest, at(2025, 6, 3, 0, 0), midnightAfter(2025, 6, 3), false, 1, 15, newest, std::nullopt, false};
  QelHistoryTimeline bar(player.actions(), false);
  bar.setTimeZone(kLondon);
  player.bar = &bar;
  bar.setState(player.state);
  // A child widget counts as visible only once its window is shown, so the isVisible checks below
  // depend on this.
  bar.show();
  EXPECT_FALSE(qelChild<QAbstractButton>(bar, "playButton")->isEnabled());
  EXPECT_FALSE(qelChild<QAbstractButton>(bar, "forwardButton")->isEnabled());
  EXPECT_TRUE(qelChild<QAbstractButton>(bar, "back")->isEnabled());
  EXPECT_TRUE(qelChild<QAbstractButton>(bar, "liveMarker")->isVisible());
  EXPECT_FALSE(qelChild<QLabel>(bar, "timeLabel")->isVisible());
  EXPECT_EQ(qelChild<QAbstractButton>(bar, "liveMarker")->toolTip(), QStringLiteral("The newest moment history holds"));
  EXPECT_TRUE(qelChild<QAbstractButton>(bar, "liveMarker")->testAttribute(Qt::WA_TransparentForMouseEvents));  // no onLive
  EXPECT_EQ(qelChildOrNull<QAbstractButton>(bar, "daysButton"), nullptr);
  EXPECT_FALSE(qelChild<QProgressBar>(bar, "loadingIndicator")->isVisible());

  // Back asks for 60000 ms earlier, 15:00:00 to 14:59:00. The fake pushes the new state before
  // click() returns, so the buttons and label can be read at once.
  qelChild<QAbstractButton>(bar, "back")->click();
  EXPECT_EQ(player.state.time, newest - 60000);
  EXPECT_TRUE(qelChild<QAbstractButton>(bar, "playButton")->isEnabled());
  EXPECT_TRUE(qelChild<QAbstractButton>(bar, "forwardButton")->isEnabled());
  EXPECT_TRUE(qelChild<QLabel>(bar, "timeLabel")->isVisible());
  EXPECT_EQ(qelChild<QLabel>(bar, "timeLabel")->text(), QStringLiteral("Tue 3 Jun 14:59:00"));

  // Playing at the newest time: Pause stays enabled, Forward does not.
  qelChild<QAbstractButton>(bar, "playButton")->click();
  EXPECT_EQ(qelChild<QAbstractButton>(bar, "playButton")->toolTip(), QStringLiteral("Pause"));
  // Written straight into the state because the setTime action would clear isPlaying at the newest
  // time, and this case needs both at once.
  player.state.time = newest;
  bar.setState(player.state);
  EXPECT_TRUE(qelChild<QAbstractButton>(bar, "playButton")->isEnabled());
  EXPECT_FALSE(qelChild<QAbstractButton>(bar, "forwardButton")->isEnabled());

  player.state.isLoading = true;
  bar.setState(player.state);
  EXPECT_TRUE(qelChild<QProgressBar>(bar, "loadingIndicator")->isVisible());
}

TEST(HistoryTimeline, StepsAndTheSliderKeepPlayingTheStripPauses) {
  FakePlayer player;
  const int64_t newest = at(2025, 6, 4, 12, 0);
  // 00:00:30: Back crosses midnight into the previous day.
  player.state = {at(2025, 6, 3, 0, 0, 30), at(2025, 6, 3, 0, 0), midnightAfter(2025, 6, 3), true, 10, 15, newest,
                  std::nullopt, false};
  QelHistoryTimeline bar(player.actions(), true);
  bar.setTimeZone(kLondon);
  player.bar = &bar;
  bar.setState(player.state);

  // 00:00:30 less 60 s is 23:59:30 on 2 June. Newest lies a day later, so the clamp plays no part
  // and isPlaying must survive.
  qelChild<QAbstractButton>(bar, "back")->click();
  EXPECT_EQ(player.state.time, at(2025, 6, 2, 23, 59, 30));
  EXPECT_TRUE(player.state.isPlaying);
  EXPECT_EQ(qelChild<QLabel>(bar, "startLabel")->text(), QStringLiteral("00:00"));
  EXPECT_EQ(qelChild<QLabel>(bar, "endLabel")->text(), QStringLiteral("24:00"));
  EXPECT_EQ(qelChild<QelHistoryDensityStrip>(bar, "strip")->lower(), at(2025, 6, 2, 0, 0));

  // The slider counts milliseconds from the span's start, never since 1970.
  EXPECT_EQ(qelChild<QSlider>(bar, "slider")->minimum(), 0);
  EXPECT_EQ(qelChild<QSlider>(bar, "slider")->maximum(), 86400000);
  // 86370 s after midnight, so 86370000 of the 86400000 steps.
  EXPECT_EQ(qelChild<QSlider>(bar, "slider")->value(), (23 * 3600 + 59 * 60 + 30) * 1000);
  player.calls.clear();
  qelChild<QSlider>(bar, "slider")->setValue(3600000);
  EXPECT_EQ(player.state.time, at(2025, 6, 2, 1, 0));
  EXPECT_TRUE(player.state.isPlaying);
  // The exact list matters: a pause before the seek would show up here even if play were resumed
  // afterwards.
  EXPECT_EQ(player.calls, std::vector<std::string>{"setTime"});
  // Being moved by the player does not write the time back.
  player.calls.clear();
  // The slider has to move by 100 steps for this. If that move were taken for the user's, the bar
  // would call setTime in answer to each update from the player.
  player.state.time += 100;
  bar.setState(player.state);
  EXPECT_TRUE(player.calls.empty());

  // Forward less than a minute before the newest time lands on it and stops.
  player.actions().setTime(newest - 20000);
  player.actions().play();
  qelChild<QAbstractButton>(bar, "forwardButton")->click();
  EXPECT_EQ(player.state.time, newest);
  EXPECT_FALSE(player.state.isPlaying);

  // A press on the strip pauses, then seeks.
  player.actions().setTime(at(2025, 6, 4, 6, 0));
  player.actions().play();
  // The strip needs a laid-out size before a mouse click at a position in it means anything.
  bar.resize(400, 120);
  bar.show();
  player.calls.clear();
  QTest::mouseClick(qelChild<QelHistoryDensityStrip>(bar, "strip"), Qt::LeftButton, {}, QPoint(0, 5));
  EXPECT_EQ(player.calls, (std::vector<std::string>{"pause", "setTime"}));
  EXPECT_FALSE(player.state.isPlaying);
  EXPECT_EQ(player.state.time, at(2025, 6, 4, 0, 0));
}

TEST(HistoryTimeline, MenusDaysLiveAndLongSpans) {
  FakePlayer player;
  int days = 0, live = 0;
  auto actions = player.actions();
  // Set before the bar is built, since the constructor takes the actions. The Days button follows
  // from onDays: the first test passes none and finds no button.
  actions.onDays = [&] { ++days; };
  actions.onLive = [&] { ++live; };
  const int64_t newest = at(2025, 6, 3, 15, 0);
  player.state = {newest, at(2025, 6, 3, 0, 0), midnightAfter(2025, 6, 3), false, 1, 20, newest, std::nullopt, false};
  QelHistoryTimeline bar(actions, false);
  player.bar = &bar;
  bar.setState(player.state);
  EXPECT_EQ(qelChild<QToolButton>(bar, "speedMenu")->text(), QString::fromUtf8("1×"));
  EXPECT_EQ(qelChild<QToolButton>(bar, "trailMenu")->text(), QStringLiteral("Trail 20 min"));  // not one of the choices
  QStringList speeds;
  for (QAction* action : qelChild<QToolButton>(bar, "speedMenu")->menu()->actions()) speeds << action->text();
  EXPECT_EQ(speeds, (QStringList{QString::fromUtf8("1×"), QString::fromUtf8("10×"), QString::fromUtf8("60×"),
                                 QString::fromUtf8("600×")}));
  qelChild<QToolButton>(bar, "speedMenu")->menu()->actions().at(3)->trigger();
  EXPECT_EQ(player.state.speed, 600);
  qelChild<QToolButton>(bar, "trailMenu")->menu()->actions().at(2)->trigger();
  EXPECT_EQ(qelChild<QToolButton>(bar, "trailMenu")->text(), QStringLiteral("Trail 60 min"));

  ASSERT_NE(qelChildOrNull<QAbstractButton>(bar, "daysButton"), nullptr);
  qelChild<QAbstractButton>(bar, "daysButton")->click();
  qelChild<QAbstractButton>(bar, "liveMarker")->click();
  EXPECT_EQ(days, 1);
  EXPECT_EQ(live, 1);

  // A span longer than an int of milliseconds is counted in coarser steps.
  const int64_t month = 40LL * 86400000;
  EXPECT_EQ(QelHistoryTimeline::sliderScale(0, 86400000), 1);
  EXPECT_EQ(QelHistoryTimeline::sliderScale(0, month), 2);
  player.state.lower = newest - month;
  player.state.upper = newest;
  bar.setState(player.state);
  EXPECT_EQ(qelChild<QSlider>(bar, "slider")->maximum(), int(month / 2));
}

}  // namespace timeline_test

/*
 * Checks which system activity is held while history is recorded, and which network sources count
 * as recorded. QelRecordingActivity gets its state through setState, and apply then compares the
 * options it wants with those it holds, ending and beginning activities as needed. While it
 * watches the power source, a change makes it do the same without a call from its owner. The two
 * fakes log these calls, so the tests see both the outcome and how often the system was asked. The
 * last two tests check plain functions over lists of network configurations.
 */
#include "history/qt/recording_activity.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/history_unattended.h"

namespace recording_activity_test {

// Records every begin and end, in order.
class FakeActivities : public QelActivityHolding {
 public:
  // One call of beginActivity, with the token it was answered with.
  struct Begun {
    Token token;
    QelActivityOptions options;
    QString reason;
  };

  // Tokens count up from 1 and are not reused, so a test can tell a kept activity from one that
  // was ended and begun again with the same options.
  Token beginActivity(QelActivityOptions options, const QString& reason) override {
    begun.push_back({nextToken, options, reason});
    held.push_back(nextToken);
    return nextToken++;
  }
  // Logs the token even if it is not held, so an activity ended twice shows up in ended while held
  // stays correct.
  void endActivity(Token token) override {
    ended.push_back(token);
    std::erase(held, token);
  }

  std::vector<Begun> begun;
  std::vector<Token> ended;
  std::vector<Token> held;  // begun and not yet ended

 private:
  Token nextToken = 1;
};

// A power source set by hand. starts and stops count the calls made, not their success.
class FakePower : public QelPowerSource {
 public:
  bool isOnExternalPower() const override { return external; }
  // The call is counted before it can be refused, so a failed watch shows as a start without a
  // handler. A second start keeps the handler already set.
  void startWatching(Handler newHandler) override {
    ++starts;
    if (refusesWatch || handler) return;
    handler = std::move(newHandler);
  }
  void stopWatching() override {
    ++stops;
    handler = nullptr;
  }
  // The power source changes and the watch (if any) reports it.
  void change(bool nowExternal) {
    external = nowExternal;
    // Runs a copy, because the handler may lead to stopWatching, which clears the member while the
    // call is still under way.
    if (const Handler run = handler) run();
  }

  bool external = true;
  bool refusesWatch = false;
  Handler handler;
  int starts = 0;
  int stops = 0;
};

constexpr QelActivityOptions kAwake = QelActivityOptions::userInitiated();
// Keeps the recording running but lets an idle system go to sleep.
constexpr QelActivityOptions kMaySleep = QelActivityOptions::userInitiatedAllowingIdleSystemSleep();

// The fakes are shared with the activity, so they outlive activity.reset() and can still be asked
// what happened. The activity is declared last because it is built from the other two.
struct Fixture {
  std::shared_ptr<FakeActivities> activities = std::make_shared<FakeActivities>();
  std::shared_ptr<FakePower> power = std::make_shared<FakePower>();
  std::unique_ptr<QelRecordingActivity> activity =
      std::make_unique<QelRecordingActivity>(activities, power);

  void apply(bool recording, bool sourcesOn, bool keepsAwake) {
    activity->setState({recording, sourcesOn, keepsAwake});
    activity->apply();
  }
};

// Each configuration gets a random id, so that sets of ids can tell them apart. An empty records
// leaves the choice unset, which is not the same as false.
QelNetworkConfig config(QelNetworkConfigType type, bool enabled, std::optional<bool> records) {
  QelNetworkConfig c;
  c.id = QelUuid::random();
  c.type = type;
  c.enabled = enabled;
  c.recordsHistory = records;
  return c;
}

}  // namespace recording_activity_test

TEST(QelActivityOptions, UsesThePlatformValues) {
  // The two values differ in the single bit 0x100000, the one that keeps an idle system awake.
  EXPECT_EQ(QelActivityOptions::userInitiated().rawValue, 0xFFFFFFu);
  EXPECT_EQ(QelActivityOptions::userInitiatedAllowingIdleSystemSleep().rawValue, 0xEFFFFFu);
  EXPECT_TRUE(QelActivityOptions::userInitiated().disablesIdleSystemSleep());
  EXPECT_FALSE(QelActivityOptions::userInitiatedAllowingIdleSystemSleep().disablesIdleSystemSleep());
}

TEST(QelRecordingActivity, ChoosesTheActivityFromStateAndPower) {
  using namespace recording_activity_test;
  // The first four fields are the input. Empty options mean that no activity may be held, and
  // watching tells whether power changes matter in that state.
  struct Case {
    bool recording, sourcesOn, keepsAwake, external;
    std::optional<QelActivityOptions> options;
    bool watching;
  };
  // An activity needs both recording and a recorded source. Keeping the system awake also needs
  // keepsAwake and external power; if either is missing, the option that allows sleep is used.
  const Case cases[] = {
      {false, false, false, true, std::nullopt, false},
      {true, false, true, true, std::nullopt, false},   // no recorded source on
      {false, true, true, true, std::nullopt, false},   // not recording
      {true, true, false, true, kMaySleep, false},      // keep awake off: no power watch
      {true, true, false, false, kMaySleep, false},
      {true, true, true, true, kAwake, true},
      {true, true, true, false, kMaySleep, true},       // on battery the system may sleep
  };
  for (const auto& c : cases) {
    Fixture f;
    // Set before the first apply, so the case tests the initial choice and not a later change.
    f.power->external = c.external;
    f.apply(c.recording, c.sourcesOn, c.keepsAwake);
    SCOPED_TRACE(testing::Message() << c.recording << c.sourcesOn << c.keepsAwake << c.external);
    EXPECT_EQ(f.activity->options(), c.options);
    EXPECT_EQ(f.activity->activity().has_value(), c.options.has_value());
    EXPECT_EQ(f.activities->held.size(), c.options ? 1u : 0u);
    EXPECT_EQ(f.activity->isWatchingPower(), c.watching);
    EXPECT_EQ(f.power->starts, c.watching ? 1 : 0);
    if (c.options) {
      EXPECT_EQ(f.activities->begun.front().reason, QStringLiteral("Recording history"));
    }
  }
}

TEST(QelRecordingActivity, PowerChangesSwitchTheActivityByThemselves) {
  using namespace recording_activity_test;
  Fixture f;
  f.apply(true, true, true);
  ASSERT_EQ(f.activity->options(), kAwake);
  const auto first = *f.activity->activity();

  f.power->change(false);  // unplugged: no call from the owner
  EXPECT_EQ(f.activity->options(), kMaySleep);
  // Options are changed by replacing the activity: the old token is ended once and a new one is
  // held, so there is neither a gap nor a leftover at the end.
  ASSERT_EQ(f.activities->ended, std::vector<QelActivityHolding::Token>{first});
  EXPECT_EQ(f.activities->held.size(), 1u);
  EXPECT_NE(*f.activity->activity(), first);

  f.power->change(true);  // plugged in again
  EXPECT_EQ(f.activity->options(), kAwake);
  // Begun as kAwake, then kMaySleep, then kAwake again.
  EXPECT_EQ(f.activities->begun.size(), 3u);
  EXPECT_EQ(f.activities->held, std::vector<QelActivityHolding::Token>{*f.activity->activity()});
  EXPECT_EQ(f.power->starts, 1);  // one watch throughout
}

TEST(QelRecordingActivity, UnchangedOptionsKeepTheHeldActivity) {
  using namespace recording_activity_test;
  Fixture f;
  f.apply(true, true, true);
  // Neither a repeated apply nor a notification without a real change may end this activity, so
  // its token has to survive both.
  const auto token = f.activity->activity();
  f.activity->apply();
  f.power->change(true);  // a change that leaves the power source as it was
  EXPECT_EQ(f.activity->activity(), token);
  EXPECT_EQ(f.activities->begun.size(), 1u);
  EXPECT_TRUE(f.activities->ended.empty());

  // Keep awake off on battery: the options stay 0xEFFFFF, so the activity stays too.
  f.power->change(false);
  const auto onBattery = f.activity->activity();
  f.apply(true, true, false);
  EXPECT_EQ(f.activity->activity(), onBattery);
  // The watch ends although the activity stays: the two are decided separately, and without keep
  // awake the power source no longer matters.
  EXPECT_FALSE(f.activity->isWatchingPower());
  EXPECT_EQ(f.power->stops, 1);
}

TEST(QelRecordingActivity, FinishingEndsTheActivityAndStopsTheWatch) {
  using namespace recording_activity_test;
  Fixture f;
  f.apply(true, true, true);
  f.apply(false, false, false);
  EXPECT_FALSE(f.activity->options());
  EXPECT_FALSE(f.activity->activity());
  EXPECT_TRUE(f.activities->held.empty());
  EXPECT_FALSE(f.activity->isWatchingPower());
  EXPECT_EQ(f.power->stops, 1);
  EXPECT_FALSE(f.power->handler);

  // Ending an activity or stopping a watch a second time would show up in the counts below.
  f.activity->apply();  // nothing held, nothing wanted: no calls
  EXPECT_EQ(f.activities->ended.size(), 1u);
  EXPECT_EQ(f.power->stops, 1);
}

TEST(QelRecordingActivity, AWatchThatOutlivesTheActivityDoesNothing) {
  using namespace recording_activity_test;
  Fixture f;
  f.apply(true, true, true);
  // Copied before the reset, since stopWatching clears the fake's own handler. Calling the copy
  // afterwards must not reach the destroyed activity or begin a new one.
  const QelPowerSource::Handler leftover = f.power->handler;
  f.activity.reset();  // ends its activity and stops its watch
  EXPECT_TRUE(f.activities->held.empty());
  EXPECT_EQ(f.power->stops, 1);
  leftover();  // a late notification
  EXPECT_EQ(f.activities->begun.size(), 1u);
}

TEST(QelRecordingActivity, AFailedWatchIsRetriedOnlyAfterKeepAwakeTurnsOffAndOn) {
  using namespace recording_activity_test;
  Fixture f;
  f.power->refusesWatch = true;
  f.apply(true, true, true);
  // True although the start was refused: it records that a watch was asked for. That is why the
  // next apply does not ask again, and starts stays at 1.
  EXPECT_TRUE(f.activity->isWatchingPower());
  EXPECT_EQ(f.activity->options(), kAwake);
  f.activity->apply();
  EXPECT_EQ(f.power->starts, 1);

  f.power->refusesWatch = false;
  // Turning keep awake off forgets the failed watch, so turning it on again makes the second
  // start, which is now accepted.
  f.apply(true, true, false);
  f.apply(true, true, true);
  EXPECT_EQ(f.power->starts, 2);
  ASSERT_TRUE(f.power->handler);
  f.power->change(false);
  EXPECT_EQ(f.activity->options(), kMaySleep);
}

TEST(QelHistoryUnattended, AnyRecordedSourceOnCountsEnabledRecordedSources) {
  using namespace recording_activity_test;
  using T = QelNetworkConfigType;
  struct Case {
    std::vector<QelNetworkConfig> configs;
    bool internetOn;
    bool expected;
  };
  // A source counts if it is enabled, not explicitly unrecorded, and, for the kinds that come over
  // the internet, if internetOn is set. With internetOn false, aprsIs and ognAprs do not count,
  // but a local remoteIdLocal still does, even next to an unrecorded internet source.
  const Case cases[] = {
      {{}, true, false},
      {{config(T::adsbTcp, true, std::nullopt)}, false, true},  // absent counts as recorded
      {{config(T::adsbTcp, true, false)}, true, false},
      {{config(T::adsbTcp, false, true)}, true, false},
      {{config(T::aprsIs, true, true), config(T::ognAprs, true, std::nullopt)}, false, false},
      {{config(T::aprsIs, true, true)}, true, true},
      {{config(T::aisInternet, true, true), config(T::gtfsRealtime, true, true),
        config(T::adsbJson, true, true)}, false, false},
      {{config(T::aisInternet, true, false), config(T::remoteIdLocal, true, true)}, false, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(QelHistoryUnattended::anyRecordedSourceOn(cases[i].configs, cases[i].internetOn),
              cases[i].expected)
        << "case " << i;
}

TEST(QelHistoryUnattended, RecordedSourceIdsIgnoreEnablingAndNeedRecording) {
  using namespace recording_activity_test;
  using T = QelNetworkConfigType;
  // The first is disabled but still belongs to the set, since its recordsHistory is unset. The
  // third is enabled but explicitly unrecorded, so it is left out.
  const std::vector<QelNetworkConfig> configs = {
      config(T::adsbTcp, false, std::nullopt), config(T::aprsIs, true, true),
      config(T::aisTcp, true, false)};
  EXPECT_EQ(QelHistoryUnattended::recordedSourceIds(configs, true),
            (std::unordered_set<QelUuid>{configs[0].id, configs[1].id}));
  // With the flag false, even the sources marked as recorded are left out.
  EXPECT_TRUE(QelHistoryUnattended::recordedSourceIds(configs, false).empty());
}

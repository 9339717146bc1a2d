// The poll schedule's rules, the poll state's stored form and its store in the user's settings.
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <chrono>
#include <cmath>
#include <limits>

#include "common/qt/settings.h"
#include "sources/poll_schedule.h"
#include "sources/poll_state.h"
#include "sources/poll_state_store.h"
#include "tests/support/qt_application.h"

namespace poll_schedule_test {

// A UTC date and time.
QelDate utcTime(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, double second = 0) {
  namespace chr = std::chrono;
  // Counts days from 1970 in UTC, independent of the machine's time zone; earlier dates give
  // negative counts, such as -1 for 31 December 1969.
  const auto days = chr::sys_days(chr::year(year) / chr::month(month) / chr::day(day));
  return QelDate::fromUnixSeconds(double(days.time_since_epoch().count()) * 86400 + hour * 3600 +
                                  minute * 60 + second);
}

const QelDate kNoon = utcTime(2026, 3, 10, 12, 0, 0);

}  // namespace poll_schedule_test

using poll_schedule_test::kNoon;
using poll_schedule_test::utcTime;

TEST(PollSchedule, IntervalFollowsAgeForegroundRecordingAndPathCost) {
  const QelPollSchedule adsb = QelPollSchedule::adsbJson();
  const QelPollSchedule gtfs = QelPollSchedule::gtfsRealtime();
  const QelPollSchedule slowBase{.baseInterval = 90, .slowInterval = 60};
  struct Case {
    // A reference, so the schedules above must outlive the table.
    const QelPollSchedule& schedule;
    double sinceStart;
    bool foreground, recorded, expensive;
    double expected;
  };
  // The base interval is 20 s for adsb and 30 s for gtfs. Age or background raises it to at least
  // the slow interval of 60 s, and an expensive path doubles the result: adsb in the background
  // gives max(20, 60) * 2 = 120. Recording spares gtfs the background floor but not the doubling,
  // hence 30 and 60. With slowBase, max(90, 60) keeps 90.
  const Case cases[] = {
      {adsb, 0, true, false, false, 20},
      {adsb, 1799.9, true, false, false, 20},
      {adsb, 1800.0, true, false, false, 60},  // slow from exactly slowAfter on
      {adsb, 0, false, false, false, 60},
      {adsb, 0, false, true, false, 60},  // recording does not keep its base interval
      {adsb, 0, true, false, true, 40},
      {adsb, 0, false, false, true, 120},  // doubling comes after the background floor
      {gtfs, 1e7, true, false, false, 30},  // never slows without slowAfter
      {gtfs, 0, false, false, false, 60},
      {gtfs, 0, false, true, false, 30},
      {gtfs, 0, false, true, true, 60},
      {slowBase, 0, false, false, false, 90},  // a longer base interval stays in force
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.schedule.interval(c.sinceStart, c.foreground, c.recorded, c.expensive), c.expected)
        << c.sinceStart << " fg " << c.foreground << " rec " << c.recorded << " exp " << c.expensive;
  }
}

TEST(PollSchedule, NextPollLiesOnTheIntervalGridAtLeastHalfAnIntervalAhead) {
  const auto at = [](double unix) { return QelDate::fromUnixSeconds(unix); };
  const QelDate now = at(5000);
  struct Case {
    std::optional<double> last;
    double interval;
    std::optional<double> backoff;
    double expected;
  };
  // The result is the first multiple of the interval, counted from Unix time 0, that is not before
  // the last poll plus half an interval. For 1010 that is 1020, already on the grid; for 1010.1 it
  // is 1020.1, so 1040. With 30 s, 1014.9 + 15 = 1029.9 gives 1050. A zero or negative interval
  // returns the last poll itself. Results before now (5000) are not moved up to it.
  const Case cases[] = {
      {std::nullopt, 20, std::nullopt, 5000},  // first poll of a run: at once
      {1000.0, 20, std::nullopt, 1020},
      {1010.0, 20, std::nullopt, 1020},
      {1010.1, 20, std::nullopt, 1040},
      {1014.9, 30, std::nullopt, 1050},
      {1000.0, 0, std::nullopt, 1000},
      {1000.0, -5, std::nullopt, 1000},
      {1000.0, 20, 1030.0, 1030},  // a later back-off wins
      {1000.0, 20, 1010.0, 1020},  // an earlier one has no effect
      {std::nullopt, 20, 6000.0, 6000},
  };
  for (const Case& c : cases) {
    const auto last = c.last ? std::optional(at(*c.last)) : std::nullopt;
    const auto backoff = c.backoff ? std::optional(at(*c.backoff)) : std::nullopt;
    EXPECT_DOUBLE_EQ(QelPollSchedule::nextPoll(last, c.interval, now, backoff).unixSeconds(), c.expected)
        << c.last.value_or(-1) << " / " << c.interval;
  }
  // Multiples of 20 s fall on :00, :20 and :40 of every minute.
  EXPECT_EQ(QelPollSchedule::nextPoll(utcTime(2026, 3, 10, 12, 0, 5.3), 20, kNoon, std::nullopt),
            utcTime(2026, 3, 10, 12, 0, 20));
  // 10.1 + 10 = 20.1 is just past :20, so the poll moves to :40, whereas 5.3 + 10 = 15.3 above
  // still makes :20.
  EXPECT_EQ(QelPollSchedule::nextPoll(utcTime(2026, 3, 10, 12, 0, 10.1), 20, kNoon, std::nullopt),
            utcTime(2026, 3, 10, 12, 0, 40));
}

TEST(PollSchedule, PauseDecisionTakesTheFirstRuleThatHolds) {
  const QelPollSchedule adsb = QelPollSchedule::adsbJson();  // budget 450, reserve 50
  const QelNetworkPathSnapshot fine{};
  // The metered and low data flags are set too, so only the order of the rules decides which text
  // appears.
  const QelNetworkPathSnapshot offline{.isSatisfied = false, .isExpensive = true, .isConstrained = true};
  const QelNetworkPathSnapshot lowData{.isSatisfied = true, .isExpensive = true, .isConstrained = true};
  const QelNetworkPathSnapshot cellular{.isSatisfied = true, .isExpensive = true, .isConstrained = false};
  // Builds a state held until the given seconds after noon, the time used as now; resetIn counts
  // from noon as well.
  const auto held = [](double seconds, std::optional<int64_t> remaining = std::nullopt,
                       std::optional<double> resetIn = std::nullopt) {
    QelPollState state;
    state.holdUntil = kNoon + seconds;
    state.remaining = remaining;
    if (resetIn) state.resetAt = kNoon + *resetIn;
    return state;
  };
  // No day is set here, and the count is still measured against the budget.
  QelPollState spent;
  spent.requests = 450;
  QelPollState spentAndHeld = held(12.3);
  spentAndHeld.requests = 450;
  QelPollState oneLeft;
  oneLeft.requests = 449;

  struct Case {
    const char* name;
    QelPollState state;
    QelNetworkPathSnapshot path;
    bool usesCellular;
    QelPollSchedule::PauseDecision expected;
  };
  // Network pauses wait 5 s. Other waits last as long as the hold, but at most 30 s. Below one
  // minute the text counts down in seconds rounded up, so 12.3 shows 13s and 59.9 shows 60s; from
  // 60 on it names the time with the seconds cut off, so 12:01:30 reads 12:01. The daily limit
  // text for a low remaining count needs both a reset time and a hold of a minute or more. A hold
  // is shown before a used-up budget, and a default decision means that nothing stops the poll.
  const Case cases[] = {
      {"offline wins over everything", spent, offline, false, {"Waiting for a network", 5}},
      {"low data wins over cellular", {}, lowData, false, {"Paused · Low Data Mode", 5}},
      {"cellular off", {}, cellular, false, {"Paused · Metered connections are off", 5}},
      {"cellular allowed", {}, cellular, true, {}},
      {"countdown", held(12.3), fine, true, {"Asked to wait 13s", 12.3}},
      {"countdown just under a minute", held(59.9), fine, true, {"Asked to wait 60s", 30}},
      {"a minute or more", held(60), fine, true, {"Asked to wait · resumes 12:01 UTC", 30}},
      {"reserve reached", held(90, 12, 90), fine, true,
       {"Daily limit nearly reached · resumes 12:01 UTC", 30}},
      {"reserve without reset time", held(90, 12), fine, true, {"Asked to wait · resumes 12:01 UTC", 30}},
      {"reserve with a near reset", held(45, 12, 60), fine, true, {"Asked to wait 45s", 30}},
      {"remaining above reserve", held(90, 60, 90), fine, true, {"Asked to wait · resumes 12:01 UTC", 30}},
      {"hold in the past", held(-1), fine, true, {}},
      {"budget used up", spent, fine, true, {"Daily limit reached · resumes 00:00 UTC", 30}},
      {"hold shown over the budget", spentAndHeld, fine, true, {"Asked to wait 13s", 12.3}},
      {"one request left", oneLeft, fine, true, {}},
  };
  for (const Case& c : cases) {
    const auto decision = adsb.pauseReason(c.state, kNoon, c.path, c.usesCellular);
    EXPECT_EQ(decision.text, c.expected.text) << c.name;
    EXPECT_NEAR(decision.wait, c.expected.wait, 1e-6) << c.name;  // dates near 2026 carry ~1e-7 s
  }

  // This schedule has no daily budget, so 450 requests do not pause it. A budget of 0 is a real
  // limit: it is used up before the first request.
  QelPollSchedule noBudget = QelPollSchedule::gtfsRealtime();
  EXPECT_EQ(noBudget.pauseReason(spent, kNoon, fine, true), QelPollSchedule::PauseDecision{});
  noBudget.dailyBudget = 0;
  EXPECT_EQ(noBudget.pauseReason({}, kNoon, fine, true).text, "Daily limit reached · resumes 00:00 UTC");
}

TEST(PollSchedule, UtcDaysAndTimesIgnoreTheLocalZone) {
  // Seconds are cut off, not rounded, so 59.9 does not turn 14:05 into 14:06.
  EXPECT_EQ(QelPollSchedule::resumeTimeText(utcTime(2026, 3, 10, 14, 5, 59.9)), "14:05 UTC");
  // This is 30 seconds before Unix time 0. Negative times must round down to the minute before,
  // not towards zero.
  EXPECT_EQ(QelPollSchedule::resumeTimeText(utcTime(1969, 12, 31, 23, 59, 30)), "23:59 UTC");

  const QelDate lastSecond = utcTime(2026, 12, 31, 23, 59, 59);
  EXPECT_EQ(QelPollState::dayKey(lastSecond), "2026-12-31");
  EXPECT_EQ(QelPollState::dayKey(lastSecond + 1), "2027-01-01");
  EXPECT_EQ(QelPollState::nextUtcMidnight(lastSecond), utcTime(2027, 1, 1));
  // Exactly at midnight the answer is the following midnight, so the result is always later than
  // the time given for ordinary dates.
  EXPECT_EQ(QelPollState::nextUtcMidnight(utcTime(2027, 1, 1)), utcTime(2027, 1, 2));
  // Unix time -3600 lies in day -1; dividing with truncation towards zero would give 1970-01-01.
  EXPECT_EQ(QelPollState::dayKey(utcTime(1969, 12, 31, 23)), "1969-12-31");

  // Dates no calendar can name still give an answer.
  const QelDate far = QelDate::fromReferenceSeconds(1e300);
  // A fixed key stands in for a day that cannot be worked out, for NaN as well as for huge values,
  // and the next midnight falls back to adding one day.
  EXPECT_EQ(QelPollState::dayKey(far), "0000-00-00");
  EXPECT_EQ(QelPollState::nextUtcMidnight(far), far + 86400);
  EXPECT_EQ(QelPollState::dayKey(QelDate{std::numeric_limits<double>::quiet_NaN()}), "0000-00-00");
}

TEST(PollState, StoredFormLeavesOutUnsetFieldsAndReadsBack) {
  QelPollState example;
  example.day = "2026-12-15";
  example.requests = 12;
  example.remaining = 38;
  // Dates are stored as seconds since 1 January 2001, so 2 January is 86400 in the text below.
  example.resetAt = utcTime(2001, 1, 2);
  EXPECT_EQ(example.toJson(), R"({"day":"2026-12-15","requests":12,"remaining":38,"resetAt":86400})");
  // The request count is written even when it is zero, because reading requires it.
  EXPECT_EQ(QelPollState().toJson(), R"({"requests":0})");

  QelPollState full;
  // The quotes in the URL and the etag have to be escaped on writing and restored on reading.
  full.url = "https://api.example/v2/point/51.5/-0.1/25?x=\"1\"";
  full.etag = "W/\"abc\"";
  full.lastModified = "Tue, 10 Mar 2026 11:59:00 GMT";
  full.day = "2026-03-10";
  full.requests = 451;
  full.remaining = 9'000'000'000'000'000'000;  // a server's count beyond double precision
  // 0.125 and 0.5 are exact in binary, so the dates can be compared for equality after the round
  // trip.
  full.resetAt = kNoon + 0.125;
  full.holdUntil = kNoon - 3600.5;
  ASSERT_TRUE(full.toJson());
  EXPECT_EQ(QelPollState::fromJson(*full.toJson()), full);

  // Dates are seconds since 2001 as an earlier run wrote them; unknown keys and nulls are ignored.
  const auto stored = QelPollState::fromJson(
      R"({"holdUntil":794836800.5,"requests":3,"etag":null,"future":[1,{}]})");
  ASSERT_TRUE(stored);
  // 794836800 is 9199 days and 12 hours after the start of 2001, noon on 10 March 2026.
  EXPECT_EQ(stored->holdUntil, QelDate::fromReferenceSeconds(794836800.5));
  EXPECT_EQ(stored->requests, 3);
  EXPECT_FALSE(stored->etag);

  QelPollState infinite;
  // JSON has no number for infinity, so the whole state gives no text instead of a damaged one.
  infinite.holdUntil = QelDate{std::numeric_limits<double>::infinity()};
  EXPECT_FALSE(infinite.toJson());
}

TEST(PollState, StoredFormThatIsNotAStateDoesNotDecode) {
  // A wrong type in an optional field rejects the whole state; it is not treated as unset the way
  // null is. 1.5 is no whole number and 1e300 does not fit 64 bits. The last rows are an array
  // around a valid state, an object that is never closed and empty text.
  for (const char* json : {
           R"({"day":"2026-03-10"})",         // "requests" is required
           R"({"requests":1.5})",
           R"({"requests":"3"})",
           R"({"requests":3,"day":7})",
           R"({"requests":3,"remaining":"12"})",
           R"({"requests":3,"resetAt":"soon"})",
           R"({"requests":3,"remaining":1e300})",
           R"([{"requests":3}])",
           R"({"requests":3)",
           "",
       }) {
    EXPECT_FALSE(QelPollState::fromJson(json)) << json;
  }
}

TEST(PollState, UserDefaultsStoreKeepsOneStatePerSource) {
  qelEnsureTestApplication();
  // Declared before the settings, so the directory is removed only after they are destroyed.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QelSettings settings(dir.filePath("settings.ini"));
  // Given in lower case while the key has upper case: the key depends on the identifier, not on
  // how it was typed.
  const auto source = QelUuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(source);
  const std::string key = QelUserDefaultsPollStateStore::keyFor(*source);
  EXPECT_EQ(key, "pollState.E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

  QelUserDefaultsPollStateStore store(key, settings);
  // With nothing stored yet, load gives the empty state rather than an error.
  EXPECT_EQ(store.load(), QelPollState{});

  QelPollState state;
  state.day = "2026-03-10";
  state.requests = 7;
  state.etag = "\"v7\"";
  state.holdUntil = kNoon + 90;
  store.save(state);
  EXPECT_EQ(store.load(), state);
  // A second store on the same settings with another key must not see this state.
  EXPECT_EQ(QelUserDefaultsPollStateStore("pollState.other", settings).load(), QelPollState{});

  // A state that cannot be encoded leaves the stored one alone.
  QelPollState broken = state;
  // NaN cannot be written as JSON either, so save has no text to store.
  broken.resetAt = QelDate{std::numeric_limits<double>::quiet_NaN()};
  store.save(broken);
  EXPECT_EQ(store.load(), state);

  // What does not decode reads as the empty state, and the next save replaces it.
  settings.setBytes(QString::fromStdString(key), QByteArray(R"({"day":"2026-03-10"})"));
  // This is valid JSON, but the required request count is absent.
  EXPECT_EQ(store.load(), QelPollState{});
  // Written as a string instead of bytes, to show that a value of another kind is also read as the
  // empty state.
  settings.setString(QString::fromStdString(key), QStringLiteral("garbage"));
  EXPECT_EQ(store.load(), QelPollState{});
  store.save(state);
  EXPECT_EQ(store.load(), state);
}

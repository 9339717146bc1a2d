// Days, day overviews and activity on files written by the recorder, in real time zones: the
// short and long days of daylight saving time, a zone half an hour off the hour, and the hourly
// and per-minute activity tables read without counting anything twice.

#include <gtest/gtest.h>

#include <ctime>
#include <map>

#include "tests/support/history_reading_fixtures.h"

namespace reader_days_test {

using namespace history_reading_fixtures;

constexpr int64_t kHour = 3600000;

int64_t utc(int year, int month, int day, int hour, int minute = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return static_cast<int64_t>(timegm(&t)) * 1000;
}

QelHistoryReport aircraftAt(const std::string& sender, int64_t t, std::optional<int64_t> altitude = 3000) {
  return history_fixtures::aircraft(sender, t, 50.0, 8.0, altitude);
}

// Berlin around the start of summer time 2024: 31 March has 23 hours (local midnight is 23:00 UTC
// on the 30th, and 22:00 UTC on the 31st).
struct SpringForward : ::testing::Test {
  SpringForward() {
    rig.record({aircraftAt("A1", utc(2024, 3, 30, 22, 30))}, utc(2024, 3, 30, 22, 31));   // 30th 23:30
    rig.record({aircraftAt("A2", utc(2024, 3, 30, 23, 30))}, utc(2024, 3, 30, 23, 31));   // 31st 00:30
    rig.record({aircraftAt("A3", utc(2024, 3, 31, 1, 30), 9000)}, utc(2024, 3, 31, 1, 31));  // 03:30 CEST
    // Four aircraft in one minute, seven in the next.
    std::vector<QelHistoryItem> busy;
    for (int i = 0; i < 4; ++i) busy.push_back(aircraftAt("B" + std::to_string(i), utc(2024, 3, 31, 10, 0)));
    rig.record(busy, utc(2024, 3, 31, 10, 0) + 30000);
    busy.clear();
    for (int i = 0; i < 7; ++i) busy.push_back(aircraftAt("B" + std::to_string(i), utc(2024, 3, 31, 10, 1)));
    rig.record(busy, utc(2024, 3, 31, 10, 1) + 30000);
    rig.record({history_fixtures::report(QelTrackKind::balloon, "sonde", "S1", utc(2024, 3, 31, 12, 0), 50.0, 8.0)},
               utc(2024, 3, 31, 12, 1));
    rig.record({aircraftAt("A4", utc(2024, 3, 31, 21, 30))}, utc(2024, 3, 31, 21, 31));   // 31st 23:30
    // Not yet rolled up: the last hour stays in the minute table.
    rig.record({aircraftAt("A5", utc(2024, 3, 31, 22, 30))}, utc(2024, 3, 31, 22, 31));   // 1st 00:30
  }
  ScopedTimeZone zone{"Europe/Berlin"};
  ReadingRig rig;
};

TEST_F(SpringForward, ListsWholeLocalDaysWithTheSightingsStartedInThem) {
  const int64_t newestHour =
      history_fixtures::count(*rig.writer(), "SELECT max(hour) FROM activity_hour");
  ASSERT_EQ(newestHour, utc(2024, 3, 31, 21) / kHour);

  const auto days = rig.reader.days(utc(2024, 3, 30, 12), utc(2024, 4, 1, 10), QelHistoryTimeZone::system());
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].start, utc(2024, 3, 29, 23));
  EXPECT_EQ(days[1].start, utc(2024, 3, 30, 23));
  EXPECT_EQ(days[1].end - days[1].start, 23 * kHour);
  EXPECT_EQ(days[2].start, utc(2024, 3, 31, 22));
  EXPECT_EQ(days[2].end, utc(2024, 4, 1, 22));  // today is listed whole
  EXPECT_EQ(days[0].started, 1);
  EXPECT_EQ(days[1].started, 2 + 7 + 1 + 1);
  EXPECT_EQ(days[2].started, 1);  // from the minute table

  // One day when both ends fall into it; none when `to` is at the start of `from`'s day.
  EXPECT_EQ(rig.reader.days(utc(2024, 3, 31, 5), utc(2024, 3, 31, 6), QelHistoryTimeZone::system()).size(), 1u);
  EXPECT_TRUE(rig.reader.days(utc(2024, 3, 31, 5), utc(2024, 3, 30, 23), QelHistoryTimeZone::system()).empty());
  EXPECT_TRUE(rig.notes.empty());
}

TEST_F(SpringForward, SumsUpTheShortDayHourByHour) {
  rig.record(items(aircraftAt("A6", utc(2024, 3, 31, 22, 40), 12000)), utc(2024, 3, 31, 22, 41));
  const auto days = rig.reader.days(utc(2024, 3, 31, 5), utc(2024, 3, 31, 6), QelHistoryTimeZone::system());
  ASSERT_EQ(days.size(), 1u);
  const auto overview = rig.reader.dayOverview(days[0]);
  EXPECT_EQ(overview.day, days[0]);
  ASSERT_EQ(overview.hourly.size(), 23u);
  EXPECT_EQ(overview.started.at(QelTrackKind::aircraft), 3 + 7);
  EXPECT_EQ(overview.started.at(QelTrackKind::balloon), 1);
  // 10:00 UTC is the eleventh hour after 23:00 UTC; its busiest minute had seven aircraft.
  EXPECT_EQ(overview.hourly[11].at(QelTrackKind::aircraft), 7);
  EXPECT_TRUE(overview.hourly[5].empty());
  ASSERT_EQ(overview.balloons.size(), 1u);
  EXPECT_EQ(overview.balloons[0].sender, "S1");
  EXPECT_TRUE(overview.drones.empty());
  ASSERT_TRUE(overview.highest);
  EXPECT_EQ(overview.highest->sender, "A3");  // A6 flies higher, but on the next day
  ASSERT_TRUE(overview.longest);
  EXPECT_FALSE(overview.isEmpty());
  EXPECT_EQ(overview.eventCount(), 0);

  // A day without recording.
  const auto quiet = rig.reader.dayOverview({utc(2024, 3, 20, 23), utc(2024, 3, 21, 23), 0});
  EXPECT_TRUE(quiet.isEmpty());
  EXPECT_EQ(quiet.hourly.size(), 24u);
  EXPECT_FALSE(quiet.highest);
  EXPECT_FALSE(quiet.longest);
}

TEST_F(SpringForward, ReadsActivityByMinuteOrByHourWithoutCountingTwice) {
  // Minutes: 10:00 and 10:01 hold four and seven aircraft.
  const auto minutes = rig.reader.activity(utc(2024, 3, 31, 9, 59), utc(2024, 3, 31, 10, 3), {}, std::nullopt);
  EXPECT_EQ(minutes.bucket, 60000);
  EXPECT_EQ(minutes.buckets, 4);
  EXPECT_EQ(minutes.active.at(QelTrackKind::aircraft), (std::vector<int64_t>{0, 4, 7, 0}));
  EXPECT_EQ(minutes.peak(), 7);

  // Hours: rolled-up hours from the hour table, the newest from the minute table.
  const auto hours = rig.reader.activity(utc(2024, 3, 30, 20), utc(2024, 4, 1, 0), {}, std::nullopt);
  EXPECT_EQ(hours.bucket, kHour);
  EXPECT_EQ(hours.buckets, 28);
  const auto& aircraft = hours.active.at(QelTrackKind::aircraft);
  EXPECT_EQ(aircraft[14], 7);                              // 10:00 on the 31st
  EXPECT_EQ(aircraft[26], 1);                              // 22:00, not rolled up yet
  EXPECT_EQ(hours.total(16), 1);                           // the balloon at 12:00
  const auto balloons = rig.reader.activity(utc(2024, 3, 30, 20), utc(2024, 4, 1, 0),
                                            {QelTrackKind::balloon, QelTrackKind::drone}, std::nullopt);
  EXPECT_EQ(balloons.active.size(), 1u);
  EXPECT_EQ(balloons.active.count(QelTrackKind::balloon), 1u);
  EXPECT_TRUE(rig.reader.activity(utc(2024, 3, 30, 20), utc(2024, 4, 1, 0), {}, 999).active.empty());
}

TEST(ReaderActivity, ChoosesMinutesUpToTwentyFiveHoursAndAlwaysAtLeastOneBucket) {
  ReadingRig rig;
  const int64_t t = history_fixtures::kNoon;
  struct Case {
    int64_t from, to;
    int64_t bucket, buckets, start;
  };
  const Case cases[] = {
      {t, t, 60000, 1, t},
      {t, t - 5 * 60000, 60000, 1, t},
      {t, t + 90000001, kHour, 26, t},
      {t, t + 90000000, 60000, 1500, t},
      {-1, 59999, 60000, 2, -60000},
  };
  for (const Case& c : cases) {
    const auto activity = rig.reader.activity(c.from, c.to, {}, std::nullopt);
    EXPECT_EQ(activity.bucket, c.bucket) << c.from << " " << c.to;
    EXPECT_EQ(activity.buckets, c.buckets) << c.from << " " << c.to;
    EXPECT_EQ(activity.from, c.start) << c.from << " " << c.to;
    EXPECT_EQ(activity.peak(), 0);
  }
}

// A report late for its hour reaches the batch after the one that rolled the hour up, as a readsb
// feed's do at every hour's end (each is stamped with its position's time): the hour is rolled up
// again with it, and the day list, the day's overview and the hour buckets count every sighting
// recorded, with the peak of the minute they share.
TEST(ReaderDays, CountsAReportThatCameAfterItsHourWasRolledUp) {
  ScopedTimeZone zone("UTC");
  const int64_t nine = utc(2024, 5, 8, 9);
  struct Case {
    const char* name;
    int64_t late;
    std::map<int, int64_t> peaks;  // by hour of the day
  } cases[] = {
      {"0.2 s before the hour", nine - 200, {{8, 2}}},
      {"in the hour's last millisecond", nine - 1, {{8, 2}}},
      {"at the start of the hour's last minute", nine - 60000, {{8, 2}}},
      {"in an hour rolled up a batch before", nine - kHour - 200, {{7, 1}, {8, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadingRig rig;
    rig.record({aircraftAt("A1", nine - 50000)}, nine - 30000);
    rig.record({}, nine + 3500);  // rolls hour 08 up
    ASSERT_EQ(history_fixtures::count(*rig.writer(), "SELECT max(hour) FROM activity_hour"), nine / kHour - 1);
    rig.record({aircraftAt("A2", c.late)}, nine + 33500);

    EXPECT_EQ(history_fixtures::count(*rig.writer(), "SELECT count(*) FROM sighting"), 2);
    EXPECT_EQ(history_fixtures::count(*rig.writer(), "SELECT sum(started) FROM activity_hour"), 2);
    EXPECT_EQ(history_fixtures::count(*rig.writer(), "SELECT sum(count) FROM activity_hour"), 2);
    const auto days = rig.reader.days(utc(2024, 5, 8, 0), utc(2024, 5, 8, 12), QelHistoryTimeZone::system());
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].started, 2);
    const auto overview = rig.reader.dayOverview(days[0]);
    EXPECT_EQ(overview.started.at(QelTrackKind::aircraft), 2);
    const auto hours = rig.reader.activity(utc(2024, 5, 7, 0), utc(2024, 5, 9, 0), {}, std::nullopt);
    ASSERT_EQ(hours.bucket, kHour);
    for (int hour = 6; hour <= 9; ++hour) {
      SCOPED_TRACE(hour);
      const auto peak = c.peaks.find(hour);
      const int64_t expected = peak == c.peaks.end() ? 0 : peak->second;
      const auto& inOverview = overview.hourly[static_cast<size_t>(hour)];
      EXPECT_EQ(inOverview.contains(QelTrackKind::aircraft) ? inOverview.at(QelTrackKind::aircraft) : 0, expected);
      EXPECT_EQ(hours.total(24 + hour), expected);
    }
  }
}

TEST(ReaderDays, GivesTheHourAroundMidnightOfAHalfHourZoneToTheEarlierDay) {
  ScopedTimeZone zone("Asia/Kolkata");  // UTC + 5:30
  ReadingRig rig;
  // 00:10 on 5 May is 18:40 UTC on the 4th, in the UTC hour that begins at 23:30 on the 4th.
  rig.record({aircraftAt("K1", utc(2024, 5, 4, 18, 40))}, utc(2024, 5, 4, 18, 41));
  rig.record({aircraftAt("K2", utc(2024, 5, 5, 6, 0))}, utc(2024, 5, 5, 6, 1));
  const auto days = rig.reader.days(utc(2024, 5, 4, 6), utc(2024, 5, 5, 12), QelHistoryTimeZone::system());
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[1].start, utc(2024, 5, 4, 18, 30));
  EXPECT_EQ(days[0].started, 1);
  EXPECT_EQ(days[1].started, 1);
  const auto overview = rig.reader.dayOverview(days[1]);
  EXPECT_EQ(overview.hourly.size(), 24u);
  // The lists go by the exact local day.
  ASSERT_TRUE(overview.longest);
  EXPECT_EQ(overview.started.at(QelTrackKind::aircraft), 1);
}

TEST(ReaderDays, HasTwentyFiveHoursOnTheDaySummerTimeEndsAndListsEmergenciesOnce) {
  ScopedTimeZone zone("America/New_York");
  ReadingRig rig;
  // 3 November 2024: local midnight is 04:00 UTC, the next one 05:00 UTC on the 4th.
  const int64_t t = utc(2024, 11, 3, 12);
  auto emergency = [&](int64_t at) {
    auto e = std::make_shared<QelHistoryEvent>();
    e->time = QelDate::fromUnixMillis(at);
    e->type = QelHistoryEventType::emergency;
    e->configId = history_fixtures::radioConfig();
    e->sender = "E1";
    e->kind = QelTrackKind::aircraft;
    e->summary = "Emergency";
    return std::shared_ptr<const QelHistoryEvent>(e);
  };
  rig.record(items(aircraftAt("E1", t), emergency(t + 1000), emergency(t + 2000),
                   history_fixtures::report(QelTrackKind::drone, "remoteId", "D1", t + 3000, 50.0, 8.0)),
             t + 60000);
  const auto days = rig.reader.days(t, t + 1, QelHistoryTimeZone::system());
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].start, utc(2024, 11, 3, 4));
  EXPECT_EQ(days[0].end - days[0].start, 25 * kHour);
  const auto overview = rig.reader.dayOverview(days[0]);
  EXPECT_EQ(overview.hourly.size(), 25u);
  ASSERT_EQ(overview.emergencies.size(), 1u);
  EXPECT_EQ(overview.emergencies[0].sender, "E1");
  EXPECT_EQ(overview.events.at(QelHistoryEventType::emergency), 2);
  EXPECT_EQ(overview.eventCount(), 2);
  ASSERT_EQ(overview.drones.size(), 1u);
  EXPECT_EQ(overview.drones[0].sender, "D1");
}

TEST(ReaderDays, ListsTheDaysWithNoCountsWhenTheFileCannotBeRead) {
  history_fixtures::TempFolder folder;
  QelHistoryReader reader(folder.path() / "none.sqlite", nullptr);
  std::vector<std::string> notes;
  reader.debugLog = [&](int64_t, const std::string& line) { notes.push_back(line); };
  const auto zone = QelHistoryTimeZone::fixedOffset(3600);
  const auto days = reader.days(history_fixtures::kNoon - 86400000, history_fixtures::kNoon, zone);
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].started + days[1].started, 0);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].rfind("History couldn't read its days: ", 0), 0u);
  const auto overview = reader.dayOverview(days[0]);
  EXPECT_TRUE(overview.isEmpty());
  EXPECT_EQ(overview.hourly.size(), 24u);
}

}  // namespace reader_days_test

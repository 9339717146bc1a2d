// The dates and sentences of recorded sightings: British English whatever the user's language,
// days counted in the given time zone, the year only when it is not the reference time's.

#include "history/qt/history_texts.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

namespace {

// Both the fixture times and the texts under test use this zone, so the clock time in an expected
// text is the one passed to at(), in winter and in summer time alike.
const QTimeZone kZone(QByteArrayLiteral("Europe/Amsterdam"));

// Takes a wall clock time in kZone and lets QDateTime find the offset of that date, so two calls a
// calendar day apart need not differ by 24 hours.
int64_t at(int year, int month, int day, int hour, int minute, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), kZone).toMSecsSinceEpoch();
}

TEST(HistoryTexts, DaysSinceTimeRangesAndHeardSentences) {
  // The default locale belongs to the whole process. Resetting it in a destructor also covers a
  // test that leaves early, so later tests do not inherit German.
  struct Restore {
    ~Restore() { QLocale::setDefault(QLocale::c()); }
  } restore;
  // Another language for the user: the dates stay English.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const int64_t now = at(2025, 6, 20, 12, 0);
  EXPECT_EQ(dayTitleText(at(2025, 3, 3, 14, 5), now, kZone), "Monday 3 March");
  EXPECT_EQ(dayTitleText(at(2024, 12, 31, 9, 0), now, kZone), "Tuesday 31 December 2024");
  EXPECT_EQ(sinceText(at(2025, 3, 3, 14, 5), now, kZone), "3 March");
  EXPECT_EQ(sinceText(at(2024, 3, 3, 14, 5), now, kZone), "3 March 2024");
  // 14:05:10 and 14:05:50 share a minute, so the range shrinks to one clock time; seconds are not
  // shown.
  EXPECT_EQ(timeRangeText(at(2025, 3, 3, 14, 5, 10), at(2025, 3, 3, 14, 5, 50), kZone), "14:05");
  EXPECT_EQ(timeRangeText(at(2025, 3, 3, 14, 5), at(2025, 3, 3, 15, 10), kZone), "14:05–15:10");

  EXPECT_EQ(heardText(at(2025, 3, 3, 14, 5), at(2025, 3, 3, 14, 5, 30), std::string("Roof receiver"), now, kZone),
            "Heard at 14:05 on Monday 3 March by Roof receiver");
  EXPECT_EQ(heardText(at(2025, 3, 3, 14, 5), at(2025, 3, 3, 15, 10), std::nullopt, now, kZone),
            "Heard 14:05 to 15:10 on Monday 3 March");
  // Only 30 minutes long, but it crosses midnight, so each end has to name its own day.
  EXPECT_EQ(heardText(at(2025, 3, 3, 23, 50), at(2025, 3, 4, 0, 20), std::nullopt, now, kZone),
            "Heard from 23:50 on Monday 3 March to 00:20 on Tuesday 4 March");
}

TEST(HistoryTexts, SeenSentenceFromTwoSightingsOn) {
  const int64_t now = at(2025, 6, 20, 12, 0);
  EXPECT_EQ(seenTimesText(std::nullopt, now, kZone), std::nullopt);
  // A single sighting gives no sentence, just like a missing count; the text begins at two.
  EXPECT_EQ(seenTimesText(QelHistorySeen{1, at(2025, 3, 3, 9, 0), 0}, now, kZone), std::nullopt);
  EXPECT_EQ(seenTimesText(QelHistorySeen{2, at(2025, 3, 3, 9, 0), 0}, now, kZone), "Seen 2 times since 3 March");
  EXPECT_EQ(seenTimesText(QelHistorySeen{1234, at(2024, 3, 3, 9, 0), 0}, now, kZone),
            "Seen 1,234 times since 3 March 2024");
}

TEST(HistoryTexts, DurationsCountSecondsMinutesAndHours) {
  // Parts are cut off, not rounded: 59999 ms is still 59 s, and 90061000 ms (25 h, 1 min and 1 s)
  // loses its last second. Hours do not roll over into days, and negative durations count as zero.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 s"},           {59999, "59 s"},   {60000, "1 min"},         {3599999, "59 min"},
      {3600000, "1 h"},     {5400000, "1 h 30 min"}, {90061000, "25 h 1 min"}, {-5000, "0 s"},
      {-60000000, "0 s"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(durationText(ms), text) << ms;
}

TEST(HistoryTexts, TodayAndYesterdayAreCalendarDaysAcrossDaylightSaving) {
  // 31 March 2025 follows the short day of 30 March (23 hours) in Amsterdam.
  const int64_t now = at(2025, 3, 31, 0, 30);
  EXPECT_EQ(relativeDayTitleText(at(2025, 3, 31, 0, 1), now, kZone), "Today");
  EXPECT_EQ(relativeDayTitleText(at(2025, 3, 30, 0, 0), now, kZone), "Yesterday");
  EXPECT_EQ(relativeDayTitleText(at(2025, 3, 30, 23, 59), now, kZone), "Yesterday");
  // Just 23 h 31 min before now, because 30 March lost an hour, yet two calendar days back.
  // Counting blocks of 24 hours would wrongly give "Yesterday".
  EXPECT_EQ(relativeDayTitleText(at(2025, 3, 29, 23, 59), now, kZone), "Saturday 29 March");
  EXPECT_EQ(relativeDayTitleText(at(2024, 3, 30, 12, 0), now, kZone), "Saturday 30 March 2024");
  // After the long day of 27 October (25 hours), early on the 28th.
  const int64_t autumn = at(2024, 10, 28, 0, 10);
  // The opposite case: 25 h 5 min have passed, more than 24 hours, and it is still the day before.
  EXPECT_EQ(relativeDayTitleText(at(2024, 10, 27, 0, 5), autumn, kZone), "Yesterday");
  EXPECT_EQ(relativeDayTitleText(at(2024, 10, 26, 23, 55), autumn, kZone), "Saturday 26 October");
  // A zone half an hour off the hour: 18:45 UTC is already the next day in Kolkata.
  const QTimeZone kolkata(QByteArrayLiteral("Asia/Kolkata"));
  // Kolkata is 5 h 30 min ahead of UTC, so this instant is 00:15 on 2 June there.
  const int64_t utc = QDateTime(QDate(2025, 6, 1), QTime(18, 45), QTimeZone::utc()).toMSecsSinceEpoch();
  EXPECT_EQ(relativeDayTitleText(utc, utc + 3600000, kolkata), "Today");
  EXPECT_EQ(dayTitleText(utc, utc, kolkata), "Monday 2 June");
  EXPECT_EQ(historyClockText(utc, kolkata), "00:15");
}

TEST(HistoryTexts, SummariesOfStoredSightingsByKind) {
  struct Restore {
    ~Restore() { QLocale::setDefault(QLocale::c()); }
  } restore;
  // Pins the default locale, so that nothing formatted with it depends on the machine running the
  // test.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  auto sighting = [](QelTrackKind kind) {
    QelHistorySighting s;
    s.kind = kind;
    s.tFirst = 1000000;
    // 45 minutes after tFirst, the source of each "45 min" below.
    s.tLast = 1000000 + 45 * 60000;
    return s;
  };
  using K = QelTrackKind;
  QelHistorySighting plane = sighting(K::aircraft);
  EXPECT_EQ(historySummaryText(plane, std::nullopt), std::nullopt);
  // In feet: a flight level is the altitude in hundreds of feet, so 37000 reads FL370.
  plane.altMax = 37000;
  EXPECT_EQ(historySummaryText(plane, std::nullopt), "FL370");

  QelHistorySighting station = sighting(K::station);
  station.positions = 1;
  EXPECT_EQ(historySummaryText(station, std::nullopt), "1 position");
  station.positions = 1200;
  station.events = 1;
  EXPECT_EQ(historySummaryText(station, std::nullopt), "1,200 positions \u00B7 1 packet");
  QelHistorySighting gps = sighting(K::gps);
  gps.positions = 3;
  // Events are set but must not appear: a station's summary counts packets, a gps track's does
  // not.
  gps.events = 4;
  EXPECT_EQ(historySummaryText(gps, std::nullopt), "3 positions");

  QelHistorySighting ship = sighting(K::vessel);
  EXPECT_EQ(historySummaryText(ship, std::nullopt), std::nullopt);
  ship.first = QelLocation{52.0, 4.0};
  ship.last = QelLocation{52.0005, 4.0};  // about 0.035 mi
  EXPECT_EQ(historySummaryText(ship, std::nullopt), "stayed put");
  // A tenth of a degree of latitude is about 11.1 km, or 6.9 mi.
  ship.last = QelLocation{52.1, 4.0};
  EXPECT_EQ(historySummaryText(ship, std::nullopt), "moved 6.9 mi");

  QelHistorySighting drone = sighting(K::drone);
  EXPECT_EQ(historySummaryText(drone, std::nullopt), "45 min");
  drone.altMax = 1200;
  EXPECT_EQ(historySummaryText(drone, std::nullopt), "45 min \u00B7 1,200 ft");
  EXPECT_EQ(historySummaryText(sighting(K::transit), std::nullopt), "45 min");

  QelHistorySighting balloon = sighting(K::balloon);
  EXPECT_EQ(historySummaryText(balloon, std::nullopt), std::nullopt);
  balloon.last = QelLocation{52.0, 5.0};
  // A last position has nothing to be measured from without a reference place, so there is still
  // no summary.
  EXPECT_EQ(historySummaryText(balloon, std::nullopt), std::nullopt);
  balloon.flags = 4;
  EXPECT_EQ(historySummaryText(balloon, std::nullopt), "landed");
  balloon.altMax = 100000;
  // Bit 2 brings in the burst and bit 4 the landing. The altitude is stored in feet and shown in
  // metres: 100000 × 0.3048 = 30480.
  balloon.flags = 2 | 4;
  const auto landed = historySummaryText(balloon, QelLocation{52.0, 4.0});
  ASSERT_TRUE(landed);
  // rfind with position 0 tests for a prefix, which leaves the wording after "landed " open.
  EXPECT_EQ(landed->rfind("burst 30,480 m \u00B7 landed ", 0), 0u) << *landed;
  balloon.flags = 0;
  EXPECT_EQ(historySummaryText(balloon, QelLocation{52.0, 4.0})->rfind("up to 30,480 m \u00B7 last heard ", 0), 0u);

  QelHistorySighting glider = sighting(K::glider);
  EXPECT_EQ(historySummaryText(glider, std::nullopt), "45 min");
  glider.altMax = 4500;
  EXPECT_EQ(historySummaryText(glider, std::nullopt), "4,500 ft \u00B7 45 min");
  // This bit suppresses the whole summary, although altitude and duration are both still set.
  glider.flags = 128;
  EXPECT_EQ(historySummaryText(glider, std::nullopt), std::nullopt);
}

}  // namespace

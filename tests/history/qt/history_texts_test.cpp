// The dates and sentences of recorded sightings: British English whatever the user's language,
// days counted in the given time zone, the year only when it is not the reference time's.

#include "history/qt/history_texts.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

namespace {

const QTimeZone kZone(QByteArrayLiteral("Europe/Amsterdam"));

int64_t at(int year, int month, int day, int hour, int minute, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), kZone).toMSecsSinceEpoch();
}

TEST(HistoryTexts, DaysSinceTimeRangesAndHeardSentences) {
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
  EXPECT_EQ(timeRangeText(at(2025, 3, 3, 14, 5, 10), at(2025, 3, 3, 14, 5, 50), kZone), "14:05");
  EXPECT_EQ(timeRangeText(at(2025, 3, 3, 14, 5), at(2025, 3, 3, 15, 10), kZone), "14:05–15:10");

  EXPECT_EQ(heardText(at(2025, 3, 3, 14, 5), at(2025, 3, 3, 14, 5, 30), std::string("Roof receiver"), now, kZone),
            "Heard at 14:05 on Monday 3 March by Roof receiver");
  EXPECT_EQ(heardText(at(2025, 3, 3, 14, 5), at(2025, 3, 3, 15, 10), std::nullopt, now, kZone),
            "Heard 14:05 to 15:10 on Monday 3 March");
  EXPECT_EQ(heardText(at(2025, 3, 3, 23, 50), at(2025, 3, 4, 0, 20), std::nullopt, now, kZone),
            "Heard from 23:50 on Monday 3 March to 00:20 on Tuesday 4 March");
}

TEST(HistoryTexts, SeenSentenceFromTwoSightingsOn) {
  const int64_t now = at(2025, 6, 20, 12, 0);
  EXPECT_EQ(seenTimesText(std::nullopt, now, kZone), std::nullopt);
  EXPECT_EQ(seenTimesText(QelHistorySeen{1, at(2025, 3, 3, 9, 0), 0}, now, kZone), std::nullopt);
  EXPECT_EQ(seenTimesText(QelHistorySeen{2, at(2025, 3, 3, 9, 0), 0}, now, kZone), "Seen 2 times since 3 March");
  EXPECT_EQ(seenTimesText(QelHistorySeen{1234, at(2024, 3, 3, 9, 0), 0}, now, kZone),
            "Seen 1,234 times since 3 March 2024");
}

}  // namespace

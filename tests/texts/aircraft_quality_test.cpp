/*
 * Checks the rows that tell how good an aircraft's position is and how well it is being received.
 * Each table case fills a fresh QelAircraft, passes it through quality or signal, and compares the
 * complete row list, so an extra row fails just like a missing one. Numbers follow Qt's
 * process-wide default QLocale, which the fixture sets before each test and resets afterwards. The
 * last test switches that locale to German to pin decimal commas and grouping dots.
 */
#include "texts/aircraft_quality.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <optional>
#include <string>
#include <vector>

#include "common/qt/default_display_locale.h"

namespace aircraft_quality_test {

using Rows = std::vector<QelDetailRow>;

// The digit separator splits whole seconds from milliseconds. The milliseconds are zero, so texts
// that stop at seconds lose nothing.
const QelDate kNoon = QelDate::fromUnixMillis(1709647402'000);  // 2024-03-05 14:03:22 UTC

// QLocale::setDefault changes the whole process, so TearDown goes back to the C locale. Without
// that, US or German formatting would leak into whichever test runs next in the same binary.
class AircraftQuality : public ::testing::Test {
 protected:
  void SetUp() override {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// The append function adds to a list it is given. Starting from an empty one makes the result
// exactly what this call produced.
Rows quality(const QelAircraft& aircraft, bool isLive = true) {
  Rows rows;
  appendPositionQualityRows(rows, aircraft, isLive);
  return rows;
}

Rows signal(const QelAircraft& aircraft, bool isLive = true) {
  Rows rows;
  appendSignalRows(rows, aircraft, isLive);
  return rows;
}

TEST_F(AircraftQuality, ReportAge) {
  EXPECT_EQ(reportAgeText(std::nullopt, true), std::nullopt);
  EXPECT_EQ(reportAgeText(std::nullopt, false), std::nullopt);
  EXPECT_EQ(reportAgeText(12.5, true), "12.5 s");
  EXPECT_EQ(reportAgeText(12.5, false), "12.5 s, at last report");
  // 400 s is 6.67 minutes and rounds to 7, while 12.5 s stays in seconds with one decimal.
  EXPECT_EQ(reportAgeText(400, true), "7 min");
}

TEST_F(AircraftQuality, PositionQualityRows) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; a capturing lambda
    // would not convert to it.
    void (*fill)(QelAircraft&);
    Rows rows;
  };
  // Empty rows mean that the field alone must show nothing. The SIL supplement gets a row of its
  // own, "SIL basis", only while SIL is absent; once SIL is set, it moves into the SIL text.
  const Case cases[] = {
      {"NIC alone", [](QelAircraft& a) { a.nic = 8; }, {{"NIC", "8"}}},
      {"NIC with unknown radius",
       [](QelAircraft& a) {
         a.nic = 8;
         // A radius of 0 reads as unknown, not as a perfect fix of 0 m. Leaving the field unset
         // drops the bracket altogether.
         a.radiusOfContainment = 0;
       },
       {{"NIC", "8 (Rc unknown)"}}},
      {"NIC with radius",
       [](QelAircraft& a) {
         a.nic = 8;
         a.radiusOfContainment = 186;
       },
       {{"NIC", "8 (Rc 186 m)"}}},
      {"radius without NIC", [](QelAircraft& a) { a.radiusOfContainment = 186; }, {}},
      {"SIL basis without SIL",
       [](QelAircraft& a) { a.silType = QelAircraft::SilType::persample; },
       {{"SIL basis", "Per sample"}}},
      {"SIL basis per hour",
       [](QelAircraft& a) { a.silType = QelAircraft::SilType::perhour; },
       {{"SIL basis", "Per flight hour"}}},
      {"SIL basis unknown",
       [](QelAircraft& a) { a.silType = QelAircraft::SilType::unknown; },
       {{"SIL basis", "Unknown"}}},
      {"SIL alone", [](QelAircraft& a) { a.sil = 3; }, {{"SIL", "3, 1 in 10 million or better"}}},
      {"SIL with supplement",
       [](QelAircraft& a) {
         a.sil = 3;
         a.silType = QelAircraft::SilType::persample;
       },
       {{"SIL", "3, 1 in 10 million or better, per sample"}}},
      {"long position age",
       [](QelAircraft& a) { a.positionAge = 400; },
       {{"Position age", "7 min"}}},
      {"last position with only an age",
       [](QelAircraft& a) {
         QelLastPosition last;
         last.age = 30;
         a.lastPosition = last;
       },
       {{"Last position", "30 s old"}}},
      {"last position with only its radius",
       [](QelAircraft& a) {
         // A radius is not enough to make a row, whereas an age alone is, as the case before
         // shows.
         QelLastPosition last;
         last.radiusOfContainment = 50;
         a.lastPosition = last;
       },
       {}},
      {"last position without age",
       [](QelAircraft& a) {
         QelLastPosition last;
         last.location = QelLocation{-33.9, 151.2};
         last.nic = 6;
         a.lastPosition = last;
       },
       {{"Last position", "-33.90000°, 151.20000°, NIC 6"}}},
      {"GPS degraded without last good place",
       [](QelAircraft& a) { a.gpsOkBefore = kNoon; },
       {{"GPS", "Degraded since 14:03 UTC"}}},
      {"last good place without degradation",
       [](QelAircraft& a) {
         // The last good place is only an addition to the "Degraded since" text, so without
         // gpsOkBefore there is no GPS row.
         a.gpsOkLocation = QelLocation{1, 2};
       },
       {}},
      {"empty MLAT and TIS-B lists",
       [](QelAircraft& a) {
         // A list that is present but empty gives the same result as an absent one: no row, rather
         // than a label with nothing behind it.
         a.mlatFields = std::vector<std::string>{};
         a.tisbFields = std::vector<std::string>{};
       },
       {}},
      {"TIS-B fields",
       [](QelAircraft& a) {
         // A known field name is translated, nac_p to NACp, and an unknown one such as x passes
         // through unchanged.
         a.tisbFields = std::vector<std::string>{"nac_p", "x"};
       },
       {{"From TIS-B", "NACp, x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelAircraft a;
    c.fill(a);
    EXPECT_EQ(quality(a), c.rows);
  }
}

TEST_F(AircraftQuality, AgesAndTimesFollowLiveness) {
  QelAircraft a;
  a.positionAge = 12.5;
  a.messageAge = 3;
  a.received = kNoon;
  // One record is read twice with only the live flag changed. Ages gain "at last report", and the
  // label "Received" becomes "Last heard", while the time itself stays the same.
  EXPECT_EQ(quality(a, true), (Rows{{"Position age", "12.5 s"}}));
  EXPECT_EQ(quality(a, false), (Rows{{"Position age", "12.5 s, at last report"}}));
  EXPECT_EQ(signal(a, true),
            (Rows{{"Last message", "3.0 s"}, {"Received", "Mar 5, 14:03:22 UTC"}}));
  EXPECT_EQ(signal(a, false), (Rows{{"Last message", "3.0 s, at last report"},
                                    {"Last heard", "Mar 5, 14:03:22 UTC"}}));
}

TEST_F(AircraftQuality, SignalRows) {
  struct Case {
    const char* name;
    void (*fill)(QelAircraft&);
    Rows rows;
  };
  const Case cases[] = {
      {"bearing without distance", [](QelAircraft& a) { a.receiverBearing = 45; }, {}},
      {"distance without bearing",
       [](QelAircraft& a) { a.receiverDistance = 12.4; },
       {{"From receiver", "12.4 nmi (14.3 mi)"}}},
      {"bearing rounds then wraps",
       [](QelAircraft& a) {
         // 359.5 rounds to 360, which must wrap to 000 after rounding; wrapping first would leave
         // "360°". The distance of 3 nmi is 3.45 statute miles, shown as 3.5.
         a.pointDistance = 3;
         a.pointBearing = 359.5;
       },
       {{"From query point", "3.0 nmi (3.5 mi) at 000° N"}}},
      {"UAT format has no row",
       [](QelAircraft& a) { a.format = QelAircraft::Format::dump978Json; },
       {}},
      {"SBS format",
       [](QelAircraft& a) { a.format = QelAircraft::Format::sbs; },
       {{"Format", "SBS"}}},
      {"internet format",
       [](QelAircraft& a) { a.format = QelAircraft::Format::readsbApi; },
       {{"Format", "readsb JSON, from the internet"}}},
      {"SBS counts by type",
       [](QelAircraft& a) {
         // The counts are written as types 4, 1, 12 and expected as 1, 4, 12, so the output goes
         // by type number and not by count. Type 12 has no name and falls back to its number.
         a.sbsCounts = {{4, 120}, {1, 4}, {12, 1}};
       },
       {{"SBS messages", "identification ×4, velocity ×120, type 12 ×1"}}},
      {"messages grouped",
       [](QelAircraft& a) { a.messages = 1234567; },
       {{"Messages", "1,234,567"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelAircraft a;
    c.fill(a);
    EXPECT_EQ(signal(a), c.rows);
  }
}

TEST_F(AircraftQuality, CommaDecimalLocale) {
  // Replaces the US locale from SetUp for this test only, since TearDown still runs afterwards.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QelAircraft a;
  a.rssi = -20.5;
  a.messages = 12345;
  a.receiverDistance = 12.4;
  a.receiverBearing = 45.4;
  EXPECT_EQ(signal(a), (Rows{{"Signal", "-20,5 dBFS"},
                             {"Messages", "12.345"},
                             {"From receiver", "12,4 nmi (14,3 mi) at 045° NE"}}));
  QelAircraft b;
  b.nic = 8;
  // In German the dot groups thousands, so "1.852 m" below is 1852 metres and not a little under
  // two.
  b.radiusOfContainment = 1852;
  b.roughLocation = QelLocation{52.4, 13.3};
  EXPECT_EQ(quality(b),
            (Rows{{"NIC", "8 (Rc 1.852 m)"}, {"Rough position", "52,40000°, 13,30000°"}}));
}

}  // namespace aircraft_quality_test

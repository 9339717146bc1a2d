/*
 * Formats numbers, dates and bytes, compares the results with fixed strings, and checks how detail
 * rows are collected. The default locale is state shared by the whole process, so a test that
 * depends on it sets it through speak before it formats, and TearDown puts the C locale back. The
 * main table runs once in English and once in German, which exposes a separator that ignores the
 * locale. The remaining tests cover rounding, age steps, non-finite input and equal hashes for
 * equal sections.
 */
#include "texts/display_formats.h"

#include <QtCore/QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "common/qt/default_display_locale.h"
#include "texts/detail_section.h"

namespace {

// Formatters read the default locale at each call; each test sets the one it speaks.
class DisplayFormats : public ::testing::Test {
 protected:
  // Without this reset a German default would outlive its test and put commas into numbers that a
  // later test formats.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  static void speak(QLocale::Language language, QLocale::Territory territory) {
    qelInstallDefaultDisplayLocale();
    // Comes after the install call so that the language asked for here is the one in force when a
    // formatter reads the default.
    QLocale::setDefault(QLocale(language, territory));
  }
};

QelDate utc(int64_t unixMillis) { return QelDate::fromUnixMillis(unixMillis); }

// The text is held as a function, not as a string, because the table is built before a locale is
// chosen. Calling format later lets one row give "-1,200" in English and "-1.200" in German.
struct Case {
  std::function<std::string()> format;
  const char* english;
  const char* german;
};

TEST_F(DisplayFormats, FormattersInAnEnglishAndACommaDecimalLocale) {
  const QelDate noon = utc(1709647402'000);  // 2024-03-05 14:03:22 UTC
  // Many rows sit on a boundary. elapsedText picks its form from the unrounded value, so 19.96
  // gives "20.0 s" but 20 gives "20 s"; durationText rounds first, so 59.5 becomes "1 min".
  // Altitudes switch to flight levels at 18000: 17999 is still "18k ft", and 18050 is 180.5
  // hundreds, which rounds up to FL181. headingText changes from N to NE between 22 and 23. Clock
  // texts drop fractions towards the earlier time: 987 ms shows as .9, and -1 ms falls in the last
  // second of December 31.
  const Case cases[] = {
      {[] { return signedNumberText(0); }, "0", "0"},
      {[] { return signedNumberText(5); }, "+5", "+5"},
      {[] { return signedNumberText(-1200); }, "-1,200", "-1.200"},
      {[] { return sidedValueText(0, "°", "left", "right"); }, "0°", "0°"},
      {[] { return sidedValueText(-3.25, "°", "left", "right"); }, "3.25° left", "3,25° left"},
      {[] { return sidedValueText(2.0, "°", "left", "right"); }, "2° right", "2° right"},
      {[] { return sidedValueText(1.234, "°", "left", "right"); }, "1.23° right", "1,23° right"},
      {[] { return pressureText(1013.25); }, "1013.2 hPa (29.92 inHg)", "1013,2 hPa (29,92 inHg)"},
      {[] { return elapsedText(19.96); }, "20.0 s", "20,0 s"},
      {[] { return elapsedText(20); }, "20 s", "20 s"},
      {[] { return elapsedText(299.6); }, "300 s", "300 s"},
      {[] { return elapsedText(300); }, "5 min", "5 min"},
      {[] { return elapsedText(10799); }, "180 min", "180 min"},
      {[] { return elapsedText(10800); }, "3 h", "3 h"},
      {[] { return elapsedText(-2); }, "-2.0 s", "-2,0 s"},
      {[] { return headingText(-90); }, "270° W", "270° W"},
      {[] { return headingText(360); }, "000° N", "000° N"},
      {[] { return headingText(22); }, "022° N", "022° N"},
      {[] { return headingText(23); }, "023° NE", "023° NE"},
      {[] { return headingText(359); }, "359° N", "359° N"},
      {[] { return altitudeText(999); }, "999 ft", "999 ft"},
      {[] { return altitudeText(-1500); }, "-1500 ft", "-1500 ft"},
      {[] { return altitudeText(1000); }, "1k ft", "1k ft"},
      {[] { return altitudeText(4500); }, "4.5k ft", "4,5k ft"},
      {[] { return altitudeText(9000); }, "9k ft", "9k ft"},
      {[] { return altitudeText(17999); }, "18k ft", "18k ft"},
      {[] { return altitudeText(18000); }, "FL180", "FL180"},
      {[] { return altitudeText(18050); }, "FL181", "FL181"},
      {[] { return milesText(9.96); }, "10.0 mi", "10,0 mi"},
      {[] { return milesText(10); }, "10 mi", "10 mi"},
      {[] { return milesText(12345.6); }, "12,346 mi", "12.346 mi"},
      {[] { return durationText(-3); }, "0 s", "0 s"},
      {[] { return durationText(59.4); }, "59 s", "59 s"},
      {[] { return durationText(59.5); }, "1 min", "1 min"},
      {[] { return durationText(3600); }, "1 h 00 min", "1 h 00 min"},
      {[] { return durationText(7500); }, "2 h 05 min", "2 h 05 min"},
      {[] { return temperatureText(21); }, "21 °C (70 °F)", "21 °C (70 °F)"},
      {[] { return temperatureText(-3.5); }, "-3.5 °C (26 °F)", "-3,5 °C (26 °F)"},
      {[] { return feetPerMinuteText(0); }, "0 ft/min", "0 ft/min"},
      {[] { return feetPerMinuteText(-5.08); }, "-1,000 ft/min", "-1.000 ft/min"},
      {[] { return nauticalMilesText(10); }, "10.0 nmi (11.5 mi)", "10,0 nmi (11,5 mi)"},
      {[] { return decibelText(3); }, "3.0 dB", "3,0 dB"},
      {[] { return dbfsText(-12.25); }, "-12.2 dBFS", "-12,2 dBFS"},
      {[] { return knotsText(250); }, "250 kt", "250 kt"},
      {[] { return metresText(12.34); }, "12.3 m", "12,3 m"},
      {[] { return fixedThreeDecimalsText(1234.5); }, "1,234.500", "1.234,500"},
      {[] { return frequencyText(1090); }, "1090.000 MHz", "1090,000 MHz"},
      {[] { return coordinateText(-33.5, 151.25); }, "-33.50000°, 151.25000°", "-33,50000°, 151,25000°"},
      {[] { return groupedFeetText(35000); }, "35,000 ft", "35.000 ft"},
      {[noon] { return utcClockText(noon); }, "14:03 UTC", "14:03 UTC"},
      {[noon] { return utcDateTimeText(noon); }, "Mar 5, 14:03:22 UTC", "Mar 5, 14:03:22 UTC"},
      {[] { return utcTenthsClockText(utc(1709647402'987)); }, "14:03:22.9 UTC", "14:03:22.9 UTC"},
      {[] { return utcDateTimeText(utc(-1)); }, "Dec 31, 23:59:59 UTC", "Dec 31, 23:59:59 UTC"},
  };
  // The third tuple member picks the expected column: 0 is English, 1 is German.
  for (const auto& [language, territory, column] :
       {std::tuple{QLocale::English, QLocale::UnitedStates, 0},
        std::tuple{QLocale::German, QLocale::Germany, 1}}) {
    speak(language, territory);
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_EQ(cases[i].format(), column == 0 ? cases[i].english : cases[i].german)
          << "case " << i << " in " << QLocale().name().toStdString();
  }
}

TEST_F(DisplayFormats, FractionsRoundTiesToEvenAndRoundedValuesHalvesAwayFromZero) {
  speak(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(qelLocaleNumberText(0.125, 2, 2), "0.12");  // exact binary tie
  // 37.5 hundredths lies between 37 and 38 and goes to the even 38, so plain truncation would fail
  // here although it passes for 0.125.
  EXPECT_EQ(qelLocaleNumberText(0.375, 2, 2), "0.38");
  EXPECT_EQ(qelLocaleNumberText(2.5, 0, 0), "2");
  EXPECT_EQ(qelRoundedInteger(2.5), 3);
  EXPECT_EQ(qelRoundedInteger(-2.5), -3);
  // C++ leaves the conversion of NaN or of an out-of-range double to an integer undefined, so
  // these values need an answer of their own: 0 for NaN and the largest int64_t for 1e300.
  EXPECT_EQ(qelRoundedInteger(std::nan("")), 0);
  EXPECT_EQ(qelRoundedInteger(1e300), std::numeric_limits<int64_t>::max());
}

TEST_F(DisplayFormats, AgesAndHexGroups) {
  const QelDate t0 = utc(1'700'000'000'000);
  // Ages are cut down, not rounded: 59.9 stays "59s" and 3599 is 59 full minutes. A time that lies
  // ahead, such as -30, reads "now".
  const std::pair<double, const char*> ages[] = {
      {4.9, "now"}, {-30, "now"}, {59.9, "59s"}, {60, "1m"}, {3599, "59m"}, {3600, "1h"}};
  for (const auto& [seconds, text] : ages) EXPECT_EQ(ageText(t0, t0 + seconds), text) << seconds;

  // Five bytes make one full group of four and a rest of one, with no space after the last group.
  const uint8_t five[] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
  EXPECT_EQ(hexGroupsText(five), "0A1B2C3D 4E");
  EXPECT_EQ(hexGroupsText({}), "");
}

// Asks just for some text, not for a given wording. NaN and infinity can't be turned into
// integers, so a formatter that rounds to one has to catch them first.
TEST_F(DisplayFormats, NonFiniteInputsNeverFail) {
  const double values[] = {std::nan(""), INFINITY, -INFINITY};
  for (double v : values) {
    EXPECT_FALSE(elapsedText(v).empty());
    EXPECT_FALSE(durationText(v).empty());
    EXPECT_FALSE(temperatureText(v).empty());
    EXPECT_FALSE(feetPerMinuteText(v).empty());
    EXPECT_FALSE(utcDateTimeText(QelDate{v}).empty());
    EXPECT_FALSE(ageText(QelDate{0}, QelDate{v}).empty());
  }
}

TEST(DetailRows, AppendOnlyPresentNonEmptyValues) {
  std::vector<QelDetailRow> rows;
  appendDetailRow(rows, "A", std::nullopt);
  appendDetailRow(rows, "B", std::string());
  // A single space counts as content: values are tested for being empty and aren't trimmed, so
  // this row stays while the two before it are dropped.
  appendDetailRow(rows, "C", std::string(" "));
  appendDetailRow(rows, "D", std::string("x"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (QelDetailRow{"C", " "}));
  EXPECT_EQ(rows[1], (QelDetailRow{"D", "x"}));
  const QelDetailSection a{"Title", rows}, b{"Title", rows};
  // Equal sections must hash equally or hashed lookups would miss them. Nothing is asked here
  // about unequal sections.
  EXPECT_EQ(qelHash(a), qelHash(b));
}

}  // namespace

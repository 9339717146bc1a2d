// The status line of a source: its text for every status, the age as it grows, the format and
// detail of a connected source, and the colour of its dot.

#include <gtest/gtest.h>

#include "tests/support/app_fixtures.h"
#include "ui/controls/source_status_line.h"

namespace source_status_line_test {

// Checks the wording and the dot colour through static calls that take the current time as an
// argument, so the ages are the same on every run. Times are counted in seconds back from this
// fixed moment. Only the last test builds the widget, with a manual clock that starts at the same
// moment.
constexpr QelDate kNow{800'000'000};
using Line = QelSourceStatusLine;
using Format = QelAircraft::Format;

}  // namespace source_status_line_test

using namespace source_status_line_test;

TEST(SourceStatusLine, EachStatusReadsAsItsText) {
  // This detail has text to give at any time, so a row without it shows that the status left it
  // out.
  const Line::Detail detail = [](QelDate) { return std::optional<std::string>("3 requests today"); };
  const struct {
    QelSourceStatus status;
    std::optional<QelDate> heard;
    std::optional<Format> format;
    // A missing reason and an empty one differ: retrying() reads "Reconnecting…", while
    // retrying("") keeps the separator with nothing after it. The off row has a time but shows no
    // age. A connected source lists its format, age, own note and detail in that order, and
    // readsbJson adds no format name.
    const char* text;
  } cases[] = {
      {QelSourceStatus::retrying(), std::nullopt, std::nullopt, "Reconnecting\u2026"},
      {QelSourceStatus::retrying(""), std::nullopt, std::nullopt, "Retrying \u00B7 "},
      {QelSourceStatus::retrying("Connection refused"), std::nullopt, std::nullopt, "Retrying \u00B7 Connection refused"},
      {QelSourceStatus::unavailable("Bluetooth is switched off"), std::nullopt, std::nullopt, "Bluetooth is switched off"},
      {QelSourceStatus::paused("Paused \u00B7 Daily limit"), std::nullopt, std::nullopt, "Paused \u00B7 Daily limit"},
      {QelSourceStatus::off(), kNow, std::nullopt, "Off"},
      {QelSourceStatus::connecting(), std::nullopt, std::nullopt, "Connecting\u2026"},
      {QelSourceStatus::connected(), std::nullopt, std::nullopt,
       "Connected \u00B7 waiting for reports \u00B7 3 requests today"},
      {QelSourceStatus::connected(), kNow - 12, Format::sbs, "Receiving (SBS) \u00B7 12s \u00B7 3 requests today"},
      {QelSourceStatus::connected(), kNow - 12, Format::readsbJson, "Receiving \u00B7 12s \u00B7 3 requests today"},
      {QelSourceStatus::connected("Tracking the most Tolvane can hold"), kNow, std::nullopt,
       "Receiving \u00B7 now \u00B7 Tracking the most Tolvane can hold \u00B7 3 requests today"},
  };
  for (const auto& c : cases) EXPECT_EQ(Line::text(c.status, c.heard, c.format, detail, kNow), c.text);
}

TEST(SourceStatusLine, TheAgeGrowsInWholeUnitsAndAFutureTimeIsNow) {
  const struct {
    double ago;
    // Ages are cut down to whole units, not rounded: 3599 s is 59.98 minutes and reads "59m", 7199
    // s still reads "1h". Below 5 seconds, and for a time in the future, the age is "now".
    const char* age;
  } cases[] = {{4.9, "now"}, {5, "5s"}, {59, "59s"}, {60, "1m"}, {3599, "59m"}, {3600, "1h"}, {7199, "1h"}, {-30, "now"}};
  for (const auto& c : cases)
    EXPECT_EQ(Line::text(QelSourceStatus::connected(), kNow - c.ago, std::nullopt, {}, kNow),
              std::string("Receiving \u00B7 ") + c.age)
        << c.ago;
}

TEST(SourceStatusLine, TheDetailIsAskedOnlyOfAConnectedSource) {
  int asked = 0;
  // Counts its calls and returns nothing, so the same function also shows that an empty detail
  // leaves no trailing separator.
  const Line::Detail detail = [&](QelDate) -> std::optional<std::string> {
    ++asked;
    return std::nullopt;
  };
  // These calls pass a time as well, so it is the status alone that keeps the detail from being
  // asked.
  for (const auto& status : {QelSourceStatus::off(), QelSourceStatus::connecting(), QelSourceStatus::retrying("x"),
                             QelSourceStatus::paused("y"), QelSourceStatus::unavailable("z")})
    Line::text(status, kNow, std::nullopt, detail, kNow);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Line::text(QelSourceStatus::connected(), kNow, std::nullopt, detail, kNow), "Receiving \u00B7 now");
  EXPECT_EQ(asked, 1);
}

TEST(SourceStatusLine, TheDotTakesTheStatusColourAndTheLineTicksWithTheClock) {
  qelEnsureWidgetsTestApplication();
  // Compares addresses, so tint() has to return a reference to the theme's own tint object; a copy
  // with equal colours would fail.
  EXPECT_EQ(&Line::tint(QelSourceStatus::retrying()), &QelTheme::badTint);
  EXPECT_EQ(&Line::tint(QelSourceStatus::unavailable("x")), &QelTheme::badTint);
  EXPECT_EQ(&Line::tint(QelSourceStatus::paused("x")), &Line::tint(QelSourceStatus::connecting()));
  EXPECT_EQ(&Line::tint(QelSourceStatus::off()), &QelTheme::neutralTint);
  EXPECT_EQ(&Line::tint(QelSourceStatus::connected()), &QelTheme::goodTint);

  // The test and the line share this clock, so advancing it here changes the time the line sees.
  auto clock = std::make_shared<QelManualClock>(kNow);
  QelSourceStatusLine line(clock);
  line.setSource(QelSourceStatus::connected(), kNow);
  EXPECT_EQ(line.text(), QStringLiteral("Receiving \u00B7 now"));
  clock->advance(std::chrono::seconds(42));
  // The text is brought up to date by an explicit call, so the test need not wait for a timer: 42
  // seconds after the last report it reads "42s".
  line.refresh();
  EXPECT_EQ(line.text(), QStringLiteral("Receiving \u00B7 42s"));
}

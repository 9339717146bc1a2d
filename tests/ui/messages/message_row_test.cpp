// One message row: its direction arrow and time, holding free text back until asked, the compact
// form, the reasons it gives for a missing aircraft, and the details block shared by every row.

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>

#include <memory>
#include <string>

#include "common/qt/settings.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/track_details.h"
#include "ui/controls/wrap_anywhere_label.h"
#include "ui/messages/message_row.h"
#include "ui/messages/message_row_texts.h"

namespace message_row_test {

using Category = QelDatalinkCategory;
namespace texts = QelMessageRowTexts;

// Tests the row's wording as plain functions first, then the row widget built from the same sample
// message. Time is fixed at this constant, and ages are made by subtracting seconds from it, so
// results don't depend on when the tests run. The widget tests get their rows from the fixture's
// row(), which connects the callbacks to recording fields and hands over one settings object. Rows
// that exist side by side share that object, which is how a change made through one reaches
// another.
const QelDate kNow = QelDate::fromUnixSeconds(1700000000);

// Builds a free-text downlink heard 30 seconds before kNow. The edit runs last, so a test can
// replace or clear a field set here; without an edit the sample is returned as it is.
QelDatalinkMessage message(const std::function<void(QelDatalinkMessage&)>& edit = {}) {
  QelDatalinkMessage m;
  m.received = kNow - 30;
  m.label = "H1";
  m.isDownlink = true;
  m.text = "please call ops when on the ground";
  if (edit) edit(m);
  return m;
}

TEST(MessageRowTexts, DirectionTimeAndHiddenText) {
  EXPECT_EQ(texts::directionSymbol(std::nullopt), "dot.radiowaves.left.and.right");
  EXPECT_EQ(texts::directionLabel(std::nullopt), "Ground");
  EXPECT_EQ(texts::directionSymbol(true), "arrow.up.right");
  EXPECT_EQ(texts::directionLabel(false), "To aircraft");
  // Free text is quiet when it has no direction or goes to the aircraft. From the aircraft, the
  // three link-keeping categories below are quiet but free text isn't.
  EXPECT_TRUE(texts::isQuietDirection(std::nullopt, Category::freeText));
  EXPECT_TRUE(texts::isQuietDirection(false, Category::freeText));
  for (const Category quiet : {Category::emptyOrLinkTest, Category::linkManagement, Category::atn})
    EXPECT_TRUE(texts::isQuietDirection(true, quiet));
  EXPECT_FALSE(texts::isQuietDirection(true, Category::freeText));

  struct Age {
    double seconds;
    const char* text;
  };
  // The edges of each unit. A negative age is a message dated after kNow, and it still reads
  // "now". Minutes are cut, not rounded: 3599 s is 59.98 minutes and reads "59m", and one second
  // more gives "1h".
  for (const Age& a : {Age{0, "now"}, Age{4.9, "now"}, Age{-20, "now"}, Age{59, "59s"}, Age{60, "1m"}, Age{3599, "59m"},
                       Age{3600, "1h"}})
    EXPECT_EQ(texts::timeText(kNow - a.seconds, kNow, false), a.text) << a.seconds;
  // With the last argument true the age form isn't used: an age of 0 would give the three letters
  // of "now", but five characters are expected.
  EXPECT_EQ(texts::timeText(kNow, kNow, true).size(), 5u);

  // Free text is hidden only while both flags are false; either one set to true shows it. Airline
  // text is shown even with both false.
  EXPECT_TRUE(texts::hidesText(Category::freeText, false, false));
  EXPECT_FALSE(texts::hidesText(Category::freeText, false, true));
  EXPECT_FALSE(texts::hidesText(Category::freeText, true, false));
  EXPECT_FALSE(texts::hidesText(Category::airline, false, false));
}

TEST(MessageRowTexts, WhyAMessageHasNoAircraftOnTheMap) {
  struct Case {
    QelDatalinkMessage message;
    std::optional<std::string> explanation;
  };
  // A case without a value expects no explanation at all, which differs from an empty string. The
  // cases go from a known address, through names that couldn't be matched, to messages that carry
  // nothing to match by.
  const Case cases[] = {
      {message([](auto& m) {
         // With both known, the registration leads and the address follows in brackets; the next
         // case has the address alone.
         m.registration = "G-EUPT";
         m.aircraftAddress = "400ABC";
       }),
       "No ADS-B track for G-EUPT (400ABC) now."},
      {message([](auto& m) { m.aircraftAddress = "400ABC"; }), "No ADS-B track for 400ABC now."},
      {message([](auto& m) { m.frameAddress = "4CA7B5"; m.source = QelDatalinkMessage::AvlcAddress{"4CA7B5", "Aircraft", {}}; }),
       "Not matched to an aircraft."},
      {message([](auto& m) {
         // Two clues fail here, so both reasons are given, joined by a semicolon. The flight BA12
         // is looked for as the callsign BAW12, with the airline's code turned into its
         // three-letter form.
         m.registration = "EI-ABC";
         m.flight = "BA12";
       }),
       "Not matched: EI-ABC hasn't been heard on VDL2, and its registry doesn't give addresses in order; no aircraft "
       "with callsign BAW12 is on the map."},
      {message([](auto& m) { m.flight = " ZZ99 "; }), "Not matched: flight ZZ99's airline isn't one the app knows."},
      {message([](auto& m) { m.flight = "   "; }), std::nullopt},
      {message(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(texts::unmatchedExplanation(c.message), c.explanation);
}

// Fixture for the widget tests. It keeps what the row's callbacks report, so a test can click a
// button and then read the result from a field.
class MessageRow : public ::testing::Test, public QelWidgetsTestApplication {
 protected:
  // The row is told at construction whether it is expanded and which track it has. Its toggle
  // callback only counts here, so a test that needs an open row builds one with expanded set to
  // true. The callbacks capture the fixture, so a row must not outlive it.
  std::unique_ptr<QelMessageRow> row(const QelDatalinkMessage& m, bool expanded, bool compact = false,
                                     QelTrackRef track = nullptr) {
    QelMessageRow::Actions actions;
    actions.onToggle = [this] { ++toggles; };
    actions.onShowAircraft = [this](const QelTrack& t) { shown = t.sender; };
    actions.onOpenLink = [this](const QUrl& url) { opened = url; };
    return std::make_unique<QelMessageRow>(m, kNow, std::move(track), expanded, compact, false, std::move(actions),
                                           settings);
  }

  // Must stay declared before settings, whose file path is made from it. Members are destroyed in
  // reverse order, so settings is also gone before the folder is removed.
  QTemporaryDir folder;
  QelSettings settings{folder.filePath(QStringLiteral("Tolvane.conf"))};
  int toggles = 0;
  std::string shown;
  std::optional<QUrl> opened;
};

TEST_F(MessageRow, FreeTextHeldBackUntilAsked) {
  settings.setBool(QelMessageRow::kShowFreeTextKey, false);
  auto closed = row(message(), false);
  EXPECT_EQ(closed->summaryText(), "Free text");
  // Fails if one of the three pointers is set: a closed row has no button, no text label and no
  // details block.
  EXPECT_FALSE(closed->showTextButton() || closed->textLabel() || closed->details());
  closed->headerButton()->click();
  EXPECT_EQ(toggles, 1);

  auto open = row(message(), true);
  ASSERT_TRUE(open->showTextButton());
  EXPECT_FALSE(open->textLabel());
  open->showTextButton()->click();
  ASSERT_TRUE(open->textLabel());
  EXPECT_EQ(open->textLabel()->text(), "please call ops when on the ground");
  EXPECT_EQ(open->summaryText(), "please call ops when on the ground");
  // A later time refreshes the row but must not hide the text again.
  open->setNow(kNow + 10);
  EXPECT_TRUE(open->revealsText());

  // Switching the setting on shows every free-text message's text.
  auto other = row(message(), true);
  // The row already exists and started with its text held back, so the label can only come from
  // the row following the setting while it is alive.
  settings.setBool(QelMessageRow::kShowFreeTextKey, true);
  EXPECT_TRUE(other->textLabel());
}

// A text with no space to break at (a raw packet) wraps anywhere at the row's width, at every
// font size, instead of running on past the row's edge.
TEST_F(MessageRow, ALongTextWithNoSpacesWrapsAnywhere) {
  // Makes sure the label is there as soon as the row is open, whether or not the long text counts
  // as free text.
  settings.setBool(QelMessageRow::kShowFreeTextKey, true);
  const std::string raw(240, 'X');
  for (double points : {9.0, 13.0, 16.0}) {
    SCOPED_TRACE(points);
    auto open = row(message([&](auto& m) { m.text = raw; }), true);
    QelWrapAnywhereLabel* text = open->textLabel();
    ASSERT_TRUE(text);
    // The font is set before the row's height is asked for, since that height depends on it.
    QFont font = text->font();
    font.setPointSizeF(points);
    text->setFont(font);
    open->resize(320, open->heightForWidth(320));
    const int width = 280;
    // A larger minimum width would let the label push the row wider instead of wrapping.
    EXPECT_LE(text->minimumSizeHint().width(), width);
    const QFontMetrics metrics(text->font());
    // A lower bound on the number of lines. Integer division drops the partly filled last line:
    // 2400 px of text at 280 px gives 8, so at least 8 line spacings are required.
    EXPECT_GE(text->heightForWidth(width), metrics.horizontalAdvance(QString::fromStdString(raw)) / width * metrics.lineSpacing())
        << "a line of " << metrics.horizontalAdvance(QString::fromStdString(raw)) << " px at " << width;
    EXPECT_EQ(text->text().toStdString(), raw) << "the text itself is left as it came";
  }
}

TEST_F(MessageRow, ActionLineAndCompactForm) {
  // The track's sender equals the message's aircraft address, but the row doesn't look it up:
  // row() passes the track in, and leaving it out gives the unmatched form further down.
  QelTrack track = QelTrack::make("400ABC", "adsb", std::nullopt, std::nullopt, kNow);
  const auto matched = message([](auto& m) { m.aircraftAddress = "400ABC"; });
  auto withTrack = row(matched, true, false, qelMakeTrackRef(track));
  ASSERT_TRUE(withTrack->showAircraftButton());
  EXPECT_TRUE(withTrack->headerButton()->header().matched);
  EXPECT_TRUE(withTrack->headerButton()->accessibleName().endsWith(", Matched to an aircraft on the map"));
  withTrack->showAircraftButton()->click();
  EXPECT_EQ(shown, "400ABC");

  auto withoutTrack = row(matched, true);
  ASSERT_TRUE(withoutTrack->explanationLabel());
  EXPECT_EQ(withoutTrack->explanationLabel()->text(), "No ADS-B track for 400ABC now.");
  // The explanation contains values taken from the message, so it must be shown as plain text and
  // not read as markup.
  EXPECT_EQ(withoutTrack->explanationLabel()->textFormat(), Qt::PlainText);

  // Ground traffic has no action line; the compact form never has one, nor a title.
  EXPECT_FALSE(row(message([](auto& m) { m.text = "x"; }), true)->explanationLabel());
  // The same matched message and track as above, so the missing title, mark and button come from
  // the compact flag alone. The details block stays.
  auto compact = row(matched, true, true, qelMakeTrackRef(track));
  EXPECT_TRUE(compact->headerButton()->header().title.isEmpty());
  EXPECT_FALSE(compact->headerButton()->header().matched);
  EXPECT_FALSE(compact->headerButton()->accessibleName().contains("Matched"));
  EXPECT_FALSE(withoutTrack->headerButton()->accessibleName().contains("Matched"));
  EXPECT_FALSE(compact->showAircraftButton() || compact->explanationLabel());
  EXPECT_TRUE(compact->details());
}

TEST_F(MessageRow, KindTagMenuAndDetailsSharedByEveryRow) {
  QMenu menu;
  QelMessageRow::fillKindTagMenu(menu, message(), [this](const QUrl& url) { opened = url; });
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(menu.actions()[0]->text(), "H1: To or from an aircraft terminal");
  menu.actions()[1]->trigger();
  EXPECT_EQ(opened, QUrl(QString::fromUtf8(kQelAcarsLabelDocumentationUrl.data())));
  // Without a label there is nothing to explain or link to, so the menu stays empty and the null
  // callback has no entry that could call it.
  QMenu none;
  QelMessageRow::fillKindTagMenu(none, message([](auto& m) { m.label.reset(); }), nullptr);
  EXPECT_TRUE(none.isEmpty());

  auto a = row(message(), true);
  auto b = row(message(), true);
  ASSERT_TRUE(a->details() && b->details());
  EXPECT_FALSE(a->details()->isExpanded());
  // The rows are not shown in this test, so isVisible() would be false either way; isHidden()
  // reads the scroll area's own state.
  EXPECT_TRUE(a->details()->scrollArea()->isHidden());
  // Both rows unfold, and each tells its list that its height changed.
  int resized = 0;
  // Only b is listened to while a is clicked. The count of 1 shows that the change travelled
  // through the shared setting and was announced once.
  QObject::connect(b.get(), &QelMessageRow::heightChanged, [&resized] { ++resized; });
  a->details()->headerButton()->click();
  EXPECT_TRUE(settings.boolValue(QelMessageRow::kDetailsExpandedKey));
  EXPECT_EQ(resized, 1);
  EXPECT_FALSE(b->details()->scrollArea()->isHidden());
  EXPECT_LE(b->details()->scrollArea()->height(), QelTrackDetails::kMaximumScrollHeight);
}

}  // namespace message_row_test

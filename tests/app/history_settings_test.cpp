// The History page of the Settings window over a real history file: stopping and shortening are
// confirmed (and cancelling changes nothing), Forever and longer periods apply at once, every
// change reads the size again, the figures' texts, symbols and colours, the damaged-file notice
// and its Delete, and a screenshot.

#include "app/history_settings.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <fstream>

#include "history/history_database.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/world_fixtures.h"
#include "ui/controls/group_box.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_label.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/switch_toggle.h"
#include "ui/theme/theme.h"

namespace history_settings_test {

// Tests that need a running event loop and a real history use this fixture; the text checks below
// it do without. Each test builds its page on the stack over `*history`, so the page is gone
// before the fixture is torn down.
class HistorySettingsPage : public ::testing::Test, public QelWidgetsTestApplication, public QelWorldFixture {
 protected:
  // Opening finishes through the event loop, so this waits for the recording status. As in the
  // other helpers, a failed ASSERT here leaves only the helper: the test is marked as failed, but
  // its body runs on.
  void openHistory() {
    history->open({}, true);
    ASSERT_TRUE(qelProcessEventsUntil([&] { return history->status() == QelHistoryStatus::recording(); }));
  }
  // Answers the presented dialog: its destructive action, or Cancel.
  static void answer(QelHistorySettings& page, bool confirm) {
    QMessageBox* box = page.presentedDialog();
    ASSERT_NE(box, nullptr);
    if (!confirm) {
      box->button(QMessageBox::Cancel)->click();
      return;
    }
    // The button is found by its role, so its wording may change freely. The loop goes on using
    // `box` after the click, so the dialog has to outlive its own click handler.
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
  }
  // Waits for exactly `refresh` counted readings and a size on hand. The equality is deliberate:
  // one reading too many makes the wait fail just like one too few. The deferred deletions are
  // then sent by hand, because plain event processing outside a running loop does not deliver
  // them, and a later findChild could still meet old widgets.
  static void settle(QelHistorySettings& page, int refresh) {
    ASSERT_TRUE(qelProcessEventsUntil([&] { return page.refreshCount() == refresh && page.size(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST(HistorySettingsText, ChoicesTitlesAndFigures) {
  // The default locale holds for the whole process. Fixing it here pins the digit grouping, the
  // decimal point and the month names expected below; the last line of the test sets the C locale.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const std::pair<int, const char*> choices[] = {{7, "7 days"}, {90, "90 days"}, {365, "1 year"}, {0, "Forever"}};
  for (const auto& [days, text] : choices) EXPECT_EQ(QelHistorySettings::keepChoiceText(days), QString::fromUtf8(text));
  EXPECT_EQ(QelHistorySettings::shorterKeepTitle(30), QStringLiteral("Keep only the last 30 days?"));
  EXPECT_EQ(QelHistorySettings::shorterKeepTitle(365), QStringLiteral("Keep only the last year?"));

  const QelDate since = QelDate::fromUnixMillis(1700000000000);
  // From a million on, the count is shortened to one decimal: 12345678 / 1000000 = 12.345678 gives
  // "12.3 million", while 999999 keeps its grouped digits. Zero has two texts, told apart by
  // whether a first day is known.
  const struct {
    int64_t reports;
    bool hasSince;
    const char* text;
  } reports[] = {
      {1000000, true, "1.0 million"}, {2500000, true, "2.5 million"}, {12345678, true, "12.3 million"},
      {999999, true, "999,999"},      {12345, true, "12,345"},        {0, true, "None"},
      {0, false, "Nothing recorded yet"},
  };
  for (const auto& r : reports) {
    QelHistorySize size;
    size.reports = r.reports;
    if (r.hasSince) size.since = since;
    EXPECT_EQ(QelHistorySettings::reportsText(size), QString::fromUtf8(r.text)) << r.reports;
  }
  EXPECT_EQ(QelHistorySettings::reportsText(std::nullopt), QString::fromUtf8("—"));
  EXPECT_EQ(QelHistorySettings::sizeText(std::nullopt), QString::fromUtf8("—"));
  // Megabytes are decimal: 12300000 / 1000000 = 12.3. Dividing by 1048576 would give 11.7.
  EXPECT_EQ(QelHistorySettings::sizeText(QelHistorySize{12300000, {}, 0}), QStringLiteral("12.3 MB"));

  // Noon keeps the date clear of midnight, so an hour's clock change cannot move it. A hundred
  // days on is 11 June 2025, the same year, and the year is left out; four hundred days on is 7
  // April 2026, and it is shown.
  const int64_t march = QDateTime(QDate(2025, 3, 3), QTime(12, 0)).toMSecsSinceEpoch();
  EXPECT_EQ(QelHistorySettings::sinceText(march, march + 86400000LL * 100), QStringLiteral("3 March"));
  EXPECT_EQ(QelHistorySettings::sinceText(march, march + 86400000LL * 400), QStringLiteral("3 March 2025"));

  // One name for this machine throughout: this device, never a Mac.
  EXPECT_TRUE(QelHistorySettings::recordingFooter(true).contains(QStringLiteral("on this device")));
  EXPECT_FALSE(QelHistorySettings::recordingFooter(true).contains(QStringLiteral("Mac")));
  EXPECT_TRUE(QelHistorySettings::recordingFooter(false).startsWith(QStringLiteral("Not recording:")));
  QLocale::setDefault(QLocale::c());
}

TEST_F(HistorySettingsPage, StoppingIsConfirmedAndCancellingChangesNothing) {
  openHistory();
  QelHistorySettings page(*history);
  page.resize(540, 560);
  // The first reading of the size is not counted, so a fresh page settles at 0.
  settle(page, 0);
  EXPECT_EQ(QelHistorySettings::reportsText(page.size()), QStringLiteral("Nothing recorded yet"));

  page.recordSwitch()->click();  // off: asks first
  ASSERT_NE(page.presentedDialog(), nullptr);
  EXPECT_EQ(page.presentedDialog()->text(), QStringLiteral("Stop recording history?"));
  EXPECT_TRUE(history->recordHistory());
  EXPECT_TRUE(page.recordSwitch()->isChecked());  // still shows the facade's value
  answer(page, false);
  EXPECT_TRUE(history->recordHistory());
  EXPECT_EQ(page.refreshCount(), 0);

  // Cancelling must leave the page able to ask again: `answer` fails if no dialog is up.
  page.recordSwitch()->click();
  answer(page, true);
  EXPECT_FALSE(history->recordHistory());
  settle(page, 1);
  // With recording off, the controls that depend on it are greyed out; switching it on again below
  // brings the picker back.
  EXPECT_FALSE(page.keepPicker()->isEnabled());
  EXPECT_FALSE(page.keepAwakeSwitch()->isEnabled());

  page.recordSwitch()->click();  // on: at once
  EXPECT_EQ(page.presentedDialog(), nullptr);
  EXPECT_TRUE(history->recordHistory());
  settle(page, 2);
  EXPECT_TRUE(page.keepPicker()->isEnabled());
}

TEST_F(HistorySettingsPage, StorageFiguresCarryTheirSymbolsAndColours) {
  openHistory();
  QelHistorySettings page(*history);
  // The size must have been read before the table is built, since the expected Size figure is
  // taken from `page.size()`.
  settle(page, 0);
  const struct {
    const char* title;
    const char* symbol;
    const QelThemeTint& tint;
    QString figure;
  } rows[] = {
      {"Size", "internaldrive", QelTheme::neutralTint, QelHistorySettings::sizeText(page.size())},
      {"Reports", "number", QelTheme::droneTint, QStringLiteral("Nothing recorded yet")},
  };
  for (const auto& row : rows) {
    // The rows are looked up by object name, which is the same text as their visible title.
    auto* shown = page.findChild<QWidget*>(QString::fromUtf8(row.title));
    ASSERT_NE(shown, nullptr) << row.title;
    auto* label = shown->findChild<QelSettingsLabel*>();
    ASSERT_NE(label, nullptr) << row.title;
    EXPECT_EQ(label->title(), QString::fromUtf8(row.title));
    EXPECT_EQ(label->systemImage(), row.symbol);
    // A tint becomes a colour only through a palette, so it is resolved with the page's own.
    EXPECT_EQ(label->tint(), row.tint.resolved(page.palette()));
    auto* figure = shown->findChild<QelSettingsText*>(QStringLiteral("value"));
    ASSERT_NE(figure, nullptr) << row.title;
    EXPECT_EQ(figure->text(), row.figure);
  }
  // Nothing recorded yet, so no first day to show.
  EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("Recorded Since")), nullptr);
}

TEST_F(HistorySettingsPage, ShorterPeriodsAreConfirmedForeverAndLongerApplyAtOnce) {
  openHistory();
  QelHistorySettings page(*history);
  settle(page, 0);
  // 0 stands for Forever and counts as the longest period, not the shortest: going from 0 to 7
  // asks, and from 30 to 0 does not.
  const struct {
    int current;
    int picked;
    bool asks;
  } cases[] = {
      {0, 7, true},     {0, 365, true},  {30, 7, true},   {365, 90, true},
      {30, 0, false},   {30, 90, false}, {30, 30, false},  // the same period is applied again
      {90, 365, false},
  };
  int refresh = 0;
  for (const auto& c : cases) {
    // The starting period is set on the history itself, not through the page, and is expected to
    // leave the page's count as it was.
    history->setKeepHistoryDays(c.current);
    settle(page, refresh);
    page.pickKeepDays(c.picked);
    if (!c.asks) {
      EXPECT_EQ(page.presentedDialog(), nullptr) << c.current << " → " << c.picked;
      EXPECT_EQ(history->keepHistoryDays(), c.picked);
      settle(page, ++refresh);
      continue;
    }
    ASSERT_NE(page.presentedDialog(), nullptr) << c.current << " → " << c.picked;
    EXPECT_EQ(page.presentedDialog()->text(), QelHistorySettings::shorterKeepTitle(c.picked));
    // `shorterKeep` holds the picked period while the question is open and is empty again after
    // Cancel.
    EXPECT_EQ(page.shorterKeep(), c.picked);
    answer(page, false);  // cancelled: the old period stays
    EXPECT_EQ(history->keepHistoryDays(), c.current);
    EXPECT_FALSE(page.shorterKeep());
    EXPECT_EQ(page.keepPicker()->currentText(), QelHistorySettings::keepChoiceText(c.current));
    page.pickKeepDays(c.picked);
    answer(page, true);
    EXPECT_EQ(history->keepHistoryDays(), c.picked);
    // Each case adds exactly one reading, as the cancelled attempt adds none. After the first
    // case, 0 to 7 days, the count is 1.
    settle(page, ++refresh);
  }
}

TEST_F(HistorySettingsPage, DeletingEverythingAndTheDamagedFile) {
  // The stream below creates a file but not its folder, so the folder has to come first.
  std::filesystem::create_directories(folder.filePath(QStringLiteral("History")).toStdString());
  // The unnamed stream is destroyed at the end of this statement, which writes out and closes the
  // file before the history opens it.
  std::ofstream(folder.filePath(QStringLiteral("History/History.sqlite")).toStdString())
      << "not a database, just text";
  // Recording is still expected to start despite the unreadable file, which `damagedFile` then
  // reports.
  openHistory();
  ASSERT_TRUE(history->damagedFile());
  QelHistorySettings page(*history);
  page.resize(540, 560);
  settle(page, 0);
  auto* notice = page.findChild<QWidget*>(QStringLiteral("damagedNotice"));
  ASSERT_NE(notice, nullptr);
  auto* file = notice->findChild<QLabel*>(QStringLiteral("damagedFile"));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->text().startsWith(QString::fromStdString(history->damagedFile()->filename().string())));
  EXPECT_TRUE(file->text().contains(QStringLiteral(" \u00B7 ")));
  qelSaveScreenshot(page, QStringLiteral("history_settings"));
  page.grab().save(QStringLiteral("/tmp/history_settings.png"));

  // This Delete works without a question, and the file goes a little later, hence the wait. The
  // notice itself is removed by a deferred deletion, which has to be sent before looking for it.
  notice->findChild<QPushButton*>(QStringLiteral("deleteDamaged"))->click();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return !history->damagedFile(); }));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("damagedNotice")), nullptr);
  EXPECT_EQ(page.refreshCount(), 0);  // the damaged file's Delete does not count

  page.findChild<QPushButton*>(QStringLiteral("deleteAll"))->click();
  ASSERT_NE(page.presentedDialog(), nullptr);
  EXPECT_EQ(page.presentedDialog()->text(), QStringLiteral("Delete everything Tolvane has recorded?"));
  answer(page, true);
  settle(page, 1);  // counted once the deletion is over, and the size read again
}

TEST_F(HistorySettingsPage, AHistoryThatOnlyReadsShowsWhyInTheWarningRow) {
  // A file of a newer version is read, never written.
  std::filesystem::create_directories(folder.filePath(QStringLiteral("History")).toStdString());
  // The database object is a temporary, so it is destroyed, with the version number stored, before
  // the history opens the same file.
  QelHistoryDatabase(folder.filePath(QStringLiteral("History/History.sqlite")).toStdString(), false, true)
      .exec("PRAGMA user_version = 9");
  // `openHistory` cannot be used here: it waits for the recording status, which a read-only
  // history does not reach.
  history->open({}, true);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return history->status().value == QelHistoryStatus::Case::readOnly; }));
  QelHistorySettings page(*history);
  page.resize(540, 560);
  QWidget* warning = nullptr;
  // The row may appear only after some events, so the search is repeated inside the wait and its
  // last result is kept in `warning`.
  ASSERT_TRUE(qelProcessEventsUntil([&] { return (warning = page.findChild<QWidget*>(QStringLiteral("problem"))); }));
  auto* label = warning->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  // The row repeats the status text word for word, so the reason is worded in one place.
  EXPECT_EQ(label->text(), QString::fromStdString(history->status().text));
  EXPECT_EQ(label->font(), QelSettingsFonts::subheadline());
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QelTheme::warningTint.resolved(page.palette()));
  qelSaveScreenshot(page, QStringLiteral("history_settings_read_only"));
}

}  // namespace history_settings_test

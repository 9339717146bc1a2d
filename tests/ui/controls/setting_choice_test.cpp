// Setting choices: the frequency texts, "As Set Now", the receiver's lists, the choice row, the
// copyable command and the receiver-administration hold.

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QVBoxLayout>

#include <memory>
#include <unordered_set>

#include "tests/support/app_fixtures.h"
#include "tests/support/display_locale_scope.h"
#include "tests/support/find_child.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/copyable_command.h"
#include "ui/controls/receiver_admin_hold.h"
#include "ui/controls/setting_choice.h"
#include "ui/controls/setting_choice_row.h"
#include "ui/controls/settings_text.h"

namespace setting_choice_test {

using LocaleScope = QelDisplayLocaleScope;

// Gives each test the application that widgets need and a US English display locale, so the
// expected texts have a decimal point. The locale member is built before the constructor body
// runs, hence before the application is asked for.
class SettingChoices : public ::testing::Test {
 protected:
  SettingChoices() { qelEnsureWidgetsTestApplication(); }
  LocaleScope english{QLocale(QLocale::English, QLocale::UnitedStates)};
};

// A number with at most one trailing M, in either case, is shown with three decimals and no
// grouping: "1e3" gives "1000.000 MHz". Whatever else comes in, including spaces at either end, a
// doubled M and values that are not finite, comes back unchanged.
TEST_F(SettingChoices, FrequencyTextOfSettingValues) {
  const std::pair<std::string, std::string> cases[] = {
      {"144.390M", "144.390 MHz"}, {"144.39m", "144.390 MHz"}, {"144.39", "144.390 MHz"},
      {"1e3", "1000.000 MHz"},     {"auto", "auto"},           {"", ""},
      {"M", "M"},                  {" 144.39", " 144.39"},     {"144.39 ", "144.39 "},
      {"144.39MM", "144.39MM"},    {"nan", "nan"},             {"infM", "infM"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(qelSettingFrequencyText(value), text) << value;

  // This inner scope takes over from the fixture's English one, and the decimal comma shows that
  // the text follows the display locale.
  const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(qelSettingFrequencyText("144.390M"), "144,390 MHz");
}

TEST_F(SettingChoices, CurrentValueIsAlwaysAmongTheChoices) {
  const std::vector<QelSettingChoice> listed{{"144.390M", "North America", "144.390 MHz"},
                                             {"144.800M", "Europe", "144.800 MHz"}};
  // Neither a missing nor an empty current value adds an entry, and one already listed is not
  // added twice.
  EXPECT_EQ(qelChoicesIncludingCurrent(listed, std::nullopt), listed);
  EXPECT_EQ(qelChoicesIncludingCurrent(listed, std::string()), listed);
  EXPECT_EQ(qelChoicesIncludingCurrent(listed, std::string("144.800M")), listed);

  // Equal frequencies written differently are different values.
  auto added = qelChoicesIncludingCurrent(listed, std::string("144.39M"));
  // Matching goes by the value's spelling: "144.39M" is not "144.390M", so it is appended although
  // both read "144.390 MHz".
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added.back(), (QelSettingChoice{"144.39M", "As Set Now", "144.390 MHz"}));
  added = qelChoicesIncludingCurrent({}, std::string("auto"));
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added.back(), (QelSettingChoice{"auto", "As Set Now", "auto"}));
}

TEST_F(SettingChoices, ReceiverListsBecomeChoices) {
  QelReceiverAdminState state;
  EXPECT_TRUE(qelAprsFrequencyChoices(state).empty());
  const auto scanOnly = qelSondeFrequencyChoices(state);
  // The scan entry comes from the code, not from the receiver's list, so it is there even for an
  // empty state.
  ASSERT_EQ(scanOnly.size(), 1u);
  EXPECT_EQ(scanOnly[0], (QelSettingChoice{"scan", "Scan the Band", "400 to 406 MHz"}));

  // Each row is label, then value; further fields are ignored and rows with fewer than two are
  // dropped. Of these four APRS rows, two remain.
  state.choices.aprs = {{"North America", "144.390M", "extra"}, {"lonely"}, {}, {"Custom", "custom"}};
  state.choices.sonde = {{"403", "403.000M"}, {"only label"}};
  // Both current values are among the choices, so the sizes below count no "As Set Now" entry.
  state.settings = {{"APRS_FREQUENCY", "144.390M"}, {"SONDE_FREQUENCIES", "scan"}};
  const auto aprs = qelAprsFrequencyChoices(state);
  ASSERT_EQ(aprs.size(), 2u);
  EXPECT_EQ(aprs[0], (QelSettingChoice{"144.390M", "North America", "144.390 MHz"}));
  EXPECT_EQ(aprs[1], (QelSettingChoice{"custom", "Custom", "custom"}));
  const auto sonde = qelSondeFrequencyChoices(state);
  // The scan entry plus the one complete row; it comes first, so the receiver's row is at index 1.
  ASSERT_EQ(sonde.size(), 2u);
  EXPECT_EQ(sonde[1], (QelSettingChoice{"403.000M", "403", "403.000 MHz"}));

  state.settings = {{"APRS_FREQUENCY", "144.39M"}, {"SONDE_FREQUENCIES", "401.5M"}};
  EXPECT_EQ(qelAprsFrequencyChoices(state).back(), (QelSettingChoice{"144.39M", "As Set Now", "144.390 MHz"}));
  EXPECT_EQ(qelSondeFrequencyChoices(state).back(), (QelSettingChoice{"401.5M", "As Set Now", "401.500 MHz"}));
}

// A missing detail and an empty one are different choices. The set gets three entries and keeps
// two, because only the repeated plain one is a duplicate.
TEST_F(SettingChoices, ChoicesCompareAndHashOverAllFields) {
  const QelSettingChoice plain{"a", "A", std::nullopt};
  const QelSettingChoice emptyDetail{"a", "A", std::string()};
  EXPECT_NE(plain, emptyDetail);
  EXPECT_NE(plain, (QelSettingChoice{"a", "B", std::nullopt}));
  const std::unordered_set<QelSettingChoice> set{plain, emptyDetail, plain};
  EXPECT_EQ(set.size(), 2u);
}

// Values need not be unique: the third choice repeats "one" and can't be reached by value, but it
// keeps its place in the menu, so "three" is at index 3. The detail text is asked for again after
// every change, since it is null whenever the selection has no detail to show.
TEST_F(SettingChoices, RowShowsTheSelectedChoicesDetailAndWritesPicks) {
  const std::vector<QelSettingChoice> choices{{"one", "One", "first"},
                                              {"two", "Two", std::nullopt},
                                              {"one", "One again", "shadowed"},
                                              {"three", "Three", "third"}};
  QelSettingChoiceRow row(QStringLiteral("APRS Frequency"), "one", choices, true);
  ASSERT_NE(row.detailText(), nullptr);
  EXPECT_EQ(row.detailText()->text(), QStringLiteral("first"));  // the first of two equal values
  EXPECT_EQ(row.menu()->count(), 4);
  EXPECT_EQ(row.menu()->currentIndex(), 0);
  EXPECT_EQ(row.menu()->accessibleName(), QStringLiteral("APRS Frequency"));

  row.setSelection("two");
  EXPECT_EQ(row.detailText(), nullptr);  // the match has no detail
  row.setSelection("unknown");
  EXPECT_EQ(row.detailText(), nullptr);
  EXPECT_EQ(row.menu()->currentIndex(), -1);

  // Connected only now, so the list holds what the pick below sends and nothing from the
  // setSelection() calls above.
  std::vector<std::string> written;
  QObject::connect(&row, &QelSettingChoiceRow::selectionChanged,
                   [&written](const std::string& value) { written.push_back(value); });
  // QComboBox sends activated for a user's choice and not when code sets the index, so changing
  // the current index here would not stand in for a pick.
  Q_EMIT row.menu()->activated(3);  // as a pick from the menu does
  EXPECT_EQ(written, std::vector<std::string>{"three"});
  EXPECT_EQ(row.selection(), "three");
  ASSERT_NE(row.detailText(), nullptr);
  EXPECT_EQ(row.detailText()->text(), QStringLiteral("third"));

  // Disabled: title and detail stay, only the menu is off.
  QelSettingChoiceRow disabled(QStringLiteral("Sonde"), "one", choices, false);
  EXPECT_FALSE(disabled.menu()->isEnabled());
  // The row itself stays enabled; disabling it would disable its title and detail along with the
  // menu.
  EXPECT_TRUE(disabled.isEnabled());
  ASSERT_NE(disabled.detailText(), nullptr);
  EXPECT_EQ(qelChild<QelSettingsText>(disabled, "titleText")->text(), QStringLiteral("Sonde"));
}

// Walks one command through its states in order: copied and reset on screen, then copied and
// hidden, then copied while hidden. Copied and reset pending are separate states, because a copy
// made off screen has no reset running yet.
TEST_F(SettingChoices, CopyShowsCopiedUntilTheResetThenCopyAgain) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* command = new QelCopyableCommand(QStringLiteral("sudo systemctl restart receiver"));
  layout->addWidget(command);
  window.show();
  EXPECT_EQ(command->buttonTitle(), QStringLiteral("Copy"));
  EXPECT_EQ(command->buttonSymbol(), "doc.on.doc");
  EXPECT_FALSE(command->isResetPending());

  // Other text goes in first, so the check after the click can't pass on what the clipboard held
  // before.
  QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
  command->copyButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("sudo systemctl restart receiver"));
  EXPECT_TRUE(command->isCopied());
  EXPECT_EQ(command->buttonTitle(), QStringLiteral("Copied"));
  EXPECT_EQ(command->buttonSymbol(), "checkmark");
  EXPECT_TRUE(command->isResetPending());

  // A second press copies again but keeps the first press's reset.
  QGuiApplication::clipboard()->clear();
  command->copyButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("sudo systemctl restart receiver"));
  EXPECT_TRUE(command->isResetPending());

  // Called directly, so the test doesn't wait for the timer. One call ends the pending state even
  // after two presses.
  command->expireCopied();  // what the 2-second reset does
  EXPECT_FALSE(command->isCopied());
  EXPECT_EQ(command->buttonTitle(), QStringLiteral("Copy"));
  EXPECT_FALSE(command->isResetPending());

  // Leaving the screen cancels the reset, and the cancelled reset still clears the state.
  command->copy();
  window.hide();
  EXPECT_FALSE(command->isCopied());
  EXPECT_FALSE(command->isResetPending());
  // A copy made off screen waits for the screen before its 2 seconds start.
  command->copy();
  EXPECT_FALSE(command->isResetPending());
  window.show();
  EXPECT_TRUE(command->isResetPending());
}

// Counts the calls a hold makes. The user count stops at zero, so a surplus endUse() would not
// show there; comparing begun with ended reveals it.
class FakeAdmin : public QelReceiverAdminUse {
 public:
  void beginUse() override {
    ++begun;
    ++users;
  }
  void endUse() override {
    ++ended;
    users = std::max(0, users - 1);
  }
  int begun = 0;
  int ended = 0;
  int users = 0;
};

// Follows one page through showing, hiding, a change of admin and destruction, with call totals
// that build up from step to step. The admins are passed as plain pointers and must outlive the
// page; declared before the window, they are destroyed after it.
TEST_F(SettingChoices, AdminHoldFollowsTheViewOnScreen) {
  FakeAdmin first;
  FakeAdmin second;
  QWidget window;
  auto* page = new QWidget(&window);
  QelReceiverAdminHold* hold = holdingReceiverAdmin(page, &first);
  EXPECT_EQ(first.begun, 0);  // not on screen yet

  window.show();
  EXPECT_EQ(first.users, 1);
  window.hide();  // the page leaves the screen with its window
  EXPECT_EQ(first.users, 0);
  EXPECT_EQ(first.ended, 1);
  window.show();
  // Each return to the screen is a new use: begun is now 2 against one ended.
  EXPECT_EQ(first.begun, 2);

  // Handing the page another admin moves the hold over; the same admin again changes nothing.
  EXPECT_EQ(holdingReceiverAdmin(page, &second), hold);
  // The page is on screen, so the handover ends the first use and begins the second at once,
  // without a show event.
  EXPECT_EQ(first.users, 0);
  EXPECT_EQ(second.users, 1);
  holdingReceiverAdmin(page, &second);
  EXPECT_EQ(second.begun, 1);

  // No admin: nothing held, nothing called.
  holdingReceiverAdmin(page, nullptr);
  EXPECT_EQ(second.users, 0);
  page->hide();
  page->show();
  // Still two for the first admin and one for the second: hiding and showing the page without an
  // admin added none.
  EXPECT_EQ(first.begun + second.begun, 3);

  // A page destroyed on screen ends its use.
  holdingReceiverAdmin(page, &first);
  EXPECT_EQ(first.users, 1);
  // Deleting the page also takes it out of its window, so the window won't delete it again. The
  // page had not been hidden first, so the destruction itself must end the use.
  delete page;
  EXPECT_EQ(first.users, 0);
  // Three uses begun and three ended here, one of each for the second admin.
  EXPECT_EQ(first.begun, first.ended);
  EXPECT_EQ(second.begun, second.ended);
}

// The view is shown before the hold exists, so no show event is coming; the hold has to look at
// the current visibility when it is attached. Destroying the view then gives exactly one end for
// the one begin.
TEST_F(SettingChoices, AdminHoldOnAViewAlreadyShownBeginsAtOnce) {
  FakeAdmin admin;
  auto view = std::make_unique<QWidget>();
  view->show();
  holdingReceiverAdmin(view.get(), &admin);
  EXPECT_EQ(admin.users, 1);
  view.reset();
  EXPECT_EQ(admin.begun, 1);
  EXPECT_EQ(admin.ended, 1);
}

}  // namespace setting_choice_test

// The Settings window: opening at login through the autostart entry (and its failure line), the
// metered-network switch, the update controls with and without a working updater, the version
// text, and a screenshot.

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include "app/app_updater.h"
#include "app/app_updater_service.h"
#include "app/settings_view.h"
#include "history/qt/login_item.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/world_fixtures.h"
#include "tests/support/history_finish.h"
#include "ui/controls/group_box.h"
#include "ui/controls/page_column.h"
#include "ui/controls/switch_toggle.h"
#include "ui/theme/theme.h"

namespace settings_view_test {

// Drives a settings view against a scripted login item and an updater that is given no service,
// then checks both what the controls show and what they write into the world, the history and the
// conditions. The fixture sets up the world first; a test that needs a login entry builds a second
// history around the fake and keeps a raw pointer to it, so the fake's status or its next failure
// can change while the view is open. Widget lookups go through a helper that first carries out
// pending deletions, because the view drops widgets such as the error line as the state changes.
class FakeLoginItem final : public QelLoginItem {
 public:
  Status status() const override { return current; }
  void setEnabled(bool enabled) override {
    // Throws before the status is touched, so a refused change leaves the entry as it was. That is
    // what lets the switch be compared with the real state after a failure.
    if (failure) throw QelLoginItemError(*failure);
    current = enabled ? Status::enabled : Status::notRegistered;
  }
  void openSystemSettings() override { ++opened; }

  Status current = Status::notRegistered;
  std::optional<std::string> failure;
  int opened = 0;
};

class SettingsView : public ::testing::Test, public QelWidgetsTestApplication, public QelWorldFixture {
 protected:
  SettingsView() { makeWorld(); }

  // A history over its own file with a login item the test drives.
  std::unique_ptr<QelHistory> historyWithLoginItem(FakeLoginItem*& item) {
    QelHistory::Environment environment;
    environment.directory = folder.filePath(QStringLiteral("History2")).toStdString();
    environment.settings = settings.get();
    environment.clock = clock;
    environment.conditions = conditions;
    auto owned = std::make_unique<FakeLoginItem>();
    // The pointer has to be taken before the move, since owned is null afterwards. Ownership goes
    // on with the environment, so the test may use item only while the history lives.
    item = owned.get();
    environment.loginItem = std::move(owned);
    return std::make_unique<QelHistory>(std::move(environment));
  }
  // Objects released with deleteLater go only when their event is delivered, and no event loop
  // runs here. A null receiver delivers those events for all objects.
  static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  template <class T>
  static T* find(QWidget* root, const char* name) {
    // Without this a widget already given up for deletion would still be a child of root, and the
    // checks that expect nullptr would find it.
    flush();
    return root->findChild<T*>(QString::fromLatin1(name));
  }

  // The factory hands back no service. Before start() that reads as nothing to check with; after
  // it, as a start-up error.
  QelUpdater updater{[] { return nullptr; }};
};

}  // namespace settings_view_test

using settings_view_test::SettingsView;

TEST_F(SettingsView, OpenAtLoginFollowsTheAutostartEntryAndShowsWhyItCouldNotChange) {
  settings_view_test::FakeLoginItem* item = nullptr;
  auto ownHistory = historyWithLoginItem(item);
  QelSettingsView view(*world, *ownHistory, {&updater, {}, {}, {}});
  view.show();
  ASSERT_NE(find<QWidget>(&view, "startup"), nullptr);
  EXPECT_FALSE(view.openAtLoginSwitch()->isChecked());
  view.openAtLoginSwitch()->click();
  EXPECT_EQ(item->current, QelLoginItem::Status::enabled);
  EXPECT_TRUE(view.openAtLoginSwitch()->isChecked());

  // The switch is on at this point, so the next click asks to turn it off; the fake throws
  // instead, and its text ends up after the fixed opening of the error line.
  item->failure = "The autostart folder is read-only.";
  view.openAtLoginSwitch()->click();
  auto* error = find<QLabel>(&view, "loginItemError");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text(), QStringLiteral("Open at Login couldn't be changed: The autostart folder is read-only."));
  // The tint is resolved against the view's own palette, so the comparison holds in a light or a
  // dark theme.
  EXPECT_EQ(error->palette().color(QPalette::WindowText), QelTheme::warningTint.resolved(view.palette()));
  EXPECT_TRUE(view.openAtLoginSwitch()->isChecked());  // the system's state: still on
  qelSaveScreenshot(view, QStringLiteral("settings_window_login_error"));
  // The same click now goes through: the status becomes notRegistered, the line disappears and the
  // switch reads off.
  item->failure.reset();
  view.openAtLoginSwitch()->click();
  EXPECT_EQ(find<QLabel>(&view, "loginItemError"), nullptr);
  EXPECT_FALSE(view.openAtLoginSwitch()->isChecked());

  // Waiting for the user's approval reads as on, with a way to the desktop's settings.
  item->current = QelLoginItem::Status::requiresApproval;
  // Setting the fake's status directly tells nobody, so the history has to read it again before
  // the switch can follow.
  ownHistory->refreshLoginItemState();
  EXPECT_TRUE(view.openAtLoginSwitch()->isChecked());
  find<QPushButton>(&view, "openLoginItems")->click();
  EXPECT_EQ(item->opened, 1);
  qelFinishHistory(*ownHistory);
}

TEST_F(SettingsView, WithoutALoginItemThereIsNoStartupSectionAndTheOtherControlsWriteThrough) {
  QelSettingsView view(*world, *history, {&updater, {}, QStringLiteral("2.1"), QStringLiteral("57")});
  view.resize(QelSettingsView::kGeneralSize);
  view.show();
  EXPECT_EQ(find<QWidget>(&view, "startup"), nullptr);
  EXPECT_EQ(qelChild<QTabWidget>(view, "tabs")->tabText(0), QStringLiteral("General"));
  EXPECT_EQ(qelChild<QTabWidget>(view, "tabs")->tabText(1), QStringLiteral("History"));

  EXPECT_TRUE(view.hotspotSwitch()->isChecked());  // on for a new installation
  view.hotspotSwitch()->click();
  // One click reaches both places: the stored setting and the conditions object that reports
  // cellular use.
  EXPECT_FALSE(world->setting(QelWorldSettings::Key::useCellularForInternet));
  EXPECT_FALSE(conditions->usesCellular());
  // The other direction: a change made in the world reaches the open view without a click.
  world->setUseCellularForInternet(true);
  EXPECT_TRUE(view.hotspotSwitch()->isChecked());

  // No updater service and no start-up error: nothing to check with.
  EXPECT_FALSE(view.checkNowButton()->isEnabled());
  EXPECT_TRUE(view.automaticChecksSwitch()->isEnabled());
  // Usable before the updater has started; a single click leaves it off, so it began as on.
  view.automaticChecksSwitch()->click();
  EXPECT_FALSE(view.automaticChecksSwitch()->isChecked());
  // A failed start leaves "Check Now…" on, so its alert can say why, and the switch off.
  updater.start();
  // Stops the test here if the null service did not count as a failed start, since the two checks
  // below depend on that error.
  ASSERT_TRUE(updater.startupError());
  EXPECT_TRUE(view.checkNowButton()->isEnabled());
  EXPECT_FALSE(view.automaticChecksSwitch()->isEnabled());

  EXPECT_EQ(find<QLabel>(&view, "version")->text(), QStringLiteral("2.1 (57)"));
  qelSaveScreenshot(view, QStringLiteral("settings_window"));
}

// The build appears in brackets only when it adds something: "2.1" with "57" gives "2.1 (57)",
// while "2.1" with "2.1" stays "2.1". A missing version becomes a dash, which stands alone when
// the build is missing too.
TEST(SettingsViewText, TheVersionNamesTheBuildWhenItDiffers) {
  const auto text = [](std::optional<QString> version, std::optional<QString> build) {
    return QelSettingsView::versionText(version, build);
  };
  EXPECT_EQ(text(QStringLiteral("2.1"), QStringLiteral("57")), QStringLiteral("2.1 (57)"));
  EXPECT_EQ(text(QStringLiteral("2.1"), QStringLiteral("2.1")), QStringLiteral("2.1"));
  EXPECT_EQ(text(QStringLiteral("2.1"), std::nullopt), QStringLiteral("2.1"));
  EXPECT_EQ(text(std::nullopt, QStringLiteral("57")), QStringLiteral("\u2014 (57)"));
  EXPECT_EQ(text(std::nullopt, std::nullopt), QStringLiteral("\u2014"));
}

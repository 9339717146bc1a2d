// Windows that stay with their owner: Sources and Settings are transient for the map window they
// were opened from and the History window for none, the sheets are modal to Sources, Esc closes
// Sources and Settings (only the sheet while one is up), a message box is as wide as its title,
// and every window opens where it was left or fitted to its screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabWidget>

#include "app/window_placement.h"
#include "common/qt/settings.h"
#include "tests/app/app_windows_fixture.h"
#include "tests/support/layout_check.h"
#include "tests/support/layout_inspection.h"
#include "tests/support/find_child.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/message_box_title.h"
#include "ui/history/timeline.h"
#include "ui/main_window/map_root_view.h"
#include "ui/main_window/welcome_card.h"

namespace window_ownership_test {

class WindowOwnership : public QelAppWindowsFixture {
 protected:
  // The interface font of a 14-pt desktop while it lives.
  struct LargeFont {
    QFont desktop = QApplication::font();
    LargeFont() {
      QFont large = desktop;
      large.setPointSizeF(14);
      QApplication::setFont(large);
    }
    ~LargeFont() { QApplication::setFont(desktop); }
  };
  // `window` bounded to a 1366 × 768 laptop at 2× (683 × 384 points) as its screen bounds it, and
  // as large as the screen's room.
  static void boundToSmallLaptop(QWidget& window) {
    const QRect laptop(0, 0, 683, 384);
    window.setMinimumSize(QelWindowPlacement::boundedMinimum(window.minimumSize(), laptop));
    window.resize(window.size().boundedTo(laptop.marginsRemoved(QelWindowPlacement::kFrameAllowance).size()));
    QelLayoutCheck::settleLayout();
  }
  static QAction* command(QWidget& window, const char* name) {
    return window.findChild<QAction*>(QString::fromLatin1(name));
  }
  // The window the window manager keeps `window` above.
  static QWindow* transientParentOf(QWidget* window) {
    return window && window->windowHandle() ? window->windowHandle()->transientParent() : nullptr;
  }
};

TEST_F(WindowOwnership, SourcesAndSettingsStayWithTheMapWindowTheyCameFromAndHistoryWithNone) {
  QelMainWindow* first = openLoadedMainWindow();
  QelMainWindow* second = app->openMainWindow();

  // The welcome card's Add Receiver: Sources over its map window, the sheet modal over Sources.
  qelChild<QelCapsuleButton>(first->root()->mapRoot()->welcomeCard(), "addReceiverButton")->click();
  QWidget* sources = app->sourcesWindow();
  ASSERT_NE(sources, nullptr);
  EXPECT_EQ(transientParentOf(sources), first->windowHandle());
  QelReceiverEditor* sheet = sheetOn(sources);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(transientParentOf(sheet), sources->windowHandle());

  // Settings from the second window's menu is that window's; Sources stays where its sheet is.
  command(*second, "settings")->trigger();
  EXPECT_EQ(transientParentOf(app->settingsWindow()), second->windowHandle());
  command(*second, "sources")->trigger();
  EXPECT_EQ(transientParentOf(sources), first->windowHandle());
  // Once the sheet is gone it moves over to the window it was asked from.
  sheet->reject();
  command(*second, "sources")->trigger();
  EXPECT_EQ(app->sourcesWindow(), sources);
  EXPECT_TRUE(sources->isVisible());
  EXPECT_EQ(transientParentOf(sources), second->windowHandle());

  QWidget* history = app->openHistoryWindow();
  EXPECT_EQ(history->parentWidget(), nullptr);
  EXPECT_EQ(transientParentOf(history), nullptr);

  // A window transient for a map window closes with it.
  second->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(app->sourcesWindow(), nullptr);
  EXPECT_EQ(app->settingsWindow(), nullptr);
  EXPECT_TRUE(history->isVisible());
}

TEST_F(WindowOwnership, EscClosesSourcesAndSettingsButOnlyTheSheetWhileOneIsUp) {
  QelMainWindow* window = app->openMainWindow();
  app->requestSources(QelMapRootView::SourcesRequest::addReceiver, window);
  QWidget* sources = app->sourcesWindow();
  QelReceiverEditor* sheet = sheetOn(sources);
  ASSERT_NE(sheet, nullptr);
  QTest::keyClick(sheet->focusWidget() ? sheet->focusWidget() : sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet->isVisible());
  ASSERT_TRUE(app->sourcesWindow());
  EXPECT_TRUE(sources->isVisible());

  ASSERT_TRUE(active(sources));
  QTest::keyClick(sources, Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(app->sourcesWindow(), nullptr);

  QWidget* settingsWindow = app->openSettingsWindow(window);
  ASSERT_TRUE(active(settingsWindow));
  QTest::keyClick(settingsWindow, Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(app->settingsWindow(), nullptr);
  EXPECT_TRUE(window->isVisible());
}

// Settings on a small screen with a large font (as a 1366 × 768 laptop at 2× leaves it): neither
// opening nor a switch of tabs takes its frame past the screen's available area; a tab whose
// rows do not fit scrolls inside the window.
TEST_F(WindowOwnership, SettingsStaysWithinASmallScreenAndItsTabsScroll) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), 2);
  const QFont desktop = QApplication::font();
  QFont large = desktop;
  large.setPointSizeF(24);
  QApplication::setFont(large);
  QelMainWindow* window = openLoadedMainWindow();
  const QRect available = screens[1]->availableGeometry();
  window->move(available.topLeft() + QPoint(20, 40));
  ASSERT_TRUE(qelProcessEventsUntil([&] { return window->screen() == screens[1]; }));
  QWidget* settingsWindow = app->openSettingsWindow(window);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return settingsWindow->isVisible() && settingsWindow->screen() == screens[1]; }));
  auto* tabs = settingsWindow->findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  const auto within = [&] {
    return available.contains(settingsWindow->geometry().marginsAdded(QelWindowPlacement::kFrameAllowance));
  };
  EXPECT_TRUE(within()) << "General opens at " << settingsWindow->x() << "," << settingsWindow->y() << " "
                        << settingsWindow->width() << "x" << settingsWindow->height();
  bool scrolls = false;
  for (int index : {1, 0, 1}) {
    SCOPED_TRACE(index);
    tabs->setCurrentIndex(index);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    EXPECT_TRUE(within()) << settingsWindow->x() << "," << settingsWindow->y() << " " << settingsWindow->width()
                          << "x" << settingsWindow->height() << " in " << available.width() << "x"
                          << available.height();
    if (auto* page = qobject_cast<QScrollArea*>(tabs->currentWidget()))
      scrolls = scrolls || page->verticalScrollBar()->maximum() > 0;
  }
  EXPECT_TRUE(scrolls) << "at 24 pt the History tab's rows are taller than the laptop";
  settingsWindow->close();
  QApplication::setFont(desktop);
}

// Sources on a screen too small for its least size (a 1366 × 768 laptop at 2×, 683 × 384 points,
// with a 14-pt font): the window is bounded to the screen, and every Tab stop of its page, down to
// the last of its list (Add Internet Source), is scrolled into the window as it takes the focus,
// so that its ring is seen.
TEST_F(WindowOwnership, SourcesBoundedToASmallScreenShowsEveryTabStop) {
  const LargeFont font;
  QelMainWindow* window = openLoadedMainWindow();
  QWidget* sources = app->openSourcesWindow(window);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return sources->isVisible(); }));
  ASSERT_TRUE(active(sources));
  boundToSmallLaptop(*sources);
  bool lastReached = false;
  std::vector<QWidget*> stops;
  for (int press = 0; press < 60; ++press) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sources, Qt::Key_Tab);
    QCoreApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != sources || std::find(stops.begin(), stops.end(), focus) != stops.end()) break;
    stops.push_back(focus);
    const QRect frame(focus->mapTo(sources, QPoint(0, 0)), focus->size());
    EXPECT_TRUE(sources->rect().contains(frame))
        << focus->metaObject()->className() << " \"" << focus->objectName().toStdString() << "\" at " << frame.x()
        << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " in a window " << sources->width()
        << "x" << sources->height();
    lastReached = lastReached || focus->objectName() == QStringLiteral("addInternetSource");
  }
  EXPECT_TRUE(lastReached);
  sources->close();
}

// On that laptop with a 14-pt font, a window bounded to its 683 × 384 points: the History
// window's replay card, its search filters and the Traffic panel cut none of their texts (the
// card's replay time and trail menu, the chips, the panel's title and count).
TEST_F(WindowOwnership, TheReplayCardFiltersAndTrafficCutNothingOnASmallScreenWithALargeFont) {
  const LargeFont font;
  QelMainWindow* window = openLoadedMainWindow();
  boundToSmallLaptop(*window);
  window->root()->mapRoot()->controller().setPanel(QelMapController::Panel::traffic);
  QelLayoutCheck::settleLayout();
  auto* traffic = window->findChild<QWidget*>(QStringLiteral("trafficView"));
  ASSERT_NE(traffic, nullptr);
  ASSERT_TRUE(qelProcessEventsUntil([traffic] { return traffic->isVisible(); }));
  for (const QString& problem : qel_layout_inspection::problems(*traffic)) ADD_FAILURE() << problem.toStdString();

  QWidget* history = app->openHistoryWindow();
  ASSERT_TRUE(qelProcessEventsUntil([history] { return history->isVisible(); }));
  boundToSmallLaptop(*history);
  auto* filters = history->findChild<QWidget*>(QStringLiteral("filterRow"));
  ASSERT_NE(filters, nullptr);
  for (const QString& problem : qel_layout_inspection::problems(*filters->parentWidget()))
    ADD_FAILURE() << problem.toStdString();
  auto* card = history->findChild<QelHistoryTimeline*>();
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->isCompact());
  for (const QString& problem : qel_layout_inspection::problems(*card)) ADD_FAILURE() << problem.toStdString();
  history->close();
}

// Ctrl+Q quits from a sheet and from a message box too, which have no menu bar of their own (the
// windows with a bar take it by their Quit item).
TEST_F(WindowOwnership, CtrlQQuitsFromTheAddReceiverSheet) {
  QelMainWindow* window = openLoadedMainWindow();
  app->requestSources(QelMapRootView::SourcesRequest::addReceiver, window);
  QelReceiverEditor* sheet = sheetOn(app->sourcesWindow());
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(qelProcessEventsUntil([sheet] { return QApplication::activeWindow() == sheet; }));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quitRequests, 1);
  sheet->reject();
}

TEST_F(WindowOwnership, CtrlQQuitsFromAMessageBox) {
  QelMainWindow* window = openLoadedMainWindow();
  QelMapRootView* root = window->root()->mapRoot();
  root->confirmClearMap();
  QMessageBox* box = root->clearConfirmation();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(qelProcessEventsUntil([box] { return box->isVisible(); }));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quitRequests, 1);
  box->reject();
}

// A quit is seen at once: every window is hidden as it begins, while the history still finishes
// (here it never does), their places kept as they were shown.
TEST_F(WindowOwnership, AQuitHidesEveryWindowAtOnceAndKeepsTheirPlaces) {
  QelMainWindow* window = openLoadedMainWindow();
  QWidget* sources = app->openSourcesWindow(window);
  QWidget* history = app->openHistoryWindow();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return sources->isVisible() && history->isVisible(); }));
  sources->move(sources->pos() + QPoint(37, 23));
  const QRect placed = sources->geometry();
  QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quitRequests, 1);
  for (QWidget* shown : {static_cast<QWidget*>(window), sources, history}) EXPECT_FALSE(shown->isVisible());
  const std::optional<QByteArray> kept =
      world->settings().settings().bytes(QelWindowPlacement::key(QStringLiteral("sources")));
  ASSERT_TRUE(kept);
  const std::optional<QRect> frame = QelWindowPlacement::savedFrame(*kept);
  ASSERT_TRUE(frame);
  // The frame as saved holds the title bar's allowance too.
  EXPECT_LE(std::abs(frame->width() - placed.width()), 8);
  EXPECT_LE(std::abs(frame->height() - placed.height()), 8);
}

TEST_F(WindowOwnership, AMessageBoxIsAsWideAsTheTitleTheTitleBarShows) {
  EXPECT_EQ(QelMessageBoxTitle::shownTitle(QStringLiteral("Clear the map?")),
            QStringLiteral("Clear the map? \u2014 Tolvane"));
  EXPECT_EQ(QelMessageBoxTitle::shownTitle(QStringLiteral("Tolvane Updates")), QStringLiteral("Tolvane Updates"));

  QelMainWindow* window = openLoadedMainWindow();
  QelMapRootView* root = window->root()->mapRoot();
  root->confirmClearMap();
  QMessageBox* box = root->clearConfirmation();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return box->isVisible(); }));
  EXPECT_GE(box->width(), QelMessageBoxTitle::width(QStringLiteral("Clear the map?")));
  qelSaveScreenshot(*box, QStringLiteral("clear_map_confirmation"));
  box->reject();
}

TEST(WindowPlacement, DefaultSizesFitTheAvailableAreaAndSavedPlacesMustFitAScreen) {
  const QMargins frame = QelWindowPlacement::kFrameAllowance;
  struct Fit {
    const char* name;
    QSize wanted, minimum;
    QRect available;
    QRect expected;
  };
  const QRect desktop(0, 0, 1920, 1080), laptop(0, 32, 1366, 736), tiny(0, 0, 600, 400);
  const std::vector<Fit> fits = {
      {"room to spare: the size, centred", {1200, 800}, {640, 480}, desktop,
       QRect(QPoint(360, 140 + (frame.top() - frame.bottom()) / 2), QSize(1200, 800))},
      {"a laptop under a top bar: as high as the room, inside it", {1200, 800}, {640, 480}, laptop,
       QRect(83, 32 + frame.top(), 1200, 736 - frame.top() - frame.bottom())},
      {"smaller than the least size: the least size, title bar on the screen", {1200, 800}, {640, 480}, tiny,
       QRect(0, frame.top(), 600, 400)},
  };
  for (const Fit& fit : fits) {
    SCOPED_TRACE(fit.name);
    const QRect placed = QelWindowPlacement::fitted(fit.wanted, fit.minimum, fit.available);
    EXPECT_EQ(placed.size(), fit.expected.size());
    EXPECT_LE(std::abs(placed.top() - fit.expected.top()), 1);
    EXPECT_LE(std::abs(placed.left() - fit.expected.left()), 1);
  }

  const QList<QRect> screens = {desktop, QRect(1920, 0, 1366, 768)};
  EXPECT_TRUE(QelWindowPlacement::fits(QRect(100, 100, 1200, 800), screens));
  EXPECT_TRUE(QelWindowPlacement::fits(QRect(1930, 20, 1200, 700), screens));  // on the laptop
  EXPECT_TRUE(QelWindowPlacement::fits(QRect(-8, -8, 1936, 1096), screens));   // a maximised frame's edges
  EXPECT_FALSE(QelWindowPlacement::fits(QRect(1930, 20, 1200, 800), screens));  // taller than the laptop
  EXPECT_FALSE(QelWindowPlacement::fits(QRect(3400, 100, 800, 600), screens));  // a monitor now gone
  EXPECT_FALSE(QelWindowPlacement::fits(QRect(), screens));

  // A least size larger than the screen (the main window's at 2× on a 1366 × 768 laptop) is
  // bounded by the room the frame leaves; one that fits stays.
  const QSize room = laptop.marginsRemoved(frame).size();
  EXPECT_EQ(QelWindowPlacement::boundedMinimum({1280, 960}, laptop), QSize(1280, room.height()));
  EXPECT_EQ(QelWindowPlacement::boundedMinimum({2000, 960}, laptop), room);
  EXPECT_EQ(QelWindowPlacement::boundedMinimum({640, 480}, laptop), QSize(640, 480));

  EXPECT_FALSE(QelWindowPlacement::savedFrame(QByteArray("not a geometry")));
  EXPECT_FALSE(QelWindowPlacement::savedFrame(QByteArray()));
}

TEST_F(WindowOwnership, WindowsOpenWhereTheyWereLeftOrFittedToTheirScreen) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), 2) << "the tests' offscreen desktop has a second, laptop screen";

  // At the first start the main window fits the laptop's screen.
  {
    QelMainWindow window(*world);
    QelWindowPlacement::placeDefault(window, QSize(1200, 800), screens[1]);
    EXPECT_TRUE(screens[1]->availableGeometry().contains(window.geometry().marginsAdded(QelWindowPlacement::kFrameAllowance)));
    EXPECT_EQ(window.width(), 1200);
  }

  // A least size taller than the laptop's screen is bounded by it, the main window's as it is
  // placed there and a sheet's as it shows there.
  {
    QelMainWindow window(*world);
    window.setMinimumSize(1280, 960);
    QelWindowPlacement::placeDefault(window, QSize(1200, 800), screens[1]);
    const QRect available = screens[1]->availableGeometry();
    EXPECT_TRUE(available.contains(window.geometry().marginsAdded(QelWindowPlacement::kFrameAllowance)));
    EXPECT_LE(window.minimumHeight(), available.height());
    QDialog sheet;
    sheet.setMinimumSize(1280, 960);
    sheet.move(available.topLeft());
    sheet.show();
    ASSERT_TRUE(qelProcessEventsUntil([&] { return sheet.isVisible() && sheet.screen() == screens[1]; }));
    EXPECT_LE(sheet.minimumHeight(), available.height());
    EXPECT_LE(sheet.height(), available.height());
  }

  // Left somewhere: there again at the next start.
  QelMainWindow* window = app->openMainWindow();
  EXPECT_EQ(window->size(), QSize(1200, 800));
  EXPECT_TRUE(screens[0]->availableGeometry().contains(window->frameGeometry()));
  window->setGeometry(150, 120, 900, 640);
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto saved = settings->bytes(QStringLiteral("mainWindowGeometry"));
  ASSERT_TRUE(saved);
  ASSERT_TRUE(QelWindowPlacement::savedFrame(*saved));
  window = app->openMainWindow();
  EXPECT_EQ(window->geometry(), QRect(150, 120, 900, 640));
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // Left on a monitor that is no longer there: the default, fitted, instead.
  {
    QWidget elsewhere;
    elsewhere.setGeometry(4200, 100, 900, 640);
    settings->setBytes(QStringLiteral("mainWindowGeometry"), elsewhere.saveGeometry());
  }
  window = app->openMainWindow();
  EXPECT_EQ(window->size(), QSize(1200, 800));
  EXPECT_TRUE(screens[0]->availableGeometry().contains(window->geometry()));

  // Sources keeps its place too; quitting keeps where every open window is.
  QWidget* sources = app->openSourcesWindow(window);
  sources->move(sources->x() + 40, sources->y() + 30);
  const QRect left = sources->geometry();
  Q_EMIT delegate->terminationStarted();
  delete sources;  // gone without a close event of its own
  EXPECT_EQ(app->openSourcesWindow(window)->geometry(), left);
}

}  // namespace window_ownership_test

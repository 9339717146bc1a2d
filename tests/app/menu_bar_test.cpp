// The menu bars: every window gets the same bar, its Map menu bound to that window's own map
// controller; the display switches write the world's settings; the application commands open,
// close and quit; About shows the data credits condensed from the shipped SOURCES.md files.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtTest/QTest>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/about_credits.h"
#include "app/about_dialog.h"
#include "app/app_root_view.h"
#include "app/application_delegate.h"
#include "app/main_window.h"
#include "app/map_menu_commands.h"
#include "app/menu_bar_factory.h"
#include "app/vostrekandil_app.h"
#include "map/map_controller.h"
#include "texts/display_formats.h"
#include "tests/app/app_windows_fixture.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/world_fixtures.h"
#include "ui/main_window/map_root_view.h"

namespace menu_bar_test {

using Key = QelWorldSettings::Key;
using Window = QelMenuFocusedValues::Window;

// The search goes through the whole child tree and prefers the most direct match, so a window that
// also parents another window with a bar still gives its own. Returns null when nothing carries
// that object name.
QMenuBar* barOf(QWidget& window) { return window.findChild<QMenuBar*>(QStringLiteral("menuBar")); }

// Looks the menu up by object name, not by its visible title. The tests dereference the result
// unchecked, so a renamed menu would crash them instead of failing an expectation.
QMenu* menuOf(QWidget& window, const char* name) { return window.findChild<QMenu*>(QString::fromLatin1(name)); }

// The shown items of a menu as "text [shortcut]" lines, separators as "-".
std::vector<std::string> itemsOf(const QMenu& menu) {
  // Visibility is tested before the separator check, so a hidden separator leaves no "-" behind.
  // Shortcuts use Qt's portable spelling, which keeps the expected strings the same on each
  // platform: the action "Close" on Ctrl+W becomes "Close [Ctrl+W]".
  std::vector<std::string> items;
  for (QAction* action : menu.actions()) {
    if (!action->isVisible()) continue;
    if (action->isSeparator()) {
      items.push_back("-");
      continue;
    }
    std::string item = action->text().toStdString();
    if (!action->shortcut().isEmpty()) item += " [" + action->shortcut().toString().toStdString() + "]";
    items.push_back(item);
  }
  return items;
}

QAction* itemNamed(QWidget& window, const QString& text) {
  for (QAction* action : window.findChildren<QAction*>())
    if (action->text() == text) return action;
  return nullptr;
}

// Windows bound to the world through the application's own factory.
class MenuBar : public QelAppWindowsFixture {
 protected:
  // A destructor's body runs before the members are destroyed, so the windows are closed while the
  // factory member and the base fixture still exist. The widget list is a copy, which lets windows
  // disappear during the loop.
  ~MenuBar() override {
    // Before the bare window's factory goes.
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
  }

  // A main window whose map is up (shown or not).
  QelMainWindow* openLoadedMainWindow() {
    // The controller arrives only after events have run, hence the wait before callers dereference
    // it. The check is an EXPECT because gtest's ASSERT macros need a function that returns void.
    QelMainWindow* window = app->openMainWindow();
    EXPECT_TRUE(qelProcessEventsUntil([&] { return window->mapController() != nullptr; }));
    return window;
  }

  // A bare window with a bar from a factory of its own (for values the real windows do not
  // publish yet, such as a History window's search).
  QWidget* bareWindow(QelMenuFocusedValues focused) {
    // The window deletes itself once closed, so a test must not touch the pointer after close().
    // The layout is there for tests that add a field through window->layout().
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    new QVBoxLayout(window);
    // The factory gets no application actions. Assigning it destroys the previous one, so a test
    // should make one bare window at a time.
    factory = std::make_unique<QelMenuBarFactory>(*world, QelMenuBarFactory::Actions{});
    factory->install(*window, std::move(focused));
    return window;
  }

  // Null until bareWindow() is called. The fixture owns it because the window holds a bar that
  // this factory installed, and the factory has to outlast the call that created it.
  std::unique_ptr<QelMenuBarFactory> factory;
};

// The window whose bar or widget holds `action` (a menu is a window of its own).
QWidget* ownerWindow(const QAction& action) {
  // Walks up from the action to the first widget that is not a menu and returns that widget's
  // top-level window. Menus are skipped because window() on a QMenu gives the menu itself, which
  // would never equal the window under test. Null means no such widget is among the parents.
  for (QObject* object = action.parent(); object; object = object->parent())
    if (auto* widget = qobject_cast<QWidget*>(object); widget && !qobject_cast<QMenu*>(widget)) return widget->window();
  return nullptr;
}

TEST_F(MenuBar, EveryWindowKindHasTheSameMenusWithTheHistoryWindowsOwnMapMenu) {
  const std::vector<std::string> applicationMenu = {
      "About Tolvane", "Check for Updates\u2026", "Check for Updates Automatically", "-",
      "Settings\u2026 [Ctrl+,]", "Sources\u2026 [Ctrl+Shift+,]", "-", "Quit Tolvane [Ctrl+Q]"};
  const std::vector<std::string> fileMenu = {"New Window [Ctrl+N]", "-", "Close [Ctrl+W]"};
  // Order and separators count in the comparison. "Search History" is missing here because
  // itemsOf() drops hidden items, and it stays hidden while no search is published.
  const std::vector<std::string> mapMenu = {"Zoom In [Ctrl+=]", "Zoom Out [Ctrl+-]", "Center on Me [Ctrl+L]", "-",
                                            "Traffic [Ctrl+F]", "Layers [Ctrl+Shift+L]", "-",
                                            "Labels [Ctrl+Alt+1]", "Trails [Ctrl+Alt+2]", "Inactive Traffic [Ctrl+Alt+3]"};
  // The History window publishes no search until its view has one: its menu reads like the others.
  const std::vector<std::string> historyMapMenu = mapMenu;

  struct Case {
    const char* kind;
    QWidget* window;
    std::vector<std::string> map;
  };
  // A braced list is evaluated from left to right, so the four windows open in this order and are
  // all open together when the loop starts. The bars are therefore compared while the other
  // windows exist.
  const std::vector<Case> cases = {{"main", app->openMainWindow(), mapMenu},
                                   {"history", app->openHistoryWindow(), historyMapMenu},
                                   {"sources", app->openSourcesWindow(), mapMenu},
                                   {"settings", app->openSettingsWindow(), mapMenu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    QMenuBar* bar = barOf(*c.window);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    std::vector<std::string> titles;
    for (QAction* action : bar->actions()) titles.push_back(action->text().toStdString());
    // The ampersands are part of the action text and mark the Alt key of a menu: "&Edit" answers
    // to Alt+E, which the keyboard copy test relies on.
    EXPECT_EQ(titles, (std::vector<std::string>{"&Tolvane", "&File", "&Edit", "&View", "&Map", "&Window"}));
    EXPECT_EQ(itemsOf(*menuOf(*c.window, "viewMenu")), std::vector<std::string>{"Enter Full Screen [F11]"});
    EXPECT_EQ(itemsOf(*menuOf(*c.window, "applicationMenu")), applicationMenu);
    EXPECT_EQ(itemsOf(*menuOf(*c.window, "fileMenu")), fileMenu);
    EXPECT_EQ(itemsOf(*menuOf(*c.window, "editMenu")), std::vector<std::string>{"Copy [Ctrl+C]"});
    EXPECT_EQ(itemsOf(*menuOf(*c.window, "mapMenu")), c.map);
    EXPECT_EQ(itemsOf(*menuOf(*c.window, "windowMenu")), std::vector<std::string>{"History [Ctrl+Y]"});

    // One window never has two live items on the same keys (Qt would fire neither).
    std::set<QString> keys;
    // insert() reports false in .second when the key text is already in the set, so the second
    // item on the same keys fails the expectation and its shortcut is printed.
    for (QAction* action : c.window->findChildren<QAction*>()) {
      // Hidden items have to be left out: "Traffic" and "Search History" both use Ctrl+F, and they
      // may share it because one is hidden while the other is shown.
      if (action->shortcut().isEmpty() || !action->isVisible()) continue;
      // Sources and Settings are transient for the main window, with bars of their own.
      if (ownerWindow(*action) != c.window) continue;
      EXPECT_TRUE(keys.insert(action->shortcut().toString()).second) << action->shortcut().toString().toStdString();
    }
  }
  // The History window's minimum size is its own, not the bar's.
  EXPECT_EQ(app->historyWindow()->minimumSize(), QSize(720, 520));
}

TEST_F(MenuBar, EnabledStatesFollowWhatTheWindowPublishes) {
  struct Case {
    const char* kind;
    QWidget* window;
    bool layers;
  };
  const std::vector<Case> cases = {{"main before the map", app->openMainWindow(), true},
                                   {"history without a search", app->openHistoryWindow(), true},
                                   {"sources", app->openSourcesWindow(), true},
                                   {"settings", app->openSettingsWindow(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    QelMapCommands* commands = QelMenuBarFactory::mapCommands(*barOf(*c.window));
    ASSERT_NE(commands, nullptr);
    // Emitting the signal by hand makes the bar refresh its item states as it would on opening,
    // without a popup that would take the keyboard and mouse.
    Q_EMIT menuOf(*c.window, "mapMenu")->aboutToShow();
    // Without a map the map items stay enabled and do nothing.
    for (QAction* item : {commands->zoomIn(), commands->zoomOut(), commands->centerOnMe(), commands->labels()}) {
      EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
      item->trigger();
    }
    EXPECT_EQ(commands->layers()->isEnabled(), c.layers);
    commands->layers()->trigger();
    EXPECT_TRUE(commands->traffic()->isVisible());
    EXPECT_TRUE(commands->traffic()->isEnabled());
    commands->traffic()->trigger();
    EXPECT_FALSE(commands->searchHistory()->isVisible());
  }
}

TEST_F(MenuBar, MapItemsActOnTheirOwnWindowsControllerOnly) {
  QelMainWindow* first = openLoadedMainWindow();
  QelMainWindow* second = openLoadedMainWindow();
  QelMapController& mine = *first->mapController();
  QelMapController& other = *second->mapController();
  // Loading a map may already have left a camera request, so the second window is compared with
  // this snapshot at the end and not with an empty value.
  const std::optional<QelMapController::CameraRequest> otherBefore = other.cameraRequest();
  QelMapCommands* commands = QelMenuBarFactory::mapCommands(*barOf(*first));
  // Request ids rise by one, and 0 stands in when there has been no request yet. Starting from 0,
  // the two zooms below must give ids 1 and 2; the id is what tells two otherwise equal zoom
  // requests apart.
  const uint64_t before = mine.cameraRequest() ? mine.cameraRequest()->id : 0;

  using Action = QelMapController::CameraAction;
  commands->zoomIn()->trigger();
  ASSERT_TRUE(mine.cameraRequest());
  EXPECT_EQ(*mine.cameraRequest(), (QelMapController::CameraRequest{before + 1, Action::zoom(2.0)}));
  commands->zoomIn()->trigger();  // a second request, not swallowed as a repeat
  EXPECT_EQ(*mine.cameraRequest(), (QelMapController::CameraRequest{before + 2, Action::zoom(2.0)}));
  commands->zoomOut()->trigger();
  // Zooming out is the factor 0.5, the inverse of the 2.0 for zooming in, so one step each way
  // gives 2.0 * 0.5 = 1 and returns to the same scale.
  EXPECT_EQ(mine.cameraRequest()->action, Action::zoom(0.5));
  commands->centerOnMe()->trigger();
  EXPECT_EQ(mine.cameraRequest()->action, Action::centerOnMe());

  commands->traffic()->trigger();
  EXPECT_EQ(mine.panel(), QelMapController::Panel::traffic);
  commands->traffic()->trigger();  // sets, does not toggle
  EXPECT_EQ(mine.panel(), QelMapController::Panel::traffic);
  commands->layers()->trigger();
  EXPECT_EQ(mine.panel(), QelMapController::Panel::layers);

  // Both windows share one application and one world, so these two checks would catch a menu bound
  // to the wrong window's controller.
  EXPECT_EQ(other.cameraRequest(), otherBefore);
  EXPECT_EQ(other.panel(), std::nullopt);
}

TEST_F(MenuBar, SwitchesWriteTheWorldsSettingsAndEveryWindowsChecksFollow) {
  QWidget* main = app->openMainWindow();
  QWidget* sources = app->openSourcesWindow();
  QelMapCommands* a = QelMenuBarFactory::mapCommands(*barOf(*main));
  QelMapCommands* b = QelMenuBarFactory::mapCommands(*barOf(*sources));

  struct Case {
    const char* name;
    // A pointer to the getter lets one loop body fetch the same item from both windows' commands,
    // as (a->*c.item)() and (b->*c.item)().
    QAction* (QelMapCommands::*item)() const;
    Key key;
  };
  for (const Case& c : {Case{"showLabels", &QelMapCommands::labels, Key::showLabels},
                        Case{"showTrails", &QelMapCommands::trails, Key::showTrails},
                        Case{"showInactive", &QelMapCommands::inactiveTraffic, Key::showInactive}}) {
    SCOPED_TRACE(c.name);
    const QString key = QString::fromLatin1(c.name);
    // The steps below assume the switch starts on: the first trigger has to turn it off. A setting
    // that started off would reverse each later expectation, so the test stops here in that case.
    ASSERT_TRUE(settings->boolValue(key));  // registered on
    EXPECT_TRUE((a->*c.item)()->isChecked());
    (a->*c.item)()->trigger();
    EXPECT_FALSE(settings->boolValue(key, true));
    // The key must now be present in the settings, which shows that the menu's choice was stored
    // and did not merely change the check mark.
    EXPECT_TRUE(settings->contains(key));
    EXPECT_FALSE((a->*c.item)()->isChecked());
    EXPECT_FALSE((b->*c.item)()->isChecked());  // the other window's menu follows

    // A write from elsewhere (the layers panel writes through the world) shows in every menu.
    world->setSetting(c.key, true);
    EXPECT_TRUE((a->*c.item)()->isChecked());
    EXPECT_TRUE((b->*c.item)()->isChecked());
    // Choosing the item writes the opposite of what is stored, even if a check mark lagged.
    (b->*c.item)()->setChecked(false);
    (b->*c.item)()->trigger();
    // Traced: the setting is true and the mark is forced to false. Triggering a checkable action
    // flips the mark to true before its handler runs, so a handler that copied the mark would
    // write true. The expected false proves that the stored value is what gets inverted.
    EXPECT_FALSE(world->setting(c.key));
    world->setSetting(c.key, true);
  }
}

TEST_F(MenuBar, HistorySearchReplacesTrafficAndIsCountedWhileLayersStaysOff) {
  // The callbacks below capture these locals by reference, so changing searchExists changes what
  // the window publishes at its next refresh. The window is closed as the last step, while the
  // locals are still in scope.
  int focusRequests = 0;
  bool searchExists = false;
  QelMapController controller;
  QelMenuFocusedValues focused;
  focused.window = Window::history;
  focused.mapController = [&] { return &controller; };
  focused.hasHistorySearch = [&] { return searchExists; };
  focused.focusHistorySearch = [&] { ++focusRequests; };
  QWidget* window = bareWindow(std::move(focused));
  QelMapCommands* commands = QelMenuBarFactory::mapCommands(*barOf(*window));

  // What decides is whether the search is there, not the kind of window.
  EXPECT_FALSE(commands->searchHistory()->isVisible());
  EXPECT_TRUE(commands->traffic()->isVisible());
  EXPECT_TRUE(commands->layers()->isEnabled());
  searchExists = true;
  window->show();  // coming forward brings the states up to date without opening the menu
  EXPECT_TRUE(commands->searchHistory()->isVisible());
  EXPECT_TRUE(commands->searchHistory()->isEnabled());
  EXPECT_FALSE(commands->traffic()->isVisible());
  // Separators take up an index too: 0 Zoom In, 1 Zoom Out, 2 Center on Me, 3 "-", then the Ctrl+F
  // item at 4, the place where "Traffic" stands otherwise.
  EXPECT_EQ(itemsOf(*menuOf(*window, "mapMenu"))[4], "Search History [Ctrl+F]");
  commands->searchHistory()->trigger();
  commands->searchHistory()->trigger();
  EXPECT_EQ(focusRequests, 2);

  // The same condition that shows the search item turns "Layers" off. The trigger that follows
  // must leave the controller's panel unset, so the disabled state has to hold for a direct
  // trigger as well as for a mouse click.
  EXPECT_FALSE(commands->layers()->isEnabled());
  commands->layers()->trigger();
  EXPECT_EQ(controller.panel(), std::nullopt);

  // The search going away brings "Traffic" and "Layers" back.
  searchExists = false;
  // Changing the flag does not notify the bar. The items stay as they were until a refresh, here
  // the one that comes with opening the menu.
  Q_EMIT menuOf(*window, "mapMenu")->aboutToShow();
  EXPECT_TRUE(commands->traffic()->isVisible());
  EXPECT_TRUE(commands->layers()->isEnabled());
  commands->zoomIn()->trigger();  // the History map zooms
  ASSERT_TRUE(controller.cameraRequest());
  EXPECT_EQ(controller.cameraRequest()->action, QelMapController::CameraAction::zoom(2.0));
  window->close();
}

TEST_F(MenuBar, ApplicationCommandsOpenBringForwardCloseAndQuit) {
  QelMainWindow* window = app->openMainWindow();
  // Counts visible windows only, because a closed window can remain among the top-level widgets
  // until its deferred deletion has run.
  const auto mainWindows = [] {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<QelMainWindow*>(widget) && widget->isVisible()) ++count;
    return count;
  };
  itemNamed(*window, QStringLiteral("New Window"))->trigger();
  EXPECT_EQ(mainWindows(), 2);

  itemNamed(*window, QStringLiteral("Sources\u2026"))->trigger();
  QWidget* sources = app->sourcesWindow();
  ASSERT_NE(sources, nullptr);
  // From the Sources window's own bar the same item brings that window forward.
  itemNamed(*sources, QStringLiteral("Sources\u2026"))->trigger();
  EXPECT_EQ(app->sourcesWindow(), sources);

  itemNamed(*sources, QStringLiteral("History"))->trigger();
  QWidget* history = app->historyWindow();
  ASSERT_NE(history, nullptr);
  // Asked for from another window, "History" must give back the existing window: the pointer is
  // compared, so a second History window would fail here.
  itemNamed(*window, QStringLiteral("History"))->trigger();
  EXPECT_EQ(app->historyWindow(), history);
  itemNamed(*history, QStringLiteral("Settings\u2026"))->trigger();
  EXPECT_TRUE(app->settingsWindow() && app->settingsWindow()->isVisible());

  itemNamed(*sources, QStringLiteral("Close"))->trigger();
  // No event loop is running in the test, so the deletion posted by closing the window is carried
  // out by hand. Before this call sourcesWindow() could still return the closed window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(app->sourcesWindow(), nullptr);
  itemNamed(*window, QStringLiteral("Close"))->trigger();
  // Two main windows were open and one was closed, which leaves 1. No deletion has to be flushed
  // for this count, since closing already hides the window.
  EXPECT_EQ(mainWindows(), 1);

  itemNamed(*history, QStringLiteral("Quit Tolvane"))->trigger();
  // The command is checked through a counter, so choosing "Quit" does not end the test process.
  EXPECT_EQ(quitRequests, 1);
}

TEST_F(MenuBar, CopyTakesTheSelectionOfTheWindowsFocusedTextButNotOfAPasswordField) {
  QelMenuFocusedValues focused;
  QWidget* window = bareWindow(std::move(focused));
  auto* field = new QLineEdit(QStringLiteral("N123AB"), window);
  window->layout()->addWidget(field);
  window->show();
  window->activateWindow();
  field->setFocus();
  // Activation and focus arrive through window system events, so they have to be waited for. Copy
  // works on the focused text, and going on without focus would test nothing.
  ASSERT_TRUE(qelProcessEventsUntil([&] { return QApplication::focusWidget() == field; }, 5));
  field->selectAll();
  QAction* copy = itemNamed(*window, QStringLiteral("Copy"));
  QMenu* edit = menuOf(*window, "editMenu");
  // A known text on the clipboard makes "nothing was copied" visible: if it is still "before"
  // afterwards, Copy did not write.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));

  Q_EMIT edit->aboutToShow();
  EXPECT_TRUE(copy->isEnabled());
  copy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("N123AB"));

  field->setText(QStringLiteral("secret"));
  field->setEchoMode(QLineEdit::Password);
  // setText() clears the selection, so the text is selected again. That leaves the echo mode as
  // the reason for the refusal below; without this line Copy would be disabled merely because
  // nothing was selected.
  field->selectAll();
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  Q_EMIT edit->aboutToShow();
  EXPECT_FALSE(copy->isEnabled());
  copy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  window->close();
}

// Edit > Copy chosen by the keyboard (Alt+E, then Copy) acts on the field that had the focus
// before the menu bar took the keys, as the mouse's choice does.
TEST_F(MenuBar, CopyFromTheKeyboardTakesTheSelectionOfTheFieldFocusedBeforeTheMenuOpened) {
  QWidget* window = bareWindow(QelMenuFocusedValues{});
  auto* field = new QLineEdit(QStringLiteral("N123AB"), window);
  window->layout()->addWidget(field);
  window->show();
  ASSERT_TRUE(active(window));
  field->setFocus();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return QApplication::focusWidget() == field; }, 5));
  // The selection is made before the menu takes the keyboard, since Copy has to find it again in
  // this field after the focus has moved.
  field->selectAll();
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));

  QMenu* edit = menuOf(*window, "editMenu");
  // The key goes to the field, as it would from a user typing there, and reaches the bar through
  // the "&Edit" mnemonic. The popup opens through events, hence the wait.
  QTest::keyClick(field, Qt::Key_E, Qt::AltModifier);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return edit->isVisible(); }, 5));
  QAction* copy = itemNamed(*window, QStringLiteral("Copy"));
  EXPECT_TRUE(copy->isEnabled());
  // Return chooses the highlighted item, so "Copy" is highlighted explicitly and the test does not
  // depend on which item the menu starts with.
  edit->setActiveAction(copy);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(qelProcessEventsUntil([&] { return !edit->isVisible(); }, 5));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("N123AB"));
  window->close();
}

// With a track selected and no text selection, Copy (the menu item and Ctrl+C) puts the track's
// details on the clipboard as plain text; the decimal degrees take a point in every locale.
TEST_F(MenuBar, CopyPutsTheSelectedTracksDetailsOnTheClipboard) {
  QelMainWindow* window = openLoadedMainWindow();
  window->show();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return window->root()->mapRoot() != nullptr; }));
  QelMapRootView* root = window->root()->mapRoot();
  const QelNetworkConfig receiver = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
  world->setNetworkConfigs({receiver});
  // Read before the reports go in and before advance(2), so the time expected in the vessel's text
  // is when it was heard, not when it was copied.
  const QelDate heard = clock->now();

  // The flight field ends in a space. The first line of the copied text is expected to be
  // "RYR12AB" without it.
  QelWaypoint aircraft = readsb(R"({"hex":"4ca87c","flight":"RYR12AB ","lat":51.470022,"lon":-0.454296,)"
                                R"("alt_baro":20420,"gs":412.3,"track":271.2})");
  ASSERT_TRUE(aircraft.location);
  world->reports().ingest(aircraft, QelWorldSourceName::adsb, receiver);
  QelWaypoint vessel;
  // The vessel is assembled field by field where the aircraft goes through the readsb helper. Its
  // sender is also the id by which the test selects the track later.
  vessel.id = QelUuid::random().text();
  vessel.created = clock->now();
  vessel.sender = "244660000";
  vessel.callsign = "ZEEDIEP";  // as the AIS decoder names a vessel with a static report
  vessel.location = QelLocation{-33.856784, 151.215297};
  QelVessel record;
  record.name = "ZEEDIEP";
  vessel.vessel = record;
  world->reports().ingest(vessel, QelWorldSourceName::ais, receiver);
  advance(2);

  QAction* copy = itemNamed(*window, QStringLiteral("Copy"));
  QMenu* edit = menuOf(*window, "editMenu");
  ASSERT_TRUE(active(window));
  window->setFocus();
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  Q_EMIT edit->aboutToShow();
  EXPECT_FALSE(copy->isEnabled()) << "nothing selected, nothing to copy";
  // The hide signal completes the opening simulated above, so the key presses that follow happen
  // with the menu closed again.
  Q_EMIT edit->aboutToHide();
  QCoreApplication::processEvents();

  const auto copied = [&](const std::string& sender) {
    // Selects the track, resets the clipboard and presses Ctrl+C, in that order. A result of
    // "before" therefore means that the shortcut copied nothing, and text left by an earlier call
    // cannot pass for a new copy.
    root->controller().setSelectedTrackId(sender);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text().toStdString();
  };
  const std::string aircraftText = copied(aircraft.sender);
  EXPECT_EQ(aircraftText.substr(0, aircraftText.find('\n')), "RYR12AB") << aircraftText;
  EXPECT_NE(aircraftText.find("\nAircraft\n"), std::string::npos) << aircraftText;
  EXPECT_NE(aircraftText.find(coordinateText(51.470022, -0.454296)), std::string::npos) << aircraftText;
  EXPECT_NE(aircraftText.find("\n51.470022, -0.454296\n"), std::string::npos) << aircraftText;
  EXPECT_NE(aircraftText.find(" UTC"), std::string::npos) << aircraftText;

  // The whole layout is compared here: name, kind, formatted coordinates, decimal degrees and the
  // UTC time, one to a line with a newline at the end. The name occurs once although both the
  // callsign and the vessel record carry it.
  EXPECT_EQ(copied("244660000"),
            "ZEEDIEP\nVessel\n" + coordinateText(-33.856784, 151.215297) + "\n-33.856784, 151.215297\n" +
                utcDateTimeText(heard) + "\n");

  // The menu item says so too; a selection in a text wins over the track.
  Q_EMIT edit->aboutToShow();
  EXPECT_TRUE(copy->isEnabled());
  Q_EMIT edit->aboutToHide();
  root->controller().setSelectedTrackId(std::nullopt);
  // copied() sets the selection again, so this covers an id that belongs to no track: Copy must
  // leave the clipboard alone.
  EXPECT_EQ(copied("nobody"), "before");
}

TEST_F(MenuBar, AboutShowsTheShippedDataCreditsOnce) {
  QelMainWindow* window = app->openMainWindow();
  itemNamed(*window, QStringLiteral("About Tolvane"))->trigger();
  auto* about = qobject_cast<QelAboutDialog*>(app->aboutWindow());
  ASSERT_NE(about, nullptr);
  // Asking for the window again must return the open dialog, not a second one.
  EXPECT_EQ(app->openAboutWindow(), about);
  const QString credits = qelChild<QPlainTextEdit>(about, "credits")->toPlainText();
  EXPECT_TRUE(credits.contains(QStringLiteral("APRS device identification list by OH7LZB \u2014 CC BY-SA 2.0")))
      << credits.toStdString();
  EXPECT_TRUE(credits.contains(QStringLiteral("APRS symbol index by OH7LZB \u2014 CC BY-SA 4.0")));
  EXPECT_TRUE(credits.contains(QStringLiteral("OurAirports")));
  EXPECT_TRUE(credits.contains(QStringLiteral("Natural Earth")));
  qelSaveScreenshot(*about, QStringLiteral("about_window"));
}

TEST_F(MenuBar, PictureOfAMainWindowWithItsMapMenuOpen) {
  QelMainWindow* window = openLoadedMainWindow();
  // The root view carries a graphics effect while it fades in. Grabbing the window earlier would
  // put a half-transparent map into the picture.
  ASSERT_TRUE(qelProcessEventsUntil([&] { return !window->root()->mapRoot()->graphicsEffect(); }));  // faded in
  world->setSetting(Key::showTrails, false);
  QMenu* map = menuOf(*window, "mapMenu");
  QMenuBar* bar = window->menuBar();
  bar->setActiveAction(map->menuAction());
  // Activating the title does not open the menu in every environment, so it is popped up by hand
  // if needed, at the lower left corner of its title. popup() takes screen coordinates, hence the
  // mapping.
  if (!map->isVisible()) map->popup(bar->mapToGlobal(bar->actionGeometry(map->menuAction()).bottomLeft()));
  ASSERT_TRUE(qelProcessEventsUntil([&] { return map->isVisible(); }, 5));

  // The open menu is a window of its own; paint it over the window where it opened.
  QImage picture = window->grab().toImage();
  const QImage menu = map->grab().toImage();
  // The menu's top left corner goes from its own coordinates to the screen and from there into the
  // window, which gives the point where it has to be painted.
  const QPoint at = window->mapFromGlobal(map->mapToGlobal(QPoint(0, 0)));
  {
    // The inner scope ends the painter before the image is saved and examined.
    QPainter painter(&picture);
    painter.drawImage(at, menu);
  }
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
  QDir().mkpath(folder);
  picture.save(folder + QStringLiteral("/main_window_map_menu.png"));
  EXPECT_TRUE(qelHasDrawing(picture, QRect(at, menu.size())));
  // Only the corner has to lie inside the window; a menu longer than the window may still run past
  // its edge.
  EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(at));
  map->hide();
}

// --- Credits ---------------------------------------------------------------------------------

TEST(AboutCredits, ShippedNotesCondenseToOneLinePerLicensedItem) {
  const std::filesystem::path data(QEL_TEST_DATA_DIR);
  const auto files = QelAboutCredits::sourceFiles(data);
  // The test needs at least the two folders it looks up below, so it stops here when fewer files
  // are found.
  ASSERT_GE(files.size(), 2u);

  std::map<std::string, QelAboutCredits::Section> sections;
  for (const auto& file : files) {
    QFile in(QString::fromStdString(file.string()));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Keyed by the folder that holds the file, because the files share one name:
    // ".../aprs/SOURCES.md" is stored under "aprs". A folder without a file makes at() throw
    // below.
    sections[file.parent_path().filename().string()] = QelAboutCredits::condense(in.readAll().toStdString());
  }
  const QelAboutCredits::Section& aprs = sections.at("aprs");
  EXPECT_EQ(aprs.title, "APRS resource files");
  EXPECT_EQ(aprs.credits, (std::vector<QelAboutCredits::Credit>{
                              {"APRS device identification list by OH7LZB", "CC BY-SA 2.0"},
                              {"APRS symbol index by OH7LZB", "CC BY-SA 4.0"}}));

  const QelAboutCredits::Section& basemap = sections.at("basemap");
  EXPECT_EQ(basemap.title, "Base-map resource files");
  ASSERT_FALSE(basemap.credits.empty());
  bool ourAirports = false;
  for (const auto& credit : basemap.credits) {
    SCOPED_TRACE(credit.subject);
    EXPECT_NE(credit.licence.find("public domain"), std::string::npos) << credit.licence;
    EXPECT_LT(credit.subject.size() + credit.licence.size(), 200u);  // condensed, not the notes
    EXPECT_EQ(credit.subject.find('`'), std::string::npos);
    // The shipped files' folders mean nothing to a reader.
    EXPECT_EQ(credit.subject.find("/ "), std::string::npos);
    EXPECT_EQ(credit.licence.find("/ "), std::string::npos);
    // rfind() with position 0 can match only at the start, so this is a prefix test. The flag
    // stays true once one credit has matched.
    ourAirports = ourAirports || credit.subject.rfind("OurAirports", 0) == 0;
  }
  EXPECT_TRUE(ourAirports);
}

TEST(AboutCredits, NotesOfAnyShapeGiveCreditsOrNothingNeverGarbage) {
  using Credit = QelAboutCredits::Credit;
  struct Case {
    const char* name;
    std::string markdown;
    // The expected credits in order; an empty list means the notes must yield nothing, as opposed
    // to a credit with blank parts.
    std::vector<Credit> credits;
  };
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"no licence", "# T\n\nJust words.\n", {}},
      {"code and tables are not notes",
       "# T\n```\n- Source: X. Licence: MIT.\n```\n| a | Licence: B |\n\n- Source: Y (v1). Licence: CC0.\n",
       {{"Y", "CC0"}}},
      {"continuation lines and CRLF", "# T\r\n- Source: Z,\r\n  more. Licence: public\r\n  domain.\r\n",
       {{"Z", "public domain"}}},
      {"section heading names an unsourced item", "# T\n## Lakes\nFrom somewhere (licence: CC BY 4.0).\n",
       {{"Lakes", "CC BY 4.0"}}},
      {"no heading at all: the fallback title", "licence: X\n", {{"folder", "X"}}},
      {"duplicates once", "# T\n- Source: A. Licence: B.\n- Source: A. Licence: B.\n", {{"A", "B"}}},
      {"unterminated quote and bare words", "# T\n- credit \"open Licence\n- licence\n- license:;\n", {}},
      {"links and ticks", "# T\n- Source: [`data`](https://example.org). License: ODbL.\n", {{"data", "ODbL"}}},
      {"brackets that are no link", "# T\n- Source: [a] b [c](d). Licence: E.\n", {{"[a] b c", "E"}}},
      {"a folder's heading credits what it holds",
       "# T\n## Rings/ \u2014 first-level rings\n- What: rings. Licence: as Shapes/ (public domain).\n",
       {{"First-level rings", "public domain"}}},
      {"a heading that only looks like one", "# T\n## A/B \u2014 c\n- Licence: as X/ y (z).\n",
       {{"A/B \u2014 c", "as X/ y (z)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "folder" is the fallback title, used as the subject when the notes have no heading. The
    // other cases must not let it through.
    EXPECT_EQ(QelAboutCredits::condense(c.markdown, "folder").credits, c.credits);
  }
}

TEST(AboutCredits, MissingFolderGivesNoFilesAndTextSkipsEmptySections) {
  QTemporaryDir folder;
  // The temporary folder exists but "absent" inside it does not, and that must give an empty list,
  // not an exception. The next check covers a folder that exists and holds no notes.
  EXPECT_TRUE(QelAboutCredits::sourceFiles(folder.filePath(QStringLiteral("absent")).toStdString()).empty());
  EXPECT_EQ(QelAboutCredits::creditsText(folder.path().toStdString()), "");
  // The section without credits must vanish along with its title. The other two are separated by
  // one blank line, with none before the first or after the last.
  const std::string text = QelAboutCredits::text({{"Empty", {}}, {"A", {{"x", "y"}}}, {"B", {{"z", "w"}}}});
  EXPECT_EQ(text, "A\n\u2022 x \u2014 y\n\nB\n\u2022 z \u2014 w\n");
}

}  // namespace menu_bar_test

// A keyboard focus that can be seen: Tab draws the focus ring on the control it reaches in the
// map window's dock, in a sheet and in the Sources list, a click takes the focus without it; and
// the keys: Ctrl+F puts the caret into Traffic's search, the Add Receiver sheet opens in Host,
// Ctrl++ zooms in as Ctrl+= does, and Alt+Left goes back a Sources page; a stop in a scrolling
// sheet is scrolled into view.

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/map_menu_commands.h"
#include "app/menu_bar_factory.h"
#include "map/map_controller.h"
#include "map/view/map_view.h"
#include "tests/app/app_windows_fixture.h"
#include "tests/support/app_fixtures.h"
#include "ui/controls/dock_item.h"
#include "ui/controls/page_column.h"
#include "ui/controls/search_field.h"
#include "ui/main_window/map_root_view.h"
#include "ui/traffic/traffic_view.h"

namespace keyboard_focus_test {

class KeyboardFocus : public QelAppWindowsFixture {
 protected:
  QelMainWindow* openActiveMainWindow() {
    QelMainWindow* window = openLoadedMainWindow();
    EXPECT_TRUE(active(window));
    return window;
  }

  // Presses Tab in the active window until the focus is on a widget `reached` accepts, and tells
  // whether `surface` then looks different within that widget's frame than it did just before
  // the last press.
  static ::testing::AssertionResult tabDrawsFocus(QWidget& surface, const std::function<bool(QWidget*)>& reached,
                                                  const char* what) {
    for (int press = 0; press < 80; ++press) {
      QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
      const QImage before = surface.grab().toImage();
      QTest::keyClick(from, Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      if (!focus || !reached(focus)) continue;
      const QImage after = surface.grab().toImage();
      // The ring runs just outside the control (or just inside its edge for the map).
      const QRect frame =
          QRect(focus->mapTo(&surface, QPoint(0, 0)), focus->size()).adjusted(-4, -4, 4, 4) & surface.rect();
      const qreal ratio = after.devicePixelRatio();
      const QRect pixels(frame.topLeft() * ratio, frame.size() * ratio);
      // A focus indicator needs 3:1 against what it covers (WCAG 2.1, 1.4.11): its strongest pixel.
      double strongest = 0;
      for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
          if (before.pixel(x, y) != after.pixel(x, y))
            strongest = std::max(strongest, qelContrastRatio(before.pixelColor(x, y), after.pixelColor(x, y)));
      after.save(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/focus_") +
                 QString::fromLatin1(what) + QStringLiteral(".png"));
      if (strongest == 0) return ::testing::AssertionFailure() << what << ": nothing changed where the focus went";
      if (strongest < 3) return ::testing::AssertionFailure() << what << ": the ring's contrast is " << strongest << ":1";
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << what << ": Tab never reached it";
  }

  // The ring runs round the widget, drawn by a sibling stacked over it, and the parent cuts none of it.
  static bool showsRing(QWidget* widget) {
    if (!widget || !widget->parentWidget()) return false;
    auto* ring = widget->parentWidget()->findChild<QWidget*>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
    return ring && ring->isVisible() && ring->geometry().contains(widget->geometry()) &&
           widget->parentWidget()->rect().contains(ring->geometry());
  }
};

TEST_F(KeyboardFocus, TabDrawsTheFocusInTheDockASheetAndTheSourcesListAndAClickDoesNot) {
  QelMainWindow* window = openActiveMainWindow();
  auto* dock = window->findChild<QelMapDock*>();
  EXPECT_TRUE(tabDrawsFocus(*dock, [](QWidget* focus) { return qobject_cast<QelDockItem*>(focus); }, "dock"));
  EXPECT_TRUE(showsRing(QApplication::focusWidget()));

  // The Add Receiver sheet opens with the caret in Host, the focus not drawn until Tab moves it.
  app->requestSources(QelMapRootView::SourcesRequest::addReceiver, window);
  QelSourcesView* view = app->sourcesWindow()->findChild<QelSourcesView*>();
  QelReceiverEditor* sheet = sheetOn(app->sourcesWindow());
  ASSERT_NE(sheet, nullptr);
  // It comes up active on its own, as the window in front.
  ASSERT_TRUE(qelProcessEventsUntil([sheet] { return QApplication::activeWindow() == sheet; }));
  EXPECT_TRUE(qelProcessEventsUntil([] {
    return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QStringLiteral("Host");
  }));
  EXPECT_FALSE(showsRing(QApplication::focusWidget()));
  EXPECT_TRUE(tabDrawsFocus(*sheet, [sheet](QWidget* focus) { return focus->window() == sheet; }, "sheet"));

  // A click takes the focus without drawing it.
  auto* host = sheet->findChild<QLineEdit*>(QStringLiteral("Host"));
  QTest::mouseClick(host, Qt::LeftButton);
  EXPECT_TRUE(host->hasFocus());
  EXPECT_FALSE(sheet->testAttribute(Qt::WA_KeyboardFocusChange));
  EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("focusRing")), nullptr);
  sheet->reject();

  // The Sources list, with a receiver's card in it.
  QelNetworkConfig roof = source(QelNetworkConfigType::adsbTcp, "Roof", 30047);
  roof.host = "roof.local";
  world->sourceEdits().saveSource(roof);
  QWidget* sources = app->sourcesWindow();
  ASSERT_TRUE(active(sources));
  EXPECT_TRUE(tabDrawsFocus(
      *sources,
      [view](QWidget* focus) { return view->root()->isAncestorOf(focus) && qobject_cast<QAbstractButton*>(focus); },
      "sources_list"));
}

// The ring stands out 3:1 from what it covers on every surface the map window shows it on: the
// dock, a map control, an amber button on a card and the map itself, in both appearances.
TEST_F(KeyboardFocus, TheRingStandsOutOnEverySurfaceInBothAppearances) {
  const QelRestoredPalette restore;
  const QPalette light = restore.palette;
  QelMainWindow* window = openActiveMainWindow();
  for (const auto& [appearance, palette] : {std::pair{"light", light}, std::pair{"dark", qelDarkTestPalette()}}) {
    SCOPED_TRACE(appearance);
    QApplication::setPalette(palette);  // a live change of the desktop's appearance
    QCoreApplication::processEvents();
    const std::string tag = appearance;
    const auto named = [](const char* name) {
      return [name](QWidget* focus) { return focus->objectName() == QLatin1String(name); };
    };
    const auto amber = [](QWidget* focus) {
      auto* button = qobject_cast<QAbstractButton*>(focus);
      return button && button->text() == QStringLiteral("Add Receiver");
    };
    EXPECT_TRUE(tabDrawsFocus(*window, [](QWidget* focus) { return qobject_cast<QelDockItem*>(focus); },
                              ("ring_dock_" + tag).c_str()));
    EXPECT_TRUE(tabDrawsFocus(*window, named("zoomInButton"), ("ring_zoom_" + tag).c_str()));
    EXPECT_TRUE(tabDrawsFocus(*window, amber, ("ring_amber_" + tag).c_str()));
    QelMapView* map = window->root()->mapRoot()->mapView();
    EXPECT_TRUE(tabDrawsFocus(*window, [map](QWidget* focus) { return focus == map; }, ("ring_map_" + tag).c_str()));
  }
}

TEST_F(KeyboardFocus, KeysForTrafficsSearchZoomingInAndGoingBack) {
  QelMainWindow* window = openActiveMainWindow();
  QelMapController* controller = window->mapController();
  ASSERT_NE(controller, nullptr);

  QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(controller->panel(), QelMapController::Panel::traffic);
  auto* caret = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(caret, nullptr);
  auto* search = qobject_cast<QelSearchField*>(caret->parentWidget());
  ASSERT_NE(search, nullptr);
  EXPECT_NE(qobject_cast<QelTrafficView*>(search->parentWidget()) ? search : nullptr, nullptr);
  EXPECT_TRUE(showsRing(search));  // reached by a key
  controller->setPanel(std::nullopt);

  QelMapCommands* commands = QelMenuBarFactory::mapCommands(*window->menuBar());
  ASSERT_NE(commands, nullptr);
  QSignalSpy zoomedIn(commands->zoomIn(), &QAction::triggered);
  ASSERT_TRUE(active(window));
  QTest::keyClick(window, Qt::Key_Equal, Qt::ControlModifier);
  QTest::keyClick(window, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(zoomedIn.count(), 2);

  QelNetworkConfig roof = source(QelNetworkConfigType::adsbTcp, "Roof", 30047);
  roof.host = "roof.local";
  world->sourceEdits().saveSource(roof);
  QWidget* sources = app->openSourcesWindow(window);
  auto* view = sources->findChild<QelSourcesView*>();
  view->push(QelSourceRoute::receiver("tcp:roof.local"));
  ASSERT_EQ(view->path().size(), 1u);
  ASSERT_TRUE(active(sources));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sources, Qt::Key_Left, Qt::AltModifier);
  EXPECT_TRUE(view->path().empty());
}

// Every Tab stop of the Add Receiver sheet at its smallest size is scrolled into view as it takes
// the focus, the picker at the top of its form too when Tab comes round from the buttons under it.
TEST_F(KeyboardFocus, EveryStopOfTheAddReceiverSheetIsScrolledIntoView) {
  QelMainWindow* window = openActiveMainWindow();
  app->requestSources(QelMapRootView::SourcesRequest::addReceiver, window);
  QelReceiverEditor* sheet = sheetOn(app->sourcesWindow());
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(qelProcessEventsUntil([sheet] { return QApplication::activeWindow() == sheet; }));
  sheet->resize(sheet->minimumSize());
  QCoreApplication::processEvents();
  auto* column = sheet->findChild<QelPageColumn*>();
  ASSERT_NE(column, nullptr);
  ASSERT_GT(column->widget()->height(), column->viewport()->height()) << "the form scrolls at the sheet's smallest size";
  bool pickerReached = false;
  for (int press = 0; press < 40; ++press) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Tab);
    QCoreApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    if (!column->widget()->isAncestorOf(focus)) continue;
    const QRect frame(focus->mapTo(column->viewport(), QPoint(0, 0)), focus->size());
    EXPECT_TRUE(column->viewport()->rect().contains(frame))
        << focus->objectName().toStdString() << " at " << frame.y() << ".." << frame.bottom() << " in a viewport "
        << column->viewport()->height() << " px high";
    pickerReached = pickerReached || focus->objectName() == QStringLiteral("Network");
  }
  EXPECT_TRUE(pickerReached);
}

// The map is a Tab stop with its ring drawn inside its edge; once it has the focus the arrows
// pan it by a step, Page Up/Down and +/− zoom it as its buttons do, Escape clears the selection,
// and F11 takes the window to full screen and back.
TEST_F(KeyboardFocus, TheMapTakesTheFocusByTabAndItsKeysMoveTheCamera) {
  QelMainWindow* window = openActiveMainWindow();
  QelMapView* map = window->root()->mapRoot()->mapView();
  ASSERT_NE(map, nullptr);
  map->setReduceMotion(true);  // a zoom jumps to its camera
  EXPECT_TRUE(tabDrawsFocus(*window, [map](QWidget* focus) { return focus == map; }, "map"));
  EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("focusRing")), nullptr) << "the map draws its own ring";

  map->setCamera(4, QPointF(1000, 1000));
  const double stepX = map->width() * QelMapView::kKeyPanShare;
  const double stepY = map->height() * QelMapView::kKeyPanShare;
  const struct {
    Qt::Key key;
    double zoom;
    QPointF moved;  // of the offset, when the zoom stays
  } keys[] = {
      {Qt::Key_Left, 4, {-stepX, 0}}, {Qt::Key_Right, 4, {stepX, 0}}, {Qt::Key_Up, 4, {0, -stepY}},
      {Qt::Key_Down, 4, {0, stepY}},  {Qt::Key_PageUp, 8, {}},        {Qt::Key_Plus, 16, {}},
      {Qt::Key_PageDown, 8, {}},      {Qt::Key_Minus, 4, {}},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(QKeySequence(k.key).toString().toStdString());
    const QPointF before = map->offset();
    QTest::keyClick(map, k.key);
    EXPECT_DOUBLE_EQ(map->zoom(), k.zoom);
    if (k.moved != QPointF()) {
      EXPECT_DOUBLE_EQ(map->offset().x() - before.x(), k.moved.x());
      EXPECT_DOUBLE_EQ(map->offset().y() - before.y(), k.moved.y());
    }
  }
  QelMapController* controller = window->mapController();
  controller->setSelectedTrackId(std::string("4CA87C"));
  QTest::keyClick(map, Qt::Key_Escape);
  EXPECT_EQ(controller->selectedTrackId(), std::nullopt);

  QTest::keyClick(map, Qt::Key_F11);
  EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
  QTest::keyClick(map, Qt::Key_F11);
  EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
}

}  // namespace keyboard_focus_test

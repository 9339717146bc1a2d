// A keyboard focus that can be seen: Tab draws the focus ring on the control it reaches in the
// map window's dock, in a sheet and in the Sources list, a click takes the focus without it, and at
// every stop of every window the ring stands out from what it covers; and the keys: Ctrl+F puts the caret into Traffic's search, the Add Receiver sheet opens in Host,
// Ctrl++ zooms in as Ctrl+= does, and Alt+Left goes back a Sources page; a stop in a scrolling
// sheet is scrolled into view.

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/history_view.h"
#include "app/map_menu_commands.h"
#include "app/menu_bar_factory.h"
#include "history/qt/history.h"
#include "map/map_controller.h"
#include "map/view/map_view.h"
#include "tests/app/app_windows_fixture.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/history_fixtures.h"
#include "ui/controls/dock_item.h"
#include "ui/controls/focus_ring.h"
#include "ui/controls/page_column.h"
#include "ui/controls/search_field.h"
#include "ui/history/result_row.h"
#include "ui/history/search_filters.h"
#include "ui/history/search_view.h"
#include "ui/history/timeline.h"
#include "ui/main_window/card_fade_effect.h"
#include "ui/main_window/map_root_view.h"
#include "ui/theme/theme.h"
#include "ui/traffic/traffic_view.h"

namespace keyboard_focus_test {

class KeyboardFocus : public QelAppWindowsFixture {
 protected:
  QelMainWindow* openActiveMainWindow() {
    QelMainWindow* window = openLoadedMainWindow();
    EXPECT_TRUE(active(window));
    return window;
  }

  // Records `flights` aircraft of `points` positions each, the first 40 minutes ago, from a
  // receiver it sets as the world's one source, which it returns.
  QelNetworkConfig recordSightings(int flights, int points) {
    EXPECT_TRUE(qelProcessEventsUntil([&] { return history->isOpened() && history->status().isRecording(); }));
    QelNetworkConfig roof = source(QelNetworkConfigType::adsbTcp, "Roof", 30003);
    roof.id = history_fixtures::radioConfig();
    roof.host = "roof.local";
    world->setNetworkConfigs({roof});
    std::vector<QelHistoryReport> reports;
    const int64_t t0 = clock->now().unixMillis() - 40 * 60000;
    for (int flight = 0; flight < flights; ++flight)
      for (int i = 0; i < points; ++i)
        reports.push_back(history_fixtures::aircraft("4CA8" + std::to_string(10 + flight), t0 + i * 30000,
                                                     50.0 + 0.1 * flight, 8.0 + 0.01 * i, 3000));
    recordInHistory(reports);
    return roof;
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

  // How the ring at the focused control stands out from what it covers, over the whole ring: each
  // pixel the ring's overlay paints whole in the ring's colour along its straight sides, against the
  // same window drawn without the ring (its overlay hidden, the window showing no keyboard focus);
  // the weakest, so that a stretch of ring over a frame line or an amber edge counts as much as the
  // rest. A control that draws its ring itself (no overlay) is measured the same way, by the weakest
  // of the pixels that changed to the ring's colour. 0 when no pixel shows the ring.
  static double ringContrast() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return 0;
    QWidget& window = *focus->window();
    QRect frame = QRect(focus->mapTo(&window, QPoint(0, 0)), focus->size()).adjusted(-4, -4, 4, 4);
    QWidget* overlay = nullptr;
    for (QWidget* ring : window.findChildren<QWidget*>(QStringLiteral("focusRing")))
      if (ring->isVisible()) overlay = ring;
    QRect band;  // the overlay, in the grabbed frame's pixels
    if (overlay) {
      band = QRect(overlay->mapTo(&window, QPoint(0, 0)), overlay->size());
      frame |= band;
    }
    frame &= window.rect();
    band.translate(-frame.topLeft());
    const QImage ringed = window.grab(frame).toImage();
    if (overlay) overlay->hide();
    window.setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage bare = window.grab(frame).toImage();
    window.setAttribute(Qt::WA_KeyboardFocusChange, true);
    if (overlay) overlay->show();
    const int width = std::min(ringed.width(), bare.width()), height = std::min(ringed.height(), bare.height());
    const QColor tint = QelTheme::focusRingTint.resolved(
        QelFocusRing::surfaceBeneath(overlay ? *overlay->parentWidget() : *focus));
    const auto isRing = [&tint](const QColor& color) {
      return std::abs(color.red() - tint.red()) <= 8 && std::abs(color.green() - tint.green()) <= 8 &&
             std::abs(color.blue() - tint.blue()) <= 8;
    };
    std::optional<double> weakest;
    const auto measure = [&](int x, int y) {
      if (!isRing(ringed.pixelColor(x, y))) return;
      const double contrast = qelContrastRatio(ringed.pixelColor(x, y), bare.pixelColor(x, y));
      weakest = std::min(weakest.value_or(contrast), contrast);
    };
    if (!overlay) {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          if (ringed.pixel(x, y) != bare.pixel(x, y)) measure(x, y);
      return weakest.value_or(0);
    }
    // The ring lies in the overlay's outer two pixels (over the control's own edge where the window
    // leaves it no room round it); its corners are rounded, its sides straight from a corner's
    // radius on.
    const int corner = std::min(band.height() / 2, int(QelFocusRing::kDefaultRadius) + QelFocusRing::kOutset + 8);
    const auto onSide = [&](int x, int y) {
      const bool top = y >= band.top() && y < band.top() + 2, bottom = y <= band.bottom() && y > band.bottom() - 2;
      const bool left = x >= band.left() && x < band.left() + 2, right = x <= band.right() && x > band.right() - 2;
      const bool acrossX = x >= band.left() + corner && x <= band.right() - corner;
      const bool acrossY = y >= band.top() + corner && y <= band.bottom() - corner;
      return ((top || bottom) && acrossX) || ((left || right) && acrossY);
    };
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (onSide(x, y)) measure(x, y);
    return weakest.value_or(0);
  }

  // Goes round `window` by Tab until the focus comes back to where it began (or leaves the
  // window), and names every stop whose ring stands out less than 3:1 from what it covers (a
  // focus indicator's least contrast, WCAG 2.1, 1.4.11). Returns the number of stops.
  static int walkRings(QWidget& window, const std::string& tag, std::vector<std::string>& faint) {
    // Cards fade in and out as the window opens and panels change, and a map draws its layers anew
    // off the GUI thread after an appearance changes: a ring measured before they are done is set
    // against a card drawn half-way, or against the map's new picture arriving between the grabs.
    EXPECT_TRUE(qelProcessEventsUntil([&window] {
      for (const auto* fade : window.findChildren<QelCardFadeEffect*>()) {
        const auto* card = qobject_cast<const QWidget*>(fade->parent());
        if (card && card->isVisible() && fade->opacity() < 1) return false;
      }
      for (const auto* map : window.findChildren<QelMapView*>())
        if (map->isVisible() && map->isDrawingLayers()) return false;
      return true;
    })) << tag << ": a card is still fading or a map still drawing";
    std::vector<QWidget*> stops;
    for (int press = 0; press < 80; ++press) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      if (!focus || focus->window() != &window) break;
      if (std::find(stops.begin(), stops.end(), focus) != stops.end()) break;
      stops.push_back(focus);
      if (const double contrast = ringContrast(); contrast < 3) {
        faint.push_back(tag + ": " + focus->metaObject()->className() + " \"" + focus->objectName().toStdString() +
                        "\" " + std::to_string(contrast));
        qelSaveScreenshot(window, QStringLiteral("faint_ring_%1_%2").arg(QString::fromStdString(tag)).arg(stops.size()));
      }
    }
    return int(stops.size());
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

// The same measure at every Tab stop of every window, in both appearances: the main window, the
// Sources list, the Add Receiver sheet, Settings and the History window with sightings in it.
// Controls styled see-through (chips, a list on a card, the sheet's picker) show the surface round
// them, which the ring is chosen for.
TEST_F(KeyboardFocus, EveryStopsRingStandsOutInEveryWindowInBothAppearances) {
  const QelRestoredPalette restore;
  const QPalette light = restore.palette;
  QelMainWindow* window = openActiveMainWindow();
  const QelNetworkConfig roof = recordSightings(3, 3);
  // A track for Traffic's list.
  const QelWaypoint aircraft = readsb(R"({"hex":"4ca87c","flight":"RYR12AB ","lat":51.47,"lon":-0.45,"alt_baro":20420})");
  world->reports().ingest(aircraft, QelWorldSourceName::adsb, roof);
  advance(2);

  std::vector<std::string> faint;
  for (const auto& [appearance, palette] : {std::pair{"light", light}, std::pair{"dark", qelDarkTestPalette()}}) {
    QApplication::setPalette(palette);  // a live change of the desktop's appearance
    QCoreApplication::processEvents();
    const std::string tag = appearance;
    ASSERT_TRUE(active(window));
    EXPECT_GE(walkRings(*window, "main_" + tag, faint), 6);

    // A message box, whose default button Fusion frames in the highlight.
    window->root()->mapRoot()->confirmClearMap();
    auto* box = window->findChild<QMessageBox*>(QStringLiteral("clearMapConfirmation"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(qelProcessEventsUntil([box] { return QApplication::activeWindow() == box; }));
    EXPECT_GE(walkRings(*box, "message_box_" + tag, faint), 2);
    box->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(active(window));

    // Traffic's list, with its search and its rows.
    window->mapController()->setPanel(QelMapController::Panel::traffic);
    // The welcome card makes way for the panel.
    ASSERT_TRUE(qelProcessEventsUntil([window] {
      auto* card = window->findChild<QWidget*>(QStringLiteral("addReceiverButton"));
      return !card || !card->isVisible();
    }));
    EXPECT_GE(walkRings(*window, "traffic_" + tag, faint), 2);
    window->mapController()->setPanel(std::nullopt);

    QWidget* sources = app->openSourcesWindow(window);
    ASSERT_TRUE(active(sources));
    EXPECT_GE(walkRings(*sources, "sources_" + tag, faint), 2);
    app->requestSources(QelMapRootView::SourcesRequest::addReceiver, window);
    QelReceiverEditor* sheet = sheetOn(sources);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(qelProcessEventsUntil([sheet] { return QApplication::activeWindow() == sheet; }));
    EXPECT_GE(walkRings(*sheet, "sheet_" + tag, faint), 4);
    sheet->reject();
    sources->close();

    QWidget* settingsWindow = app->openSettingsWindow(window);
    ASSERT_TRUE(active(settingsWindow));
    EXPECT_GE(walkRings(*settingsWindow, "settings_" + tag, faint), 4);
    settingsWindow->close();

    QWidget* historyWindow = app->openHistoryWindow();
    ASSERT_TRUE(active(historyWindow));
    auto* search = historyWindow->findChild<QelHistorySearchView*>();
    ASSERT_NE(search, nullptr);
    auto* view = historyWindow->findChild<QelHistoryView*>();
    ASSERT_TRUE(qelProcessEventsUntil([&] { return view && view->isVisible(); }));
    view->session().search().setRange(QelHistorySearchModel::Range::all);
    ASSERT_TRUE(qelProcessEventsUntil([&] { return search->listRows().size() >= 3; }));
    EXPECT_GE(walkRings(*historyWindow, "history_" + tag, faint), 10);
    historyWindow->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  for (const std::string& stop : faint) ADD_FAILURE() << stop << ":1";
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

// The History window by keyboard: it opens with the caret in its search field; Tab reaches every
// control and draws its ring (the list of sightings is one stop, its rows reached by the arrows);
// focusing the map draws its ring inside it and leaves the map, its buttons and the replay bar on
// screen; Shift+Tab goes back through the same stops.
TEST_F(KeyboardFocus, TheHistoryWindowByKeyboard) {
  openActiveMainWindow();
  const int64_t t0 = clock->now().unixMillis() - 40 * 60000;
  recordSightings(30, 5);  // more rows than the list shows at once

  QWidget* window = app->openHistoryWindow();
  ASSERT_TRUE(active(window));
  auto* search = window->findChild<QelHistorySearchView*>();
  ASSERT_NE(search, nullptr);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return QApplication::focusWidget() == window->findChild<QLineEdit*>(QStringLiteral("searchField")); }))
      << "typing goes to the search at once";
  auto* view = window->findChild<QelHistoryView*>();
  ASSERT_NE(view, nullptr);
  view->session().search().setRange(QelHistorySearchModel::Range::all);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return search->listRows().size() >= 30; }))
      << (view->session().search().result() ? view->session().search().result()->sightings.size() : 999);
  // Back from the newest moment, so that play and forward can be pressed.
  QelHistoryPlayer& player = view->session().player();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return player.newest() > t0; }));
  player.setTime(player.newest() - 10 * 60000);
  auto* splitter = window->findChild<QSplitter*>();
  ASSERT_NE(splitter, nullptr);
  const int panes = splitter->count();
  auto* map = window->findChild<QelMapView*>(QStringLiteral("historyMap"));
  ASSERT_NE(map, nullptr);

  const auto ringed = [](QWidget* focus) {
    if (focus->property("qelDrawsOwnFocusRing").toBool()) return true;
    for (QWidget* host : {focus->parentWidget(), focus})
      if (auto* ring = host ? host->findChild<QWidget*>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly) : nullptr)
        if (ring->isVisible()) return true;
    return false;
  };
  // Goes round with `key` until the focus is back in the field, noting every stop.
  const auto roundTrip = [&](Qt::Key key) {
    std::vector<QWidget*> stops;
    for (int press = 0; press < 80; ++press) {
      QTest::keyClick(QApplication::focusWidget(), key);
      QWidget* focus = QApplication::focusWidget();
      if (!focus || focus->objectName() == QStringLiteral("searchField")) break;
      stops.push_back(focus);
      EXPECT_TRUE(ringed(focus)) << focus->metaObject()->className() << " " << focus->objectName().toStdString()
                                 << " takes the focus with no ring";
      EXPECT_EQ(splitter->count(), panes) << "the ring adds no pane";
      EXPECT_TRUE(map->isVisible());
      if (focus == map && key == Qt::Key_Tab) qelSaveScreenshot(*window, QStringLiteral("focus_history_map"));
    }
    return stops;
  };
  const std::vector<QWidget*> forward = roundTrip(Qt::Key_Tab);
  const auto count = [&](const std::function<bool(QWidget*)>& is) {
    return std::count_if(forward.begin(), forward.end(), is);
  };
  const std::vector<QAbstractButton*> rows = search->listRows();
  EXPECT_EQ(count([&](QWidget* w) { return std::find(rows.begin(), rows.end(), w) != rows.end(); }), 1)
      << "the list is one stop";
  EXPECT_EQ(count([&](QWidget* w) { return w == map; }), 1);
  auto* filters = window->findChild<QelHistorySearchFilters*>();
  ASSERT_NE(filters, nullptr);
  EXPECT_GE(count([&](QWidget* w) { return filters->isAncestorOf(w); }), 4) << "Today, All Kinds, All Sources, In View";
  auto* timeline = window->findChild<QelHistoryTimeline*>(QStringLiteral("historyTimeline"));
  ASSERT_NE(timeline, nullptr);
  EXPECT_GE(count([&](QWidget* w) { return timeline->isAncestorOf(w); }), 6) << "back, play, forward, speed, trail, time";
  // The list comes where it stands: after the filters, before the map.
  const auto at = [&](QWidget* w) { return std::find(forward.begin(), forward.end(), w) - forward.begin(); };
  const auto row = std::find_if(forward.begin(), forward.end(), [&](QWidget* w) { return qobject_cast<QelHistoryResultRow*>(w); });
  ASSERT_NE(row, forward.end());
  EXPECT_LT(row - forward.begin(), at(map));
  EXPECT_EQ(roundTrip(Qt::Key_Backtab).size(), forward.size());

  // In the list the arrows move from row to row, and Tab leaves it from the row it reached.
  rows.front()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(rows.front(), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), rows[1]);
  QTest::keyClick(rows[1], Qt::Key_End);
  EXPECT_EQ(QApplication::focusWidget(), rows.back());
  // Scrolled to, whole, its ring too.
  QScrollArea* list = nullptr;
  for (QWidget* up = rows.back(); up && !list; up = up->parentWidget()) list = qobject_cast<QScrollArea*>(up);
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->widget()->height(), list->viewport()->height()) << "the list scrolls";
  const QRect last = QRect(rows.back()->mapTo(list->viewport(), QPoint(0, 0)), rows.back()->size())
                         .adjusted(0, -QelFocusRing::kOutset, 0, QelFocusRing::kOutset);
  EXPECT_TRUE(list->viewport()->rect().contains(last))
      << last.y() << ".." << last.bottom() << " in a viewport " << list->viewport()->height() << " px high";
  QTest::keyClick(rows.back(), Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), rows[rows.size() - 2]);
  EXPECT_EQ(rows[rows.size() - 2]->focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(rows.front()->focusPolicy(), Qt::ClickFocus);
}

}  // namespace keyboard_focus_test

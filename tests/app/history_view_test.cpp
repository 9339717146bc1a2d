// The History window's view over a real history file and a loaded base map: the keys (a held
// Space does not toggle again, arrows step and may repeat, Shift steps ten minutes and clamps at
// the newest time), the day browser's choice, the map opening on the whole world, the visible
// area from the camera, the banner, the map filter from the world, a screenshot replaying a
// recorded day, and the card that slides in and out with its sighting and fits its column with
// all its actions.

#include "app/history_view.h"

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

#include <cmath>

#include "app/history_camera_watcher.h"
#include "history/qt/history.h"
#include "history/qt/replay/history_facade_access.h"
#include "map/view/map_view.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/history_fixtures.h"
#include "tests/support/world_fixtures.h"
#include "ui/controls/capsule_button.h"
#include "ui/history/search_view.h"
#include "ui/history/timeline.h"
#include "ui/inspector/inspector_action_row.h"
#include "ui/inspector/track_inspector.h"
#include "ui/main_window/card_transition.h"
#include "ui/main_window/inspector_card.h"
#include "world/world.h"

namespace history_view_test {

constexpr int64_t kMinute = 60000;

class HistoryWindow : public ::testing::Test, public QelWidgetsTestApplication, public QelWorldFixture {
 protected:
  HistoryWindow() {
    QelNetworkConfig roof = source(QelNetworkConfigType::adsbTcp, "Roof", 30003);
    roof.id = history_fixtures::radioConfig();
    makeWorld(true, true);
    world->setNetworkConfigs({roof});
  }

  void load() {
    setUp();
    ASSERT_TRUE(qelProcessEventsUntil([&] { return world->isLoaded(); }));
    ASSERT_TRUE(qelProcessEventsUntil([&] { return history->isOpened() && history->status().isRecording(); }));
  }
  // Records reports and has the batch written.
  void record(const std::vector<QelHistoryReport>& reports) { recordInHistory(reports); }
  std::unique_ptr<QelHistoryView> makeView() {
    auto view = std::make_unique<QelHistoryView>(*world, std::make_unique<QelHistoryFacadeAccess>(*history, clock));
    view->resize(1100, 700);
    return view;
  }
  static void key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = {}, bool repeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), repeat);
    QCoreApplication::sendEvent(target, &press);
  }
  int64_t now() const { return clock->now().unixMillis(); }
  // Five flights of twenty minutes from `t0`, with callsigns.
  void recordFlights(int64_t t0) {
    std::vector<QelHistoryReport> reports;
    const struct {
      const char* sender;
      double lat, lon, dlat, dlon;
    } flights[] = {{"3C6444", 49.6, 7.4, 0.02, 0.03},   {"4B1805", 50.9, 9.3, -0.015, -0.02},
                   {"A1B2C3", 50.2, 7.1, 0.005, 0.045}, {"400A1B", 51.2, 8.2, -0.03, 0.004},
                   {"3D11E1", 49.8, 9.4, 0.012, -0.035}};
    for (const auto& f : flights)
      for (int i = 0; i < 40; ++i) {
        auto r = history_fixtures::aircraft(f.sender, t0 + i * 30000, f.lat + i * f.dlat, f.lon + i * f.dlon,
                                            3000 + 200 * i);
        if (i == 0) {
          QelTrack track = history_fixtures::track("adsb", f.sender, r.time.unixMillis());
          track.callsign = std::string("TLV") + std::to_string(100 + reports.size() / 40);
          r.record = history_fixtures::record(std::move(track));
        }
        reports.push_back(r);
      }
    record(reports);
  }
  // The sightings of the whole history, once the search has them.
  std::vector<QelHistorySighting> allSightings(QelHistorySession& session, size_t count) {
    session.search().setRange(QelHistorySearchModel::Range::all);
    const bool found = qelProcessEventsUntil([&] {
      return session.search().result() && session.search().result()->sightings.size() == count;
    });
    return found ? session.search().result()->sightings : std::vector<QelHistorySighting>{};
  }
};

TEST(HistoryViewRules, AreasBannersAndDays) {
  QelMercatorProjection projection;
  QelMapCamera camera;
  EXPECT_FALSE(QelHistoryCameraWatcher::visibleArea(camera, projection));  // no size yet

  const QelHistoryStatus paused = QelHistoryStatus::paused("The disk is full");
  EXPECT_EQ(QelHistoryView::bannerText(false, paused),
            QStringLiteral("Record History is off: only the last six hours are kept"));
  EXPECT_EQ(QelHistoryView::bannerText(true, paused), QStringLiteral("The disk is full"));
  EXPECT_FALSE(QelHistoryView::bannerText(true, QelHistoryStatus::recording()));
  EXPECT_FALSE(QelHistoryView::bannerText(true, QelHistoryStatus::closed()));

  const QelHistoryDay day{1000 * kMinute, 2440 * kMinute, 3};
  EXPECT_EQ(QelHistoryView::dayTime(day, 5000 * kMinute), day.start + 720 * kMinute);  // over: its noon
  EXPECT_EQ(QelHistoryView::dayTime(day, day.end), day.start + 720 * kMinute);        // ends now: over
  EXPECT_EQ(QelHistoryView::dayTime(day, 2000 * kMinute), 1990 * kMinute);            // today: ten minutes ago
}

TEST_F(HistoryWindow, KeysStepAndToggleAndAHeldSpaceDoesNotRepeat) {
  load();
  auto view = makeView();
  view->show();
  QelHistoryPlayer& player = view->session().player();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return player.newest() == now(); }));
  QWidget* pane = qelChild<QWidget>(view, "historyMapPane");
  const int64_t start = player.time();
  ASSERT_EQ(start, player.newest() - 10 * kMinute);

  key(pane, Qt::Key_Space);
  EXPECT_TRUE(player.isPlaying());
  for (int i = 0; i < 3; ++i) key(pane, Qt::Key_Space, {}, true);  // held: no toggling
  EXPECT_TRUE(player.isPlaying());
  key(pane, Qt::Key_Space);
  EXPECT_FALSE(player.isPlaying());

  const int64_t t = player.time();
  key(pane, Qt::Key_Left, {}, true);  // arrows may repeat
  EXPECT_EQ(player.time(), t - kMinute);
  key(pane, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(player.time(), t - 11 * kMinute);
  key(pane, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(player.time(), t - kMinute);
  // A held Right Arrow at the newest time leaves it there, paused.
  key(pane, Qt::Key_Space);
  for (int i = 0; i < 5; ++i) key(pane, Qt::Key_Right, Qt::ShiftModifier, true);
  EXPECT_EQ(player.time(), player.newest());
  EXPECT_FALSE(player.isPlaying());
  EXPECT_TRUE(qelChild<QAbstractButton>(qelChild<QelHistoryTimeline>(view, "historyTimeline"), "liveMarker")->isVisible());
  EXPECT_FALSE(qelChild<QAbstractButton>(qelChild<QelHistoryTimeline>(view, "historyTimeline"), "playButton")->isEnabled());
}

TEST_F(HistoryWindow, ShowsTheBannerTheFilterAndTheVisibleArea) {
  load();
  auto view = makeView();
  view->show();
  EXPECT_EQ(view->banner(), nullptr);
  history->setRecordHistory(false);
  ASSERT_NE(view->banner(), nullptr);
  EXPECT_EQ(view->banner()->text(), QStringLiteral("Record History is off: only the last six hours are kept"));
  history->setRecordHistory(true);
  EXPECT_EQ(view->banner(), nullptr);

  // Hiding a source or internet tracks changes the replayed map's filter at once.
  auto configs = world->networkConfigs();
  configs.front().visible = false;
  world->setNetworkConfigs(configs);
  world->setSetting(QelWorldSettings::Key::showInternet, false);
  EXPECT_EQ(view->session().player().mapFilter().hiddenConfigs.count(history_fixtures::radioConfig()), 1u);
  EXPECT_FALSE(view->session().player().mapFilter().showsInternet);

  // The map's visible area reaches the player once the map has a size; far out it stops at the
  // poles and the antimeridian.
  ASSERT_TRUE(qelProcessEventsUntil([&] { return view->session().player().visibleArea().has_value(); }));
  const QelMapCamera wide{0.0001, QPointF(-5000, -5000), QSizeF(800, 600)};
  const auto area = QelHistoryCameraWatcher::visibleArea(wide, world->baseMap().map());
  ASSERT_TRUE(area);
  EXPECT_GE(area->south, -90);
  EXPECT_LE(area->north, 90);
  EXPECT_LE(area->west, area->east);
  EXPECT_GE(area->west, -180);
  EXPECT_LE(area->east, 180);
  EXPECT_FALSE(qelChild<QelClusterButton>(view, "centerOnMeButton")->isEnabled());  // no location known
}

// Without a location to centre on, the map opens on the world between the first-frame latitudes,
// centred on it and as far out as the pane allows, not on the corner of the map's plane where its
// camera starts (the far north-west).
TEST_F(HistoryWindow, TheMapOpensOnTheWholeWorld) {
  load();
  auto view = makeView();
  view->show();
  const QelHistoryPlayer& player = view->session().player();
  const auto onTheWorld = [&] {
    const auto area = player.visibleArea();
    return area && std::abs(area->west + area->east) < 1 && area->east - area->west >= 120 && area->south < 0 &&
           area->north > 0;
  };
  qelProcessEventsUntil(onTheWorld);
  const auto area = player.visibleArea();
  ASSERT_TRUE(area);
  EXPECT_TRUE(onTheWorld()) << "west " << area->west << ", east " << area->east << ", north " << area->north
                            << ", south " << area->south;
}

TEST_F(HistoryWindow, ReplaysARecordedDay) {
  load();
  const int64_t t0 = now() - 50 * kMinute;
  recordFlights(t0);

  auto view = makeView();
  view->show();
  QelHistorySession& session = view->session();
  QelHistoryPlayer& player = session.player();
  session.controller().request(QelMapController::CameraAction::fit(49.3, 6.8, 51.6, 10.0));
  ASSERT_TRUE(qelProcessEventsUntil([&] { return session.search().result().has_value(); }));
  ASSERT_TRUE(qelProcessEventsUntil([&] { return player.newest() > t0; }));
  const int64_t at = t0 + 15 * kMinute;
  const auto span = QelHistoryPlayer::spanAroundTime(at, player.timeZone());
  player.showRange(span.from, span.to, at);
  ASSERT_TRUE(qelProcessEventsUntil([&] {
    const auto tracks = player.currentTracksSortedForDrawing();
    return tracks && tracks->size() == 5 && player.activity() && !player.isLoading();
  }));
  EXPECT_EQ(player.mapTrails()->size(), 5u);
  session.search().setRange(QelHistorySearchModel::Range::all);
  ASSERT_TRUE(qelProcessEventsUntil([&] {
    return session.search().result() && session.search().result()->sightings.size() == 5;
  }));
  // Opening a row shows its card over the map, and the map keeps clear of it.
  session.openSighting(session.search().result()->sightings.front());
  ASSERT_TRUE(qelProcessEventsUntil([&] { return view->card() != nullptr; }));
  EXPECT_EQ(view->controlFrames().count(QStringLiteral("card")), 1u);
  // The sighting's range was shown; back to the whole day.
  player.showRange(span.from, span.to, at);
  player.play();
  EXPECT_TRUE(player.isPlaying());
  ASSERT_TRUE(qelProcessEventsUntil([&] { return !qelChild<QelHistorySearchView>(view, "historySearchView")->listRows().empty(); }));
  EXPECT_FALSE(qelChild<QAbstractButton>(qelChild<QelHistoryTimeline>(view, "historyTimeline"), "liveMarker")->isVisible());
  EXPECT_EQ(qelChild<QAbstractButton>(qelChild<QelHistoryTimeline>(view, "historyTimeline"), "playButton")->toolTip(), QStringLiteral("Pause"));
  EXPECT_EQ(qelChild<QLabel>(qelChild<QelHistoryTimeline>(view, "historyTimeline"), "endLabel")->text(), QStringLiteral("24:00"));
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(20);
  }
  qelChild<QelCardTransition>(view, "cardTransition")->finish();
  const QImage shot = qelSaveScreenshot(*view, QStringLiteral("history_replay"));
  shot.save(QStringLiteral("/tmp/history_replay.png"));
  EXPECT_TRUE(qelHasDrawing(shot, qelChild<QelHistoryTimeline>(view, "historyTimeline")->geometry().translated(qelChild<QWidget>(view, "historyMapPane")->pos())));
  session.selectTrack(std::nullopt);  // the map's selection cleared: the card goes
  EXPECT_EQ(view->card(), nullptr);
  EXPECT_EQ(view->controlFrames().count(QStringLiteral("card")), 0u);
  view->hide();
  EXPECT_TRUE(player.isStopped());
}

TEST_F(HistoryWindow, TheCardFitsItsColumnAndSlidesInAndOutWithItsSighting) {
  load();
  recordFlights(now() - 50 * kMinute);
  auto view = makeView();
  view->show();
  QelHistorySession& session = view->session();
  const auto sightings = allSightings(session, 5);
  ASSERT_EQ(sightings.size(), 5u);
  QelCardTransition& transition = *qelChild<QelCardTransition>(*view, "cardTransition");
  const QPoint rest(14, 14);

  // Opening: the card comes to rest at its place; the map keeps clear of that place from the
  // start.
  session.openSighting(sightings[0]);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return view->card() != nullptr; }));
  QPointer<QelInspectorCard> first = view->card();
  EXPECT_EQ(view->controlFrames().at(QStringLiteral("card")).size(), first->size());
  transition.finish();
  EXPECT_EQ(first->pos(), rest);
  EXPECT_EQ(first->width(), 340);
  EXPECT_TRUE(first->isVisible());

  // The action row with "Show Whole Path" and the split link button fits the card: nothing of the
  // inspector lies beyond what the card shows.
  QelTrackInspector* inspector = first->inspector();
  QelInspectorActionRow* row = qelChild<QelInspectorActionRow>(inspector, "actionRow");
  ASSERT_NE(row->primaryButton(), nullptr);
  EXPECT_EQ(row->primaryButton()->text(), QStringLiteral("Show Whole Path"));
  ASSERT_NE(qelChildOrNull<QelCapsuleButton>(row, "linkMenuButton"), nullptr);
  // The card's scroll bar can come once the inspector's rows are filled, and the scroll area fits
  // the inspector to the narrower viewport on its next layout pass: judge the settled layout.
  QWidget* viewport = qelChild<QScrollArea>(first, "scrollArea")->viewport();
  EXPECT_TRUE(qelProcessEventsUntil([&] { return inspector->width() <= viewport->width(); }))
      << inspector->width() << " > " << viewport->width();
  for (QWidget* button :
       {static_cast<QWidget*>(row->primaryButton()), static_cast<QWidget*>(qelChild<QelCapsuleButton>(row, "linkMenuButton"))}) {
    const QRect frame(button->mapTo(inspector, QPoint(0, 0)), button->size());
    EXPECT_TRUE(inspector->rect().contains(frame)) << button->objectName().toStdString();
  }
  for (const bool dark : {false, true}) {
    const QPalette palette = QApplication::palette();
    if (dark) QApplication::setPalette(qelDarkTestPalette());
    QCoreApplication::processEvents();
    const QString name = dark ? QStringLiteral("history_card_dark") : QStringLiteral("history_card");
    qelSaveScreenshot(*first, name).save(QStringLiteral("/tmp/") + name + QStringLiteral(".png"));
    QApplication::setPalette(palette);
  }

  // Switching: the new card comes in while the old one leaves and goes.
  session.openSighting(sightings[1]);
  ASSERT_TRUE(qelProcessEventsUntil([&] { return view->card() != first.data(); }));
  QPointer<QelInspectorCard> second = view->card();
  ASSERT_TRUE(second);
  transition.finish();
  EXPECT_EQ(second->pos(), rest);
  EXPECT_TRUE(!first || !first->isVisible());

  // Closing: the card leaves the same way, drawn until it is gone; the map is clear of it at once.
  session.selectTrack(std::nullopt);
  EXPECT_EQ(view->card(), nullptr);
  EXPECT_EQ(view->controlFrames().count(QStringLiteral("card")), 0u);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->isVisible());
  EXPECT_FALSE(transition.running().empty());
  transition.finish();
  EXPECT_TRUE(!second || !second->isVisible());
  EXPECT_TRUE(transition.running().empty());
}

// The mean colour of a picture's opaque pixels (a symbol's ink).
QColor inkOf(const QImage& picture) {
  double r = 0, g = 0, b = 0;
  int count = 0;
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (const QColor c = image.pixelColor(x, y); c.alpha() > 200) {
        r += c.redF(), g += c.greenF(), b += c.blueF();
        ++count;
      }
  return count ? QColor::fromRgbF(float(r / count), float(g / count), float(b / count)) : QColor();
}

TEST_F(HistoryWindow, TurningDarkWhileOpenLeavesNoDarkTextOnTheDarkGround) {
  load();
  auto view = makeView();
  view->show();
  settle();
  const QPalette light = QApplication::palette();
  struct Restore {
    QPalette palette;
    ~Restore() { QApplication::setPalette(palette); }
  } restore{light};
  QApplication::setPalette(qelDarkTestPalette());
  settle();
  const QColor ground = view->palette().color(QPalette::Window);
  ASSERT_LT(ground.lightness(), 64);

  auto* search = qelChild<QelHistorySearchView>(view, "historySearchView");
  auto* timeline = qelChild<QelHistoryTimeline>(view, "historyTimeline");
  // Texts: the filter chips (styled with the ink of their time) and the timeline's ends.
  std::vector<std::pair<QString, QColor>> inks;
  for (const char* chip : {"timeChip", "kindChip", "sourceChip", "inViewChip"}) {
    auto* button = qelChild<QToolButton>(search, chip);
    button->ensurePolished();
    inks.emplace_back(QString::fromLatin1(chip), button->palette().color(QPalette::ButtonText));
  }
  for (const char* label : {"startLabel", "endLabel"})
    inks.emplace_back(QString::fromLatin1(label), qelChild<QLabel>(timeline, label)->palette().color(QPalette::WindowText));
  // Symbols: the search field's magnifying glass and clear button.
  inks.emplace_back(QStringLiteral("searchGlass"), inkOf(qelChild<QLabel>(search, "searchGlass")->pixmap().toImage()));
  inks.emplace_back(QStringLiteral("clearButton"),
                    inkOf(qelChild<QAbstractButton>(search, "clearButton")->icon().pixmap(16, 16).toImage()));
  for (const auto& [name, ink] : inks) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(ink.isValid());
    EXPECT_GE(qelContrastRatio(ink, ground), 3.0) << ink.name().toStdString() << " on " << ground.name().toStdString();
  }
  // The faint grounds of the field and the timeline's pills are the new ink's, not the old one's.
  const QColor ink = qelDarkTestPalette().color(QPalette::WindowText);
  const QString inkTriple = QStringLiteral("%1, %2, %3").arg(ink.red()).arg(ink.green()).arg(ink.blue());
  EXPECT_TRUE(qelChild<QWidget>(search, "searchFieldBox")->styleSheet().contains(inkTriple));
  for (auto* pill : timeline->findChildren<QToolButton*>())
    if (pill->property("pill").toBool()) {
      EXPECT_TRUE(pill->styleSheet().contains(inkTriple));
    }
}

}  // namespace history_view_test

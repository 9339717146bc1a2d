// The main window's map root over a live world: the card column (welcome card, the selected
// track's card found by its sender), the location and zoom controls, history requests, clearing,
// the map fed from the world, the panel host and the window's Escape.

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "map/map_controller.h"
#include "map/track_path.h"
#include "map/view/map_view.h"
#include "tests/support/find_child.h"
#include "ui/browser/browser_sheet.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/world_fixtures.h"
#include "ui/controls/control_cluster.h"
#include "ui/controls/capsule_button.h"
#include "ui/inspector/inspector_action_row.h"
#include "ui/inspector/inspector_facts.h"
#include "ui/inspector/inspector_header.h"
#include "ui/controls/ink_labels.h"
#include "ui/inspector/track_inspector.h"
#include "ui/main_window/inspector_card.h"
#include "ui/main_window/map_root_view.h"
#include "ui/main_window/scale_bar_view.h"
#include "ui/main_window/welcome_card.h"

namespace {

class WidgetsMapRoot : public ::testing::Test, public QelWidgetsTestApplication, public QelWorldFixture {
 protected:
  WidgetsMapRoot() {
    makeWorld();
    root = std::make_unique<QelMapRootView>(*world);
    root->resize(1000, 700);
    root->show();
  }
  ~WidgetsMapRoot() override { root.reset(); }

  QelWaypoint positioned(const std::string& sender) {
    QelWaypoint waypoint;
    waypoint.id = QelUuid::random().text();
    waypoint.created = clock->now();
    waypoint.sender = sender;
    waypoint.location = QelLocation{52.0, 4.0};
    return waypoint;
  }

  // Configures a receiver, ingests one report of `sender` and publishes.
  QelTrackRef publishTrack(const std::string& sender) {
    if (world->networkConfigs().empty()) world->setNetworkConfigs({receiver});
    world->reports().ingest(positioned(sender), QelWorldSourceName::adsb, receiver);
    advance(2);
    const auto& list = world->publication().tracksForSelecting();
    return list ? QelMapRootView::selectedTrack(*list, sender) : nullptr;
  }

  QelNetworkConfig receiver = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
  std::unique_ptr<QelMapRootView> root;
};

TEST_F(WidgetsMapRoot, WelcomeCardShowsWithoutSourcesAndGoesWhenOneIsAdded) {
  EXPECT_EQ(root->card(), QelMapRootView::Card::welcome);
  ASSERT_NE(root->welcomeCard(), nullptr);
  EXPECT_EQ(root->cardWidget()->width(), int(QelMapRootView::kCardColumnWidth));
  EXPECT_TRUE(root->controlFrames().count(QStringLiteral("card")));

  // Only a switched-off local Remote ID source still counts as nothing configured.
  QelNetworkConfig local = source(QelNetworkConfigType::remoteIdLocal, "This Device", 0, false);
  world->setNetworkConfigs({local});
  EXPECT_EQ(root->card(), QelMapRootView::Card::welcome);
  local.enabled = true;
  world->setNetworkConfigs({local});
  EXPECT_EQ(root->card(), QelMapRootView::Card::none);
  EXPECT_EQ(root->cardWidget(), nullptr);
  EXPECT_FALSE(root->controlFrames().count(QStringLiteral("card")));
}

TEST_F(WidgetsMapRoot, SelectedTrackIsFoundBySenderNotById) {
  const QelTrackRef track = publishTrack("A1B2C3");
  ASSERT_NE(track, nullptr);
  ASSERT_NE(track->id, track->sender);

  // The map names its selection by sender: the card column shows the track's card.
  root->controller().setSelectedTrackId(track->sender);
  EXPECT_EQ(root->card(), QelMapRootView::Card::track);
  ASSERT_NE(root->cardWidget(), nullptr);

  // A track id never names a selection, so it shows nothing.
  root->controller().setSelectedTrackId(track->id);
  EXPECT_EQ(root->card(), QelMapRootView::Card::none);

  // Deselecting with sources configured leaves the column empty.
  root->controller().setSelectedTrackId(std::nullopt);
  EXPECT_EQ(root->card(), QelMapRootView::Card::none);
}

TEST_F(WidgetsMapRoot, SelectionReplacesTheWelcomeCardAndAVanishedTrackHidesItsCard) {
  // A switched-off local Remote ID source leaves the welcome card up; its drones still publish.
  receiver = source(QelNetworkConfigType::remoteIdLocal, "This Device", 0, false);
  const QelTrackRef track = publishTrack("DRONE-1");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(root->card(), QelMapRootView::Card::welcome);
  root->controller().setSelectedTrackId(track->sender);
  EXPECT_EQ(root->card(), QelMapRootView::Card::track);

  // The track leaves the published lists: its card goes, the selection stays.
  world->clearMap();
  advance(2);
  EXPECT_EQ(root->card(), QelMapRootView::Card::welcome);
  EXPECT_EQ(root->controller().selectedTrackId(), std::optional<std::string>("DRONE-1"));
}

// The animation of `target`'s `property` among the card column's running ones, or null.
QPropertyAnimation* cardAnimationOf(const QelMapRootView& root, const QObject* target, const char* property) {
  for (QPropertyAnimation* animation : root.cardAnimations())
    if (animation->targetObject() == target && animation->propertyName() == property) return animation;
  return nullptr;
}

TEST_F(WidgetsMapRoot, TheWelcomeCardFadesOutBeforeItGoesAndTheTrackCardSlidesAndFadesIn) {
  QPointer<QWidget> welcome = root->cardWidget();
  ASSERT_NE(welcome, nullptr);
  EXPECT_TRUE(root->cardAnimations().empty());  // the first card is simply there

  // Adding a source: the welcome card leaves the column at once but stays on screen, fading.
  const QelTrackRef track = publishTrack("A1B2C3");
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(root->card(), QelMapRootView::Card::none);
  EXPECT_FALSE(root->controlFrames().count(QStringLiteral("card")));
  ASSERT_TRUE(welcome);
  EXPECT_TRUE(welcome->isVisible());
  QPropertyAnimation* fadeOut = cardAnimationOf(*root, welcome->graphicsEffect(), "opacity");
  ASSERT_NE(fadeOut, nullptr);
  EXPECT_EQ(fadeOut->endValue().toDouble(), 0.0);
  EXPECT_EQ(fadeOut->duration(), QelMapRootView::kCardAnimationMs);
  root->finishCardAnimations();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(welcome);

  // Selecting: the track card comes down from above the top edge while it fades in. Its frame
  // counts where it comes to rest from the start.
  root->controller().setSelectedTrackId(track->sender);
  QWidget* card = root->cardWidget();
  ASSERT_NE(card, nullptr);
  const QPoint rest(int(QelMapRootView::kPadding), int(QelMapRootView::kPadding));
  QPropertyAnimation* slide = cardAnimationOf(*root, card, "pos");
  ASSERT_NE(slide, nullptr);
  EXPECT_LT(slide->startValue().toPoint().y(), 0);
  EXPECT_EQ(slide->endValue().toPoint(), rest);
  QPropertyAnimation* fadeIn = cardAnimationOf(*root, card->graphicsEffect(), "opacity");
  ASSERT_NE(fadeIn, nullptr);
  EXPECT_EQ(fadeIn->startValue().toDouble(), 0.0);
  EXPECT_EQ(fadeIn->endValue().toDouble(), 1.0);
  const QRect restingFrame(root->mapTo(root->window(), rest), card->size());
  EXPECT_EQ(root->controlFrames().at(QStringLiteral("card")), restingFrame);
  // Both move on the card spring, as the History window's card does: a quarter of the way in,
  // the card is as far down and as opaque as the spring has come.
  slide->setCurrentTime(slide->duration() / 4);
  fadeIn->setCurrentTime(fadeIn->duration() / 4);
  const double way = kQelCardSpring.at(0.25);
  const int top = slide->startValue().toPoint().y();
  EXPECT_NEAR(card->y(), top + (rest.y() - top) * way, 1);
  EXPECT_NEAR(fadeIn->currentValue().toDouble(), way, 1e-9);

  root->finishCardAnimations();
  EXPECT_EQ(card->pos(), rest);
  EXPECT_TRUE(root->cardAnimations().empty());
  EXPECT_EQ(root->controlFrames().at(QStringLiteral("card")), restingFrame);
  // The card keeps its shadow once it has faded in.
  EXPECT_NE(card->graphicsEffect(), nullptr);
  EXPECT_TRUE(qelHasDrawing(root->grab().toImage(), QRect(rest, card->size())));

  // A newer report of the same track refreshes the card without playing anything.
  world->reports().ingest(positioned("A1B2C3"), QelWorldSourceName::adsb, receiver);
  advance(2);
  EXPECT_EQ(root->card(), QelMapRootView::Card::track);
  EXPECT_TRUE(root->cardAnimations().empty());
}

TEST_F(WidgetsMapRoot, PruningKeepsTheTrailsOfListedTracksAndDropsTheRest) {
  const QelTrackRef kept = publishTrack("KEPT1");
  ASSERT_NE(kept, nullptr);
  QelTrack gone = QelTrack::make("GONE1", "adsb", std::nullopt, std::nullopt, clock->now());
  gone.waypoints.push_back(positioned("GONE1"));
  root->trackCache().entry(*kept, world->baseMap().map());
  root->trackCache().entry(gone, world->baseMap().map());
  ASSERT_EQ(root->trackCache().count(), 2u);
  root->pruneTrackCache();
  EXPECT_EQ(root->trackCache().count(), 1u);
  // The kept entry is the same one: asking for it again builds nothing new.
  const QelTrackPath::Entry* before = &root->trackCache().entry(*kept, world->baseMap().map());
  root->pruneTrackCache();
  EXPECT_EQ(&root->trackCache().entry(*kept, world->baseMap().map()), before);
  EXPECT_EQ(root->trackCache().count(), 1u);
}

// Tracks that came and went fast (a flood of senders heard once) leave their paths behind; once
// the cache holds far more than is listed, the next publication prunes it.
TEST_F(WidgetsMapRoot, ACacheFullOfGoneTracksIsPrunedAtTheNextPublication) {
  const QelTrackRef kept = publishTrack("KEPT1");
  ASSERT_NE(kept, nullptr);
  root->trackCache().entry(*kept, world->baseMap().map());
  for (size_t n = 0; n < QelMapRootView::kPruneSlack + 10; ++n) {
    const std::string sender = "GONE" + std::to_string(n);
    QelTrack gone = QelTrack::make(sender, "adsb", std::nullopt, std::nullopt, clock->now());
    gone.waypoints.push_back(positioned(sender));
    root->trackCache().entry(gone, world->baseMap().map());
  }
  ASSERT_GT(root->trackCache().count(), QelMapRootView::kPruneSlack + 10);
  ASSERT_NE(publishTrack("NEXT1"), nullptr);
  EXPECT_LE(root->trackCache().count(), 2u);
}

TEST_F(WidgetsMapRoot, SelectedTrackTakesTheFirstTrackOfTheSenderInListOrder) {
  QelTrack first = QelTrack::make("S1", "adsb", std::nullopt, std::nullopt, clock->now());
  QelTrack second = QelTrack::make("S1", "adsb", std::nullopt, std::nullopt, clock->now());
  QelTrack other = QelTrack::make("S2", "adsb", std::nullopt, std::nullopt, clock->now());
  const QelTrackList list = {qelMakeTrackRef(other), qelMakeTrackRef(first), qelMakeTrackRef(second)};
  EXPECT_EQ(QelMapRootView::selectedTrack(list, std::string("S1"))->id, first.id);
  EXPECT_EQ(QelMapRootView::selectedTrack(list, first.id), nullptr);
  EXPECT_EQ(QelMapRootView::selectedTrack(list, std::nullopt), nullptr);
  EXPECT_EQ(QelMapRootView::selectedTrack({}, std::string("S1")), nullptr);
}

TEST_F(WidgetsMapRoot, ZoomButtonsIssueNumberedRequestsAndCenterOnMeWaitsForALocation) {
  EXPECT_FALSE(qelChild<QelClusterButton>(root, "centerOnMeButton")->isEnabled());
  qelChild<QelClusterButton>(root, "zoomInButton")->click();
  const auto in = root->controller().cameraRequest();
  qelChild<QelClusterButton>(root, "zoomOutButton")->click();
  const auto out = root->controller().cameraRequest();
  ASSERT_TRUE(in && out);
  EXPECT_EQ(out->id, in->id + 1);
  EXPECT_EQ(in->action, QelMapController::CameraAction::zoom(2));
  EXPECT_EQ(out->action, QelMapController::CameraAction::zoom(0.5));

  world->setMyLocation(QelLocation{52.0, 4.0});
  EXPECT_TRUE(qelChild<QelClusterButton>(root, "centerOnMeButton")->isEnabled());
  qelChild<QelClusterButton>(root, "centerOnMeButton")->click();
  EXPECT_EQ(root->controller().cameraRequest()->action, QelMapController::CameraAction::centerOnMe());
  EXPECT_TRUE(root->controlFrames().count(QStringLiteral("controls")));
  EXPECT_TRUE(root->controlFrames().count(QStringLiteral("scale")));
}

TEST_F(WidgetsMapRoot, HistoryIdentifierUndoesTheInternetFormOnly) {
  const std::pair<std::string, QString> cases[] = {
      {"a%40b%25c@net", QStringLiteral("a@b%c")},
      {"x%2540y@net", QStringLiteral("x%40y")},
      {"plain%40text", QStringLiteral("plain%40text")},
      {"A1B2C3", QStringLiteral("A1B2C3")},
      {"@net", QString()},
  };
  for (const auto& [sender, identifier] : cases)
    EXPECT_EQ(QelMapRootView::historyIdentifier(sender), identifier) << sender;

  std::vector<std::pair<QString, QelTrackKind>> requests;
  QObject::connect(root.get(), &QelMapRootView::historyRequested,
                   [&](const QString& id, QelTrackKind kind) { requests.emplace_back(id, kind); });
  QelTrack track = QelTrack::make("N1%40X@net", "aprs", std::nullopt, std::nullopt, clock->now());
  root->openHistory(track);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].first, QStringLiteral("N1@X"));
  EXPECT_EQ(requests[0].second, QelTrackKind::station);
}

TEST_F(WidgetsMapRoot, WelcomeCardActionsAskForSourcesOrTheGuide) {
  std::vector<QelMapRootView::SourcesRequest> requests;
  QObject::connect(root.get(), &QelMapRootView::sourcesRequested,
                   [&](QelMapRootView::SourcesRequest request) { requests.push_back(request); });
  QelWelcomeCard* card = root->welcomeCard();
  ASSERT_NE(card, nullptr);
  Q_EMIT card->addReceiverRequested();
  Q_EMIT card->addInternetSourceRequested();
  EXPECT_EQ(requests, (std::vector{QelMapRootView::SourcesRequest::addReceiver,
                                   QelMapRootView::SourcesRequest::addInternetSource}));
  EXPECT_FALSE(root->browserUrl());
  Q_EMIT card->setupGuideRequested();
  ASSERT_TRUE(root->browserUrl());
  EXPECT_EQ(root->browserUrl()->scheme(), QStringLiteral("https"));
}

TEST_F(WidgetsMapRoot, ClearMapDeselectsAndEmptiesTheTracks) {
  const QelTrackRef track = publishTrack("C0FFEE");
  ASSERT_NE(track, nullptr);
  root->controller().setSelectedTrackId(track->sender);
  root->clearMap();
  EXPECT_FALSE(root->controller().selectedTrackId());
  EXPECT_TRUE(world->trackStore().tracks().empty());
  EXPECT_EQ(world->networkConfigs().size(), 1u);
  EXPECT_EQ(root->card(), QelMapRootView::Card::none);
}

// Sends Escape the way the window system does: first the override query (which decides whether
// a shortcut may take the key), then the press. Whether the query was taken.
bool pressEscape(QWidget& window) {
  QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
  QKeyEvent query(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
  query.ignore();
  QApplication::sendEvent(target, &query);
  if (!query.isAccepted()) return false;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  return true;
}

void clickAt(QWidget& widget, QPoint point) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), widget.mapToGlobal(QPointF(point)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(point), widget.mapToGlobal(QPointF(point)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &release);
}

TEST_F(WidgetsMapRoot, TheMapShowsTheWorldsTracksAndFollowsItsSwitches) {
  QelMercatorProjection projection;
  projection.extend(QelLocation{51, 3});
  projection.extend(QelLocation{53, 5});
  world->baseMap().setMap(projection);
  QelMapView* map = root->mapView();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->source(), nullptr);  // the live world, not a replay

  publishTrack("A1B2C3");
  const auto point = map->mapPoint(52.0, 4.0);
  ASSERT_TRUE(point);
  const QPointF screen = *point * map->zoom() - map->offset();
  EXPECT_EQ(map->hitTest(screen, 12), std::optional<std::string>("A1B2C3"));

  // A tap selects by sender and the card column follows.
  map->handleTap(screen);
  EXPECT_EQ(root->controller().selectedTrackId(), std::optional<std::string>("A1B2C3"));
  EXPECT_EQ(root->card(), QelMapRootView::Card::track);

  world->setSetting(QelWorldSettings::Key::showLabels, false);
  world->setSetting(QelWorldSettings::Key::showOperators, true);
  EXPECT_FALSE(map->displaySettings().showLabels);
  EXPECT_TRUE(map->displaySettings().showOperators);
  EXPECT_TRUE(map->displaySettings().showTrails);

  // The camera the map shows is the window's: the scale bar reads it.
  map->setCamera(3, QPointF(40, 50));
  EXPECT_EQ(root->camera().zoom, 3);
  EXPECT_EQ(root->camera().offset, QPointF(40, 50));
  root->setCamera(QelMapCamera{2, QPointF(10, 20), root->camera().viewSize});
  EXPECT_EQ(map->zoom(), 2);
}

TEST_F(WidgetsMapRoot, WithoutAPositionTheFirstViewFramesTheBaseMapOnce) {
  QelMercatorProjection projection;
  projection.extend(QelLocation{-40, -120});
  projection.extend(QelLocation{60, 30});
  world->baseMap().setMap(projection);
  const auto first = root->controller().cameraRequest();
  ASSERT_TRUE(first);
  const auto* fit = std::get_if<QelMapController::CameraAction::Fit>(&first->action.value);
  ASSERT_NE(fit, nullptr);
  EXPECT_NEAR(fit->north, 60, 1e-6);
  EXPECT_NEAR(fit->south, -40, 1e-6);
  EXPECT_FALSE(root->mapView()->isAnimating());  // a jump

  // Once only: a later map change leaves the camera to the user.
  world->baseMap().setMap(projection);
  EXPECT_EQ(root->controller().cameraRequest()->id, first->id);
}

TEST_F(WidgetsMapRoot, WithAPositionTheMapCentresOnItAndIsNotFramed) {
  world->setMyLocation(QelLocation{52.0, 4.0});
  QelMercatorProjection projection;
  projection.extend(QelLocation{51, 3});
  projection.extend(QelLocation{53, 5});
  world->baseMap().setMap(projection);
  EXPECT_FALSE(root->controller().cameraRequest());
  // A window opened on the loaded map centres on the position as it appears.
  QelMapRootView second(*world);
  second.resize(800, 600);
  second.show();
  EXPECT_TRUE(second.mapView()->didInitialCenter());
  EXPECT_FALSE(second.controller().cameraRequest());
}

TEST_F(WidgetsMapRoot, FloatingControlsAreTheMapsObstacles) {
  auto* dock = new QWidget;
  dock->setFixedSize(300, 56);
  root->setDock(dock);
  QCoreApplication::processEvents();
  const std::vector<QRectF> obstacles = root->mapView()->localObstacles();
  const auto holds = [&](QWidget* control) {
    const QRectF frame(control->mapTo(root.get(), QPoint(0, 0)), QSizeF(control->size()));
    return std::find(obstacles.begin(), obstacles.end(), frame) != obstacles.end();
  };
  EXPECT_TRUE(holds(qelChild<QelControlCluster>(root, "locationZoomCluster")));
  EXPECT_TRUE(holds(root->cardWidget()));
  EXPECT_TRUE(holds(qelChild<QelScaleBarView>(root, "scaleBar")));
  EXPECT_TRUE(holds(qelChild<QWidget>(root, "dockHost")));
  EXPECT_EQ(obstacles.size(), 4u);
  // The dock sits at the bottom centre, 14 points up.
  EXPECT_EQ(qelChild<QWidget>(root, "dockHost")->geometry().bottom() + 1, root->height() - 14);
  EXPECT_NEAR(qelChild<QWidget>(root, "dockHost")->geometry().center().x(), root->width() / 2, 1);

  // The card going away takes its obstacle with it.
  world->setNetworkConfigs({receiver});
  EXPECT_EQ(root->mapView()->localObstacles().size(), 3u);
}

TEST_F(WidgetsMapRoot, TheOtherAppsSheetSitsInTheMiddleAndAClickOnTheMapClosesOnlyDockPanels) {
  std::vector<QelMapController::Panel> built;
  root->setPanelFactory([&](QelMapController::Panel panel, QelMapRootView&) -> QWidget* {
    built.push_back(panel);
    if (panel != QelMapController::Panel::ourApps) return nullptr;  // the dock's own popovers
    auto* content = new QWidget;
    content->setMinimumSize(320, 240);
    return content;
  });

  // A dock panel: nothing of the root's, and a click on the map closes it without selecting.
  QelMercatorProjection projection;
  projection.extend(QelLocation{51, 3});
  projection.extend(QelLocation{53, 5});
  world->baseMap().setMap(projection);
  const QelTrackRef track = publishTrack("A1B2C3");
  ASSERT_NE(track, nullptr);
  root->controller().setPanel(QelMapController::Panel::traffic);
  EXPECT_EQ(root->panelWidget(), nullptr);
  QelMapView& map = *root->mapView();
  const auto point = map.mapPoint(52.0, 4.0);
  ASSERT_TRUE(point);
  const QPointF screen = *point * map.zoom() - map.offset();
  ASSERT_EQ(map.hitTest(screen, 12), std::optional<std::string>("A1B2C3"));
  clickAt(map, screen.toPoint());
  EXPECT_EQ(root->controller().panel(), std::nullopt);
  EXPECT_EQ(root->controller().selectedTrackId(), std::nullopt);

  // The other-apps sheet sits in the middle; a click on the map leaves it open.
  root->controller().setPanel(QelMapController::Panel::ourApps);
  ASSERT_NE(root->panelFrame(), nullptr);
  EXPECT_NEAR(root->panelFrame()->geometry().center().y(), root->height() / 2, 1);
  EXPECT_NEAR(root->panelFrame()->geometry().center().x(), root->width() / 2, 1);
  clickAt(*root->mapView(), QPoint(10, 300));
  EXPECT_EQ(root->controller().panel(), QelMapController::Panel::ourApps);
  EXPECT_EQ(built, (std::vector{QelMapController::Panel::traffic, QelMapController::Panel::ourApps}));
}

TEST_F(WidgetsMapRoot, EscapeClosesThePanelThenDeselectsThenLeavesTheKeyAlone) {
  const QelTrackRef track = publishTrack("A1B2C3");
  ASSERT_NE(track, nullptr);
  root->setPanelFactory([](QelMapController::Panel, QelMapRootView&) -> QWidget* {
    // A panel with its own close button: the window's one dispatcher must win over its shortcut.
    return new QelPanelHeader(QStringLiteral("Our Apps"), std::nullopt);
  });
  root->controller().setSelectedTrackId(track->sender);
  root->controller().setPanel(QelMapController::Panel::ourApps);

  EXPECT_TRUE(pressEscape(*root));
  EXPECT_EQ(root->controller().panel(), std::nullopt);
  EXPECT_EQ(root->controller().selectedTrackId(), std::optional<std::string>("A1B2C3"));
  EXPECT_TRUE(pressEscape(*root));
  EXPECT_EQ(root->controller().selectedTrackId(), std::nullopt);
  EXPECT_EQ(root->card(), QelMapRootView::Card::none);
  // Nothing left to close: the key is not taken.
  EXPECT_FALSE(pressEscape(*root));
}

TEST_F(WidgetsMapRoot, ALinkOpensTheBrowserSheetAfterTheDelayAndEscapeClosesItFirst) {
  root->controller().setPanel(QelMapController::Panel::traffic);
  const QUrl link(QStringLiteral("https://example.org/page"));
  root->controller().setLinkToOpen(link);
  EXPECT_EQ(root->controller().linkToOpen(), std::nullopt);
  EXPECT_FALSE(root->browserUrl());
  ASSERT_TRUE(qelProcessEventsUntil([&] { return root->browserUrl().has_value(); }));
  EXPECT_EQ(*root->browserUrl(), link);
  ASSERT_NE(qelChildOrNull<QelBrowserSheet>(root, "browserSheet"), nullptr);
  EXPECT_TRUE(qelChild<QelBrowserSheet>(root, "browserSheet")->isVisible());

  EXPECT_TRUE(pressEscape(*root));
  EXPECT_FALSE(root->browserUrl());
  EXPECT_FALSE(qelChild<QelBrowserSheet>(root, "browserSheet")->isVisible());
  EXPECT_EQ(root->controller().panel(), QelMapController::Panel::traffic);
}

TEST_F(WidgetsMapRoot, ClearMapAsksFirstAndCancellingChangesNothing) {
  const QelTrackRef track = publishTrack("C0FFEE");
  ASSERT_NE(track, nullptr);
  root->controller().setSelectedTrackId(track->sender);
  const auto answer = [&](bool clear) {
    root->confirmClearMap();
    ASSERT_TRUE(root->isConfirmingClear());
    QMessageBox* box = root->clearConfirmation();
    EXPECT_EQ(box->text(), QStringLiteral("Clear the map?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("Removes all traffic, FIS-B weather and aircraft messages from the map. New reports "
                             "appear as they arrive."));
    QAbstractButton* chosen = box->button(QMessageBox::Cancel);
    for (QAbstractButton* button : box->buttons())
      if (clear && button->text() == QStringLiteral("Clear Map")) chosen = button;
    ASSERT_NE(chosen, nullptr);
    chosen->click();
    EXPECT_FALSE(root->isConfirmingClear());
  };
  answer(false);
  EXPECT_FALSE(world->trackStore().tracks().empty());
  EXPECT_TRUE(root->controller().selectedTrackId());
  answer(true);
  EXPECT_TRUE(world->trackStore().tracks().empty());
  EXPECT_FALSE(root->controller().selectedTrackId());
  EXPECT_EQ(world->networkConfigs().size(), 1u);
}

}  // namespace

namespace {

// A readsb line of aircraft 4B1812 at `feet`.
std::string aircraftLine(int feet) {
  return R"({"hex":"4b1812","flight":"SWR12","lat":52.1,"lon":4.3,"alt_baro":)" + std::to_string(feet) +
         R"(,"gs":250,"track":90,"seen_pos":0,"seen":0})";
}

TEST_F(WidgetsMapRoot, SelectingATrackShowsItsInspectorWhichFollowsItsReportsAndTheNextSelection) {
  world->setNetworkConfigs({receiver});
  world->reports().ingest(readsb(aircraftLine(12000)), QelWorldSourceName::adsb, receiver);
  ASSERT_NE(publishTrack("A1B2C3"), nullptr);
  root->controller().setSelectedTrackId(std::string("4B1812"));
  QelTrackInspector* inspector = root->inspector();
  ASSERT_NE(inspector, nullptr);
  EXPECT_EQ(qelChild<QelInkLabel>(inspector->header(), "nameLabel")->text(), QStringLiteral("SWR12"));
  EXPECT_EQ(qelChild<QelInspectorFacts>(inspector, "facts")->rows().at(0).at(0).value, "12,000 ft");
  ASSERT_NE(qobject_cast<QelInspectorCard*>(root->cardWidget()), nullptr);
  root->finishCardAnimations();

  // The next report updates the same inspector.
  world->reports().ingest(readsb(aircraftLine(12500)), QelWorldSourceName::adsb, receiver);
  advance(2);
  EXPECT_EQ(root->inspector(), inspector);
  EXPECT_EQ(qelChild<QelInspectorFacts>(inspector, "facts")->rows().at(0).at(0).value, "12,500 ft");
  EXPECT_TRUE(root->cardAnimations().empty());

  // Another selection: the same inspector (and its view state) shows the other track, in place.
  inspector->toggleShowsAllMessages();
  root->controller().setSelectedTrackId(std::string("A1B2C3"));
  EXPECT_EQ(root->inspector(), inspector);
  EXPECT_EQ(inspector->track().sender, "A1B2C3");
  EXPECT_TRUE(inspector->showsAllMessages());
  EXPECT_TRUE(root->cardAnimations().empty());

  // After the column showed no track, a new inspector starts afresh.
  root->controller().setSelectedTrackId(std::nullopt);
  root->finishCardAnimations();
  root->controller().setSelectedTrackId(std::string("4B1812"));
  ASSERT_NE(root->inspector(), nullptr);
  EXPECT_FALSE(root->inspector()->showsAllMessages());
  // The card stops above the scale bar.
  root->finishCardAnimations();
  EXPECT_LE(root->cardWidget()->geometry().bottom(), qelChild<QelScaleBarView>(root, "scaleBar")->geometry().top());
}

TEST_F(WidgetsMapRoot, FollowingFromTheInspectorEndsWhenTheMapIsDragged) {
  const QelTrackRef track = publishTrack("A1B2C3");
  ASSERT_NE(track, nullptr);
  root->controller().setSelectedTrackId(track->sender);
  root->finishCardAnimations();
  QelCapsuleButton* follow = qelChild<QelInspectorActionRow>(root->inspector(), "actionRow")->primaryButton();
  ASSERT_NE(follow, nullptr);
  follow->click();
  EXPECT_TRUE(root->controller().isFollowing());
  EXPECT_EQ(qelChild<QelInspectorActionRow>(root->inspector(), "actionRow")->primaryButton()->text(), QStringLiteral("Following"));

  QelMapView* map = root->mapView();
  const auto send = [map](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, map->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(map, &event);
  };
  send(QEvent::MouseButtonPress, {600, 400}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {640, 440}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {640, 440}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(root->controller().isFollowing());
  EXPECT_EQ(qelChild<QelInspectorActionRow>(root->inspector(), "actionRow")->primaryButton()->text(), QStringLiteral("Follow"));
}

TEST_F(WidgetsMapRoot, TheInspectorsLinksOpenInTheInAppBrowser) {
  const QelTrackRef track = publishTrack("4B1812");
  ASSERT_NE(track, nullptr);
  root->controller().setSelectedTrackId(track->sender);
  QelTrackInspector* inspector = root->inspector();
  ASSERT_NE(inspector, nullptr);
  const auto& links = qelChild<QelInspectorActionRow>(inspector, "actionRow")->links();
  ASSERT_FALSE(links.empty());
  inspector->openLink("http://insecure.example/");
  EXPECT_EQ(root->browserUrl(), std::nullopt);
  qelChild<QelInspectorActionRow>(inspector, "actionRow")->linkButton()->click();
  ASSERT_TRUE(root->browserUrl());
  EXPECT_EQ(root->browserUrl()->toString().toStdString(), links.front().url);
  root->setBrowserUrl(std::nullopt);
}

}  // namespace

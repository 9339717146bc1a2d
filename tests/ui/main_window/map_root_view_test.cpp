// The main window's map root over a live world: the card column (welcome card, the selected
// track's card found by its sender), the location and zoom controls, history requests, clearing.

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include "map/map_controller.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/world_fixtures.h"
#include "ui/controls/control_cluster.h"
#include "ui/main_window/map_root_view.h"
#include "ui/main_window/welcome_card.h"

namespace {

struct WidgetsApplication {
  WidgetsApplication() { qelEnsureWidgetsTestApplication(); }
};

class WidgetsMapRoot : public ::testing::Test, public WidgetsApplication, public QelWorldFixture {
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
    world->ingest(positioned(sender), QelWorldSourceName::adsb, receiver);
    advance(2);
    const auto& list = world->tracksSortedForSelecting();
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
  QelNetworkConfig local = source(QelNetworkConfigType::remoteIdLocal, "This Computer", 0, false);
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
  receiver = source(QelNetworkConfigType::remoteIdLocal, "This Computer", 0, false);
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
  EXPECT_FALSE(root->centerOnMeButton()->isEnabled());
  root->zoomInButton()->click();
  const auto in = root->controller().cameraRequest();
  root->zoomOutButton()->click();
  const auto out = root->controller().cameraRequest();
  ASSERT_TRUE(in && out);
  EXPECT_EQ(out->id, in->id + 1);
  EXPECT_EQ(in->action, QelMapController::CameraAction::zoom(2));
  EXPECT_EQ(out->action, QelMapController::CameraAction::zoom(0.5));

  world->setMyLocation(QelLocation{52.0, 4.0});
  EXPECT_TRUE(root->centerOnMeButton()->isEnabled());
  root->centerOnMeButton()->click();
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
  EXPECT_TRUE(world->tracksStorage().empty());
  EXPECT_EQ(world->networkConfigs().size(), 1u);
  EXPECT_EQ(root->card(), QelMapRootView::Card::none);
}

}  // namespace

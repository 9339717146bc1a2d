// The history session: opening sightings and messages, the card job's stale-result discipline,
// the map selection, and the card's actions.

#include "history/qt/replay/history_session.h"

#include <gtest/gtest.h>

#include "tests/history/qt/replay/fake_history_access.h"
#include "tests/history/qt/replay/replay_fixtures.h"

namespace session_test {

// Drives a session against a fake history access. Each read the session asks for waits in a queue
// of its kind until a test takes it and calls done, so the test decides when results arrive and in
// which order. Between those steps the tests look at the player, the camera request, the card and
// the selection. kNow is both the fake's clock and the base of the sighting times.
constexpr int64_t kNow = 1718000000000;
using Camera = QelMapController::CameraAction;

// Runs from two hours to one hour before kNow, so a span with an hour added on each side ends
// exactly at kNow.
QelHistorySighting sightingOf(int64_t id, std::string sender = "A1B2C3") {
  QelHistorySighting s;
  s.id = id;
  s.sender = std::move(sender);
  s.tFirst = kNow - 7200000;
  s.tLast = kNow - 3600000;
  s.area = QelHistoryArea{50, 51, 4, 5};
  return s;
}

QelHistoryCardData cardOf(const QelHistorySighting& sighting) {
  QelHistoryCardData data;
  data.sighting = sighting;
  data.track = QelTrack::make(sighting.sender, "adsb", std::nullopt, std::nullopt, QelDate{});
  return data;
}

// The session is built from access, so access has to stay declared first: it is then constructed
// before the session and destroyed after it.
struct SessionTest : ::testing::Test {
  FakeHistoryAccess access{kNow};
  QelHistorySession session{access, QTimeZone::utc()};

  std::optional<QelMapController::CameraRequest> camera() { return session.controller().cameraRequest(); }
  void answerCard(const QelHistorySighting& sighting) {
    FakeHistoryAccess::take(access.cards).done(cardOf(sighting));
  }
};

TEST_F(SessionTest, OpeningASightingShowsItsHoursCameraAndCardOnce) {
  const auto seven = sightingOf(7);
  session.openSighting(seven);
  session.openSighting(seven);  // the card job is still running: no second read
  ASSERT_EQ(access.cards.size(), 1u);
  EXPECT_EQ(session.player().span(), (QelHistoryTimeSpan{seven.tFirst - 3600000, seven.tLast + 3600000}));
  EXPECT_EQ(session.player().time(), seven.tFirst);
  ASSERT_TRUE(camera());
  // The camera takes south, west, north, east, while the area is south, north, west, east: {50,
  // 51, 4, 5} turns into fit(50, 4, 51, 5).
  EXPECT_EQ(camera()->action, Camera::fit(50, 4, 51, 5));

  answerCard(seven);
  ASSERT_TRUE(session.card());
  EXPECT_EQ(session.card()->data.sighting.id, 7);
  EXPECT_EQ(session.card()->now, kNow);
  EXPECT_EQ(session.controller().selectedTrackId(), "A1B2C3");

  // Opened again while its card is shown: no read, but the player and camera move again.
  const uint64_t cameraId = camera()->id;
  session.player().setTime(kNow - 1000000);
  session.openSighting(seven);
  EXPECT_TRUE(access.cards.empty());
  EXPECT_EQ(session.player().time(), seven.tFirst);
  // The second request has the same fit, so the id is what tells that the camera was asked to move
  // again.
  EXPECT_EQ(camera()->id, cameraId + 1);
}

TEST_F(SessionTest, ALaterSightingCancelsTheEarlierCard) {
  session.openSighting(sightingOf(7));
  session.openSighting(sightingOf(8, "OTHER"));
  auto seven = FakeHistoryAccess::take(access.cards);
  auto eight = FakeHistoryAccess::take(access.cards);
  // The later sighting is answered first and the superseded one last; a session that kept whatever
  // arrived last would end on 7.
  eight.done(cardOf(sightingOf(8, "OTHER")));
  seven.done(cardOf(sightingOf(7)));
  ASSERT_TRUE(session.card());
  EXPECT_EQ(session.card()->data.sighting.id, 8);
  EXPECT_EQ(session.selectedSighting(), 8);
}

TEST_F(SessionTest, StopDropsTheCardUnderWayAndKeepsThePreviousOne) {
  session.openSighting(sightingOf(7));
  answerCard(sightingOf(7));
  session.openSighting(sightingOf(8));
  session.stop();
  // stop() leaves the read in the fake's queue, so its answer still arrives and the session itself
  // has to ignore it.
  answerCard(sightingOf(8));
  ASSERT_TRUE(session.card());
  EXPECT_EQ(session.card()->data.sighting.id, 7);
  EXPECT_FALSE(session.isLoadingCard());
}

TEST_F(SessionTest, InViewMovesToTheFirstMomentInsideTheAreaOnlyFromAResultRow) {
  session.search().setInView(true);
  session.setVisibleArea({50.2, 50.4, 4.2, 4.4});
  const auto seven = sightingOf(7);
  session.openSighting(seven);
  ASSERT_EQ(access.inViews.size(), 1u);
  EXPECT_EQ(access.inViews.front().request.first, 7);
  EXPECT_EQ(session.player().time(), seven.tFirst);
  FakeHistoryAccess::take(access.inViews).done(seven.tFirst + 60000);
  EXPECT_EQ(session.player().time(), seven.tFirst + 60000);

  // A moment given by the caller wins over the search for the first one in view, although in-view
  // is still switched on.
  session.openSighting(seven, seven.tFirst + 5000);  // as a message opens it
  EXPECT_TRUE(access.inViews.empty());
  EXPECT_EQ(session.player().time(), seven.tFirst + 5000);
}

TEST_F(SessionTest, CameraFollowsWhatTheSightingKnowsOfItsPlace) {
  auto bare = sightingOf(3);
  bare.area.reset();
  session.openSighting(bare);
  EXPECT_FALSE(camera());
  // Same id and no card answered yet, so the camera has to follow the sighting handed in, not one
  // remembered from the first opening.
  bare.first = QelLocation{1, 2};
  session.openSighting(bare);
  EXPECT_EQ(camera()->action, Camera::show({1, 2}, 100));
  // first stays set, so this shows that the last place is preferred to it.
  bare.last = QelLocation{3, 4};
  session.openSighting(bare);
  EXPECT_EQ(camera()->action, Camera::show({3, 4}, 100));
}

TEST_F(SessionTest, MessagesOpenTheirSightingOrTheirDay) {
  QelHistoryMessage withSighting;
  withSighting.id = 40;
  withSighting.t = kNow - 5000000;
  withSighting.sightingId = 7;
  session.openMessage(withSighting);
  EXPECT_EQ(session.selectedMessage(), 40);
  ASSERT_EQ(access.sightings.size(), 1u);
  FakeHistoryAccess::take(access.sightings).done(sightingOf(7));
  EXPECT_EQ(session.selectedMessage(), 40);
  EXPECT_EQ(session.selectedSighting(), 7);
  EXPECT_EQ(session.player().time(), withSighting.t);
  EXPECT_TRUE(access.inViews.empty());

  QelHistoryMessage alone;
  alone.id = 41;
  alone.t = 1717977600000 + 3600000;  // 2024-06-10 01:00 UTC
  alone.location = QelLocation{52, 5};
  session.openMessage(alone);
  // The span is the whole day of the message in the session's time zone, here UTC: 1717977600000
  // is midnight, and 86400000 ms later is the next.
  EXPECT_EQ(session.player().span(), (QelHistoryTimeSpan{1717977600000, 1718064000000}));
  EXPECT_EQ(session.player().time(), alone.t);
  EXPECT_EQ(camera()->action, Camera::show({52, 5}, 300));

  // A message whose sighting answers after another message was chosen changes nothing.
  session.openMessage(withSighting);
  session.openMessage(alone);
  // The answer carries id 9, which no other part of this test uses, because 7 could still be
  // selected from the first part.
  FakeHistoryAccess::take(access.sightings).done(sightingOf(9));
  EXPECT_NE(session.selectedSighting(), 9);
}

TEST_F(SessionTest, MapSelectionOpensCounterpartsKeepsOwnTrackAndClearsTheCard) {
  auto seven = sightingOf(7);
  session.openSighting(seven);
  auto data = cardOf(seven);
  QelHistoryCounterpart counterpart;
  counterpart.sighting = sightingOf(12, "A1B2C3@net");
  counterpart.track = QelTrack::make("A1B2C3@net", "adsb", std::nullopt, std::nullopt, QelDate{});
  data.counterparts.push_back(counterpart);
  FakeHistoryAccess::take(access.cards).done(data);

  session.selectTrack("A1B2C3");
  // Neither the card's own track nor one of its counterparts, and no track has been drawn, so
  // there is no sighting to open.
  session.selectTrack("SOMEONE ELSE");
  EXPECT_TRUE(access.cards.empty());
  EXPECT_EQ(session.selectedSighting(), 7);

  session.selectTrack("A1B2C3@net");
  ASSERT_EQ(access.cards.size(), 1u);
  EXPECT_EQ(access.cards.front().request, 12);

  session.selectTrack(std::nullopt);
  EXPECT_FALSE(session.card());
  EXPECT_FALSE(session.selectedSighting());
  EXPECT_FALSE(session.controller().selectedTrackId());
}

TEST_F(SessionTest, SelectingADrawnTrackOpensItsSightingsCard) {
  session.start();
  session.setVisibleArea({50, 51, 4, 5});
  FakeHistoryAccess::take(access.newests).done(kNow);
  auto read = FakeHistoryAccess::take(access.windows);
  // Read after the newest time was answered, since the point below must lie a minute before the
  // moment the player shows. Its coordinates are millionths of a degree: 50500000 is 50.5, inside
  // the visible area.
  const int64_t t = session.player().time();
  read.done(replay_fixtures::window(
      read.request, {replay_fixtures::sighting(21, "DRAWN", "ais", {replay_fixtures::point(t - 60000, 50500000, 4500000)})}, kNow));
  session.selectTrack("DRAWN");
  ASSERT_EQ(access.cards.size(), 1u);
  EXPECT_EQ(access.cards.front().request, 21);
  EXPECT_EQ(session.selectedSighting(), 21);
}

TEST_F(SessionTest, CounterpartSearchUnescapesAnInternetSender) {
  session.searchCounterpart();  // no card: nothing
  EXPECT_EQ(session.search().generation(), 0u);
  // The "@net" ending is cut and the rest unescaped once: "%40" gives "@" and "%2525" gives "%25".
  // A second pass would wrongly shorten that to "%".
  auto seven = sightingOf(7, "DL1ABC%40home%2525@net");
  seven.kind = QelTrackKind::station;
  session.setMode(QelHistorySession::Mode::days);
  session.openSighting(seven);
  answerCard(seven);
  session.searchCounterpart();
  EXPECT_EQ(session.mode(), QelHistorySession::Mode::search);
  EXPECT_EQ(session.search().text(), "DL1ABC@home%25");
  EXPECT_EQ(session.search().kind(), QelHistorySearchModel::Kind::aprs);
}

TEST_F(SessionTest, WholePathFitsTheCameraToItsPoints) {
  const auto seven = sightingOf(7);
  session.openSighting(seven);
  answerCard(seven);
  const uint64_t before = camera()->id;

  session.showWholePath();
  FakeHistoryAccess::take(access.paths).done({});
  EXPECT_EQ(camera()->id, before);
  EXPECT_FALSE(session.player().wholePathSighting());

  session.showWholePath();
  // a lies north-west of b, so neither point gives the box alone: south 50.0 and east 2.0 come
  // from b, north 50.1 and west -1.0 from a.
  QelHistoryPoint a, b;
  a.t = seven.tFirst;
  a.lat = 50100000;
  a.lon = -1000000;
  b.t = seven.tLast;
  b.lat = 50000000;
  b.lon = 2000000;
  FakeHistoryAccess::take(access.paths).done({a, b});
  EXPECT_EQ(camera()->action, Camera::fit(50.0, -1.0, 50.1, 2.0));
  EXPECT_EQ(session.player().wholePathSighting(), 7);
}

TEST_F(SessionTest, StartTakesTheNavigatorRequestAndSearchesOnce) {
  int asked = 0;
  // Hands out its request on the first call and nothing afterwards, as a request that is consumed
  // would.
  session.setNavigatorRequests([&]() -> std::optional<QelHistorySession::NavigatorRequest> {
    if (asked++) return std::nullopt;
    return QelHistorySession::NavigatorRequest{"PH-ABC", QelTrackKind::aircraft};
  });
  session.start();
  EXPECT_TRUE(session.isStarted());
  access.runDue();
  ASSERT_EQ(access.searches.size(), 1u);
  EXPECT_EQ(access.searches.front().request.text, "PH-ABC");
  EXPECT_EQ(access.newests.size(), 1u);
  EXPECT_EQ(access.activities.size(), 1u);
}

}  // namespace session_test

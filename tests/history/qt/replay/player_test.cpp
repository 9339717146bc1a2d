// The replay player against a fake store and a manual clock: its controls, play loop and newest
// time, the windows it reads (coverage order, one pending request, failures), and the scene it
// publishes (one sighting per sender, filters, reuse of unchanged tracks).

#include "history/qt/replay/history_player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "history/history_extra.h"
#include "tests/history/qt/replay/fake_history_access.h"
#include "tests/history/qt/replay/replay_fixtures.h"

namespace player_test {

using namespace replay_fixtures;
constexpr int64_t kMinute = 60000;
constexpr int64_t kHour = 3600000;
constexpr int64_t kNow = 1718000000000;  // 2024-06-10 06:13:20 UTC
const QelHistoryArea kArea{50, 51, 4, 5};

// access comes before player, which is built on it, so the store is there first and goes last.
struct PlayerTest : ::testing::Test {
  FakeHistoryAccess access{kNow};
  QelHistoryPlayer player{access, kNow, QTimeZone::utc()};

  // Started over the area, with the newest read answered and no window yet.
  void startOver(QelHistoryArea area = kArea) {
    // The area is set before start, so that start already has something to read. Its window read
    // and its activity read are left waiting for the test.
    player.setVisibleArea(area);
    player.start();
    FakeHistoryAccess::take(access.newests).done(kNow);
  }
  void answerWindow(std::vector<QelHistoryReplaySighting> sightings = {}, int64_t newest = kNow) {
    // Answers the oldest waiting read with a window made from that read's own request, so the
    // answer fits what was asked.
    auto read = FakeHistoryAccess::take(access.windows);
    read.done(window(read.request, std::move(sightings), newest));
  }
  std::vector<int64_t> ids(const QelTrackSnapshot& tracks) {
    // The last waypoint's id is "history-" followed by the sighting's id, and that prefix is 8
    // characters long. A null list gives an empty result, like a list without tracks.
    std::vector<int64_t> out;
    if (tracks)
      for (const auto& t : *tracks) out.push_back(std::stoll(t->waypoints.back().id().substr(8)));
    return out;
  }
};

TEST_F(PlayerTest, NewPlayerAndItsDayInAZoneWithDaylightSaving) {
  // Ten minutes before the given time, which leaves something to play.
  EXPECT_EQ(player.time(), kNow - 600000);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.speed(), QelHistoryPlayer::Speed::x1);
  EXPECT_EQ(player.trailMinutes(), 15);
  // Midnight to midnight in UTC: kNow is 22400 s (6 h 13 min 20 s) into the day, which gives the
  // first number, and the second is 86400000 ms later.
  EXPECT_EQ(player.span(), (QelHistoryTimeSpan{1717977600000, 1718064000000}));
  EXPECT_TRUE(access.windows.empty() && access.activities.empty());

  const QTimeZone london("Europe/London");
  const auto spring = QelHistoryPlayer::spanAroundTime(1711886400000, london);  // 2024-03-31 12:00 UTC
  // London's clocks go forward on this day, so adding a fixed 24 hours to midnight would run an
  // hour into the next one.
  EXPECT_EQ(spring.to - spring.from, 23 * kHour);
  // The day before the clocks go back still has its normal length; the 25 hours belong to the next
  // day.
  const auto autumn = QelHistoryPlayer::spanAroundTime(1729944000000, london);  // 2024-10-26 12:00 UTC
  EXPECT_EQ(autumn.to - autumn.from, 24 * kHour);
  const auto longDay = QelHistoryPlayer::spanAroundTime(1730030400000, london);  // 2024-10-27 12:00 UTC
  EXPECT_EQ(longDay.to - longDay.from, 25 * kHour);
  EXPECT_EQ(QelHistoryPlayer::speedFromRaw(600), QelHistoryPlayer::Speed::x600);
  EXPECT_FALSE(QelHistoryPlayer::speedFromRaw(2));
}

TEST_F(PlayerTest, SetTimeClampsAtNewestPausesAndAsksOnce) {
  startOver();
  player.play();
  EXPECT_TRUE(player.isPlaying());
  // Five seconds past the newest time: the replay time stops at the newest, playing ends, and the
  // store is asked whether something newer has come in.
  player.setTime(kNow + 5000);
  EXPECT_EQ(player.time(), kNow);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(access.newests.size(), 1u);
  // The earlier question is still unanswered, so going past the end again must not add a second
  // one.
  player.setTime(kNow + 9000);
  EXPECT_EQ(access.newests.size(), 1u);
  player.play();  // at newest: nothing
  EXPECT_FALSE(player.isPlaying());
  // A newest time that went down takes the replay time with it.
  FakeHistoryAccess::take(access.newests).done(kNow - kMinute);
  EXPECT_EQ(player.newest(), kNow - kMinute);
  EXPECT_EQ(player.time(), kNow - kMinute);
}

TEST_F(PlayerTest, PlayAdvancesByMeasuredTimeTimesTheSpeed) {
  startOver();
  answerWindow();
  player.setSpeed(QelHistoryPlayer::Speed::x10);
  const int64_t start = player.time();
  player.play();
  // One tick measures 0.25 s instead of assuming a fixed step: 0.25 s × 10 is 2500 ms of replay
  // time. The next 0.1 s adds 1000 ms, which makes 3500.
  access.advance(0.25);  // a late tick
  EXPECT_EQ(player.time(), start + 2500);
  access.advance(0.1);
  EXPECT_EQ(player.time(), start + 3500);
  player.pause();
  // After a pause, a tick still waiting in the delay queue must not move the time.
  access.advance(1);
  EXPECT_EQ(player.time(), start + 3500);
}

TEST_F(PlayerTest, AtNormalSpeedThePlayingSceneIsRebuiltOncePerReplaySecond) {
  startOver();
  answerWindow();
  const int64_t built = player.scene().builtTime();
  player.play();
  // The replay time moves, but at x1 the scene waits for a full second since it was built: 999 ms
  // is too little, 1000 ms is enough.
  player.setTime(built + 999);
  EXPECT_EQ(player.scene().builtTime(), built);
  player.setTime(built + 1000);
  EXPECT_EQ(player.scene().builtTime(), built + 1000);
}

TEST_F(PlayerTest, SpanFollowsTheDayAndShowRangeIsAtLeastAMinute) {
  startOver();
  // Drops the read made by start, so that whatever is in the list later comes from a change of
  // day.
  access.activities.clear();
  player.setTime(player.span().to);  // the next midnight still belongs to this day
  EXPECT_EQ(player.span().from, 1717977600000);
  EXPECT_TRUE(access.activities.empty());
  // One millisecond before this day's first midnight, so the span moves back a whole day and its
  // activity has to be read again.
  player.setTime(player.span().to - 86400000 - 1);
  EXPECT_EQ(player.span().from, 1717977600000 - 86400000);
  ASSERT_EQ(access.activities.size(), 1u);
  EXPECT_EQ(access.activities.front().from, 1717977600000 - 86400000);

  player.play();
  // The end lies an hour before the start, so the range is widened to one minute from the start.
  // The third argument becomes the replay time.
  player.showRange(kNow - kHour, kNow - 2 * kHour, kNow - kHour + 5);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.span(), (QelHistoryTimeSpan{kNow - kHour, kNow - kHour + kMinute}));
  EXPECT_EQ(player.time(), kNow - kHour + 5);
}

TEST_F(PlayerTest, ActivityAnswersOfAnOlderSpanAreDropped) {
  startOver();
  player.setActivityKinds({QelTrackKind::vessel});
  // One read from start and one for the new kinds. The first cannot be called back, so its answer
  // has to be recognised as outdated when it comes.
  ASSERT_EQ(access.activities.size(), 2u);
  EXPECT_EQ(access.activities.back().kinds, std::set{QelTrackKind::vessel});
  QelHistoryActivity old, fresh;
  old.buckets = 1;
  fresh.buckets = 2;
  // Answered after a newer question was asked. Taking it would show the activity of the wrong
  // kinds until the second answer arrived.
  FakeHistoryAccess::take(access.activities).done(old);
  EXPECT_FALSE(player.activity());
  FakeHistoryAccess::take(access.activities).done(fresh);
  EXPECT_EQ(player.activity(), fresh);
  // The same kinds as before need no new read.
  player.setActivityKinds({QelTrackKind::vessel});
  EXPECT_TRUE(access.activities.empty());
}

// Windows ------------------------------------------------------------------------------------------

TEST_F(PlayerTest, NothingIsReadWithoutAVisibleArea) {
  player.start();
  player.setTime(kNow - 5 * kHour);
  EXPECT_TRUE(access.windows.empty());
}

TEST_F(PlayerTest, AReadSpansTheNeedWithMarginsOverTwiceTheArea) {
  // Read before startOver, which leaves the replay time alone because the newest time answered
  // there is still ahead of it.
  const int64_t t = player.time();
  startOver({10, 10.01, 20, 20.01});
  ASSERT_EQ(access.windows.size(), 1u);
  const auto& request = access.windows.front().request;
  // Half an hour of margin plus an hour of look-back, more than the 15 minutes of trail need. A
  // trail of 120 minutes replaces that hour below, which gives 30 + 120 minutes.
  EXPECT_EQ(request.from, t - 5400000);
  EXPECT_EQ(request.to, t + 1800000);
  // The centre, 10.005, is kept and the area reaches 0.02 degrees to either side. An area this
  // small, 0.01 degrees, grows to 0.04 so that small moves of the map stay covered.
  EXPECT_NEAR(request.area.south, 9.985, 1e-9);
  EXPECT_NEAR(request.area.north, 10.025, 1e-9);
  EXPECT_NEAR(request.area.east - request.area.west, 0.04, 1e-9);
  answerWindow();

  // Two hours of trail look further back; x600 reads three hours either side.
  player.setTrailMinutes(120);
  ASSERT_EQ(access.windows.size(), 1u);
  EXPECT_EQ(access.windows.front().request.from, t - 1800000 - 7200000);
  answerWindow();
  player.setSpeed(QelHistoryPlayer::Speed::x600);
  const int64_t back = t - 5 * kHour;  // far from the newest time, the need reaches 30 min ahead
  player.setTime(back);
  ASSERT_EQ(access.windows.size(), 1u);
  EXPECT_EQ(access.windows.front().request.from, back - 10800000 - 7200000);
  EXPECT_EQ(access.windows.front().request.to, back + 10800000);
}

TEST_F(PlayerTest, CoveredNeedsReuseTheActiveOrAKeptWindowWithoutARead) {
  startOver();
  const int64_t t = player.time();
  answerWindow();
  EXPECT_EQ(player.windows().activeWindowId(), 1);
  // Needs the trail from 35 minutes before t, and the first window starts 90 minutes before t.
  player.setTime(t - 20 * kMinute);  // still inside the first window
  EXPECT_TRUE(access.windows.empty());

  // Well outside the first window, so a second one is read; the first is kept.
  player.setTime(t - 5 * kHour);
  answerWindow();
  EXPECT_EQ(player.windows().activeWindowId(), 2);
  player.setTime(t);
  EXPECT_TRUE(access.windows.empty());
  EXPECT_EQ(player.windows().activeWindowId(), 1);
  // Ordered by last use, the most recent at the end: returning to t put window 1 behind window 2.
  EXPECT_EQ(player.windows().keptWindowIds(), (std::vector<int>{2, 1}));

  // Windows 3 and 4 follow. Three are kept, so the order 2, 1, 3 loses its first entry when 4
  // arrives.
  player.setTime(t - 10 * kHour);
  answerWindow();
  player.setTime(t - 15 * kHour);
  answerWindow();
  EXPECT_EQ(player.windows().keptWindowIds(), (std::vector<int>{1, 3, 4}));  // 2 was least recently used
  player.setTime(t - 5 * kHour);
  ASSERT_EQ(access.windows.size(), 1u);  // dropped, so read again
  answerWindow();
  // Ids count the windows read, so the same hours read again get a new id rather than 2.
  EXPECT_EQ(player.windows().activeWindowId(), 5);
}

TEST_F(PlayerTest, OneReadRunsAndOnlyTheLatestUncoveredNeedWaits) {
  startOver();
  const int64_t t = player.time();
  // While the first read runs, each uncovered need replaces the one waiting before it. Dragging
  // through many hours therefore costs one more read, not one for every position.
  player.setTime(t - 5 * kHour);
  player.setTime(t - 10 * kHour);
  player.setTime(t - 15 * kHour);
  ASSERT_EQ(access.windows.size(), 1u);
  ASSERT_TRUE(player.windows().pendingRequest());
  EXPECT_EQ(player.windows().pendingRequest()->to, t - 15 * kHour + 1800000);
  EXPECT_TRUE(player.isLoading());

  // Back inside the running read: the waiting request is dropped.
  player.setTime(t);
  EXPECT_FALSE(player.windows().pendingRequest());
  answerWindow();
  EXPECT_TRUE(access.windows.empty());
  EXPECT_FALSE(player.isLoading());

  // With no read running this one starts at once, and the next position has to wait for its
  // answer.
  player.setTime(t - 5 * kHour);
  player.setTime(t - 10 * kHour);
  answerWindow();  // the waiting one starts at once
  ASSERT_EQ(access.windows.size(), 1u);
  EXPECT_EQ(access.windows.front().request.to, t - 10 * kHour + 1800000);
  EXPECT_TRUE(player.isLoading());
}

TEST_F(PlayerTest, AFailedReadPausesFiveSecondsAndIsRetriedOnceByItself) {
  startOver();
  const int64_t t = player.time();
  // An answer without a value is a failed read.
  FakeHistoryAccess::take(access.windows).done(std::nullopt);
  ASSERT_TRUE(player.windows().failedRequest());
  // Still within what the failed request covered, so this need has to sit out the pause as well
  // instead of asking a failing store again.
  player.setTime(t + 1000);
  access.advance(4.9);
  EXPECT_TRUE(access.windows.empty());
  access.advance(0.1);  // the retry, with nothing else happening
  ASSERT_EQ(access.windows.size(), 1u);
  FakeHistoryAccess::take(access.windows).done(std::nullopt);
  // The second failure schedules no further retry, so a broken store is not asked over and over
  // while nothing happens.
  access.advance(30);
  EXPECT_TRUE(access.windows.empty());  // retried once only
  player.setTime(t + 2000);  // the next need after the pause reads again
  ASSERT_EQ(access.windows.size(), 1u);
  answerWindow();
  EXPECT_FALSE(player.windows().failedRequest());

  // A need the failed request did not cover is read at once.
  player.setTime(t - 5 * kHour);
  // This failure starts a new pause, but only for needs inside the failed request; five hours
  // further back is outside it.
  FakeHistoryAccess::take(access.windows).done(std::nullopt);
  player.setTime(t - 10 * kHour);
  EXPECT_EQ(access.windows.size(), 1u);
}

TEST_F(PlayerTest, StopDropsReadsUnderWayAndStartReadsAgain) {
  startOver();
  // Taken out before the stop, so it can be answered afterwards like a read the store had already
  // begun.
  auto read = FakeHistoryAccess::take(access.windows);
  player.stop();
  EXPECT_FALSE(player.isLoading());
  read.done(window(read.request, {sighting(1, "A", "adsb", {point(player.time(), 0, 0)})}, kNow));
  // No window is active, so the late answer and its sighting were thrown away.
  EXPECT_EQ(player.windows().activeWindowId(), 0);
  // A stopped player still moves its time but reads nothing for it.
  player.setTime(kNow - 5 * kHour);
  EXPECT_TRUE(access.windows.empty());

  player.start();
  EXPECT_EQ(access.windows.size(), 1u);
  // The newest time is asked for again too, since it may have changed while the player was
  // stopped.
  EXPECT_EQ(access.newests.size(), 1u);
}

TEST_F(PlayerTest, AWindowsOlderNewestMovesTheReplayTimeBack) {
  startOver();
  // The replay time stands 10 minutes before kNow, so a newest time 20 minutes before kNow pulls
  // it back by another 10.
  answerWindow({}, kNow - 20 * kMinute);
  EXPECT_EQ(player.newest(), kNow - 20 * kMinute);
  EXPECT_EQ(player.time(), kNow - 20 * kMinute);
}

// Scene ---------------------------------------------------------------------------------------------

TEST_F(PlayerTest, RebuildingKeepsTracksThatDidNotMoveAndRevisionsOfUnchangedLists) {
  startOver();
  const int64_t t = player.time();
  // Both points of STILL lie at the same place, so its head does not change between them. MOVING
  // covers 1000 units each way in two minutes, so even one second shifts it.
  auto still = sighting(1, "STILL", "ais", {point(t - 2 * kMinute, 0, 0), point(t + kHour, 0, 0)});
  auto moving = sighting(2, "MOVING", "ais", {point(t - kMinute, 0, 0), point(t + kMinute, 1000, 1000)});
  answerWindow({still, moving});
  EXPECT_EQ(ids(player.currentTracksSortedForDrawing()), (std::vector<int64_t>{1, 2}));
  // These are kept for comparison: rebuilding an unchanged scene must hand out the same list,
  // track and revision, so that observers do no work for nothing.
  const uint64_t revision = player.currentTracksRevision();
  const auto stillTrack = player.currentTracksSortedForDrawing()->front();
  const auto selectable = player.tracksSortedForSelecting();

  int published = 0;
  QObject::connect(&player, &QelHistoryPlayer::tracksPublished, [&] { ++published; });
  player.rebuildScene();
  player.rebuildScene();
  EXPECT_EQ(player.currentTracksRevision(), revision);
  EXPECT_EQ(published, 0);
  EXPECT_EQ(player.tracksSortedForSelecting(), selectable);

  player.setTime(t + 1000);  // the moving one has a new head; the still one stays
  // One step for the changed list; the two rebuilds before it added none.
  EXPECT_EQ(player.currentTracksRevision(), revision + 1);
  EXPECT_EQ(player.currentTracksSortedForDrawing()->front(), stillTrack);
  EXPECT_NE(player.currentTracksSortedForDrawing()->back()->revision, 2u);
  EXPECT_EQ(published, 1);
  EXPECT_NE(player.tracksSortedForSelecting(), selectable);
  ASSERT_TRUE(player.mapTrails()->contains(stillTrack->id));
}

// The player builds each scene from the one before it. This test walks it through many times and
// compares every track and trail with one computed from scratch, which catches state carried over
// wrongly from an earlier time.
TEST_F(PlayerTest, TracksAndTrailsBuiltOnEarlierOnesEqualTracksAndTrailsBuiltAfresh) {
  startOver();
  const int64_t t = player.time();
  // An aircraft that climbs, then descends, with points every 10 s, some without an altitude.
  std::vector<QelHistoryPoint> climbing;
  // From 20 minutes before t to 10 minutes after it, so trails and heads stay inside the data for
  // all tested times. The altitude rises from 27000 to 29975 and falls again after t; every 17th
  // point, the one at t among them, has none.
  for (int i = -120; i <= 60; ++i)
    climbing.push_back(
        point(t + i * 10000, 50000000 + i * 1000, 4000000 + i * 700,
              i % 17 == 0 ? std::nullopt : std::optional<int32_t>(30000 - std::abs(i) * 25)));
  auto aircraft = sighting(1, "AIR", "adsb", climbing, [](QelTrack& track) {
    QelAircraft stored;
    stored.onGround = true;
    stored.geomRate = 500;  // never shown: every replayed track copies or shares the record
    track.aircraft = stored;
  });
  // A vessel whose name changes in the extras of some points.
  std::vector<QelHistoryPoint> sailing;
  for (int i = -60; i <= 30; ++i) {
    auto p = point(t + i * 20000, 50500000 - i * 300, 4500000, std::nullopt);
    // Points without an extra follow each named one, so the name has to be found by looking back
    // from the head.
    if (i % 9 == 0) {
      QelVessel named;
      named.name = "NAME " + std::to_string(i);
      p.extra =
          QelHistoryExtra{named, std::nullopt, std::nullopt, std::nullopt, std::nullopt}.encoded();
    }
    sailing.push_back(std::move(p));
  }
  auto vessel =
      sighting(2, "SHIP", "ais", sailing, [](QelTrack& track) { track.vessel = QelVessel{}; });
  // An aircraft heard by ADS-C every 20 minutes, current for half an hour after each report.
  std::vector<QelHistoryPoint> reports;
  // Reports at 45, 25 and 5 minutes before t and 15 minutes after it. The one 25 minutes before is
  // not marked as ADS-C, so the trail mixes both sorts.
  for (int i = -2; i <= 1; ++i) {
    auto p = point(t - 5 * kMinute + i * 20 * kMinute, 10000000 + i * 100000, 0, 35000);
    p.adsc = i != -1;
    reports.push_back(std::move(p));
  }
  auto adsc = sighting(3, "OCEANIC", "adsb", reports,
                       [](QelTrack& track) { track.aircraft = QelAircraft{}; });
  answerWindow({aircraft, vessel, adsc});

  // Built separately from the same sightings, so the expected values share no state with the
  // player.
  const std::vector<QelHistoryPlayerEntry> fresh{*QelHistoryPlayerEntry::make(aircraft),
                                                 *QelHistoryPlayerEntry::make(vessel),
                                                 *QelHistoryPlayerEntry::make(adsc)};
  // Forward, then back over the same minutes (a scrub): points and trail starts are met exactly.
  std::vector<int64_t> times;
  for (int64_t at = t; at <= t + 9 * kMinute; at += 7000) times.push_back(at);
  // Steps of 5 s meet every point of the aircraft, which come 10 s apart; the 7 s steps forward
  // meet one just every 70 s and otherwise fall between points.
  for (int64_t at = t + 9 * kMinute; at >= t; at -= 5000) times.push_back(at);
  for (const int64_t at : times) {
    player.setTime(at);
    for (const QelHistoryPlayerEntry& entry : fresh) {
      // The 15 minutes have to match the player's default trail, or the trails compared below
      // would differ.
      const auto placement = QelHistoryScene::place(entry, at, 15 * kMinute, false);
      ASSERT_TRUE(placement);
      std::optional<QelHistoryExtra> partial;
      if (const auto index =
              QelHistoryScene::extraIndex(entry.sighting.points, placement->last, 64))
        partial = QelHistoryExtra::decode(*entry.sighting.points[size_t(*index)].extra);
      const std::string waypointId = "history-" + std::to_string(entry.sighting.id);
      QelTrack expected =
          QelHistoryScene::track(waypointId, *entry.sighting.recordBox, entry.sighting.points,
                                 *placement, partial ? &*partial : nullptr, 0);
      const auto expectedTrail = QelHistoryScene::trail(entry.sighting.points, *placement);

      QelTrackRef drawn;
      // A sighting may be drawn as current or as expired at a given time, so both lists are
      // searched.
      for (const auto& list :
           {player.currentTracksSortedForDrawing(), player.expiredTracksSortedForDrawing()})
        if (list)
          for (const auto& track : *list)
            if (track->waypoints.back().id() == waypointId) drawn = track;
      ASSERT_TRUE(drawn) << waypointId << " " << at - t;
      // The revision depends on how often the player rebuilt the track, which a fresh computation
      // cannot know. It is taken over so that everything else can be compared at once.
      expected.revision = drawn->revision;
      EXPECT_EQ(*drawn, expected) << waypointId << " " << at - t;
      EXPECT_EQ(player.mapTrails()->find(drawn->id)->points(), expectedTrail.points())
          << waypointId << " " << at - t;
    }
  }
}

TEST_F(PlayerTest, OnlyTheLastStartedSightingOfASenderIsDrawnAfterTheFilter) {
  startOver();
  const int64_t t = player.time();
  auto early = sighting(1, "SAME", "adsb", {point(t - 2 * kMinute, 0, 0), point(t, 0, 0)});
  auto late = sighting(2, "SAME", "adsb", {point(t - kMinute, 0, 0), point(t, 0, 0)},
                       [](QelTrack& track) { track.origin = QelTrackOrigin::internet; });
  // The later sighting is given first, so the choice has to come from the start times and not from
  // the order in the window.
  answerWindow({late, early});
  EXPECT_EQ(ids(player.currentTracksSortedForDrawing()), (std::vector<int64_t>{2}));
  EXPECT_EQ(player.drawnSighting("SAME"), 2);

  QelHistoryMapFilter filter;
  filter.showsInternet = false;
  // The filter runs before one sighting per sender is chosen. The other way round, hiding the
  // internet sighting would leave this sender with nothing drawn.
  player.setMapFilter(filter);  // the hidden later one no longer hides the earlier
  EXPECT_EQ(ids(player.currentTracksSortedForDrawing()), (std::vector<int64_t>{1}));
  EXPECT_EQ(player.drawnSighting("SAME"), 1);
}

TEST_F(PlayerTest, WholePathIsDrawnExpiredFromItsFirstPointUnlessTheWindowHasALaterSighting) {
  startOver();
  const int64_t t = player.time();
  answerWindow();
  // A sighting without points has no path, so the request is ignored.
  player.showWholePath(sighting(9, "PATH", "adsb", {}));
  EXPECT_FALSE(player.wholePathSighting());

  // Both points lie hours before the replay time and outside the trail's 15 minutes, so neither
  // would be drawn without the whole path.
  player.showWholePath(sighting(9, "PATH", "adsb", {point(t - 5 * kHour, 0, 0), point(t - 4 * kHour, 10, 10)}));
  EXPECT_EQ(player.wholePathSighting(), 9);
  EXPECT_EQ(ids(player.expiredTracksSortedForDrawing()), (std::vector<int64_t>{9}));
  ASSERT_EQ(player.mapTrails()->size(), 1u);
  const auto trail = player.mapTrails()->at(0);
  EXPECT_EQ(trail->points().size(), 2u);

  player.hideWholePath();
  // The list is still there but empty, which differs from the null list of a player that has not
  // built a scene.
  EXPECT_TRUE(player.expiredTracksSortedForDrawing()->empty());
}

TEST_F(PlayerTest, ANewPlayerStandingAtAnEmptySceneHasNoTracks) {
  // The drawing list is null before the first scene, while the selecting list exists and is empty,
  // so users of the first must test it before they read it.
  EXPECT_FALSE(player.currentTracksSortedForDrawing());
  EXPECT_TRUE(player.tracksSortedForSelecting()->empty());
  EXPECT_EQ(player.currentTracksRevision(), 0u);
}

}  // namespace player_test

// Replay windows on files written by the recorder: the time and area edges, the journal read
// whatever the window's age (a paused recorder leaves old positions in it), balloons read whole, left-out sightings, glider privacy, the record cache and
// the end of recorded time.

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/history_reading_fixtures.h"

namespace reader_replay_test {

using history_fixtures::kNoon;
using namespace history_reading_fixtures;

constexpr int64_t kHour = 3600000;
const QelHistoryArea kWorld{-90, 90, -180, 180};

const QelHistoryReplaySighting* find(const QelHistoryReplayWindow& window, const std::string& sender) {
  for (const auto& sighting : window.sightings)
    if (sighting.sender == sender) return &sighting;
  return nullptr;
}

std::vector<int64_t> pointTimes(const QelHistoryReplaySighting& sighting) {
  std::vector<int64_t> times;
  for (const auto& point : sighting.points) times.push_back(point.t);
  return times;
}

TEST(ReaderReplay, TakesTimeEdgesInclusiveAndReadsTheJournalInsideTheWindow) {
  ReadingRig rig;
  // Six points two minutes apart: the first five sealed, the last journaled.
  rig.recordEach(aircraftFlight("3C6DD1", kNoon, 6, 120000));
  const int64_t last = kNoon + 5 * 120000;

  struct Case {
    const char* name;
    int64_t from, to, now;
    std::vector<int64_t> expected;
  };
  const Case cases[] = {
      {"inner edges", kNoon + 120000, kNoon + 3 * 120000, last + 1000,
       {kNoon + 120000, kNoon + 240000, kNoon + 360000}},
      {"journal when to is two hours before now", kNoon + 4 * 120000, last, last + 2 * kHour,
       {kNoon + 480000, last}},
      {"journal also when the window is older", kNoon + 4 * 120000, last, last + 2 * kHour + 1,
       {kNoon + 480000, last}},
      {"no journal point outside the window", kNoon + 4 * 120000, last - 1, last + 1000,
       {kNoon + 480000}},
  };
  for (const Case& c : cases) {
    const auto window = rig.reader.replayWindow({c.from, c.to, kWorld}, c.now);
    ASSERT_TRUE(window) << c.name;
    const auto* sighting = find(*window, "3C6DD1");
    ASSERT_NE(sighting, nullptr) << c.name;
    EXPECT_EQ(pointTimes(*sighting), c.expected) << c.name;
    EXPECT_EQ(window->positions, static_cast<int64_t>(c.expected.size())) << c.name;
    EXPECT_EQ(window->request.from, c.from);
  }
}

TEST(ReaderReplay, ReplaysTheJournalThatARecorderPausedForHoursCouldNotSeal) {
  ReadingRig rig;
  // A flight of eight minutes, all of it journaled: its seal window ends at kNoon + 10 minutes.
  rig.recordEach(aircraftFlight("4CA600", kNoon + 30000, 5, 120000));
  // From then on the disk is full: every batch fails, the recorder pauses and seals nothing.
  rig.recorder().beforeWriter = [](int) { throw QelHistoryError(13, "database or disk is full"); };
  for (int64_t at = kNoon + 660000; at < kNoon + 3 * kHour; at += 300000) rig.record({}, at);
  ASSERT_FALSE(rig.recorder().status().isRecording());
  ASSERT_EQ(history_fixtures::count(*rig.writer(), "SELECT count(*) FROM position_tail"), 5);

  // Three hours later the flight still replays, whole.
  const auto window = rig.reader.replayWindow({kNoon, kNoon + 1800000, kWorld}, kNoon + 3 * kHour);
  ASSERT_TRUE(window);
  const auto* sighting = find(*window, "4CA600");
  ASSERT_NE(sighting, nullptr);
  EXPECT_EQ(pointTimes(*sighting),
            (std::vector<int64_t>{kNoon + 30000, kNoon + 150000, kNoon + 270000, kNoon + 390000, kNoon + 510000}));
}

TEST(ReaderReplay, FollowsASightingOutOfTheAreaButTakesNoJournalOnlyStrangers) {
  ReadingRig rig;
  // One flight leaves the area northward; its last points are journaled. Another is heard only
  // outside the area.
  rig.recordEach(aircraftFlight("4CA100", kNoon, 4, 180000, 50.0, 0.5));
  rig.recordEach(aircraftFlight("4CA200", kNoon + 600000, 2, 60000, 55.0));
  const QelHistoryArea area{49.0, 50.6, 7.0, 9.0};
  const auto window = rig.reader.replayWindow({kNoon, kNoon + 1200000, area}, kNoon + 1200000);
  ASSERT_TRUE(window);
  ASSERT_EQ(window->sightings.size(), 1u);
  EXPECT_EQ(window->sightings[0].sender, "4CA100");
  EXPECT_EQ(window->sightings[0].points.size(), 4u);

  // An area nobody was heard in.
  const auto empty = rig.reader.replayWindow({kNoon, kNoon + 1200000, {-10, -9, 0, 1}}, kNoon + 1200000);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->sightings.empty());
  EXPECT_EQ(empty->positions, 0);
  EXPECT_EQ(empty->newest, QelHistoryReader::latestRecordedTime(rig.reader.database(), kNoon + 1200000));
}

TEST(ReaderReplay, ReadsABalloonWholeFromThirtyHoursBackButNothingLaterThanTheWindow) {
  ReadingRig rig;
  // A flight of exactly 24 hours, heard every 50 minutes.
  const int64_t launch = kNoon;
  auto reports = flight(QelTrackKind::balloon, "sonde", "T7654321", launch, 29, 50 * 60000, 45.0, 0.01);
  reports.push_back(history_fixtures::report(QelTrackKind::balloon, "sonde", "T7654321",
                                             launch + 24 * kHour, 46.0, 8.0, 20000));
  rig.recordEach(reports);
  ASSERT_EQ(rig.sightingIds("T7654321").size(), 1u);

  const int64_t from = launch + 30 * kHour;  // t_first = from − 30 h, t_last = from − 6 h
  // The area meets the flight's box at its start only; the whole flight comes.
  const QelHistoryArea launchSite{44.9, 45.05, 7.9, 8.1};
  const auto whole = rig.reader.replayWindow({from, from + 600000, launchSite}, from + 600000);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->sightings.size(), 1u);
  EXPECT_EQ(whole->sightings[0].points.size(), reports.size());
  EXPECT_EQ(whole->sightings[0].kind, QelTrackKind::balloon);

  const auto late = rig.reader.replayWindow({from + 1, from + 600000, kWorld}, from + 600000);
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->sightings.empty());

  // In mid-flight, the path runs from the launch up to the window's end and no further.
  const int64_t mid = launch + 10 * kHour;
  const auto partial = rig.reader.replayWindow({mid, mid + 60000, kWorld}, mid + 60000);
  ASSERT_TRUE(partial);
  ASSERT_EQ(partial->sightings.size(), 1u);
  EXPECT_EQ(partial->sightings[0].points.front().t, launch);
  EXPECT_LE(partial->sightings[0].points.back().t, mid + 60000);
}

TEST(ReaderReplay, LeavesOutSightingsOfUnrecordedSourcesAndGlidersTheirOwnersHide) {
  ReadingRig rig;
  rig.devices->table["DD1111"] = {{false, true}};
  rig.devices->table["DD2222"] = {{true, false}};
  rig.record({history_fixtures::report(QelTrackKind::aircraft, "adsb", "ABCDEF", kNoon, 50.0, 8.0,
                                       std::nullopt, history_fixtures::quietConfig()),
              glider("FLRDD1111", kNoon + 1000, 50.0), glider("FLRDD2222", kNoon + 2000, 50.1),
              glider("FLRDD3333", kNoon + 3000, 50.2)},
             kNoon + 5000);
  rig.recorder().finish({}, kNoon + 10000);  // everything sealed into chunks

  const auto window = rig.reader.replayWindow({kNoon, kNoon + 60000, kWorld}, kNoon + 60000);
  ASSERT_TRUE(window);
  EXPECT_EQ(find(*window, "ABCDEF"), nullptr);
  EXPECT_EQ(find(*window, "FLRDD1111"), nullptr);
  ASSERT_NE(find(*window, "FLRDD2222"), nullptr);
  EXPECT_FALSE(find(*window, "FLRDD2222")->recordBox->track.glider->registration);
  EXPECT_EQ(find(*window, "FLRDD3333")->recordBox->track.glider->registration, "D-DD33");
  EXPECT_EQ(window->positions, 2);
  EXPECT_EQ(rig.devices->loadCalls, 1);
  // Gliders never enter the cache: their privacy is decided in every window.
  EXPECT_TRUE(rig.reader.records.entries.empty());

  rig.devices->table["DD3333"] = {{false, true}};
  const auto again = rig.reader.replayWindow({kNoon, kNoon + 60000, kWorld}, kNoon + 60000);
  EXPECT_EQ(find(*again, "FLRDD3333"), nullptr);
  EXPECT_EQ(rig.devices->loadCalls, 2);
}

TEST(ReaderReplay, ServesEndedSightingsFromTheCacheAndKeepsUnchangedRecordBoxes) {
  ReadingRig rig;
  rig.recordEach({withRecord(history_fixtures::aircraft("4CA300", kNoon, 50.0, 8.0),
                             history_fixtures::track("adsb", "4CA300")),
                  history_fixtures::aircraft("4CA300", kNoon + 60000, 50.1, 8.0)});
  rig.recorder().finish({}, kNoon + 70000);
  const int64_t id = rig.sightingId("4CA300");
  const QelHistoryReplayRequest request{kNoon, kNoon + 60000, kWorld};

  // Still young: looked up by its last time, the same box comes back.
  const auto first = rig.reader.replayWindow(request, kNoon + 120000);
  const auto second = rig.reader.replayWindow(request, kNoon + 120000);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->sightings.size(), 1u);
  EXPECT_EQ(second->sightings[0].recordBox, first->sightings[0].recordBox);
  EXPECT_FALSE(rig.reader.records.entries.at(id).ended);

  // Stored more than two hours after it ended: from then on it is served without a query,
  // even once its rows are gone.
  const int64_t late = kNoon + 60000 + 7200001;
  const auto third = rig.reader.replayWindow(request, late);
  EXPECT_TRUE(rig.reader.records.entries.at(id).ended);
  rig.writer()->exec("DELETE FROM sighting");
  const auto fourth = rig.reader.replayWindow(request, late);
  ASSERT_TRUE(third && fourth);
  ASSERT_EQ(fourth->sightings.size(), 1u);
  EXPECT_EQ(fourth->sightings[0].recordBox, first->sightings[0].recordBox);
  EXPECT_EQ(rig.reader.records.window, 4);

  rig.reader.close();
  EXPECT_TRUE(rig.reader.records.entries.empty());
  EXPECT_EQ(rig.reader.records.window, 4);
}

TEST(ReaderReplay, OrdersSightingsByFirstTimeAndEndsRecordedTimeAtTheNewestMinute) {
  ReadingRig rig;
  EXPECT_EQ(QelHistoryReader::latestRecordedTime(rig.reader.database(), 5000), 5000);
  rig.record({history_fixtures::aircraft("4CA402", kNoon + 20000, 50.0, 8.0),
              history_fixtures::aircraft("4CA401", kNoon + 10000, 50.2, 8.0)},
             kNoon + 30000);
  rig.record({history_fixtures::aircraft("4CA403", kNoon + 5000, 50.4, 8.0)}, kNoon + 40000);
  const auto window = rig.reader.replayWindow({kNoon, kNoon + 60000, kWorld}, kNoon + 3600000);
  ASSERT_TRUE(window);
  ASSERT_EQ(window->sightings.size(), 3u);
  EXPECT_EQ(window->sightings[0].sender, "4CA403");
  EXPECT_EQ(window->sightings[1].sender, "4CA401");
  EXPECT_EQ(window->sightings[2].sender, "4CA402");
  // The newest activity minute is kNoon's own: its end, unless now comes first.
  EXPECT_EQ(window->newest, kNoon + 60000);
  EXPECT_EQ(QelHistoryReader::latestRecordedTime(rig.reader.database(), kNoon + 59999), kNoon + 59999);
}

// Recorded time ends now while there is no file, and when the file cannot be read, which is
// then noted: the player can always come back to live.
TEST(ReaderReplay, TheNewestTimeOfAMissingOrDamagedFileIsNowAndOnlyTheDamageIsNoted) {
  ReadingRig rig;
  EXPECT_EQ(rig.reader.newest(5000), 5000);
  rig.record({history_fixtures::aircraft("4CA401", kNoon + 10000, 50.2, 8.0)}, kNoon + 30000);
  EXPECT_EQ(rig.reader.newest(kNoon + 3600000), kNoon + 60000);

  history_fixtures::TempFolder folder;
  std::vector<std::string> notes;
  QelHistoryReader missing(folder.path() / "History.sqlite", nullptr);
  missing.debugLog = [&](int64_t, const std::string& line) { notes.push_back(line); };
  EXPECT_EQ(missing.newest(5000), 5000);
  EXPECT_TRUE(notes.empty());

  std::ofstream(folder.path() / "Damaged.sqlite") << std::string(8192, 'x');
  QelHistoryReader damaged(folder.path() / "Damaged.sqlite", nullptr);
  damaged.debugLog = [&](int64_t, const std::string& line) { notes.push_back(line); };
  EXPECT_EQ(damaged.newest(5000), 5000);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].rfind("History couldn't read its newest time: SQLite 26", 0), 0u) << notes[0];
}

TEST(ReaderRecordCache, LooksUpByLastTimeStoresEndedAndTrimsOnlyAboveItsLimit) {
  QelHistoryRecordCache cache;
  QelHistoryReplaySighting sighting;
  sighting.id = 7;
  sighting.tLast = 1000000;
  sighting.recordBox = std::make_shared<const QelHistoryRecordBox>();
  sighting.points.resize(3);
  cache.window = 5;
  cache.insert(sighting, 1000000 + 7200000);
  EXPECT_FALSE(cache.entries.at(7).ended);
  EXPECT_TRUE(cache.entries.at(7).sighting.points.empty());
  cache.insert(sighting, 1000000 + 7200001);
  EXPECT_TRUE(cache.entries.at(7).ended);

  cache.window = 6;
  EXPECT_FALSE(cache.lookup(7, 999999));
  EXPECT_EQ(cache.entries.at(7).used, 5);
  EXPECT_EQ(cache.lookup(7, 1000000), sighting.recordBox);
  EXPECT_EQ(cache.entries.at(7).used, 6);

  // 12000 entries stay; the 12001st makes the trim drop those not used since window − 1.
  cache.entries.clear();
  cache.window = 10;
  for (int64_t i = 0; i < 12000; ++i) cache.entries[i].used = i % 3 == 0 ? 8 : 9;
  cache.trim();
  EXPECT_EQ(cache.entries.size(), 12000u);
  cache.entries[12000].used = 10;
  cache.trim();
  EXPECT_EQ(cache.entries.size(), 8001u);
}

}  // namespace reader_replay_test

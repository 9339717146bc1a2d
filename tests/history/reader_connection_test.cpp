// The reader's own connection (opened on first use, never writing, reopened after a failure or a
// close) and the conversions every read shares: stored points into waypoints, tail rows into
// points, stored records back into tracks.

#include <gtest/gtest.h>

#include <future>

#include "tests/support/history_endless_read.h"
#include "tests/support/history_reading_fixtures.h"

namespace reader_connection_test {

using history_fixtures::kNoon;
using namespace history_reading_fixtures;

TEST(ReaderConnection, ReadsNothingBeforeTheFileExistsAndOpensOnceItDoes) {
  history_fixtures::TempFolder folder;
  const auto file = folder.history() / "History.sqlite";
  std::vector<std::string> notes;
  QelHistoryReader reader(file, nullptr, [] { return kNoon; });
  reader.debugLog = [&](int64_t time, const std::string& line) {
    EXPECT_EQ(time, kNoon);
    notes.push_back(line);
  };

  EXPECT_TRUE(reader.recentTracks(kNoon, nullptr).tracks.empty());
  EXPECT_FALSE(reader.size());
  EXPECT_FALSE(reader.replayWindow({kNoon, kNoon + 1, {-1, 1, -1, 1}}, kNoon));
  const auto activity = reader.activity(kNoon, kNoon + 600000, {}, std::nullopt);
  EXPECT_EQ(activity.buckets, 10);
  EXPECT_TRUE(activity.active.empty());
  EXPECT_FALSE(reader.db);
  EXPECT_FALSE(std::filesystem::exists(file));  // never made by a reader
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0].rfind("History couldn't reload the last hour: SQLite ", 0), 0u);
  EXPECT_EQ(notes[1].rfind("History couldn't read its size: ", 0), 0u);
  EXPECT_EQ(notes[2].rfind("History couldn't replay from ", 0), 0u);
  EXPECT_EQ(notes[3].rfind("History couldn't read its activity: ", 0), 0u);

  history_fixtures::RecorderRig rig(folder.history());
  ASSERT_EQ(rig.open(kNoon), QelHistoryStatus::recording());
  rig.recorder.record({history_fixtures::aircraft("3C6DD1", kNoon, 50.0, 8.0)}, kNoon + 1000, false);
  EXPECT_EQ(reader.recentTracks(kNoon + 2000, nullptr).tracks.size(), 1u);
  ASSERT_TRUE(reader.db);

  // The connection can never write.
  EXPECT_THROW(reader.database().exec("CREATE TABLE scratch(a)"), QelHistoryError);
  EXPECT_THROW(reader.database().exec("DELETE FROM sighting"), QelHistoryError);

  // Closing drops the connection; the next read opens a new one and sees what was recorded since.
  reader.close();
  EXPECT_FALSE(reader.db);
  rig.recorder.record({history_fixtures::aircraft("3C6DD2", kNoon + 3000, 51.0, 8.0)}, kNoon + 4000, false);
  EXPECT_EQ(reader.recentTracks(kNoon + 5000, nullptr).tracks.size(), 2u);
}

// The quit stops the reader from another thread: the read under way ends as interrupted, however
// long it would have run, and no read after it opens the file again.
TEST(ReaderConnection, AStoppedReaderGivesUpItsReadAndOpensNoMore) {
  history_fixtures::TempFolder folder;
  history_fixtures::RecorderRig rig(folder.history());
  ASSERT_EQ(rig.open(kNoon), QelHistoryStatus::recording());
  rig.recorder.record({history_fixtures::aircraft("3C6DD1", kNoon, 50.0, 8.0)}, kNoon + 1000,
                      false);
  std::vector<std::string> notes;
  QelHistoryReader reader(folder.history() / "History.sqlite", nullptr, [] { return kNoon; });
  reader.debugLog = [&](int64_t, const std::string& line) { notes.push_back(line); };
  EXPECT_EQ(reader.recentTracks(kNoon + 2000, nullptr).tracks.size(), 1u);

  std::promise<void> reading;
  std::future<int> ended =
      std::async(std::launch::async, [&] { return qelReadUntilStopped(reader, reading); });
  reading.get_future().wait();
  reader.stop();
  EXPECT_EQ(ended.get(), SQLITE_INTERRUPT);

  reader.close();
  EXPECT_TRUE(reader.recentTracks(kNoon + 2000, nullptr).tracks.empty());
  EXPECT_FALSE(reader.db);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "History couldn't reload the last hour: SQLite 9: the history is closing")
      << notes[0];
}

TEST(ReaderConversions, TurnsTailRowsAndStoredPointsIntoPointsAndWaypoints) {
  ReadingRig rig;
  QelHistoryDatabase& db = rig.reader.database();
  // A tail row: flags 3 (relayed and ADS-C), no altitude, an empty extra.
  auto& row = db.prepare("SELECT 42, 999, -1, 2, NULL, 120, 270, 3, x''")->bind();
  ASSERT_TRUE(row.step());
  const QelHistoryPoint point = qelHistoryTailPoint(row);
  row.bind();
  EXPECT_EQ(point.t, 999);
  EXPECT_EQ(point.lat, -1);
  EXPECT_FALSE(point.alt);
  EXPECT_EQ(point.speed, 120);
  EXPECT_TRUE(point.relayed);
  EXPECT_TRUE(point.adsc);
  ASSERT_TRUE(point.extra);
  EXPECT_TRUE(point.extra->empty());

  const QelWaypoint waypoint = qelHistoryPointWaypoint(point, "42-0", "ABC");
  EXPECT_EQ(waypoint.id, "42-0");
  EXPECT_EQ(waypoint.sender, "ABC");
  EXPECT_EQ(waypoint.created.unixMillis(), 999);
  EXPECT_DOUBLE_EQ(waypoint.location->latitude, -0.000001);
  EXPECT_EQ(waypoint.relayed, true);
  EXPECT_EQ(waypoint.adsc, true);
  EXPECT_FALSE(waypoint.altitude);
  EXPECT_FALSE(waypoint.vessel);  // the empty extra is no record

  QelHistoryPoint plain;
  plain.t = 1000;
  plain.alt = 3500;
  QelStation station;
  station.comment = "hello";
  plain.extra = QelHistoryExtra::make(std::nullopt, station, std::nullopt, std::nullopt, std::nullopt)
                    ->encoded();
  const QelWaypoint second = qelHistoryPointWaypoint(plain, "42-1", "ABC");
  EXPECT_FALSE(second.relayed);  // absent, never false
  EXPECT_FALSE(second.adsc);
  EXPECT_EQ(second.altitude, 3500);
  ASSERT_TRUE(second.station);
  EXPECT_EQ(second.station->comment, "hello");
  plain.extra = std::vector<uint8_t>{'{', 'x'};
  EXPECT_FALSE(qelHistoryPointWaypoint(plain, "42-2", "ABC").station);
}

TEST(ReaderConversions, ReadsRecordsWithTheOlderDateFormsAndRefusesOthers) {
  ReadingRig rig;
  QelTrack track = history_fixtures::track("adsb", "3C6DD1", kNoon);
  const std::string text = qelRecordToJsonText(track);
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  ASSERT_TRUE(rig.reader.decodeTrack(bytes(text)));
  EXPECT_EQ(*rig.reader.decodeTrack(bytes(text)), track);

  // The same record with its date in seconds since 2001, as older versions wrote it.
  const std::string millis = std::to_string(kNoon);
  std::string older = text;
  older.replace(older.find(millis), millis.size(),
                std::to_string(static_cast<int64_t>(QelDate::fromUnixMillis(kNoon).sinceReference)));
  const auto decoded = rig.reader.decodeTrack(bytes(older));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->created.unixMillis(), kNoon);

  // A point's date in the older form is read like the track's; the other point stays as it was.
  QelTrack withPoints = track;
  QelWaypoint first, second;
  first.id = "P1";
  first.created = QelDate::fromUnixMillis(kNoon + 60000);
  first.location = QelLocation{52.0, 4.0};
  second = first;
  second.id = "P2";
  second.created = QelDate::fromUnixMillis(kNoon + 120000);
  withPoints.waypoints = {first, second};
  std::string olderPoint = qelRecordToJsonText(withPoints);
  const std::string pointMillis = std::to_string(kNoon + 60000);
  olderPoint.replace(olderPoint.find(pointMillis), pointMillis.size(),
                     std::to_string(static_cast<int64_t>(first.created.sinceReference)));
  const auto pointsDecoded = rig.reader.decodeTrack(bytes(olderPoint));
  ASSERT_TRUE(pointsDecoded);
  EXPECT_EQ(*pointsDecoded, withPoints);

  EXPECT_FALSE(rig.reader.decodeTrack(bytes("{\"id\":1}")));
  EXPECT_FALSE(rig.reader.decodeTrack(bytes("not json")));
  EXPECT_FALSE(rig.reader.decodeTrack({}));
}

}  // namespace reader_connection_test

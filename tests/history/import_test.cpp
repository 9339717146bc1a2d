// The import of the previous version's store into a history opened by the recorder: a fixture
// store written here (records as Base64 JSON inside JSON, dates in seconds since 2001), pieces cut
// by kind, damaged records salvaged or counted, orphans, verification, the marker, the old files
// deleted, and a failed batch that leaves everything for the next open to redo.

#include <gtest/gtest.h>

#include "common/record_fields.h"
#include "history/history_import.h"
#include "history/history_inbox.h"
#include "history/history_reader.h"
#include "history/history_statement.h"
#include "tests/support/history_fixtures.h"

namespace import_test {

using history_fixtures::kNoon;
using namespace history_fixtures;

constexpr int64_t kMinute = 60000;
constexpr const char* kOldConfig = "ABCDEF01-2345-6789-ABCD-EF0123456789";

// The previous version's key-value file.
class OldStore {
 public:
  explicit OldStore(std::filesystem::path file) : file_(std::move(file)) {
    std::filesystem::create_directories(file_.parent_path());
    QelHistoryDatabase db(file_.string(), false, true);
    db.exec("CREATE TABLE track(key TEXT, value TEXT); CREATE TABLE waypoint(key TEXT, value TEXT);");
  }
  const std::filesystem::path& file() const { return file_; }

  void add(const std::string& table, const std::string& key, const std::string& value) {
    QelHistoryDatabase db(file_.string(), false, false);
    db.prepareUncached("INSERT INTO " + table + "(key, value) VALUES(?1, ?2)")->bind(key, value).run();
  }
  static std::string wrapped(const std::string& json) {
    return "{\"objectData\":\"" + qelBase64Encode(std::vector<uint8_t>(json.begin(), json.end())) + "\"}";
  }
  // The record's JSON with "created" written as seconds since 2001, as the old store did.
  static std::string oldDates(QelJsonValue json) {
    std::vector<QelJsonValue::Member> members = json.members();
    for (auto& member : members)
      if (member.key == "created")
        member.value = QelJsonValue::number(static_cast<double>(member.value.intValue().value_or(0)) / 1000.0 -
                                            978307200.0);
    return QelJsonValue::object(std::move(members)).jsonText();
  }

  void track(const std::string& id, const std::string& source, const std::string& sender, int64_t created) {
    QelTrack t = history_fixtures::track(source, sender, created);
    t.configId = QelUuid::parse(kOldConfig);
    t.callsign = sender + "X";
    add("track", "track--byid--" + id, wrapped(oldDates(t.toJson())));
  }
  void waypoint(const std::string& id, const std::string& sender, int64_t t, std::optional<QelLocation> at,
                const std::optional<std::string>& trackId) {
    QelWaypoint w;
    w.id = id;
    w.sender = sender;
    w.created = QelDate::fromUnixMillis(t);
    w.location = at;
    w.altitude = 3000;
    add("waypoint", "waypoint--byid--" + id, wrapped(oldDates(w.toJson())));
    if (trackId) add("waypoint", "waypoint--bytrack--" + *trackId + "--x--y--z--" + id, "");
  }

 private:
  std::filesystem::path file_;
};

struct ImportRig {
  ImportRig() : store(folder.path() / "Documents" / "DataStore" / "DataStore.sqlite") {}

  std::optional<QelHistoryImport::Result> open(int64_t now = kNoon) {
    RecorderRig rig(folder.history());
    rig.recorder.nothingToImport = [this] { ++forgotten; };
    rig.recorder.open(defaultSources(), now, store.file());
    notes.insert(notes.end(), rig.notes.begin(), rig.notes.end());
    rig.recorder.closeDatabase();
    return rig.recorder.importResult();
  }
  std::unique_ptr<QelHistoryDatabase> check() { return openCheck(folder.history()); }

  TempFolder folder;
  OldStore store;
  int forgotten = 0;
  std::vector<std::string> notes;
};

// A store with each kind of record the reader meets.
void fill(OldStore& store) {
  const int64_t t9 = kNoon - 3 * 3600000;  // 09:00 UTC
  // An aircraft: 09:00, 09:05 and 09:20 make two pieces (a gap over ten minutes).
  store.track("T1", "adsb", "4CA7B1", t9);
  store.waypoint("W1", "4CA7B1", t9, QelLocation{50.0, 8.0}, "T1");
  store.waypoint("W2", "4CA7B1", t9 + 5 * kMinute, QelLocation{50.1, 8.0}, "T1");
  store.waypoint("W3", "4CA7B1", t9 + 20 * kMinute, QelLocation{50.2, 8.0}, "T1");
  // A station at 23:50 and 00:10 local time (UTC+1): two pieces, one per day.
  const int64_t lateEvening = kNoon + 10 * 3600000 + 50 * kMinute;
  store.track("T2", "aprs", "DL1ABC-9", lateEvening);
  store.waypoint("W4", "DL1ABC-9", lateEvening, QelLocation{48.0, 11.0}, "T2");
  store.waypoint("W5", "DL1ABC-9", lateEvening + 20 * kMinute, QelLocation{48.0, 11.1}, "T2");
  // A track without waypoints.
  store.track("T3", "ais", "244123456", t9);
  // A damaged record that still names its sender and source: salvaged, keeps its waypoint.
  store.add("track", "track--byid--T4",
            OldStore::wrapped("{\"sender\":\"OGN123\",\"source\":\"ogn\",\"created\":\"yesterday\"}"));
  store.waypoint("W6", "OGN123", t9, QelLocation{47.0, 9.0}, "T4");
  // A record that is no JSON at all: unreadable; its waypoint becomes an orphan, and so does one
  // whose index key has six parts.
  store.add("track", "track--byid--T5", "not json");
  store.waypoint("W7", "N12345@net", t9 + kMinute, QelLocation{40.0, -74.0}, "T5");
  store.waypoint("W8", "4CA7B1", t9 + 2 * kMinute, QelLocation{50.05, 8.0}, std::nullopt);
  store.add("waypoint", "waypoint--bytrack--T1--a--b--W8", "");
  // No position, and a record that does not decode.
  store.waypoint("W9", "4CA7B1", t9, std::nullopt, "T1");
  store.add("waypoint", "waypoint--byid--W10", OldStore::wrapped("{\"id\":3}"));
}

TEST(HistoryImport, ReadsTheOldStoreOnceVerifiesAndDeletesIt) {
  ImportRig rig;
  fill(rig.store);
  const auto result = rig.open();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->tracksRead, 5);
  EXPECT_EQ(result->unreadableTracks, 1);
  EXPECT_EQ(result->waypointsRead, 10);
  EXPECT_EQ(result->unreadableWaypoints, 1);
  EXPECT_EQ(result->waypointsWithoutPosition, 1);
  EXPECT_EQ(result->orphanWaypoints, 2);
  // Aircraft 2 (the orphan W8 joins the first), station 2, ship 1, salvaged glider 1, the orphan
  // internet aircraft 1.
  EXPECT_EQ(result->sightings, 7);
  EXPECT_EQ(result->positions, 8);
  EXPECT_EQ(result->vehicles, 5);
  EXPECT_EQ(result->failedTransactions, 0);
  EXPECT_TRUE(result->completed);
  EXPECT_TRUE(result->deleted);
  EXPECT_FALSE(std::filesystem::exists(rig.store.file().parent_path()));
  EXPECT_EQ(rig.forgotten, 1);

  auto db = rig.check();
  EXPECT_EQ(integrity(*db), "ok");
  EXPECT_EQ(count(*db, "SELECT count(*) FROM sighting WHERE flags & 1024 != 0"), 7);
  const auto marker = db->prepareUncached("SELECT value FROM meta WHERE key = 'datastore_imported'");
  marker->bind();
  ASSERT_TRUE(marker->step());
  const auto stored = QelHistoryImport::Result::fromJson(*QelJsonValue::parse(marker->text(0)));
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->completed);
  EXPECT_TRUE(stored->deleted);  // written again once the old files are gone
  EXPECT_EQ(stored->sightings, 7);
  // The pieces as cut, with their sources.
  EXPECT_EQ(count(*db, "SELECT count(*) FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id "
                       "WHERE v.sender = '4CA7B1' AND s.positions = 3"),
            1);
  EXPECT_EQ(count(*db, "SELECT count(*) FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id "
                       "WHERE v.sender = 'DL1ABC-9'"),
            2);
  // Sources no longer configured: the old one, the salvaged track's fresh one, and the one of the
  // waypoints without a track.
  EXPECT_EQ(count(*db, "SELECT count(*) FROM source WHERE name = 'Imported' AND type = 'imported'"), 3);
  EXPECT_EQ(count(*db, "SELECT count(*) FROM sighting s JOIN source o ON o.id = s.source_id "
                       "WHERE o.config_id = 'imported'"),
            1);
  EXPECT_EQ(count(*db, "SELECT flags & 64 FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id "
                       "WHERE v.sender = 'N12345@net'"),
            64);
  EXPECT_EQ(count(*db, "SELECT count(*) FROM sighting_text WHERE ids = 'N12345'"), 1);
  EXPECT_GT(count(*db, "SELECT count(*) FROM activity"), 0);

  // The imported sightings are found and read like recorded ones.
  QelHistoryReader reader(rig.folder.history() / "History.sqlite", nullptr);
  QelHistoryGeneration generation;
  const auto found = reader.search({"4ca7b1x", {}, 10}, generation, generation.next());
  ASSERT_EQ(found->sightings.size(), 2u);
  reader.close();

  // Done once: a store that shows up again is only deleted.
  OldStore again(rig.store.file());
  again.track("T9", "adsb", "ABCDEF", kNoon);
  EXPECT_FALSE(rig.open());
  EXPECT_FALSE(std::filesystem::exists(rig.store.file()));
  EXPECT_EQ(rig.forgotten, 2);
  EXPECT_EQ(count(*rig.check(), "SELECT count(*) FROM sighting WHERE flags & 1024 != 0"), 7);
}

TEST(HistoryImport, AFailedBatchLeavesTheStoreAndIsRedoneFromTheStartAtTheNextOpen) {
  ImportRig rig;
  {
    // A history file whose writes of one vehicle fail.
    RecorderRig made(rig.folder.history());
    made.recorder.open(defaultSources(), kNoon);
    made.recorder.closeDatabase();
  }
  rig.check()->exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON vehicle WHEN NEW.sender = 'AB1025' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  fill(rig.store);
  // Many pieces of 200 points, so that the import writes several batches, one of which fails.
  for (int i = 0; i < 30; ++i) {
    const std::string id = "P" + std::to_string(i);
    rig.store.track(id, "adsb", "AB" + std::to_string(1000 + i), kNoon - 86400000 + i * 3600000);
    for (int j = 0; j < 200; ++j)
      rig.store.waypoint(id + "-" + std::to_string(j), "AB" + std::to_string(1000 + i),
                         kNoon - 86400000 + i * 3600000 + j * 1000, QelLocation{51.0, 7.0 + j * 0.001}, id);
  }

  const auto failed = rig.open();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->failedTransactions, 1);
  EXPECT_FALSE(failed->completed);
  EXPECT_FALSE(failed->deleted);
  EXPECT_TRUE(std::filesystem::exists(rig.store.file()));
  auto db = rig.check();
  EXPECT_EQ(count(*db, "SELECT count(*) FROM meta WHERE key = 'datastore_imported'"), 0);
  const int64_t committed = count(*db, "SELECT count(*) FROM sighting WHERE flags & 1024 != 0");
  EXPECT_GT(committed, 0);
  EXPECT_LT(committed, failed->sightings + 30);
  db->exec("DROP TRIGGER refuse");
  db.reset();

  const auto redone = rig.open();
  ASSERT_TRUE(redone);
  EXPECT_TRUE(redone->completed);
  EXPECT_EQ(redone->failedTransactions, 0);
  EXPECT_EQ(redone->sightings, 7 + 30);
  EXPECT_EQ(redone->positions, 8 + 30 * 200);
  db = rig.check();
  EXPECT_EQ(count(*db, "SELECT count(*) FROM sighting WHERE flags & 1024 != 0"), 37);
  EXPECT_EQ(count(*db, "SELECT count(*) FROM vehicle v WHERE NOT EXISTS "
                       "(SELECT 1 FROM sighting s WHERE s.vehicle_id = v.id)"),
            0);
  EXPECT_EQ(integrity(*db), "ok");
  EXPECT_FALSE(std::filesystem::exists(rig.store.file()));
}

TEST(HistoryImport, CutsPiecesByKindGapAndDay) {
  auto points = [](std::vector<int64_t> times) {
    std::vector<QelHistoryPoint> out;
    for (int64_t t : times) out.push_back(QelHistoryPoint{t, 0, 0, {}, {}, {}, false, false, {}});
    return out;
  };
  const QelHistoryCalendar calendar = QelHistoryCalendar::fixedOffset(3600);
  QelHistoryImport::Piece balloon;
  balloon.kind = QelTrackKind::balloon;
  std::vector<int64_t> halfHours;
  for (int i = 0; i <= 60; ++i) halfHours.push_back(kNoon + i * 30 * kMinute);
  const auto pieces = QelHistoryImport::cutPieces(points(halfHours), balloon, calendar);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].tLast, kNoon + 86400000);  // the point exactly 24 h after the first
  QelHistoryImport::Piece station;
  station.kind = QelTrackKind::station;
  // 22:50 and 23:10 UTC: 23:50 and 00:10 local.
  EXPECT_EQ(QelHistoryImport::cutPieces(points({kNoon + 650 * kMinute, kNoon + 670 * kMinute}), station, calendar)
                .size(),
            2u);
  EXPECT_EQ(QelHistoryImport::cutPieces(points({kNoon, kNoon + 40 * kMinute}), station, calendar).size(), 1u);
}

// An old waypoint's altitude, speed or heading past the point's 32 bits is left out, not clamped.
TEST(HistoryImport, AValuePastThePointsWidthIsLeftOut) {
  QelWaypoint w;
  w.id = "W1";
  w.sender = "A1";
  w.created = QelDate::fromUnixMillis(kNoon);
  w.location = QelLocation{50.0, 1.0};
  w.altitude = 1'000'000'000'000;
  w.speed = 2147483647;
  w.heading = -2147483649;
  const auto point = QelHistoryImport::point(w);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->alt, std::nullopt);
  EXPECT_EQ(point->speed, 2147483647);
  EXPECT_EQ(point->heading, std::nullopt);
}

TEST(HistoryImport, ResultJsonNeedsEveryMember) {
  QelHistoryImport::Result result;
  result.sightings = 3;
  result.completed = true;
  EXPECT_EQ(QelHistoryImport::Result::fromJson(result.toJson()), result);
  auto members = result.toJson().members();
  members.pop_back();
  EXPECT_FALSE(QelHistoryImport::Result::fromJson(QelJsonValue::object(members)));
  EXPECT_FALSE(QelHistoryImport::salvageTrack(std::vector<uint8_t>{'[', ']'}));
}

}  // namespace import_test

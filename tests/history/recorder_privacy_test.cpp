// The privacy sweep over recorded gliders: steps of 1000 vehicles, removal of gliders that must
// not be tracked, stripping of those that must not be identified, and the request queue.

#include <gtest/gtest.h>

#include <map>

#include "common/text.h"
#include "tests/support/history_fixtures.h"

namespace {

using namespace history_fixtures;

// Runs the privacy sweep against an in-memory table that takes the place of the glider device
// database. A request starts a sweep, and privacySweepStep is then called until it reports no
// more; a request made meanwhile is queued. For a stored or live glider the sweep gets a key from
// deviceKey, reads the entries under it and removes or strips the glider where they ask for it.
// Removals wait as forgets until the next batch.
class TableDevices : public QelHistoryGliderDevices {
 public:
  void loadCached() override {}
  bool isLoaded() const override { return loaded; }
  std::vector<Entry> entries(const std::string& key) const override {
    auto found = table.find(key);
    return found == table.end() ? std::vector<Entry>{} : found->second;
  }
  // An address wins over the sender. Without one, a nine-character sender such as FLRAAAAAA loses
  // its first three characters and gives AAAAAA; other lengths give no key.
  std::optional<std::string> deviceKey(std::string_view sender, const std::optional<std::string>& address,
                                       std::optional<int64_t>) const override {
    if (address) return qelAsciiUpper(*address);
    if (sender.size() == 9) return qelAsciiUpper(sender.substr(3));
    return std::nullopt;
  }
  bool loaded = true;
  std::map<std::string, std::vector<Entry>> table;
};

TEST(RecorderPrivacy, RequestsQueueAndMergeWhileASweepRuns) {
  RecorderRig rig(TempFolder().path());
  QelHistoryRecorder& r = rig.recorder;
  EXPECT_TRUE(r.requestPrivacySweep(std::set<std::string>{"A"}));
  EXPECT_FALSE(r.requestPrivacySweep(std::set<std::string>{"B"}));
  EXPECT_FALSE(r.requestPrivacySweep(std::set<std::string>{"C"}));
  // A is missing here because its sweep is already running; B and C wait as one merged set.
  EXPECT_EQ(r.privacy().queuedAddresses, (std::set<std::string>{"B", "C"}));
  EXPECT_FALSE(r.requestPrivacySweep(std::nullopt));
  EXPECT_TRUE(r.privacy().queued);
  // A queued request without addresses asks for a full sweep, so it swallows the set of B and C.
  EXPECT_FALSE(r.privacy().queuedAddresses);
}

TEST(RecorderPrivacy, A2500GliderSweepTakesThreeStepsAndMarksTheLastOne) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  {
    auto& insert = *r.database()->prepare("INSERT INTO vehicle(id, kind, sender, first_seen, last_seen) VALUES(?1, 8, ?2, 0, 0)");
    for (int i = 1; i <= 2500; ++i) insert.bind(int64_t{i}, "FLR" + std::to_string(100000 + i)).run();
  }
  TableDevices devices;
  ASSERT_TRUE(r.requestPrivacySweep(std::nullopt));
  std::vector<int64_t> read;
  for (;;) {
    const auto step = r.privacySweepStep(devices, kNoon);
    read.push_back(step.vehiclesRead);
    // The mark may appear only with the last step, or a sweep cut short would look complete.
    if (read.size() < 3) {
      EXPECT_FALSE(r.database()->scalarInt64("SELECT value FROM meta WHERE key = 'privacy_swept'"));
    }
    if (!step.more) break;
  }
  EXPECT_EQ(read, (std::vector<int64_t>{1000, 1000, 500}));
  EXPECT_EQ(r.database()->scalarInt64("SELECT value FROM meta WHERE key = 'privacy_swept'"), kNoon);
  EXPECT_FALSE(r.privacy().isRunning);
}

TEST(RecorderPrivacy, GlidersAreRemovedOrStrippedAndReceiversLeftAlone) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  QelHistoryRecorder& r = rig.recorder;
  const auto glider = [&](const std::string& sender, bool receiver, int64_t t) {
    QelTrack tr = track("ogn", sender, t);
    QelGlider& g = tr.glider.emplace();
    g.registration = "D-KABC";
    g.pilotName = "Jane";
    if (receiver) g.isReceiver = true;
    QelHistoryReport rep = report(QelTrackKind::glider, "ogn", sender, t, 50.0, 8.0);
    rep.record = record(tr);
    return rep;
  };
  // The stored glider finished in the file; the live one still in memory.
  r.record({glider("FLRAAAAAA", false, kNoon + 1000), glider("FLRBBBBBB", false, kNoon + 1000),
            glider("FLRCCCCCC", true, kNoon + 1000)},
           kNoon + 2000, false);
  // finish closes these sightings, so the second recorder meets them only as rows, while FLRDDDDDD
  // stays live in memory.
  r.finish({}, kNoon + 3000);
  RecorderRig second(folder.history());
  second.open(kNoon + 4000);
  QelHistoryRecorder& s = second.recorder;
  s.record({glider("FLRDDDDDD", false, kNoon + 5000)}, kNoon + 6000, false);

  TableDevices devices;
  devices.table["AAAAAA"] = {{true, false}};                 // must not be identified
  devices.table["BBBBBB"] = {{true, false}, {false, true}};  // one entry says not tracked
  devices.table["CCCCCC"] = {{false, false}};                // a receiver: left alone
  devices.table["DDDDDD"] = {{true, false}};
  ASSERT_TRUE(s.requestPrivacySweep(std::nullopt));
  const auto step = s.privacySweepStep(devices, kNoon + 7000);
  // FLRBBBBBB is removed, for one strict entry outweighs the other. FLRAAAAAA in the file and
  // FLRDDDDDD in memory are rewritten.
  EXPECT_EQ(step.removed, 1);
  EXPECT_EQ(step.rewritten, 2);
  // The removal has only been queued here; the rows go with the batch that finish writes.
  EXPECT_EQ(s.batchWriter().forgets().size(), 1u);
  const auto live = s.sightings().live().begin()->second;
  EXPECT_EQ(live->flags & 256, 256);
  EXPECT_EQ(std::find(live->ids.begin(), live->ids.end(), "D-KABC"), live->ids.end());
  s.finish({}, kNoon + 8000);

  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM vehicle WHERE sender = 'FLRBBBBBB'"), 0);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting WHERE flags & 256 != 0"), 2);
  // Only the receiver FLRCCCCCC keeps its registration. The inner quotes make it one phrase, since
  // the full-text query would otherwise read the hyphen as syntax.
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting_text WHERE sighting_text MATCH '\"D-KABC\"'"), 1);
  EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting_record WHERE instr(record, 'Jane') > 0"), 1);
}

TEST(RecorderPrivacy, ADeviceDatabaseThatIsNotLoadedEndsTheSweepQuietly) {
  TempFolder folder;
  RecorderRig rig(folder.history());
  rig.open();
  TableDevices devices;
  devices.loaded = false;
  ASSERT_TRUE(rig.recorder.requestPrivacySweep(std::nullopt));
  const auto step = rig.recorder.privacySweepStep(devices, kNoon);
  EXPECT_FALSE(step.more);
  EXPECT_EQ(step.vehiclesRead, 0);
  // If isRunning stayed true, later requests would only queue behind a sweep that takes no more
  // steps.
  EXPECT_FALSE(rig.recorder.privacy().isRunning);
}

}  // namespace

/*
 * Checks how recorded tracks are brought back after a start. A reload asks the history for recent
 * tracks, files them by sender, expires the silent ones and, when there are OGN tracks, loads the
 * device database on a background thread before it hands over the result on the main thread. The
 * fixture holds back the history's answer in pendingHistory and queues main-thread work in a
 * manual executor, so a test decides when these steps run and can quit in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "common/executor.h"
#include "tests/world/world_parts_fixtures.h"
#include "world/recent_tracks_reload.h"

namespace {

using namespace world_parts_fixtures;

const QelDate kNow = QelDate::fromReferenceSeconds(100000);

// The age lies in the one waypoint: with secondsAgo 30 it is created at 99970. The track's own
// creation time stays 0.
QelTrack heard(std::string sender, std::string source, std::optional<QelUuid> configId, double secondsAgo) {
  QelTrack t = track(std::move(sender), std::move(source), configId, 0);
  QelWaypoint point;
  point.id = QelUuid::random().text();
  point.sender = t.sender;
  point.created = kNow - secondsAgo;
  point.location = QelLocation{59, 10};
  t.waypoints.push_back(point);
  return t;
}

// Devices that know a table of keys, and record what was asked.
class TableDevices final : public QelGliderDevices {
 public:
  struct Found final : Entries {
    std::optional<bool> tracked;
    bool isEmpty() const override { return !tracked; }
    Decision apply(const std::string&, QelGlider& glider, bool) const override {
      // An empty optional does not equal false, so a key missing from the table is not refused
      // here; it falls through to pass without being marked.
      if (tracked == false) return Decision::notTracked;
      if (tracked) glider.inDeviceDatabase = true;
      return Decision::pass;
    }
  };
  std::optional<std::string> deviceKey(std::string_view sender, const std::optional<std::string>&,
                                       std::optional<int64_t>) const override {
    keys.emplace_back(sender);
    return std::string(sender);
  }
  // Does not call back, so a reload that waited for this lookup would not finish. The tests answer
  // through cachedEntries() instead.
  void lookup(const std::string&, QelDate, std::function<void(std::shared_ptr<const Entries>)>) override {}
  bool loadCached() override {
    ++loads;
    return loaded;
  }
  bool isLoaded() const override { return loaded; }
  std::shared_ptr<const Entries> cachedEntries(const std::string& key) const override {
    auto found = std::make_shared<Found>();
    if (const auto it = table.find(key); it != table.end()) found->tracked = it->second;
    return found;
  }

  std::map<std::string, bool> table;
  mutable std::vector<std::string> keys;
  // Atomic because the load runs on the background thread while the tests read the count on their
  // own.
  std::atomic<int> loads = 0;
  bool loaded = true;
};

class WorldPartsReloadTest : public testing::Test {
 protected:
  QelRecentTracksReload::Environment environment(std::vector<QelTrack> recorded) {
    QelRecentTracksReload::Environment e;
    e.recentTracks = [this, recorded](QelDate now, std::function<void(std::vector<QelTrack>)> done) {
      askedAt = now;
      // The answer is stored, not given, which leaves a gap between asking and answering in which
      // a test can set terminating. The tracks are captured by value because this callback
      // outlives the call that makes it.
      pendingHistory = [recorded, done] { done(recorded); };
    };
    e.devices = devices;
    e.configs = [this] { return configs; };
    e.isTerminating = [this] { return terminating; };
    e.mainThread = main;
    e.background = background;
    e.effects.addRecord = [this](const QelTrack& track) { records.push_back(track); };
    e.effects.addEvent = [this](const QelHistoryEvent& event) { events.push_back(event); };
    e.effects.forget = [this](const std::string& sender, QelTrackKind) { forgotten.push_back(sender); };
    return e;
  }

  // Runs the reload to its end: the history answers, the device database loads on its thread.
  std::optional<QelRecentTracksReload::Result> run(std::vector<QelTrack> recorded) {
    std::optional<QelRecentTracksReload::Result> result;
    QelRecentTracksReload::run(environment(std::move(recorded)), kNow, [&](QelRecentTracksReload::Result r) { result = std::move(r); });
    if (pendingHistory) pendingHistory();
    // The database loads on a thread of its own and posts back; wait for that post (bounded, so
    // a fault shows as a failure instead of a hang).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!result && std::chrono::steady_clock::now() < giveUp) {
      // Posted work runs here on the test's own thread, so result is written and read on one
      // thread and needs no lock.
      main->runAll();
      if (!result) std::this_thread::yield();
    }
    return result;
  }

  std::shared_ptr<TableDevices> devices = std::make_shared<TableDevices>();
  std::shared_ptr<QelManualExecutor> main = std::make_shared<QelManualExecutor>();
  std::shared_ptr<QelWorldBackground> background = std::make_shared<QelWorldBackground>();
  std::vector<QelNetworkConfig> configs;
  bool terminating = false;
  std::optional<QelDate> askedAt;
  std::function<void()> pendingHistory;
  std::vector<QelTrack> records;
  std::vector<QelHistoryEvent> events;
  std::vector<std::string> forgotten;
};

TEST_F(WorldPartsReloadTest, FilesBySenderAndExpiresSilentTracks) {
  const QelUuid id = QelUuid::random();
  // Two recordings of one sender, last heard 100 s and 30 s ago. Only the second is kept, which
  // makes three tracks out of the four passed in.
  QelTrack older = heard("4B1234", "adsb", id, 100);
  QelTrack later = heard("4B1234", "adsb", id, 30);
  QelTrack silent = heard("4B9999", "adsb", id, 1800);
  QelTrack bare = track("NOPOINTS", "odd-source", id, 0);
  bare.updated = 42;
  bare.expired = true;
  const auto result = run({older, later, silent, bare});
  ASSERT_TRUE(result);
  EXPECT_EQ(askedAt, kNow);
  ASSERT_EQ(result->tracks.size(), 3u);
  EXPECT_EQ(result->tracks.at("4B1234")->id, later.id);
  EXPECT_FALSE(result->tracks.at("4B1234")->expired);
  EXPECT_EQ(result->tracks.at("4B1234")->updated, (kNow - 30).sinceReference);
  EXPECT_TRUE(result->tracks.at("4B9999")->expired);
  // Without points it keeps what it was recorded with; an unknown source stays.
  EXPECT_EQ(result->tracks.at("NOPOINTS")->updated, 42);
  EXPECT_TRUE(result->tracks.at("NOPOINTS")->expired);
  // No OGN track: the device database is not touched.
  EXPECT_EQ(devices->loads, 0);
}

TEST_F(WorldPartsReloadTest, DescendingSondesThatFellSilentAreLanded) {
  const QelUuid id = QelUuid::random();
  QelTrack descending = heard("S1111111", "sonde", id, 1200);
  QelSonde sonde;
  sonde.phase = QelSonde::Phase::descending;
  sonde.received = kNow - 1200;
  sonde.altitude = 850;
  descending.sonde = sonde;
  QelTrack ascending = heard("S2222222", "sonde", id, 1200);
  // All other sonde values stay the same, so the phase alone decides which of the two is taken as
  // landed.
  sonde.phase = QelSonde::Phase::ascending;
  ascending.sonde = sonde;

  const auto result = run({descending, ascending});
  ASSERT_TRUE(result);
  const QelSonde& landed = *result->tracks.at("S1111111")->sonde;
  EXPECT_EQ(landed.phase, QelSonde::Phase::landed);
  EXPECT_EQ(landed.landedTime, kNow - 1200);
  // The landing is inferred from silence and was not received. Its time and altitude are those of
  // the last report, 98800 and 850.
  EXPECT_EQ(landed.landingHeard, false);
  EXPECT_EQ(landed.landingAltitude, 850);
  EXPECT_EQ(result->tracks.at("S2222222")->sonde->phase, QelSonde::Phase::ascending);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].sender, "S1111111");
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(WorldPartsReloadTest, PrivacyPassDropsGlidersNotToBeTracked) {
  const QelUuid id = QelUuid::random();
  // The sender itself contains an @, and internetSender() adds @net at the end. The device key
  // must lose only that ending; cutting at the first @ would ask for FLR%DD and miss the table
  // entry.
  QelTrack hidden = heard(QelTrack::internetSender("FLR%DD@1234"), "ogn", id, 10);
  hidden.origin = QelTrackOrigin::internet;
  hidden.glider = QelGlider{};
  QelTrack known = heard("ICA4B1234", "ogn", id, 10);
  known.glider = QelGlider{};
  devices->table = {{"FLR%DD@1234", false}, {"ICA4B1234", true}};

  const auto result = run({hidden, known});
  ASSERT_TRUE(result);
  EXPECT_EQ(devices->loads, 1);
  EXPECT_FALSE(result->tracks.contains(hidden.sender));
  // The effect gets the full sender, suffix included, since that is the name the track carries.
  EXPECT_EQ(forgotten, std::vector<std::string>{hidden.sender});
  EXPECT_EQ(result->tracks.at("ICA4B1234")->glider->inDeviceDatabase, true);
  EXPECT_NE(std::find(devices->keys.begin(), devices->keys.end(), "FLR%DD@1234"), devices->keys.end());
  // The index is keyed by the bare address, without the ICA prefix of the sender.
  EXPECT_EQ(result->ognSendersByAddress.at("4B1234"), std::set<std::string>{"ICA4B1234"});
}

TEST_F(WorldPartsReloadTest, UnloadedDatabaseSkipsThePrivacyPass) {
  devices->loaded = false;
  // This entry would remove the glider if it were consulted, so the track's survival shows that
  // the pass did not run.
  devices->table = {{"ICA4B1234", false}};
  QelTrack glider = heard("ICA4B1234", "ogn", QelUuid::random(), 10);
  glider.glider = QelGlider{};
  const auto result = run({glider});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->tracks.contains("ICA4B1234"));
  EXPECT_TRUE(forgotten.empty());
}

TEST_F(WorldPartsReloadTest, QuittingDuringTheHistoryReadWritesNothing) {
  std::optional<QelRecentTracksReload::Result> result;
  QelRecentTracksReload::run(environment({heard("4B1234", "adsb", QelUuid::random(), 10)}), kNow,
                             [&](QelRecentTracksReload::Result r) { result = std::move(r); });
  terminating = true;
  pendingHistory();
  // Lets any work that was posted run first; without this step an empty result would prove
  // nothing.
  main->runAll();
  EXPECT_FALSE(result);
}

TEST_F(WorldPartsReloadTest, QuittingBeforeTheDatabaseLoadsLoadsNothingAndWritesNothing) {
  // An OGN track is needed here, because without one the reload would not turn to the device
  // database at all.
  QelTrack glider = heard("ICA4B1234", "ogn", QelUuid::random(), 10);
  glider.glider = QelGlider{};
  std::optional<QelRecentTracksReload::Result> result;
  QelRecentTracksReload::run(environment({glider}), kNow, [&](QelRecentTracksReload::Result r) { result = std::move(r); });
  terminating = true;
  background->cancel();
  pendingHistory();
  bool drained = false;
  // The callback reaches main once the background work is over, so the load count checked after it
  // cannot race with a load still running. The wait is bounded, and ASSERT_TRUE reports a drain
  // that did not finish.
  background->drain(main, [&] { drained = true; });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!drained && std::chrono::steady_clock::now() < giveUp) {
    main->runAll();
    if (!drained) std::this_thread::yield();
  }
  ASSERT_TRUE(drained);
  EXPECT_FALSE(result);
  EXPECT_EQ(devices->loads, 0);
}

}  // namespace

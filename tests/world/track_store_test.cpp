// The track store on its own: what ingestion hands to the world's hooks and to the history, and in
// which order; what a merge compares against; the limit and what clearing releases.

#include "world/track_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "tests/support/qt_application.h"
#include "tests/world/world_parts_fixtures.h"

namespace track_store_test {

using namespace world_parts_fixtures;

class TrackStoreTest : public testing::Test {
 protected:
  TrackStoreTest() {
    qelEnsureTestApplication();
    receiver = source(QelNetworkConfigType::adsbTcp);
    api = source(QelNetworkConfigType::adsbJson);
    shown = {receiver, api};
  }

  // A store with the given limit whose hooks and history write into `log`.
  void make(size_t limit = 100) {
    QelTrackStore::Environment environment;
    environment.delays = &delays;
    environment.clock = clock;
    environment.trackLimit = limit;
    environment.pointBound = pointBound;
    environment.pointBudget = pointBudget;
    environment.projection = projection;
    environment.filter = [this] { return filter(); };
    environment.tracksChanged = [this] { ++tracksChanged; };
    environment.history.addRecord = [this](const QelTrack& track) {
      log.push_back("record " + track.sender);
    };
    environment.history.addEvent = [this](const QelHistoryEvent& event) {
      log.push_back("event " + event.sender.value_or("-"));
    };
    environment.acceptsReports = [this] { return accepting; };
    environment.addReport = [this](QelHistoryReport report) {
      log.push_back("report " + report.sender + (report.record ? " with record" : ""));
      reports.push_back(std::move(report));
    };
    QelTrackStore::Hooks hooks;
    hooks.trackStarted = [this](const std::string& key, QelTrack& track) {
      log.push_back("started " + key);
      track.callsign = "FROMHOOK";
    };
    hooks.formatSeen = [this](const QelUuid&, QelAircraft::Format format) {
      log.push_back("format " + std::string(qelToString(format)));
    };
    hooks.trackMerged = [this](const std::string& key, const QelTrack& track,
                               const std::optional<QelTrack>& previous) {
      log.push_back("merged " + key +
                    (previous ? " after " + previous->callsign.value_or("-") : " new") + " now " +
                    track.callsign.value_or("-"));
      EXPECT_TRUE(!previous || previous->waypoints.empty());
    };
    store = std::make_unique<QelTrackStore>(std::move(environment), std::move(hooks));
  }

  // A positioned report; with a format it carries an aircraft record naming it.
  QelWaypoint report(const std::string& sender, std::optional<std::string> callsign = std::nullopt,
                     std::optional<QelAircraft::Format> format = std::nullopt) {
    QelWaypoint waypoint;
    waypoint.id = QelUuid::random().text();
    waypoint.created = clock->now();
    waypoint.sender = sender;
    waypoint.callsign = std::move(callsign);
    waypoint.location = QelLocation{50.0, 8.0};
    if (format) {
      QelAircraft aircraft;
      aircraft.format = format;
      waypoint.aircraft = aircraft;
    }
    return waypoint;
  }

  QelTrackPublication::Filter filter() const {
    return QelTrackPublication::Filter::make(shown, true, showInternet);
  }

  void ingest(const QelWaypoint& waypoint, const QelNetworkConfig& config) {
    store->ingest(waypoint, QelWorldSourceName::adsb, config, clock->now());
  }

  std::shared_ptr<QelManualClock> clock =
      std::make_shared<QelManualClock>(QelDate::fromUnixSeconds(1'750'000'000.0));
  QelDelayQueue delays{clock, false};
  QelNetworkConfig receiver, api;
  std::vector<QelNetworkConfig> shown{receiver, api};  // the configured sources
  bool showInternet = true;
  bool accepting = true;
  int tracksChanged = 0;
  std::vector<std::string> log;
  std::vector<QelHistoryReport> reports;  // as handed to the history
  std::unique_ptr<QelTrackStore> store;
  QelTrackPointBound pointBound;
  size_t pointBudget = QelTrackPointBudget::kPoints;
  const QelMercatorProjection* projection = nullptr;
};

TEST_F(TrackStoreTest, HooksSeeANewTrackBeforeItsRecordAndEveryMergeAfterTheHistory) {
  make();
  ingest(report("4CA7B5", std::nullopt, QelAircraft::Format::readsbJson), receiver);
  clock->advance(std::chrono::seconds(10));
  ingest(report("4CA7B5", "EIN12"), receiver);
  const QelDate recorded = clock->now();
  clock->advance(std::chrono::seconds(10));
  ingest(report("4CA7B5", "EIN12"), receiver);
  const std::vector<std::string> expected = {
      // The hook's change is in the first record.
      "started 4CA7B5", "format readsbJson", "report 4CA7B5 with record",
      "merged 4CA7B5 new now FROMHOOK",
      // A new callsign brings the record; the same one again does not.
      "report 4CA7B5 with record", "merged 4CA7B5 after FROMHOOK now EIN12", "report 4CA7B5",
      "merged 4CA7B5 after EIN12 now EIN12"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(store->trackWritten().at(store->tracks().at("4CA7B5")->id), recorded);
}

// A target heard for long keeps its recent points and a bounded trail; the history hears of every
// position all the same.
TEST_F(TrackStoreTest, ATargetHeardForLongHoldsABoundedTrailAndTheHistoryEveryPosition) {
  pointBound = QelTrackPointBound{20, 5, 60.0, 240.0};
  make();
  size_t most = 0;
  for (int i = 0; i < 300; ++i) {
    QelWaypoint moving = report("4CA7B5");
    moving.location = QelLocation{50.0 + 0.001 * i, 8.0 + 0.0001 * i * i};
    ingest(moving, receiver);
    most = std::max(most, store->tracks().at("4CA7B5")->waypoints.size());
    clock->advance(std::chrono::seconds(1));
  }
  // The last minute (61 points a second apart) and at most the slack before it.
  EXPECT_LE(most, 61u + 5u);
  const QelTrackPoints& points = store->tracks().at("4CA7B5")->waypoints;
  EXPECT_GE(points.size(), 61u);
  EXPECT_EQ(points.back().location(), (QelLocation{50.0 + 0.001 * 299, 8.0 + 0.0001 * 299 * 299}));
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                          [](const QelHistoryReport& r) { return r.position.has_value(); }),
            300);
}

TEST_F(TrackStoreTest, InternetReportsAreFiledEscapedAndReportsWaitForTheHistory) {
  make();
  accepting = false;
  ingest(report("a%b@c"), api);
  ASSERT_TRUE(store->tracks().contains("a%25b%40c@net"));
  EXPECT_EQ(store->tracks().at("a%25b%40c@net")->origin, QelTrackOrigin::internet);
  EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                           [](const std::string& line) { return line.starts_with("report"); }));

  // Published a second later, through the filter, in one rebuild.
  delays.runDue();
  clock->advance(std::chrono::seconds(1));
  delays.runDue();
  EXPECT_EQ(store->publication().currentTracks()->size(), 1u);
  EXPECT_TRUE(store->isShown(*store->tracks().at("a%25b%40c@net")));
  EXPECT_EQ(tracksChanged, 1);
}

TEST_F(TrackStoreTest, AnEmergencyGoesToTheHistoryOnceAndASquawkChangeTakesTheRecord) {
  make();
  const auto squawking = [this](const std::string& squawk) {
    QelWaypoint waypoint = report("4CA7B5", std::nullopt, QelAircraft::Format::readsbJson);
    QelAircraft aircraft = *waypoint.aircraft;
    aircraft.squawk = squawk;
    waypoint.aircraft = aircraft;
    return waypoint;
  };
  for (const std::string squawk : {"1000", "7700", "7700", "1000", "7700"}) {
    ingest(squawking(squawk), receiver);
    clock->advance(std::chrono::seconds(10));
  }
  std::vector<std::string> history;
  std::copy_if(log.begin(), log.end(), std::back_inserter(history), [](const std::string& line) {
    return line.starts_with("report") || line.starts_with("event");
  });
  const std::vector<std::string> expected = {
      "report 4CA7B5 with record", "report 4CA7B5 with record", "event 4CA7B5",
      "report 4CA7B5",             "report 4CA7B5 with record", "report 4CA7B5 with record",
      "event 4CA7B5"};
  EXPECT_EQ(history, expected);
}

TEST_F(TrackStoreTest, AtTheLimitTracksHeardOnceMakeRoomOldestFirstThenNewSendersAreCounted) {
  make(3);
  ingest(report("A00001"), receiver);
  ingest(report("A00002"), receiver);
  ingest(report("A00003"), receiver);
  clock->advance(std::chrono::seconds(1));
  ingest(report("A00001", "AGAIN"), receiver);  // heard twice: it keeps its place
  ingest(report("A00004"), receiver);           // takes the place of A00002, the oldest heard once
  ingest(report("A00005"), receiver);           // then of A00003
  const auto keys = [&] {
    std::vector<std::string> held;
    for (const auto& [key, track] : store->tracks()) held.push_back(key);
    std::sort(held.begin(), held.end());
    return held;
  };
  EXPECT_EQ(keys(), (std::vector<std::string>{"A00001", "A00004", "A00005"}));
  EXPECT_EQ(store->tracks().at("A00001")->callsign, "AGAIN");
  EXPECT_TRUE(store->trackCap().leftOut().empty());
  const auto logged = [&](const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  };
  // What gave way had gone to the history with its record when it was made; what took its place
  // goes there once it is heard again, with its record.
  EXPECT_TRUE(logged("report A00002 with record"));
  EXPECT_FALSE(logged("report A00004 with record"));
  EXPECT_FALSE(logged("report A00004"));

  // Heard again, it hands over both reports: the kept first one, then this one with the record.
  const auto reportsOf = [&](const std::string& sender) {
    std::vector<std::string> lines;
    for (const std::string& line : log)
      if (line.starts_with("report " + sender)) lines.push_back(line);
    return lines;
  };
  const QelDate firstHeard = clock->now();
  clock->advance(std::chrono::seconds(5));
  ingest(report("A00004", "AGAIN"), receiver);
  EXPECT_EQ(reportsOf("A00004"),
            (std::vector<std::string>{"report A00004", "report A00004 with record"}));
  ASSERT_GE(reports.size(), 2u);
  const QelHistoryReport& kept = reports[reports.size() - 2];
  EXPECT_EQ(kept.time, firstHeard);
  EXPECT_TRUE(kept.position);
  EXPECT_EQ(reports.back().time, clock->now());
  // Once every track was heard more than once, a new sender is only counted.
  ingest(report("A00005", "AGAIN"), receiver);
  EXPECT_EQ(reportsOf("A00005").size(), 2u);
  ingest(report("A00006"), receiver);
  EXPECT_EQ(keys(), (std::vector<std::string>{"A00001", "A00004", "A00005"}));
  EXPECT_EQ(store->trackCap().leftOut().at(receiver.id), 1);
  EXPECT_TRUE(store->releaseCap().empty());  // still at the limit

  const auto revisions = store->publication().currentTracksRevision();
  EXPECT_EQ(store->clear(), std::vector<QelUuid>{receiver.id});
  EXPECT_TRUE(store->tracks().empty());
  EXPECT_TRUE(store->trackWritten().empty());
  EXPECT_EQ(store->publication().currentTracksRevision(), revisions + 1);
  EXPECT_TRUE(store->trackCap().leftOut().empty());
}

// A track made in another's place and never heard again leaves after half its kind's interval
// of silence (an aircraft's is 60 s), as the history has nothing of it; one that went to the
// history stays, expired once its whole interval has passed, as every track does.
TEST_F(TrackStoreTest, ASilentTrackThatTookAnothersPlaceLeavesAtOnce) {
  make(5);
  ingest(report("A00001"), receiver);
  ingest(report("A00002"), receiver);
  for (const char* sender : {"B00001", "B00002", "B00003"}) {
    ingest(report(sender), receiver);
    ingest(report(sender, "AGAIN"), receiver);
  }
  ingest(report("A00003"), receiver);  // in the place of A00001
  // The B tracks are heard again, and so are not silent.
  const auto hearB = [&] {
    for (const char* sender : {"B00001", "B00002", "B00003"}) ingest(report(sender), receiver);
  };
  clock->advance(std::chrono::seconds(29));
  hearB();
  store->expire(clock->now());
  EXPECT_EQ(store->tracks().count("A00003"), 1u);
  clock->advance(std::chrono::seconds(2));
  hearB();
  store->expire(clock->now());
  EXPECT_EQ(store->tracks().size(), 4u);
  EXPECT_EQ(store->tracks().count("A00003"), 0u);
  ASSERT_EQ(store->tracks().count("A00002"), 1u);
  EXPECT_FALSE(store->tracks().at("A00002")->expired);
  clock->advance(std::chrono::seconds(30));
  hearB();
  store->expire(clock->now());
  EXPECT_TRUE(store->tracks().at("A00002")->expired);
  // The place it left is free: a new sender is recorded at once.
  ingest(report("A00004"), receiver);
  EXPECT_NE(std::find(log.begin(), log.end(), "report A00004 with record"), log.end());
}

// Once half the limit is tracks heard only once, they are taken for a flood's: each goes after half
// its interval of silence, though its report went to the history. Fewer stay, expired, for the hour.
TEST_F(TrackStoreTest, AFloodOfTracksHeardOnceLeavesAfterHalfTheirInterval) {
  for (const size_t limit : {size_t{4}, size_t{5}}) {
    SCOPED_TRACE(limit);
    make(limit);
    ingest(report("A00001"), receiver);
    ingest(report("A00002"), receiver);
    ingest(report("A00003"), receiver);
    ingest(report("A00003", "AGAIN"), receiver);  // heard twice: no flood's
    clock->advance(std::chrono::seconds(31));
    store->expire(clock->now());
    delays.runDue();
    const bool flood = limit == 4;  // two heard once are half of four, not of five
    EXPECT_EQ(store->tracks().count("A00001"), flood ? 0u : 1u);
    EXPECT_EQ(store->tracks().count("A00002"), flood ? 0u : 1u);
    EXPECT_EQ(store->tracks().count("A00003"), 1u);
    clock->advance(std::chrono::seconds(600));
    store->expire(clock->now());
    delays.runDue();
    EXPECT_EQ(store->tracks().size(), flood ? 1u : 3u);
  }
}

// Silent tracks go a slice at a time, the next slice after a pause, so that removing a flood's
// tracks never holds the main thread long; a track heard again meanwhile stays.
TEST_F(TrackStoreTest, SilentTracksAreRemovedASliceAtATime) {
  const size_t count = 2 * QelTrackStore::kRemovalSlice + 10;
  make(4 * count);  // far from the limit: they are no flood's
  for (size_t n = 0; n < count; ++n) ingest(report("B" + std::to_string(n)), receiver);
  clock->advance(std::chrono::seconds(120));
  store->expire(clock->now());  // all expired, none removed yet
  clock->advance(std::chrono::seconds(3700));
  store->expire(clock->now());
  EXPECT_EQ(store->tracks().size(), count - QelTrackStore::kRemovalSlice);
  const auto pause = std::chrono::milliseconds(int(QelTrackStore::kRemovalPause * 1000));
  delays.runDue();  // the next slice waits for its pause
  EXPECT_EQ(store->tracks().size(), count - QelTrackStore::kRemovalSlice);
  const std::string last = "B" + std::to_string(count - 1);
  ingest(report(last), receiver);  // heard again before its slice came
  clock->advance(pause);
  delays.runDue();
  EXPECT_GT(store->tracks().size(), 1u);
  clock->advance(pause);
  delays.runDue();
  EXPECT_EQ(store->tracks().size(), 1u);
  EXPECT_EQ(store->tracks().count(last), 1u);
}

// Expiry, too, looks at a slice of the table per turn of the main thread; the removal follows once
// every slice was looked at.
// On a busy machine the slices of a pass over many tracks run late, and the next tick comes before
// the pass is through: it goes on all the same, and reaches its removals.
TEST_F(TrackStoreTest, APassThatOutlastsTheNextTickStillRemovesWhatItFound) {
  const size_t count = 2 * QelTrackStore::kExpirySlice + 10;  // three slices of expiry
  make(4 * count);
  for (size_t n = 0; n < count; ++n) ingest(report("B" + std::to_string(n)), receiver);
  const auto pause = std::chrono::milliseconds(int(QelTrackStore::kRemovalPause * 1000));
  const auto turns = [&](int n, bool ticking) {
    for (int i = 0; i < n; ++i) {
      if (ticking) store->expire(clock->now());
      clock->advance(pause);
      delays.runDue();
    }
  };
  clock->advance(std::chrono::seconds(120));
  store->expire(clock->now());
  turns(20, false);  // all expired
  clock->advance(std::chrono::seconds(3700));
  // A tick at every turn of the main thread, through the expiry's slices and the removal's.
  turns(int(3 + count / QelTrackStore::kRemovalSlice + 2), true);
  EXPECT_EQ(store->tracks().size(), 0u);
}

TEST_F(TrackStoreTest, ExpiryGoesASliceAtATime) {
  const size_t count = QelTrackStore::kExpirySlice + 10;
  make(4 * count);
  for (size_t n = 0; n < count; ++n) ingest(report("B" + std::to_string(n)), receiver);
  const auto expiredCount = [&] {
    size_t expired = 0;
    for (const auto& [key, track] : store->tracks()) expired += track->expired;
    return expired;
  };
  clock->advance(std::chrono::seconds(120));
  store->expire(clock->now());
  EXPECT_EQ(expiredCount(), QelTrackStore::kExpirySlice);
  clock->advance(std::chrono::milliseconds(int(QelTrackStore::kRemovalPause * 1000)));
  delays.runDue();
  EXPECT_EQ(expiredCount(), count);
}

// The table marks every row the store changes, however it changes it, and the publication applies
// only those: after each kind of change the published lists are what a full rebuild makes.
TEST_F(TrackStoreTest, EveryKindOfChangeReachesThePublishedLists) {
  make(16);
  const auto name = [](int i) { return "B" + std::to_string(10000 + i); };
  const auto publishedAsWhole = [&](const char* change) {
    SCOPED_TRACE(change);
    store->schedulePublish();
    delays.runDue();
    clock->advance(std::chrono::seconds(1));
    delays.runDue();
    const auto whole = QelTrackPublication::build(store->tracks(), filter());
    EXPECT_EQ(*store->publication().currentTracks(), *whole.current);
    EXPECT_EQ(*store->publication().expiredTracks(), *whole.expired);
    EXPECT_EQ(*store->publication().tracksForSelecting(), *whole.selecting);
    EXPECT_EQ(*store->publication().tracksBySender(), *whole.bySender);
  };
  for (int i = 0; i < 15; ++i) ingest(report(name(i)), receiver);
  ingest(report("4CA7B5"), api);
  publishedAsWhole("new reports");
  EXPECT_EQ(store->publication().tracksForSelecting()->size(), 16u);

  clock->advance(std::chrono::seconds(1));
  for (int i = 1; i < 15; ++i) ingest(report(name(i), "CALL"), receiver);  // all but the first twice
  publishedAsWhole("changed reports");

  ingest(report("NEWCOMER"), receiver);
  ASSERT_EQ(store->tracks().count(name(0)), 0u);
  publishedAsWhole("the limit making room");
  EXPECT_EQ(store->publication().tracksBySender()->count("NEWCOMER"), 1u);

  clock->advance(std::chrono::seconds(61));
  ingest(report(name(1)), receiver);
  store->expire(clock->now());
  ASSERT_TRUE(store->tracks().at(name(2))->expired);
  publishedAsWhole("expiry");
  EXPECT_EQ(store->publication().currentTracks()->size(), 2u);  // the one heard, the internet one

  clock->advance(std::chrono::seconds(3601));
  ingest(report(name(3)), receiver);
  store->expire(clock->now());
  delays.runDue();
  ASSERT_EQ(store->tracks().count(name(2)), 0u);
  publishedAsWhole("removal of tracks expired long enough");
  EXPECT_EQ(store->publication().tracksForSelecting()->size(), 3u);

  ingest(report("4CA7B5"), api);
  shown = {api};
  publishedAsWhole("source removed");
  EXPECT_EQ(store->publication().tracksForSelecting()->size(), 1u);
  EXPECT_EQ(store->publication().tracksBySender()->count(QelTrack::internetSender("4CA7B5")), 1u);

  showInternet = false;
  publishedAsWhole("filter change");
  EXPECT_TRUE(store->publication().tracksForSelecting()->empty());
}

// The budget of kept points all live tracks share ------------------------------------------------

// Points of every track, counted afresh.
size_t pointsHeld(const QelTrackStore& store) {
  size_t points = 0;
  for (const auto& [key, track] : store.tracks()) points += track->waypoints.size();
  return points;
}

// Points of `track` created within `seconds` before its newest.
size_t recentPoints(const QelTrack& track, double seconds) {
  const double from = track.waypoints.back().created().sinceReference - seconds;
  return size_t(std::count_if(track.waypoints.begin(), track.waypoints.end(),
                              [&](const QelTrackPoint& point) {
                                return point.created().sinceReference >= from;
                              }));
}

struct StraddleCase {
  const char* name;
  size_t budget;
  int tracks;
};

// Tracks heard every 30 s for an hour: every point stays until the budget is reached; past it the
// tracks keep no more than the budget together, each its last five minutes whole; the count stays
// right through every report and the tracks' removal.
TEST_F(TrackStoreTest, TracksKeepEveryPointUpToTheBudgetAndNoMoreThanItPastIt) {
  const StraddleCase cases[] = {
      {"one track", 30, 1},
      {"four tracks", 100, 4},
      {"a budget no hour reaches", 1000, 4},
  };
  for (const StraddleCase& c : cases) {
    SCOPED_TRACE(c.name);
    pointBudget = c.budget;
    make();
    for (int round = 1; round <= 120; ++round) {
      for (int t = 0; t < c.tracks; ++t) {
        QelWaypoint moving = report("TRK" + std::to_string(t));
        moving.location = QelLocation{50.0 + 0.01 * (round % 2) + t, 8.0 + 0.01 * round};
        ingest(moving, receiver);
        ASSERT_EQ(store->pointBudget().kept(), pointsHeld(*store));
      }
      if (size_t(round * c.tracks) <= c.budget) {
        EXPECT_EQ(pointsHeld(*store), size_t(round * c.tracks));
        EXPECT_FALSE(store->pointBudget().share());
      } else {
        EXPECT_LE(pointsHeld(*store), c.budget) << "round " << round;
      }
      for (const auto& [key, track] : store->tracks())
        EXPECT_EQ(recentPoints(*track, QelTrackPointBudget::kUntouchedSeconds),
                  size_t(std::min(round, 11)));
      if (round % 30 == 0) store->expire(clock->now());
      clock->advance(std::chrono::seconds(30));
    }
    // Expired, then removed an hour later: nothing is counted any more.
    clock->advance(std::chrono::hours(2));
    store->expire(clock->now());
    clock->advance(std::chrono::hours(2));
    store->expire(clock->now());
    delays.runDue();
    EXPECT_TRUE(store->tracks().empty());
    EXPECT_EQ(store->pointBudget().kept(), 0u);
  }
}

struct AcrossCase {
  const char* name;
  size_t budget;
  bool firstKept;   // whether the long track's first point is still there
  bool cornerKept;  // and its corner
};

// A long track and two short ones past the budget: the long one gives up points, the short ones
// keep theirs. It gives up first the points that add least to its trail (its straight line, not
// its corner), and its oldest when the shape cannot give enough.
TEST_F(TrackStoreTest, PastTheBudgetTheOldestAndLeastVisiblePointsGoFirstAcrossTracks) {
  const AcrossCase cases[] = {
      {"the shape gives enough", 80, true, true},
      {"the oldest go too, even a corner among them", 60, false, false},
  };
  for (const AcrossCase& c : cases) {
    SCOPED_TRACE(c.name);
    pointBudget = c.budget;
    make();
    const QelDate started = clock->now();
    QelLocation corner{};
    // An hour every 30 s, straight east but for one report at minute 45; the short tracks heard
    // over its last ten minutes.
    for (int round = 0; round < 120; ++round) {
      QelWaypoint moving = report("LONG");
      moving.location = QelLocation{50.0 + (round == 90 ? 0.05 : 0.0), 8.0 + 0.01 * round};
      if (round == 90) corner = *moving.location;
      ingest(moving, receiver);
      for (const char* sender : {"SHORT1", "SHORT2"}) {
        if (round < 100) continue;
        QelWaypoint other = report(sender);
        other.location = QelLocation{40.0 + 0.01 * (round % 2), 8.0 + 0.01 * round};
        ingest(other, receiver);
      }
      clock->advance(std::chrono::seconds(30));
    }
    // The share measured at an expiry pass, then the long track's next report.
    store->expire(clock->now());
    QelWaypoint last = report("LONG");
    last.location = QelLocation{50.0, 8.0 + 0.01 * 120};
    ingest(last, receiver);
    EXPECT_EQ(store->tracks().at("SHORT1")->waypoints.size(), 20u);
    EXPECT_EQ(store->tracks().at("SHORT2")->waypoints.size(), 20u);
    const QelTrack& long_ = *store->tracks().at("LONG");
    EXPECT_LE(pointsHeld(*store), c.budget);
    EXPECT_EQ(recentPoints(long_, QelTrackPointBudget::kUntouchedSeconds), 11u);
    EXPECT_EQ(std::any_of(long_.waypoints.begin(), long_.waypoints.end(),
                          [&](const QelTrackPoint& point) { return point.location() == corner; }),
              c.cornerKept);
    EXPECT_EQ(long_.waypoints.front().created() == started, c.firstKept);
    EXPECT_EQ(store->pointBudget().kept(), pointsHeld(*store));
  }
}

struct UntouchedCase {
  const char* name;
  size_t budget;
  size_t untouched;  // points of its last seconds that a track heard every second keeps whole
  double seconds;    // those seconds
};

// A track heard every second past the budget keeps its last five minutes whole while they fit in
// what a thinning leaves of its share, as much of them as fits where they do not, down to the last
// minute, and where not even that fits only its newest point; it never holds more than its share.
TEST_F(TrackStoreTest, TheUntouchedMinutesOfATrailShrinkToWhatFits) {
  const UntouchedCase cases[] = {
      {"five minutes fit", 1000, 301, QelTrackPointBudget::kUntouchedSeconds},
      {"less than five minutes fit", 200, 160, 159},
      {"not even a minute fits", 50, 1, 0},
  };
  for (const UntouchedCase& c : cases) {
    SCOPED_TRACE(c.name);
    pointBudget = c.budget;
    make();
    for (int i = 0; i < 1200; ++i) {
      QelWaypoint moving = report("4CA7B5");
      moving.location = QelLocation{50.0 + 0.01 * (i % 2), 8.0 + 0.001 * i};
      ingest(moving, receiver);
      ASSERT_LE(store->tracks().at("4CA7B5")->waypoints.size(), c.budget);
      clock->advance(std::chrono::seconds(1));
    }
    const QelTrack& track = *store->tracks().at("4CA7B5");
    // Every one of them right after a thinning, and fewer than a fifth of the share more since.
    EXPECT_GE(recentPoints(track, c.seconds), c.untouched);
    EXPECT_LE(recentPoints(track, c.seconds), c.untouched + c.budget / 5);
    EXPECT_EQ(track.waypoints.back().created(), clock->now() - 1.0);
  }
}

// An ordinary receiver's mix on the map's projection (aircraft on circles twice a second, vessels
// sailing straight, APRS stations driving circles) keeps the very points it kept before there was
// one point a second and a budget, and never reaches the budget.
TEST_F(TrackStoreTest, AnOrdinaryMixKeepsTheSamePoints) {
  QelMercatorProjection map;
  map.extend(QelLocation{42.0, -12.0});
  map.extend(QelLocation{56.0, 12.0});
  projection = &map;
  const auto run = [&](bool bounded) {
    pointBound = QelTrackPointBound{};
    pointBudget = QelTrackPointBudget::kPoints;
    if (!bounded) {
      pointBound.pointInterval = 0;
      pointBudget = SIZE_MAX;
    }
    make(1000);
    const double start = clock->now().sinceReference;
    const auto circle = [](double lat, double lon, double metres, double degrees) {
      const double a = degrees * M_PI / 180.0;
      return QelLocation{lat + metres * std::sin(a) / 111195.0,
                         lon + metres * std::cos(a) / (111195.0 * std::cos(lat * M_PI / 180.0))};
    };
    // Twenty minutes in half seconds.
    for (int step = 0; step < 2400; ++step) {
      const double t = step * 0.5;
      for (int i = 0; i < 40; ++i) {
        QelWaypoint w = report("AC" + std::to_string(i));
        w.location = circle(44.0 + (i % 10) * 0.12, -4.0 + (i / 10) * 0.3, 3100.0, i * 37.0 + 4.0 * t);
        ingest(w, receiver);
      }
      if (step % 50 == 0)
        for (int i = 0; i < 80; ++i) {
          QelWaypoint w = report("VS" + std::to_string(i));
          w.location = QelLocation{50.0 + (i % 50) * 0.05 + t * 6.17 * 0.6 / 111195.0,
                                   -10.0 + (i / 50) * 0.1 + t * 6.17 * 0.8 / 71474.0};
          store->ingest(w, QelWorldSourceName::ais, receiver, clock->now());
        }
      if (step % 40 == 0)
        for (int i = 0; i < 12; ++i) {
          QelWaypoint w = report("ST" + std::to_string(i));
          w.location = circle(47.0 + (i % 20) * 0.1, 8.0 + (i / 20) * 0.1, 2000.0,
                              i * 29.0 + t * (50 / 3.6) / 2000.0 * 180 / M_PI);
          store->ingest(w, QelWorldSourceName::aprs, receiver, clock->now());
        }
      if (step % 30 == 0) store->expire(clock->now());
      clock->advance(std::chrono::milliseconds(500));
    }
    EXPECT_FALSE(store->pointBudget().share());
    // Each point by its report's time in the run.
    std::map<std::string, std::vector<int64_t>> kept;
    for (const auto& [key, track] : store->tracks())
      for (const QelTrackPoint& point : track->waypoints)
        kept[key].push_back(std::llround((point.created().sinceReference - start) * 1000.0));
    return kept;
  };
  const auto before = run(false);
  const auto after = run(true);
  EXPECT_EQ(before.size(), 132u);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(after, before);
}

}  // namespace track_store_test

namespace track_store_test {

struct RestartCase {
  const char* name;
  int reportsASecond;
  bool atMap;  // thinned at a map's projection
};

// A restart after ten minutes of a target: the reloaded hour (the points the live rule kept of the
// history's reports, as its reading keeps them) stays as the live track kept it, and a track
// already live again keeps its own points after them.
TEST_F(TrackStoreTest, ARestartKeepsTheTrailItHadBeneathTheLivePoints) {
  const RestartCase cases[] = {
      {"ten reports a second", 10, false},
      {"one report a second", 1, false},
      {"ten reports a second at a map", 10, true},
  };
  QelMercatorProjection map;
  map.extend(QelLocation{42.0, -12.0});
  map.extend(QelLocation{56.0, 12.0});
  for (const RestartCase& c : cases) {
    SCOPED_TRACE(c.name);
    projection = c.atMap ? &map : nullptr;
    make();
    QelTrack recorded = QelTrack::make("4CA7B5", "adsb", receiver.id, std::nullopt, clock->now());
    const auto step = std::chrono::milliseconds(1000 / c.reportsASecond);
    for (int i = 0; i < 600 * c.reportsASecond; ++i) {
      QelWaypoint moving = report("4CA7B5");
      // A turn every 20 s, which the map keeps.
      moving.location = QelLocation{50.0 + 0.02 * ((i / (20 * c.reportsASecond)) % 2), 8.0 + 0.0002 * i};
      ingest(moving, receiver);
      clock->advance(step);
    }
    recorded.waypoints = store->tracks().at("4CA7B5")->waypoints;
    std::vector<double> live;
    for (const QelTrackPoint& point : store->tracks().at("4CA7B5")->waypoints)
      live.push_back(point.created().sinceReference);

    // The next start: the feed is back before the reload comes.
    make();
    clock->advance(std::chrono::seconds(5));
    for (int i = 0; i < 3; ++i) {
      ingest(report("4CA7B5"), receiver);
      clock->advance(std::chrono::seconds(1));
    }
    std::vector<double> again;
    for (const QelTrackPoint& point : store->tracks().at("4CA7B5")->waypoints)
      again.push_back(point.created().sinceReference);
    std::vector<QelTrack> hour{recorded};
    QelTrackStore::keepReloadedPoints(hour, pointBound, pointBudget, clock->now());
    QelTrackTable table;
    table.insert_or_assign("4CA7B5", qelMakeTrackRef(std::move(hour[0])));
    store->reload(std::move(table), {});
    std::vector<double> kept;
    for (const QelTrackPoint& point : store->tracks().at("4CA7B5")->waypoints)
      kept.push_back(point.created().sinceReference);
    std::vector<double> expected = live;
    expected.insert(expected.end(), again.begin(), again.end());
    EXPECT_EQ(kept, expected);
    EXPECT_GT(live.size(), c.atMap ? 30u : 500u);
    EXPECT_EQ(store->pointBudget().kept(), kept.size());
    EXPECT_EQ(store->tracks().at("4CA7B5")->callsign, "FROMHOOK");  // the live track's own record
  }
}

}  // namespace track_store_test

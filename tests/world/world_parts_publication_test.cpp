/*
 * Checks how a track table becomes the published lists: current, expired, for selecting, and by
 * sender. The first tests call build() on a filled table and compare senders or object identity.
 * The schedule fixture drives schedule() on a manual clock: a request first runs a task, then
 * waits a second, then rebuilds from the table and moves a list's revision if its content changed.
 * The last test calls publish() over random edits and compares each outcome with a fresh build()
 * of the same table and filter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/clock.h"
#include "model/aprs/station.h"
#include "tests/support/qt_application.h"
#include "tests/world/world_parts_fixtures.h"
#include "world/track_publication.h"

namespace {

using namespace world_parts_fixtures;
using namespace std::chrono_literals;

std::vector<std::string> senders(const QelTrackSnapshot& list) {
  std::vector<std::string> out;
  for (const auto& track : *list) out.push_back(track->sender);
  return out;
}

// The kind in the station record is what the object filter looks at. A record without a kind is
// treated like a station: NOKIND below stays listed when objects are off.
QelTrack station(std::string sender, const QelUuid& configId, double created,
                 std::optional<QelStation::Kind> kind) {
  QelTrack t = track(std::move(sender), "aprs", configId, created);
  QelStation record;
  record.kind = kind;
  t.station = record;
  return t;
}

TEST(WorldPartsPublicationTest, FiltersByVisibleSourceObjectsAndInternet) {
  const QelNetworkConfig shown = source(QelNetworkConfigType::aprsTcp);
  const QelNetworkConfig hidden = source(QelNetworkConfigType::adsbTcp, false);
  // Switched off but visible: DISABLED is still expected in the lists, so the visible flag decides
  // here and the enabled flag does not. A source with no visible value, such as the first one,
  // counts as visible.
  const QelNetworkConfig disabled = source(QelNetworkConfigType::uatTcp, true, false);
  QelTrackTable table;
  put(table, station("STATION", shown.id, 1, QelStation::Kind::station));
  put(table, station("NOKIND", shown.id, 2, std::nullopt));
  put(table, station("OBJECT", shown.id, 3, QelStation::Kind::object));
  put(table, station("ITEM", shown.id, 4, QelStation::Kind::item));
  put(table, track("HIDDEN", "adsb", hidden.id, 5));
  put(table, track("DISABLED", "uat", disabled.id, 6));
  put(table, track("NOCONFIG", "adsb", std::nullopt, 7));
  put(table, track("REMOVED", "adsb", QelUuid::random(), 8));
  // Its origin says radio, yet it drops out with showInternet off because the sender ends in @net.
  // NETORIGIN is the reverse case, a plain sender with an internet origin.
  put(table, track("RADIO@net", "aprs", shown.id, 9, QelTrackOrigin::radio));
  put(table, track("NETORIGIN", "aprs", shown.id, 10, QelTrackOrigin::internet));
  const std::vector<QelNetworkConfig> configs = {shown, hidden, disabled};

  struct Case {
    bool showObjects;
    bool showInternet;
    std::vector<std::string> expected;
  };
  // Creation times 1 to 10 follow the order of insertion, so each expected list reads oldest
  // first. With both flags off, OBJECT, ITEM, RADIO@net and NETORIGIN go, and three of the seven
  // remain.
  const Case cases[] = {
      {true, true, {"STATION", "NOKIND", "OBJECT", "ITEM", "DISABLED", "RADIO@net", "NETORIGIN"}},
      {false, true, {"STATION", "NOKIND", "DISABLED", "RADIO@net", "NETORIGIN"}},
      {true, false, {"STATION", "NOKIND", "OBJECT", "ITEM", "DISABLED"}},
      {false, false, {"STATION", "NOKIND", "DISABLED"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "objects " << c.showObjects << " internet " << c.showInternet);
    const auto lists = QelTrackPublication::build(
        table, QelTrackPublication::Filter::make(configs, c.showObjects, c.showInternet));
    EXPECT_EQ(senders(lists.current), c.expected);
    // The selecting list runs newest first. It is the exact reverse of the current one here
    // because no track is expired.
    std::vector<std::string> reversed(c.expected.rbegin(), c.expected.rend());
    EXPECT_EQ(senders(lists.selecting), reversed);
    EXPECT_EQ(lists.bySender->size(), c.expected.size());
  }
}

TEST(WorldPartsPublicationTest, SplitsExpiredSortsByCreationAndKeepsLatestPerSender) {
  const QelNetworkConfig config = source(QelNetworkConfigType::adsbTcp);
  QelTrackTable table;
  put(table, track("C", "adsb", config.id, 30));
  put(table, track("A", "adsb", config.id, 10));
  QelTrack expired = track("B", "adsb", config.id, 20);
  expired.expired = true;
  put(table, expired);
  // Two tracks of one sender under different keys (a receiver and a relayed copy).
  QelTrack older = track("DUP", "adsb", config.id, 5);
  QelTrack newer = track("DUP", "adsb", config.id, 40);
  // put() would file both under DUP and keep only the second, so the keys are given by hand. The
  // by-sender map goes by the track's sender, not by the table key.
  table.insert_or_assign("DUP-old", qelMakeTrackRef(older));
  table.insert_or_assign("DUP-new", qelMakeTrackRef(newer));

  const auto lists = QelTrackPublication::build(table, QelTrackPublication::Filter::make({config}, true, true));
  // By creation time: DUP 5, A 10, C 30, DUP 40. Both DUP tracks stay in the list; the by-sender
  // map is what reduces them to one.
  EXPECT_EQ(senders(lists.current), (std::vector<std::string>{"DUP", "A", "C", "DUP"}));
  EXPECT_EQ(senders(lists.expired), (std::vector<std::string>{"B"}));
  // Expired tracks are included: B, created at 20, sits between C at 30 and A at 10.
  EXPECT_EQ(senders(lists.selecting), (std::vector<std::string>{"DUP", "C", "B", "A", "DUP"}));
  EXPECT_EQ(lists.bySender->at("DUP")->id, newer.id);
  EXPECT_EQ(lists.bySender->at("B")->id, expired.id);
}

TEST(WorldPartsPublicationTest, SnapshotsShareTheTableTracks) {
  const QelNetworkConfig config = source(QelNetworkConfigType::adsbTcp);
  QelTrackTable table;
  put(table, track("A", "adsb", config.id, 1));
  const auto lists = QelTrackPublication::build(table, QelTrackPublication::Filter::make({config}, true, true));
  // The very object of the table, in every list: nothing was copied.
  EXPECT_EQ(lists.current->front().get(), table.at("A").get());
  EXPECT_EQ(lists.selecting->front().get(), table.at("A").get());
  EXPECT_EQ(lists.bySender->at("A").get(), table.at("A").get());

  // Changing the table's track afterwards copies it and leaves the published one alone.
  QelTrack& changed = table.change("A");
  changed.callsign = "NEW";
  EXPECT_NE(lists.current->front().get(), table.at("A").get());
  EXPECT_FALSE(lists.current->front()->callsign);
}

// Gives the publication a clock that moves only when a test says so, and counts its callbacks. The
// rebuild callback reads config and table when it runs, so a test may edit them between a request
// and its rebuild.
class WorldPartsPublicationScheduleTest : public testing::Test {
 protected:
  void SetUp() override {
    qelEnsureTestApplication();
    config = source(QelNetworkConfigType::adsbTcp);
    QelTrackPublication::Environment environment;
    environment.delays = &delays;
    environment.isTerminating = [this] { return terminating; };
    environment.rebuild = [this] {
      ++rebuilds;
      return QelTrackPublication::build(table, QelTrackPublication::Filter::make({config}, true, true));
    };
    environment.currentTracksChanged = [this] { ++currentNotes; };
    environment.expiredTracksChanged = [this] { ++expiredNotes; };
    publication = std::make_unique<QelTrackPublication>(environment);
  }

  // One request and its rebuild.
  void publishNow() {
    publication->schedule();
    // The zero step runs the task that the request queued, which starts the one-second wait. The
    // next step ends that wait.
    advance(0);
    advance(1);
  }

  void advance(double seconds) {
    clock->advance(std::chrono::duration_cast<QelClock::Duration>(std::chrono::duration<double>(seconds)));
    delays.runDue();
  }

  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
  QelDelayQueue delays{clock, false};
  QelNetworkConfig config;
  QelTrackTable table;
  bool terminating = false;
  int rebuilds = 0;
  int currentNotes = 0;
  int expiredNotes = 0;
  // Declared last so that it is destroyed first, while the delay queue and the counters its
  // callbacks use still exist.
  std::unique_ptr<QelTrackPublication> publication;
};

TEST_F(WorldPartsPublicationScheduleTest, BurstOfRequestsGivesOneRebuildASecondLater) {
  put(table, track("A", "adsb", config.id, 1));
  // Requests of one main-thread turn start one task.
  for (int i = 0; i < 50; ++i) publication->schedule();
  EXPECT_EQ(delays.pendingCount(), 1u);
  advance(0);
  advance(0.999);
  EXPECT_EQ(rebuilds, 0);
  advance(0.001);
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(senders(publication->currentTracks()), (std::vector<std::string>{"A"}));
  EXPECT_FALSE(publication->isWaiting());
  advance(5);
  EXPECT_EQ(rebuilds, 1);

  // A burst spread over the wait: the one rebuild, plus one more a second later.
  publication->schedule();
  advance(0);
  // Ten steps of 0.09 s reach 0.9 s into the wait, each followed by a request. The 0.1 s after the
  // loop completes the second and gives rebuild two; the requests made meanwhile share rebuild
  // three.
  for (int i = 0; i < 10; ++i) {
    advance(0.09);
    publication->schedule();
  }
  advance(0.1);
  EXPECT_EQ(rebuilds, 2);
  advance(1);
  EXPECT_EQ(rebuilds, 3);
  advance(5);
  EXPECT_EQ(rebuilds, 3);
  EXPECT_EQ(delays.pendingCount(), 0u);
}

TEST_F(WorldPartsPublicationScheduleTest, RequestDuringTheWaitCausesOneMoreRebuild) {
  publication->schedule();
  advance(0);
  advance(0.5);
  put(table, track("A", "adsb", config.id, 1));
  publication->schedule();
  publication->schedule();
  advance(0.5);
  EXPECT_EQ(rebuilds, 1);
  // The table is read after the wait, so the first rebuild has A already.
  EXPECT_EQ(publication->currentTracks()->size(), 1u);
  // Requests made during the wait still count, although the rebuild just done already includes A,
  // so a second wait has begun.
  EXPECT_TRUE(publication->isWaiting());
  advance(1);
  EXPECT_EQ(rebuilds, 2);
  EXPECT_FALSE(publication->isWaiting());
}

TEST_F(WorldPartsPublicationScheduleTest, RevisionsMoveOnlyWhenTheirListChanged) {
  // Empty table, empty lists: nothing to announce.
  publishNow();
  EXPECT_EQ(publication->currentTracksRevision(), 0u);
  EXPECT_EQ(publication->expiredTracksRevision(), 0u);

  put(table, track("A", "adsb", config.id, 1));
  publishNow();
  EXPECT_EQ(publication->currentTracksRevision(), 1u);
  EXPECT_EQ(publication->expiredTracksRevision(), 0u);
  EXPECT_EQ(currentNotes, 1);

  // A hidden source's track changes nothing published.
  put(table, track("HIDDEN", "adsb", QelUuid::random(), 2));
  publishNow();
  EXPECT_EQ(publication->currentTracksRevision(), 1u);

  // An equal copy of the same track (another object) is no change either.
  table.insert_or_assign("A", qelMakeTrackRef(QelTrack(*table.at("A"))));
  publishNow();
  EXPECT_EQ(publication->currentTracksRevision(), 1u);

  // Expiring A moves both lists.
  table.change("A").expired = true;
  publishNow();
  EXPECT_EQ(publication->currentTracksRevision(), 2u);
  EXPECT_EQ(publication->expiredTracksRevision(), 1u);

  // A new current track moves the current list only.
  put(table, track("B", "adsb", config.id, 3));
  publishNow();
  EXPECT_EQ(publication->currentTracksRevision(), 3u);
  EXPECT_EQ(publication->expiredTracksRevision(), 1u);
  EXPECT_EQ(expiredNotes, 1);
}

TEST_F(WorldPartsPublicationScheduleTest, TerminationStopsRequestsAndSleepingRebuilds) {
  put(table, track("A", "adsb", config.id, 1));
  publication->schedule();
  advance(0);
  // Set after the task has started its wait, so the flag has to be checked again on waking and not
  // just when the request is made.
  terminating = true;
  advance(1);
  EXPECT_EQ(rebuilds, 0);
  EXPECT_TRUE(publication->currentTracks()->empty());
  publication->schedule();
  EXPECT_EQ(delays.pendingCount(), 0u);
}

TEST_F(WorldPartsPublicationScheduleTest, DestroyedPublicationLeavesNothingToRun) {
  publication->schedule();
  // Destroying the publication has to withdraw its queued task; one left behind would run against
  // a freed object when the clock moves.
  publication.reset();
  EXPECT_EQ(delays.pendingCount(), 0u);
  advance(1);
  EXPECT_EQ(rebuilds, 0);
}

}  // namespace

// Random rounds of changes, additions, removals, expiries and filter changes: the publication that
// applies only what the table marked changed gives exactly what a full rebuild gives, entry by entry, and its
// revisions move exactly when a list differs from what a reader still holds.
TEST(WorldPartsPublicationTest, PublishingChangesEqualsAFullRebuild) {
  const QelNetworkConfig shown = source(QelNetworkConfigType::aprsTcp);
  const QelNetworkConfig other = source(QelNetworkConfigType::adsbTcp);
  const std::vector<QelNetworkConfig> configs = {shown, other};
  std::mt19937 random(52);
  const auto chance = [&](int percent) { return int(random() % 100) < percent; };
  const auto pick = [&](size_t size) { return size_t(random() % size); };

  QelDelayQueue delays(std::make_shared<QelManualClock>(), false);
  QelTrackPublication::Environment environment;
  environment.delays = &delays;
  QelTrackPublication publication(environment);
  QelTrackTable table;
  // Mirrors the table's keys, so that a random index names a track that exists. Additions and
  // removals must therefore update both.
  std::vector<std::string> keys;
  int next = 0;
  const auto add = [&] {
    const std::string sender = "S" + std::to_string(next++);
    // Few distinct creation times, so equal times are common.
    QelTrack made = station(sender, chance(80) ? shown.id : other.id, double(random() % 40),
                            chance(10) ? std::optional(QelStation::Kind::object) : std::nullopt);
    made.expired = chance(20);
    put(table, made);
    keys.push_back(sender);
  };
  for (int i = 0; i < 1200; ++i) add();
  bool showObjects = true;
  QelTrackPublication::Filter filter = QelTrackPublication::Filter::make(configs, true, true);

  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    // A few changes (edited one by one), a hundred or so (edited in one pass), or every track.
    const size_t changes = chance(50) ? 1 + pick(3) : chance(70) ? 70 + pick(70) : keys.size();
    for (size_t c = 0; c < changes && !keys.empty(); ++c) {
      const size_t at = pick(keys.size());
      const std::string key = keys[at];
      // One value in ten removes the track. The others raise its revision, and 1, 2 and 3 also
      // flip expired, swap the source or move the creation time, which can shift its place in the
      // sort order.
      const int what = int(random() % 10);
      if (what == 0) {
        table.erase(key);
        keys.erase(keys.begin() + long(at));
      } else {
        QelTrack& changed = table.change(key);
        changed.revision += 1;
        if (what == 1) changed.expired = !changed.expired;
        if (what == 2) changed.configId = changed.configId == shown.id ? other.id : shown.id;
        if (what == 3) changed.created = QelDate::fromReferenceSeconds(double(random() % 40));
      }
      if (chance(5)) add();
    }
    // A new filter can change which tracks belong in the lists although the table has no edit for
    // them, so the publication has to notice the filter as well.
    if (chance(5)) {
      showObjects = !showObjects;
      filter = QelTrackPublication::Filter::make(configs, showObjects, true);
    }
    // Half the rounds a reader holds the lists, so they are copied instead of edited in place.
    const bool held = chance(50);
    QelTrackPublication::Lists reader;
    if (held)
      reader = {publication.currentTracks(), publication.expiredTracks(), publication.tracksForSelecting(),
                publication.tracksBySender()};
    const std::vector<QelTrackRef> heldCurrent = held ? *reader.current : std::vector<QelTrackRef>{};
    const uint64_t currentRevision = publication.currentTracksRevision();
    const uint64_t expiredRevision = publication.expiredTracksRevision();

    publication.publish(table, filter);

    const auto whole = QelTrackPublication::build(table, filter);
    EXPECT_EQ(*publication.currentTracks(), *whole.current);
    EXPECT_EQ(*publication.expiredTracks(), *whole.expired);
    EXPECT_EQ(*publication.tracksForSelecting(), *whole.selecting);
    EXPECT_EQ(*publication.tracksBySender(), *whole.bySender);
    if (held) {
      EXPECT_EQ(*reader.current, heldCurrent);  // what a reader holds never changes
      // Without a holder the previous list may have been edited in place, leaving nothing to
      // compare with, so the revisions are checked in held rounds only.
      EXPECT_EQ(publication.currentTracksRevision() != currentRevision,
                !QelTrackPublication::sameTracks(*reader.current, *whole.current));
      EXPECT_EQ(publication.expiredTracksRevision() != expiredRevision,
                !QelTrackPublication::sameTracks(*reader.expired, *whole.expired));
    }
  }
  // A table replaced wholesale reuses the same slots for other tracks: it is published whole.
  QelTrackTable replacement;
  put(replacement, station("R", shown.id, 1, std::nullopt));
  table = std::move(replacement);
  publication.publish(table, filter);
  EXPECT_EQ(*publication.currentTracks(), *QelTrackPublication::build(table, filter).current);
  EXPECT_EQ(*publication.tracksBySender(), *QelTrackPublication::build(table, filter).bySender);
}

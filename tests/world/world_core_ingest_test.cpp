// Ingestion of real decoded reports: track keys, the merge, last-heard and format bookkeeping,
// the history's report items with and without the track's record, and the publication.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/world_fixtures.h"

namespace {

// Feeds waypoints straight into the world's report intake, without set-up or connections, and
// reads the outcome from the track store, the source statuses, the history's reports and the
// publication. The constructor gives each test a fresh world with one receiver source and one
// internet source. The source passed along with a report matters as much as its content, since it
// helps decide the track's key and how its age is treated. Time-dependent rules are tested by
// moving the fixture's clock, so their limits can be hit exactly.
class WorldCoreIngest : public ::testing::Test, public QelWorldFixture {
 protected:
  WorldCoreIngest() {
    makeWorld();
    receiver = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
    internet = source(QelNetworkConfigType::adsbJson, "API", 443);
    world->setNetworkConfigs({receiver, internet});
    // Empties the history's inbox once the sources are configured, so that what a test finds there
    // later stems from its own reports.
    history->inbox()->take();
  }

  // Skips the decoder: sender and creation time reach the world exactly as given, and with no
  // aircraft data set. The fresh id keeps two calls from producing the same waypoint.
  QelWaypoint positioned(const std::string& sender, QelDate created) {
    QelWaypoint waypoint;
    waypoint.id = QelUuid::random().text();
    waypoint.created = created;
    waypoint.sender = sender;
    waypoint.location = QelLocation{52.0, 4.0};
    return waypoint;
  }

  // The hex is lower case and the flight is padded to eight characters, yet the track appears as
  // A1B2C3 with callsign KLM1. There is no squawk here, so a later line that has one counts as a
  // change.
  static constexpr const char* kLine =
      R"({"hex":"a1b2c3","flight":"KLM1    ","lat":52.1,"lon":4.3,"alt_baro":3000,"seen_pos":0.5,"seen":0.5})";

  QelNetworkConfig receiver;
  QelNetworkConfig internet;
};

// Internet senders get the suffix @net. An @ or % of their own is escaped first, so it can't be
// confused with the suffix: Ab@c%d becomes Ab%40c%25d@net. Receiver senders stay unchanged, which
// is why a1b2c3 and A1B2C3 are separate tracks and the count is four.
TEST_F(WorldCoreIngest, ReceiverAndInternetReportsOfOneTargetMakeTwoTracksUnderTheirKeys) {
  world->reports().ingest(readsb(kLine), QelWorldSourceName::adsb, receiver);
  world->reports().ingest(readsb(kLine), QelWorldSourceName::adsb, internet);
  world->reports().ingest(positioned("Ab@c%d", clock->now()), QelWorldSourceName::adsb, internet);
  // Senders are keys as they come: letter case counts.
  world->reports().ingest(positioned("a1b2c3", clock->now()), QelWorldSourceName::adsb, receiver);

  const auto& tracks = world->trackStore().tracks();
  ASSERT_EQ(tracks.size(), 4u);
  EXPECT_TRUE(tracks.contains("a1b2c3"));
  const QelTrack& plain = *tracks.at("A1B2C3");
  const QelTrack& net = *tracks.at("A1B2C3@net");
  const QelTrack& escaped = *tracks.at("Ab%40c%25d@net");
  EXPECT_EQ(plain.source, "adsb");
  EXPECT_EQ(plain.configId, receiver.id);
  EXPECT_FALSE(plain.origin);
  EXPECT_EQ(plain.callsign, "KLM1");
  EXPECT_EQ(plain.waypoints.size(), 1u);
  EXPECT_EQ(net.origin, QelTrackOrigin::internet);
  EXPECT_EQ(net.sender, "A1B2C3@net");
  EXPECT_EQ(net.waypoints.at(0).sender(), "A1B2C3@net");
  EXPECT_EQ(escaped.sender, "Ab%40c%25d@net");
  // The receiver's last report carried no aircraft, so this also shows that a report without a
  // format leaves the known one in place.
  EXPECT_EQ(world->sourceStatuses().format().at(receiver.id), QelAircraft::Format::readsbJson);
}

// Both reports are 7200 seconds old and differ only in their source. The internet track is dated
// by the report's creation time and is therefore expired from the start, while the receiver track
// is dated by the moment of arrival.
TEST_F(WorldCoreIngest, AnOldInternetReportMakesAnExpiredTrackAndAReceiverReportNeverDoes) {
  const QelDate twoHoursAgo = clock->now() - 7200;
  world->reports().ingest(positioned("OLD", twoHoursAgo), QelWorldSourceName::adsb, internet);
  world->reports().ingest(positioned("OLD", twoHoursAgo), QelWorldSourceName::adsb, receiver);
  const QelTrack& net = *world->trackStore().tracks().at("OLD@net");
  const QelTrack& radio = *world->trackStore().tracks().at("OLD");
  EXPECT_TRUE(net.expired);
  EXPECT_DOUBLE_EQ(net.updated, twoHoursAgo.sinceReference);
  EXPECT_FALSE(radio.expired);
  EXPECT_DOUBLE_EQ(radio.updated, clock->now().sinceReference);
}

TEST_F(WorldCoreIngest, OgnAndOtherFeedsNeverShareAKeyButBothCountAsHeard) {
  world->reports().ingest(positioned("ICA3C6544", clock->now()), QelWorldSourceName::adsb, receiver);
  const auto revision = world->trackStore().tracks().at("ICA3C6544")->revision;
  // A receiver type is used on purpose: an internet source would add @net to the key, and the two
  // feeds would never meet on ICA3C6544.
  auto ogn = source(QelNetworkConfigType::adsbTcp, "other", 1);
  world->reports().ingest(positioned("ICA3C6544", clock->now()), QelWorldSourceName::ogn, ogn);
  EXPECT_EQ(world->trackStore().tracks().at("ICA3C6544")->revision, revision);
  EXPECT_EQ(world->trackStore().tracks().at("ICA3C6544")->source, "adsb");
  EXPECT_TRUE(world->sourceStatuses().lastHeard().contains(ogn.id));
  // Only the first report reached the history; the one refused for its key left no item there.
  EXPECT_EQ(takeReports().size(), 1u);
}

TEST_F(WorldCoreIngest, LastHeardMovesAtMostEveryFiveSeconds) {
  int notices = 0;
  QObject::connect(world.get(), &QelWorld::sourceLastHeardChanged, [&] { ++notices; });
  world->reports().ingest(readsb(kLine), QelWorldSourceName::adsb, receiver);
  const QelDate first = world->sourceStatuses().lastHeard().at(receiver.id);
  clock->advance(std::chrono::milliseconds(4900));
  world->reports().ingest(readsb(kLine), QelWorldSourceName::adsb, receiver);
  EXPECT_EQ(world->sourceStatuses().lastHeard().at(receiver.id), first);
  // 4900 + 100 ms makes exactly 5 seconds since the stored time, so the limit itself already
  // counts as due. The report at 4.9 seconds neither moved the time nor sent a notice.
  clock->advance(std::chrono::milliseconds(100));
  world->reports().ingest(readsb(kLine), QelWorldSourceName::adsb, receiver);
  EXPECT_EQ(world->sourceStatuses().lastHeard().at(receiver.id), clock->now());
  EXPECT_EQ(notices, 2);
}

// The reports fall at 0, 10, 300 and 310 seconds. The first has a record because the track is new,
// the second has none, the third is exactly five minutes after the last record, and the fourth
// follows a changed identity without waiting.
TEST_F(WorldCoreIngest, TheTrackRecordGoesWithNewTracksChangesAndEveryFiveMinutes) {
  world->reports().ingest(readsb(kLine), QelWorldSourceName::adsb, receiver);
  clock->advance(std::chrono::seconds(10));
  world->reports().ingest(readsb(kLine), QelWorldSourceName::adsb, receiver);
  clock->advance(std::chrono::seconds(290));
  world->reports().ingest(readsb(kLine), QelWorldSourceName::adsb, receiver);
  // A new squawk changes the aircraft's identity: a record at once.
  clock->advance(std::chrono::seconds(10));
  world->reports().ingest(readsb(R"({"hex":"a1b2c3","squawk":"7700","seen":0.5})"), QelWorldSourceName::adsb, receiver);

  const auto reports = takeReports();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_TRUE(reports[0].record);
  EXPECT_FALSE(reports[1].record);
  EXPECT_TRUE(reports[2].record);
  EXPECT_TRUE(reports[3].record);
  EXPECT_EQ(world->trackStore().trackWritten().at(world->trackStore().tracks().at("A1B2C3")->id), clock->now());
}

TEST_F(WorldCoreIngest, AGpsFixMovesTheUserAndMakesAGpsTrack) {
  auto gps = source(QelNetworkConfigType::nmeaTcp, "Box GPS", 10110);
  world->reports().ingest(positioned("Box GPS", clock->now()), QelWorldSourceName::nmea, gps);
  EXPECT_EQ(world->myLocation(), (QelLocation{52.0, 4.0}));
  EXPECT_EQ(conditions->myLocation(), (QelLocation{52.0, 4.0}));
  QelWaypoint noFix = positioned("Box GPS", clock->now());
  // A receiver that loses its fix keeps reporting without a location; the user must stay at the
  // last known place rather than lose it.
  noFix.location.reset();
  world->reports().ingest(noFix, QelWorldSourceName::nmea, gps);
  EXPECT_EQ(world->myLocation(), (QelLocation{52.0, 4.0}));
  EXPECT_EQ(world->trackStore().tracks().at("Box GPS")->source, "nmea");
}

TEST_F(WorldCoreIngest, PublicationFollowsAboutOnceASecondAndMovesRevisionsOnlyOnChange) {
  int notices = 0;
  QObject::connect(world.get(), &QelWorld::tracksChanged, [&] { ++notices; });
  world->reports().ingest(readsb(kLine), QelWorldSourceName::adsb, receiver);
  world->reports().ingest(readsb(kLine), QelWorldSourceName::adsb, receiver);
  // Two reports share one pending publication: the second joins the delay already running instead
  // of adding another.
  EXPECT_EQ(world->delays().pendingCount(), 1u);
  advance(0.5);
  EXPECT_EQ(world->publication().currentTracksRevision(), 0u);
  advance(0.5);
  ASSERT_EQ(world->publication().currentTracks()->size(), 1u);
  EXPECT_EQ(world->publication().currentTracks()->front()->sender, "A1B2C3");
  EXPECT_EQ(world->publication().currentTracksRevision(), 1u);
  // The two revisions count separately: a change to the current tracks leaves that of the expired
  // ones alone.
  EXPECT_EQ(world->publication().expiredTracksRevision(), 0u);
  EXPECT_EQ(notices, 1);

  // The same table published again moves nothing.
  world->schedulePublishTracks();
  advance(1);
  EXPECT_EQ(world->publication().currentTracksRevision(), 1u);

  // Hiding internet tracks keeps the receiver's.
  world->reports().ingest(readsb(kLine), QelWorldSourceName::adsb, internet);
  advance(1);
  EXPECT_EQ(world->publication().currentTracks()->size(), 2u);
  world->setShowInternet(false);
  advance(1);
  EXPECT_EQ(world->publication().currentTracks()->size(), 1u);
  // Revision 1 was the first track, 2 the added internet track and 3 its hiding; the repeated
  // publication in between took no number.
  EXPECT_EQ(world->publication().currentTracksRevision(), 3u);
}

}  // namespace

// The world's own stores and answers: APRS messages, datalink summaries in aircraft tracks, the
// deferred publications and the save of learned registrations, clearing the map, and what the
// track inspector reads through the world's track context.

#include <gtest/gtest.h>


#include <string>

#include "tests/support/world_fixtures.h"
#include "world/deferred_store_tasks.h"

namespace {

// Holds two ready source configurations and the builders for what the tests feed in. The world
// itself is not built here: each test calls makeWorld() on its own, so it can prepare the settings
// first, as the test of the learned registrations does.
class WorldWiring : public ::testing::Test, public QelWorldFixture {
 protected:
  WorldWiring() {
    box = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
    ais = source(QelNetworkConfigType::aisTcp, "AIS", 10110);
  }

  // Each call draws a new id, so two reports from one sender are separate waypoints that meet in
  // the same track through the sender. The time is read from the test clock at the call; move the
  // clock first to get a later report.
  QelWaypoint report(const std::string& sender) {
    QelWaypoint waypoint;
    waypoint.id = QelUuid::random().text();
    waypoint.created = clock->now();
    waypoint.sender = sender;
    waypoint.location = QelLocation{48.0, 11.0};
    return waypoint;
  }

  // Two calls with equal arguments at the same clock time give equal messages, ids included. The
  // duplicate check below relies on that.
  QelAprsMessage message(const std::string& sender, const std::string& addressee, const std::string& text) {
    QelAprsMessage m;
    m.kind = QelAprsMessage::Kind::message;
    m.sender = sender;
    m.addressee = addressee;
    m.text = text;
    m.received = clock->now();
    // Derived from the fields of the message, so it comes after they have been filled in.
    m.id = m.idFromFields();
    return m;
  }

  QelNetworkConfig box;
  QelNetworkConfig ais;
};

// Fills the stores with a message, a position and an unreadable line, then clears the map and
// compares every counter with its value just before. Messages, tracks and the line count go, the
// source configurations stay.
TEST_F(WorldWiring, AprsMessagesAreFiledOnceAndClearMapEmptiesWhatWasHeard) {
  makeWorld();
  world->setNetworkConfigs({box, ais});
  int messages = 0;
  int tracks = 0;
  QObject::connect(world.get(), &QelWorld::aprsMessagesChanged, [&] { ++messages; });
  QObject::connect(world.get(), &QelWorld::tracksChanged, [&] { ++tracks; });

  EXPECT_TRUE(world->reports().addAprsMessage(message("N0CALL", "W1AW", "hello")));
  EXPECT_FALSE(world->reports().addAprsMessage(message("N0CALL", "W1AW", "hello")));  // a repeat
  // The refused repeat leaves no trace: revision and signal count both stand at one after two
  // calls.
  EXPECT_EQ(world->reports().aprsMessages().revision(), 1u);
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(world->reports().aprsMessages().messages("W1AW").size(), 1u);
  // The context finds the message by its sender as well, where the line above asked for the
  // addressee. The match is exact, so the lower-case spelling finds nothing.
  EXPECT_EQ(world->trackContext().aprsMessages("N0CALL").size(), 1u);
  EXPECT_TRUE(world->trackContext().aprsMessages("n0call").empty());

  world->reports().ingest(report("AAAAAA"), QelWorldSourceName::adsb, box);
  world->reports().countUnreadableLine(ais);
  EXPECT_EQ(world->unreadableDatalinkLines(), 1);
  // The published list is read only after the clock has moved on, so that the ingested report has
  // had time to be published.
  advance(1);
  ASSERT_EQ(world->publication().currentTracks()->size(), 1u);
  // These baselines are taken after the publication, so the steps of one checked below come from
  // clearMap() alone.
  const uint64_t current = world->publication().currentTracksRevision();
  const uint64_t expired = world->publication().expiredTracksRevision();
  const uint64_t fisbRevision = world->fisbFeed().revision();
  const uint64_t datalinkRevision = world->datalinkFeed().revision();
  // Signals from the ingest and its publication are discarded, so the later count covers only the
  // clearing.
  tracks = 0;

  world->clearMap();
  EXPECT_TRUE(world->trackStore().tracks().empty());
  EXPECT_TRUE(world->trackStore().trackWritten().empty());
  EXPECT_TRUE(world->publication().currentTracks()->empty());
  EXPECT_TRUE(world->publication().tracksBySender()->empty());
  // One step exactly, although the list went from one track to none: readers that compare
  // revisions see a single change.
  EXPECT_EQ(world->publication().currentTracksRevision(), current + 1);
  EXPECT_EQ(world->publication().expiredTracksRevision(), expired + 1);  // moves although it was empty already
  // A lower bound, because what matters is that listeners hear of the clearing, not how many
  // signals carry it.
  EXPECT_GE(tracks, 1);
  EXPECT_TRUE(world->reports().aprsMessages().messages("W1AW").empty());
  // Clearing counts as a change and moves the revision from 1 to 2. It does not restart at zero,
  // which a reader holding an old number could mistake for no change.
  EXPECT_EQ(world->reports().aprsMessages().revision(), 2u);
  EXPECT_EQ(world->fisbFeed().revision(), fisbRevision + 1);
  EXPECT_EQ(world->datalinkFeed().revision(), datalinkRevision + 1);
  EXPECT_EQ(world->unreadableDatalinkLines(), 0);
  // The same message may be filed again: nothing of it is remembered.
  EXPECT_TRUE(world->reports().addAprsMessage(message("N0CALL", "W1AW", "hello")));
  // The configuration stays.
  EXPECT_EQ(world->networkConfigs().size(), 2u);
}

// Applies one summary to an aircraft, to a vessel and to a sender without a track. Only the
// aircraft may take it up, and the time of writing has to follow the summary.
TEST_F(WorldWiring, DatalinkSummariesGoIntoTheAircraftTrackAndItsRecord) {
  makeWorld();
  world->setNetworkConfigs({box, ais});
  world->reports().ingest(report("4CA7B5"), QelWorldSourceName::adsb, box);
  world->reports().ingest(report("244123456"), QelWorldSourceName::ais, ais);

  QelDatalinkSummary summary;
  summary.messageCount = 1;
  summary.flight = "EIN12A";
  summary.registration = "EI-ABC";
  // Separates the time of the summary from that of the ingest. Without the ten seconds the check
  // of the written time would pass even if the summary had not updated it.
  clock->advance(std::chrono::seconds(10));
  world->reports().applyDatalinkSummary(summary, "4CA7B5");
  world->reports().applyDatalinkSummary(summary, "244123456");  // a vessel: nothing
  world->reports().applyDatalinkSummary(summary, "NOSUCH");
  // A missing track makes at() throw and fails the test. The reference is last used before the
  // next ingest, so it does not matter whether that replaces the stored track.
  const QelTrack& aircraft = *world->trackStore().tracks().at("4CA7B5");
  // Asserted rather than expected, because the next line dereferences both.
  ASSERT_TRUE(aircraft.aircraft && aircraft.aircraft->datalink);
  EXPECT_EQ(aircraft.aircraft->datalink->flight, "EIN12A");
  EXPECT_FALSE(world->trackStore().tracks().at("244123456")->aircraft);
  // The written times are keyed by the id of the track, while the tracks themselves are keyed by
  // sender.
  EXPECT_EQ(world->trackStore().trackWritten().at(aircraft.id), clock->now());

  // The aircraft behind a flight, and the datalink key's aircraft track in any letter case.
  QelWaypoint named = report("4CA7B5");
  named.callsign = "EIN12A";
  world->reports().ingest(named, QelWorldSourceName::adsb, box);
  // The padded lower-case flight still finds "EIN12A", so the lookup ignores outer spaces and
  // letter case.
  EXPECT_EQ(world->trackStore().aircraftSender(" ein12a ", clock->now()), "4CA7B5");
  ASSERT_TRUE(world->trackStore().trackForKey("4ca7b5"));
  // A track is stored under exactly this key, but it is a vessel's and is therefore not returned.
  EXPECT_FALSE(world->trackStore().trackForKey("244123456"));
}

// Gives one track to a visible source and one to a hidden source, then compares the answers of the
// context with the world's own stores.
TEST_F(WorldWiring, TheTrackContextAnswersFromTheWorld) {
  makeWorld();
  auto hidden = source(QelNetworkConfigType::adsbTcp, "Hidden", 30047);
  // Set before the configuration is handed over, so the source is hidden from its first report on.
  hidden.visible = false;
  world->setNetworkConfigs({box, hidden});
  world->reports().ingest(report("AAAAAA"), QelWorldSourceName::adsb, box);
  world->reports().ingest(report("BBBBBB"), QelWorldSourceName::adsb, hidden);
  world->setMyLocation(QelLocation{59.9, 10.7});
  advance(1);

  QelTrackContext& context = world->trackContext();
  const QelTrack& shown = *world->trackStore().tracks().at("AAAAAA");
  const QelTrack& notShown = *world->trackStore().tracks().at("BBBBBB");
  EXPECT_TRUE(context.isLive());
  EXPECT_EQ(context.myLocation(), (QelLocation{59.9, 10.7}));
  EXPECT_EQ(context.currentTracksRevision(), world->publication().currentTracksRevision());
  EXPECT_TRUE(context.hasPublishedTrack(shown));
  // The hidden source's track is stored, as the at() above proves, but it is not published.
  EXPECT_FALSE(context.hasPublishedTrack(notShown));
  EXPECT_TRUE(world->trackStore().isShown(shown));
  EXPECT_EQ(context.sourceName(shown), "Box");
  EXPECT_FALSE(context.attribution(shown));  // a receiver source has none
  EXPECT_FALSE(context.internetServer(shown));
  EXPECT_TRUE(world->hasSources());
  EXPECT_FALSE(world->hasDatalinkSources());
  EXPECT_FALSE(world->hasInternetSources());

  // A removed source's track names no source any more.
  world->setNetworkConfigs({hidden});
  EXPECT_FALSE(context.sourceName(shown));
  EXPECT_FALSE(world->configFor(shown));
  // Without the OGN device database nothing is looked up.
  world->checkDeviceDatabase("AAAAAA");
  // The track outlives both the removal of its source and the check of the device database.
  EXPECT_TRUE(world->trackStore().tracks().contains("AAAAAA"));
}

// Follows the registrations through a whole life: restored at start, saved after a delay, and
// written again at shut-down.
TEST_F(WorldWiring, LearnedRegistrationsAreRestoredSavedLaterAndAtShutdown) {
  // Written before makeWorld(), because the world is expected to hold them as soon as it has been
  // built.
  QelDeferredStoreTasks::saveLearnedRegistrations(*settings, {{"EI-ABC", {"4CA7B5", 12.5}}});
  makeWorld();
  ASSERT_EQ(world->datalinkFeed().learnedRegistrations().size(), 1u);
  // With the key gone, its presence later proves that a new save has taken place.
  settings->remove(QStringLiteral("datalinkRegistrations"));

  world->deferredStoreTasks().scheduleSaveLearnedRegistrations();
  world->deferredStoreTasks().scheduleSaveLearnedRegistrations();
  EXPECT_TRUE(world->deferredStoreTasks().isSavePending());
  // The save falls due thirty seconds after it was scheduled: nothing is written at 29, and one
  // second more completes it.
  advance(29);
  EXPECT_FALSE(settings->contains(QStringLiteral("datalinkRegistrations")));
  advance(1);
  EXPECT_EQ(QelDeferredStoreTasks::loadLearnedRegistrations(*settings), world->datalinkFeed().learnedRegistrations());
  EXPECT_FALSE(world->deferredStoreTasks().isSavePending());

  // A publication pending at shut-down is dropped; the registrations are written once more.
  settings->remove(QStringLiteral("datalinkRegistrations"));
  world->deferredStoreTasks().schedulePublishDatalink();
  const uint64_t revision = world->datalinkFeed().revision();
  bool done = false;
  // The end is reported through the callback, so events are run until it arrives. The assertion
  // stops the test if it does not.
  world->terminate([&] { done = true; });
  ASSERT_TRUE(qelRunEventsUntil([&] { return done; }));
  // Gives the dropped publication time in which it would have shown itself by moving the revision.
  advance(2);
  EXPECT_EQ(world->datalinkFeed().revision(), revision);
  EXPECT_EQ(QelDeferredStoreTasks::loadLearnedRegistrations(*settings).size(), 1u);
  // After the end, a new request is not even noted as pending.
  world->deferredStoreTasks().schedulePublishDatalink();
  EXPECT_FALSE(world->deferredStoreTasks().isDatalinkPending());
}

}  // namespace

namespace {

class WorldBluetoothStates : public ::testing::Test, public QelWorldFixture {};

// Drives scanner and bridge states straight into the reports, with no Bluetooth device involved.
// The source has to have a running reader first, hence updateConnections() and settle() before its
// instance is read.
TEST_F(WorldBluetoothStates, BridgeAndScannerStatesBecomeStatusesOfTheCurrentReader) {
  makeWorld();
  auto box = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
  world->setNetworkConfigs({box});
  world->updateConnections();
  settle();
  // Identifies the present build of the reader. States are accepted under this id, and the last
  // step shows that one with another id is ignored.
  const QelUuid instance = world->sourceSupervisor().readers().at(box.id).instance;

  using Scanner = QelSourceStatuses::ScannerState;
  // The steps run in order on the same reader, so each status has to replace the one before. A
  // stopped scan still counts as connected, just like a running one.
  const struct {
    Scanner state;
    QelSourceStatus expected;
  } steps[] = {
      {Scanner::waiting, QelSourceStatus::connecting()},
      {Scanner::scanning, QelSourceStatus::connected()},
      {Scanner::stopped, QelSourceStatus::connected()},
      {Scanner::poweredOff, QelSourceStatus::unavailable("Bluetooth is switched off")},
      {Scanner::unauthorized, QelSourceStatus::unavailable("Allow Bluetooth for Tolvane in System Settings")},
      {Scanner::unsupported, QelSourceStatus::unavailable("This device has no Bluetooth")},
  };
  for (const auto& step : steps) {
    world->reports().applyScannerState(step.state, box, instance);
    // The number of the state is printed on failure, since the loop would not otherwise tell which
    // step it was.
    EXPECT_EQ(world->sourceStatuses().status().at(box.id), step.expected) << int(step.state);
  }

  // The bridge: a retry keeps the failure text while it scans for the box again.
  world->reports().applyBleState(QelTcpReader::State::failed("Peer removed pairing"), box, instance);
  // An empty state after a failure means a retry. It takes its text from the failure reported just
  // before, so the order of the two calls matters.
  world->reports().applyBleState(std::nullopt, box, instance);
  EXPECT_EQ(world->sourceStatuses().status().at(box.id), QelSourceStatus::retrying("Peer removed pairing"));
  world->reports().applyBleState(QelTcpReader::State::connected(), box, instance);
  EXPECT_EQ(world->sourceStatuses().status().at(box.id), QelSourceStatus::connected());
  // A replaced build changes nothing.
  world->reports().applyScannerState(Scanner::poweredOff, box, QelUuid::random());
  // Still connected and not switched off: the random id belongs to no current reader.
  EXPECT_EQ(world->sourceStatuses().status().at(box.id), QelSourceStatus::connected());
}

}  // namespace

// The reports that are more than a waypoint: APRS packets, UAT uplinks, datalink messages (and
// the datalink steps of ingestion, expiry and clearing), and Remote ID sniffer hellos.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feeds/datalink/decoders/datalink_decoder.h"
#include "feeds/datalink/decoders/datalink_rebuild.h"
#include "history/history_event_builders_messages.h"
#include "tests/feeds/datalink_lines.h"
#include "tests/support/history_reading_fixtures.h"
#include "world/report_waypoints.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/world_fixtures.h"
#include "world/deferred_store_tasks.h"

namespace world_reports_test {

class WorldReports : public ::testing::Test, public QelWorldFixture {
 protected:
  WorldReports() {
    aprs = source(QelNetworkConfigType::aprsTcp, "TNC", 8001);
    aprsIs = source(QelNetworkConfigType::aprsIs, "APRS-IS", 14580);
    vdl2 = source(QelNetworkConfigType::vdl2Tcp, "VDL2", 5555);
    fisb = source(QelNetworkConfigType::fisbTcp, "FIS-B", 30978);
    adsb = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
  }

  QelAprsPacket packet(const std::string& subject, std::optional<QelLocation> location,
                       QelStation::PositionForm form = QelStation::PositionForm::uncompressed) {
    QelAprsPacket p;
    p.subject = subject;
    p.location = location;
    p.station.positionForm = form;
    p.received = clock->now();
    return p;
  }

  QelDatalinkMessage datalink(std::optional<std::string> frameAddress, std::optional<std::string> flight) {
    QelDatalinkMessage m;
    m.received = clock->now();
    m.link = QelDatalinkMessage::Link::vdl2;
    // The aircraft's end of the frame, as the VDL2 decoder reads it.
    if (frameAddress) m.source = QelDatalinkMessage::AvlcAddress{*frameAddress, "Aircraft", std::nullopt};
    m.frameAddress = std::move(frameAddress);
    m.flight = std::move(flight);
    m.label = "H1";
    // Sent by the aircraft (a numbered block), so its flight counts as the aircraft's own.
    m.blockId = "5";
    m.isDownlink = true;
    return m;
  }

  QelWaypoint aircraft(const std::string& sender, std::optional<std::string> callsign) {
    QelWaypoint waypoint;
    waypoint.id = QelUuid::random().text();
    waypoint.created = clock->now();
    waypoint.sender = sender;
    waypoint.callsign = std::move(callsign);
    waypoint.location = QelLocation{50.0, 8.0};
    return waypoint;
  }

  const QelTrack* track(const std::string& key) { return qelFindTrack(world->trackStore().tracks(), key); }

  struct Taken {
    std::vector<QelHistoryEvent> events;
    std::vector<QelHistoryAttach> attaches;
    std::vector<QelHistoryRawLine> rawLines;
  };
  Taken take() {
    Taken taken;
    for (auto& item : history->inbox()->take()) {
      if (auto* event = std::get_if<std::shared_ptr<const QelHistoryEvent>>(&item)) taken.events.push_back(**event);
      if (auto* attach = std::get_if<QelHistoryAttach>(&item)) taken.attaches.push_back(*attach);
      if (auto* raw = std::get_if<QelHistoryRawLine>(&item)) taken.rawLines.push_back(*raw);
    }
    return taken;
  }

  QelNetworkConfig aprs, aprsIs, vdl2, fisb, adsb;
};

TEST_F(WorldReports, GridSquareNeverReplacesAFinerPosition) {
  makeWorld();
  world->setNetworkConfigs({aprs});
  const QelLocation fine{52.1, 5.1};
  const QelLocation grid{52.0, 5.0};
  const QelLocation later{52.3, 5.3};

  struct Step {
    const char* what;
    QelStation::PositionForm form;
    QelLocation location;
    QelLocation expectedLast;
  };
  // A grid square gives a first position; a finer one replaces it; further grid squares leave it.
  const std::vector<Step> steps = {
      {"first grid", QelStation::PositionForm::gridSquare, grid, grid},
      {"finer", QelStation::PositionForm::uncompressed, fine, fine},
      {"grid after fine", QelStation::PositionForm::gridSquare, grid, fine},
      {"grid again", QelStation::PositionForm::gridSquare, later, fine},
  };
  for (const auto& step : steps) {
    clock->advance(std::chrono::seconds(60));
    auto p = packet("N0CALL-9", step.location, step.form);
    p.station.status = std::string("status ") + step.what;
    world->reports().handleAprsPacket(p, aprs);
    const QelTrack* t = track("N0CALL-9");
    ASSERT_TRUE(t) << step.what;
    ASSERT_FALSE(t->waypoints.empty()) << step.what;
    EXPECT_EQ(t->waypoints.back().location(), step.expectedLast) << step.what;
    // The station's data moves on even when its position does not.
    ASSERT_TRUE(t->station) << step.what;
    EXPECT_EQ(t->station->status, p.station.status) << step.what;
  }
}

TEST_F(WorldReports, AprsPacketsFileMessagesKillObjectsAndWalkTheirItems) {
  makeWorld();
  world->setNetworkConfigs({aprs, aprsIs});

  // Internet: escaped key, message marked as via the internet, no raw line.
  auto fromInternet = packet("A%B@C", QelLocation{40, -70});
  fromInternet.line = std::vector<uint8_t>{'x'};
  QelAprsMessage message;
  message.kind = QelAprsMessage::Kind::message;
  message.sender = "A%B@C";
  message.addressee = "W1AW";
  message.text = "hi";
  message.received = clock->now();
  message.id = message.idFromFields();
  fromInternet.message = message;
  world->reports().handleAprsPacket(fromInternet, aprsIs);
  EXPECT_TRUE(track("A%25B%40C@net"));
  ASSERT_EQ(world->reports().aprsMessages().messages("W1AW").size(), 1u);
  EXPECT_TRUE(world->reports().aprsMessages().messages("W1AW").front().viaInternet);
  EXPECT_TRUE(take().rawLines.empty());

  // Receiver: the raw line goes to the history; the object and its wrapped item are tracked, and
  // the killed object expires at once.
  auto object = packet("OBJ1", QelLocation{41, -71});
  object.line = std::vector<uint8_t>{'o', 'b', 'j'};
  object.items.push_back(packet("ITEM1", QelLocation{42, -72}));
  world->reports().handleAprsPacket(object, aprs);
  ASSERT_TRUE(track("OBJ1"));
  EXPECT_FALSE(track("OBJ1")->expired);
  EXPECT_TRUE(track("ITEM1"));
  EXPECT_EQ(take().rawLines.size(), 1u);

  auto killed = packet("OBJ1", QelLocation{41, -71});
  killed.station.isKilled = true;
  world->reports().handleAprsPacket(killed, aprs);
  EXPECT_TRUE(track("OBJ1")->expired);

  world->terminate();
  world->reports().handleAprsPacket(packet("LATE", QelLocation{1, 1}), aprs);
  EXPECT_FALSE(track("LATE"));
}

TEST_F(WorldReports, UplinksRefreshLastHeardAtMostEveryFiveSecondsAndPublishTheStore) {
  makeWorld();
  world->setNetworkConfigs({fisb});
  int heard = 0;
  QObject::connect(world.get(), &QelWorld::sourceLastHeardChanged, [&] { ++heard; });
  const uint64_t revision = world->fisbFeed().revision();

  QelUatUplink uplink;
  uplink.received = clock->now();
  uplink.bytesUsed = 3;
  world->reports().handleUplink(uplink, fisb);
  clock->advance(std::chrono::seconds(2));
  world->reports().handleUplink(uplink, fisb);
  EXPECT_EQ(heard, 1);
  clock->advance(std::chrono::seconds(4));
  world->reports().handleUplink(uplink, fisb);
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(world->fisbFeed().storage().uplinkCount, 3);

  EXPECT_EQ(world->fisbFeed().published()->uplinkCount, 0);  // published a second later, once
  advance(1);
  EXPECT_EQ(world->fisbFeed().published()->uplinkCount, 3);
  EXPECT_EQ(world->fisbFeed().revision(), revision + 1);
}

TEST_F(WorldReports, DatalinkMessagesReachAircraftTracksHistoryAndAdscPositions) {
  makeWorld();
  world->setNetworkConfigs({vdl2});

  auto message = datalink("4CA7B5", "EI123");
  message.registration = "EI-ABC";
  QelAdscReport adsc;
  adsc.latitude = 53.0;
  adsc.longitude = -6.0;
  message.adsc = adsc;
  const uint64_t revision = world->datalinkFeed().revision();
  world->reports().handleDatalinkMessage(message, vdl2);

  // Filed under the address with the source noted. No aircraft was heard yet: the ADS-C position
  // makes its track, as a "vdl2" report, and the new track takes the summary waiting for it.
  const auto& store = world->datalinkFeed().store();
  ASSERT_EQ(store.byAircraft.count("4CA7B5"), 1u);
  EXPECT_EQ(store.byAircraft.at("4CA7B5").front()->configId, vdl2.id);
  ASSERT_TRUE(track("4CA7B5")->aircraft);
  ASSERT_TRUE(track("4CA7B5")->aircraft->datalink);
  EXPECT_EQ(track("4CA7B5")->aircraft->datalink->messageCount, 1);
  EXPECT_EQ(world->trackContext().datalinkMessages("4ca7b5").size(), 1u);
  // The registration was learned and its save requested.
  EXPECT_EQ(world->datalinkFeed().learnedRegistrations().count("EIABC"), 1u);
  EXPECT_TRUE(world->deferredStoreTasks().isSavePending());
  EXPECT_EQ(track("4CA7B5")->source, "vdl2");
  EXPECT_EQ(track("4CA7B5")->waypoints.back().location(), (QelLocation{53.0, -6.0}));
  EXPECT_EQ(world->sourceStatuses().lastHeard().count(vdl2.id), 1u);

  const auto taken = take();
  ASSERT_FALSE(taken.events.empty());
  EXPECT_EQ(taken.events.back().type, QelHistoryEventType::vdl2);
  advance(1);
  EXPECT_EQ(world->datalinkFeed().revision(), revision + 1);
}

TEST_F(WorldReports, WaitingDatalinkMeetsTheAircraftByRegistrationCallsignAndAddress) {
  makeWorld();
  world->setNetworkConfigs({vdl2, adsb});

  // Naming only a flight nobody flies yet: it waits.
  auto waiting = datalink(std::nullopt, "BAW12");
  world->reports().handleDatalinkMessage(waiting, vdl2);
  ASSERT_EQ(world->datalinkFeed().store().unmatched.size(), 1u);
  take();

  // The aircraft is heard with that callsign: the waiting message moves under its address, the
  // track takes its summary, and the history is told.
  world->reports().ingest(aircraft("400ABC", "BAW12"), QelWorldSourceName::adsb, adsb);
  EXPECT_TRUE(world->datalinkFeed().store().unmatched.empty());
  EXPECT_EQ(world->datalinkFeed().store().byAircraft.count("400ABC"), 1u);
  ASSERT_TRUE(track("400ABC")->aircraft && track("400ABC")->aircraft->datalink);
  EXPECT_EQ(track("400ABC")->aircraft->datalink->flight, "BAW12");
  const auto taken = take();
  ASSERT_EQ(taken.attaches.size(), 1u);
  EXPECT_EQ(taken.attaches[0].sender, "400ABC");
  EXPECT_EQ(taken.attaches[0].messages, std::vector<QelUuid>{waiting.id});

  // A message for an address with no track yet: the new track starts with its summary.
  world->reports().handleDatalinkMessage(datalink("3C6444", std::nullopt), vdl2);
  world->reports().ingest(aircraft("3C6444", std::nullopt), QelWorldSourceName::adsb, adsb);
  ASSERT_TRUE(track("3C6444")->aircraft && track("3C6444")->aircraft->datalink);
  EXPECT_EQ(track("3C6444")->aircraft->datalink->messageCount, 1);

  // An internet key never claims by callsign.
  world->reports().handleDatalinkMessage(datalink(std::nullopt, "DLH4"), vdl2);
  QelNetworkConfig api = source(QelNetworkConfigType::adsbJson, "API", 443);
  world->reports().ingest(aircraft("3D0001", "DLH4"), QelWorldSourceName::adsb, api);
  EXPECT_EQ(world->datalinkFeed().store().unmatched.size(), 1u);
}

TEST_F(WorldReports, ExpiryPrunesTheDatalinkStoreAndClearMapKeepsLearnedRegistrations) {
  makeWorld();
  world->setNetworkConfigs({vdl2});
  auto message = datalink("4CA7B5", std::nullopt);
  message.registration = "EI-ABC";
  world->reports().handleDatalinkMessage(message, vdl2);
  world->reports().countUnreadableLine(vdl2);
  world->reports().countUnreadableLine(vdl2);
  EXPECT_EQ(world->unreadableDatalinkLines(), 2);
  advance(1);
  const uint64_t revision = world->datalinkFeed().revision();

  clock->advance(std::chrono::seconds(3601));
  world->upkeep().expireTracks();
  EXPECT_TRUE(world->datalinkFeed().store().byAircraft.empty());
  EXPECT_TRUE(world->datalinkFeed().store().summaries.empty());
  advance(1);
  EXPECT_EQ(world->datalinkFeed().revision(), revision + 1);

  QelUatUplink uplink;
  uplink.received = clock->now();
  world->reports().handleUplink(uplink, fisb);
  world->clearMap();
  EXPECT_EQ(world->fisbFeed().published()->revision, 1u);
  EXPECT_EQ(world->fisbFeed().published()->uplinkCount, 0);
  EXPECT_EQ(world->unreadableDatalinkLines(), 0);
  EXPECT_EQ(world->datalinkFeed().learnedRegistrations().size(), 1u);
}

TEST_F(WorldReports, RemoteIdHelloFromTheCurrentReaderOnlyAndPrunedWithItsSource) {
  makeWorld();
  world->setNetworkConfigs({adsb});
  setUp();
  settle();
  ASSERT_EQ(world->sourceSupervisor().readers().count(adsb.id), 1u);
  const QelUuid instance = world->sourceSupervisor().readers().at(adsb.id).instance;
  int changes = 0;
  QObject::connect(world.get(), &QelWorld::remoteIdReceiversChanged, [&] { ++changes; });

  const QelRemoteIdReceiverInfo info{"1.2", "on", std::nullopt};
  world->reports().handleRemoteIdHello(info, adsb.id, QelUuid::random());  // an older build
  EXPECT_TRUE(world->sourceStatuses().remoteIdReceivers().empty());
  world->reports().handleRemoteIdHello(info, adsb.id, instance);
  world->reports().handleRemoteIdHello(info, adsb.id, instance);  // a repeat
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(world->sourceStatuses().remoteIdReceivers().at(adsb.id), info);

  world->sourceEdits().setSourceEnabled(adsb.id, false);
  settle();
  EXPECT_TRUE(world->sourceStatuses().remoteIdReceivers().empty());
}

TEST_F(WorldReports, CallbacksCarryTheNewReportsToTheWorld) {
  makeWorld();
  world->setNetworkConfigs({vdl2});
  QelReaderCallbacks callbacks(std::make_shared<QelWorldBox>(&world->reports()), vdl2, QelUuid::random());
  callbacks.datalinkMessage()(datalink("4CA7B5", std::nullopt));
  callbacks.datalinkInvalidLine()("junk", true);
  callbacks.datalinkInvalidLine()("junk", false);
  settle();
  EXPECT_EQ(world->datalinkFeed().store().byAircraft.count("4CA7B5"), 1u);
  EXPECT_EQ(world->unreadableDatalinkLines(), 2);
}

// A receiver's VDL2 feed through the world's own reader: its messages are filed, an ADS-C
// position becomes a track, and a line that reads as nothing is counted for the source without
// changing its status.
TEST_F(WorldReports, ARealVdl2SourceFillsTheStoreAndTheMap) {
  QelLoopbackTcpServer server;
  server.setScript(datalink_lines::kVdl2AcarsDownlink + "\n" + datalink_lines::kAcarsAdsc + "\nnot json\n");
  makeWorld(/*fakeTcp=*/false);
  vdl2.port = server.port();
  world->setNetworkConfigs({vdl2});
  setUp();
  ASSERT_TRUE(qelRunEventsUntil([&] { return world->unreadableDatalinkLines() == 1; }));
  const auto& store = world->datalinkFeed().store();
  ASSERT_EQ(store.byAircraft.count("4CA7B5"), 1u);
  EXPECT_EQ(store.byAircraft.at("4CA7B5").front()->matchedBy, QelDatalinkMessage::Match::avlcAddress);
  EXPECT_EQ(store.byAircraft.at("4CA7B5").front()->configId, vdl2.id);
  ASSERT_EQ(store.byAircraft.count("ABCDEF"), 1u);
  ASSERT_TRUE(track("ABCDEF"));
  EXPECT_EQ(track("ABCDEF")->waypoints.back().location(), (QelLocation{51.5, -30.25}));
  EXPECT_EQ(track("ABCDEF")->waypoints.back().adsc(), true);
  EXPECT_EQ(world->sourceStatuses().status().at(vdl2.id), QelSourceStatus::connected());

  bool terminated = false;
  world->terminate([&] { terminated = true; });
  ASSERT_TRUE(qelRunEventsUntil([&] { return terminated; }));
}

// What the history records of a datalink message is its raw line; a sighting card decodes it
// again with the line decoder the application installs, and works its match out again.
TEST(WorldDatalinkHistory, RecordedMessagesAreRebuiltFromTheirLines) {
  QelHistoryEventDecoders decoders;
  decoders.datalinkMessage = [](std::string_view line, QelDate received, const std::optional<QelUuid>& configId,
                                const std::optional<std::string>& address, const std::optional<std::string>& callsign)
      -> std::shared_ptr<const QelDatalinkMessage> {
    auto message = qelRebuildDatalinkMessage(line, received, configId, address, callsign);
    return message ? std::make_shared<const QelDatalinkMessage>(std::move(*message)) : nullptr;
  };
  QelHistoryEventDecoders::install(std::move(decoders));

  using history_fixtures::kNoon;
  const QelDate heard = QelDate::fromUnixMillis(kNoon + 1000);
  auto message = *QelDatalinkDecoder::decodeJson(datalink_lines::kVdl2AcarsDownlink, heard);
  message.aircraftAddress = "4CA7B5";
  message.matchedBy = QelDatalinkMessage::Match::avlcAddress;
  const auto event = std::make_shared<const QelHistoryEvent>(qelHistoryDatalinkEvent(
      qelDatalinkHistoryFacts(message), std::make_shared<const QelDatalinkMessage>(message),
      history_fixtures::radioConfig()));

  history_reading_fixtures::ReadingRig rig;
  rig.record(history_reading_fixtures::items(history_fixtures::aircraft("4CA7B5", kNoon, 53.0, -6.0), event),
             kNoon + 2000);
  const auto card = rig.reader.card(rig.sightingId("4CA7B5"));
  QelHistoryEventDecoders::install({});
  ASSERT_TRUE(card);
  ASSERT_EQ(card->datalink.size(), 1u);
  const QelDatalinkMessage& rebuilt = *card->datalink.front();
  EXPECT_EQ(rebuilt.line, datalink_lines::kVdl2AcarsDownlink);
  EXPECT_EQ(rebuilt.text, message.text);
  EXPECT_EQ(rebuilt.registration, "EI-DEO");
  EXPECT_EQ(rebuilt.received, heard);  // the box's time was not believed, and still is not
  EXPECT_EQ(rebuilt.aircraftAddress, "4CA7B5");
  EXPECT_EQ(rebuilt.matchedBy, QelDatalinkMessage::Match::avlcAddress);
  EXPECT_EQ(rebuilt.configId, history_fixtures::radioConfig());
  ASSERT_FALSE(card->events.empty());
  EXPECT_EQ(card->events.front().summary, "H1 \u00b7 DF \u00b7 M1 \u00b7 good evening from the flight deck, all fine");
}

}  // namespace world_reports_test

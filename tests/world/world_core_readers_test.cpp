// Reader reconciliation and the status of sources: which readers run, what a configuration change
// restarts, the per-source tables a pass prunes, the statuses reader states make, and real ADS-B
// and FIS-B sources end to end over TCP.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fisb_uplink_encoder.h"
#include "tests/support/world_fixtures.h"

namespace {

class WorldCoreReaders : public ::testing::Test, public QelWorldFixture {
 protected:
  // The list must be in place before the pass is requested, and settle() lets that pass finish;
  // looking at the readers earlier would show the previous state.
  void configure(const std::vector<QelNetworkConfig>& configs) {
    world->setNetworkConfigs(configs);
    world->updateConnections();
    settle();
  }
};

// Source A changes its port and must be rebuilt, while B changes only fields that don't affect the
// connection. Comparing instance ids proves this, because a rebuilt reader has the same source id
// as before.
TEST_F(WorldCoreReaders, AConnectionChangeRestartsExactlyThatReader) {
  makeWorld();
  auto a = source(QelNetworkConfigType::adsbTcp, "A", 30005);
  auto b = source(QelNetworkConfigType::adsbTcp, "B", 30047);
  configure({a, b});
  ASSERT_EQ(world->sourceSupervisor().readers().size(), 2u);
  const QelUuid firstA = world->sourceSupervisor().readers().at(a.id).instance;
  const QelUuid firstB = world->sourceSupervisor().readers().at(b.id).instance;
  QelFakeDataReader* oldA = bytesOf(a.id);
  ASSERT_TRUE(oldA && oldA->running);
  EXPECT_EQ(world->sourceStatuses().status().at(a.id), QelSourceStatus::connecting());

  // Only the history flag, visibility and admin port: nothing restarts, the old record stays.
  b.recordsHistory = false;
  b.visible = false;
  b.adminPort = 30100;
  a.port = 30006;
  configure({a, b});
  EXPECT_NE(world->sourceSupervisor().readers().at(a.id).instance, firstA);
  EXPECT_EQ(world->sourceSupervisor().readers().at(a.id).config.port, 30006);
  EXPECT_EQ(world->sourceSupervisor().readers().at(b.id).instance, firstB);
  // The reader's record still holds the configuration it was built with, so the new history flag
  // isn't found there. Code that needs the current flag can't take it from this record.
  EXPECT_FALSE(world->sourceSupervisor().readers().at(b.id).config.recordsHistory.has_value());
  EXPECT_EQ(oldA->stops, 1);
  EXPECT_NE(bytesOf(a.id), oldA);
  EXPECT_TRUE(bytesOf(a.id)->running);
  EXPECT_EQ(bytesOf(b.id)->starts, 1);
  EXPECT_EQ(bytesOf(b.id)->stops, 0);

  // A state from the replaced build no longer moves the status; one from the new build does.
  world->reports().applyTcpState(QelTcpReader::State::connected(), a, firstA);
  EXPECT_EQ(world->sourceStatuses().status().at(a.id), QelSourceStatus::connecting());
  world->reports().applyTcpState(QelTcpReader::State::connected(), a, world->sourceSupervisor().readers().at(a.id).instance);
  EXPECT_EQ(world->sourceStatuses().status().at(a.id), QelSourceStatus::connected());
}

TEST_F(WorldCoreReaders, PassesPruneTheTablesAndMarkSourcesOffOrUnavailable) {
  makeWorld();
  // Has to happen before the first pass, which looks up the decoder when it builds a reader.
  world->sourceSupervisor().factory().table().decoders.erase(QelFeed::acars);
  auto kept = source(QelNetworkConfigType::adsbTcp, "Kept", 30047);
  auto disabled = source(QelNetworkConfigType::uatTcp, "UAT", 30979);
  auto removed = source(QelNetworkConfigType::adsbTcp, "Gone", 30047);
  auto api = source(QelNetworkConfigType::adsbJson, "API", 443);
  auto noDecoder = source(QelNetworkConfigType::acarsTcp, "ACARS", 5550);  // no decoder in the table
  auto bridge = source(QelNetworkConfigType::adsbBle, "Bridge", 30047);  // no device chosen
  configure({kept, disabled, removed, api, noDecoder, bridge});
  // Six sources give four readers: the ACARS source lacks a decoder and the bridge lacks a device.
  EXPECT_EQ(world->sourceSupervisor().readers().size(), 4u);
  EXPECT_EQ(world->sourceStatuses().status().at(noDecoder.id).statusCase(), QelSourceStatus::Case::unavailable);
  EXPECT_EQ(world->sourceStatuses().status().at(bridge.id),
            QelSourceStatus::unavailable("Choose a Bluetooth device for this source."));
  // The bridge counts here even though it has no reader yet.
  EXPECT_TRUE(world->services().usesBluetoothTransport());

  // Gives each running source a last-heard time and a format, so that the later passes have
  // entries to keep or prune.
  for (const auto& config : {kept, disabled, removed, api}) {
    QelWaypoint waypoint;
    waypoint.id = QelUuid::random().text();
    waypoint.created = clock->now();
    waypoint.sender = config.name;
    waypoint.aircraft = QelAircraft{};
    waypoint.aircraft.mutate().format = QelAircraft::Format::readsbJson;
    world->reports().ingest(waypoint, QelWorldSourceName::adsb, config);
  }
  // The byte count names the reader's current instance, as states do, and creates the entry that
  // must vanish once the API source is switched off.
  world->reports().countInternetBytes(1000, 5, api.id, world->sourceSupervisor().readers().at(api.id).instance);
  ASSERT_TRUE(world->sourceStatuses().internetSources().contains(api.id));

  // Three sources lose their readers in three ways: UAT by its own flag, API by the switch for all
  // internet sources, and Gone by leaving the list. The first two stay configured, so they read
  // off and keep their last-heard time; the third loses its entries.
  disabled.enabled = false;
  world->setInternetSourcesEnabled(false);
  configure({kept, disabled, api, noDecoder, bridge});
  settle();
  EXPECT_EQ(world->sourceSupervisor().readers().size(), 1u);
  EXPECT_TRUE(world->sourceSupervisor().readers().contains(kept.id));
  EXPECT_EQ(world->sourceStatuses().status().at(disabled.id), QelSourceStatus::off());
  EXPECT_EQ(world->sourceStatuses().status().at(api.id), QelSourceStatus::off());
  EXPECT_FALSE(world->sourceStatuses().status().contains(removed.id));
  EXPECT_FALSE(world->sourceStatuses().lastHeard().contains(removed.id));
  EXPECT_TRUE(world->sourceStatuses().lastHeard().contains(disabled.id));
  EXPECT_TRUE(world->sourceStatuses().lastHeard().contains(api.id));
  EXPECT_FALSE(world->sourceStatuses().internetSources().contains(api.id));
  // An unavailable source is tried again by every pass.
  EXPECT_EQ(world->sourceStatuses().status().at(noDecoder.id).statusCase(), QelSourceStatus::Case::unavailable);

  configure({});
  EXPECT_TRUE(world->sourceSupervisor().readers().empty());
  EXPECT_TRUE(world->sourceStatuses().status().empty());
  EXPECT_TRUE(world->sourceStatuses().lastHeard().empty());
  EXPECT_TRUE(world->sourceStatuses().format().empty());
}

TEST_F(WorldCoreReaders, ReaderStatesBecomeStatusesThatKeepTheirLastFailure) {
  makeWorld();
  auto a = source(QelNetworkConfigType::adsbTcp, "A", 30005);
  configure({a});
  const QelUuid instance = world->sourceSupervisor().readers().at(a.id).instance;
  using State = QelTcpReader::State;
  // The steps build on each other. A retry before any failure has no text; after the failure,
  // waiting, connecting and idle all keep "Connection refused", so the reason stays visible
  // between attempts. Only a connection clears it, and closing changes nothing.
  const struct {
    State state;
    QelSourceStatus expected;
  } steps[] = {
      {State::connected(), QelSourceStatus::connected()},
      {State::waitingToRetry(0.5, 0), QelSourceStatus::retrying()},
      {State::failed("Connection refused"), QelSourceStatus::retrying("Connection refused")},
      {State::waitingToRetry(1, 2), QelSourceStatus::retrying("Connection refused")},
      {State::connecting(), QelSourceStatus::retrying("Connection refused")},
      {State::idle(), QelSourceStatus::retrying("Connection refused")},
      {State::connected(), QelSourceStatus::connected()},
      {State::closed(), QelSourceStatus::connected()},
  };
  int notices = 0;
  QObject::connect(world.get(), &QelWorld::sourceStatusChanged, [&] { ++notices; });
  for (const auto& step : steps) {
    world->reports().applyTcpState(step.state, a, instance);
    EXPECT_EQ(world->sourceStatuses().status().at(a.id), step.expected) << step.state.description();
  }
  // Eight states make four notices, because only a different status is announced: connected,
  // retrying, retrying with the reason, and connected again.
  EXPECT_EQ(notices, 4);

  // Polled sources: polling never turns connected into connecting.
  using Poll = QelHttpPollReader::State;
  // The source is still connected from the last step above, which is what makes this check
  // meaningful.
  world->reports().applyPollState(Poll::polling(), a, a.id, instance);
  EXPECT_EQ(world->sourceStatuses().status().at(a.id), QelSourceStatus::connected());
  world->reports().applyPollState(Poll::paused("Paused \u00B7 Low Data Mode"), a, a.id, instance);
  EXPECT_EQ(world->sourceStatuses().status().at(a.id), QelSourceStatus::paused("Paused \u00B7 Low Data Mode"));
  world->reports().applyPollState(Poll::waitingToRetry(5, "Timed out"), a, a.id, instance);
  EXPECT_EQ(world->sourceStatuses().status().at(a.id), QelSourceStatus::retrying("Timed out"));
}

// Only settle() is called after the switch: changing the choice requests the pass by itself. The
// API reader must be rebuilt to take up the new choice, while the box's reader continues
// undisturbed.
TEST_F(WorldCoreReaders, TheCellularChoiceRebuildsOnlyTheInternetReaders) {
  makeWorld();
  auto box = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
  auto api = source(QelNetworkConfigType::adsbJson, "API", 443);
  configure({box, api});
  const QelUuid boxInstance = world->sourceSupervisor().readers().at(box.id).instance;
  const QelUuid apiInstance = world->sourceSupervisor().readers().at(api.id).instance;
  world->setUseCellularForInternet(false);
  settle();
  EXPECT_FALSE(conditions->usesCellular());
  EXPECT_EQ(world->sourceSupervisor().readers().at(box.id).instance, boxInstance);
  EXPECT_NE(world->sourceSupervisor().readers().at(api.id).instance, apiInstance);
  // The fixture keeps every build of an internet reader in order, so index 0 is the one replaced
  // and index 1 its successor.
  ASSERT_EQ(internetReaders[api.id].size(), 2u);
  EXPECT_EQ(internetReaders[api.id][0]->stops, 1);
  EXPECT_EQ(internetReaders[api.id][1]->starts, 1);
  EXPECT_EQ(bytesOf(box.id)->stops, 0);
}

TEST_F(WorldCoreReaders, ARealAdsbSourcePublishesItsAircraft) {
  // The server comes first because the source needs its port.
  QelLoopbackTcpServer server;
  server.setScript(
      "{\"hex\":\"4ca7b5\",\"flight\":\"EIN12A  \",\"lat\":53.42,\"lon\":-6.27,\"alt_baro\":12000,"
      "\"gs\":310,\"track\":92,\"seen_pos\":0.2,\"seen\":0.1}\n");
  makeWorld(/*fakeTcp=*/false);
  auto box = source(QelNetworkConfigType::adsbTcp, "Box", server.port());
  world->setNetworkConfigs({box});
  setUp();
  ASSERT_TRUE(qelRunEventsUntil([&] { return world->trackStore().tracks().contains("4CA7B5"); }));
  ASSERT_TRUE(qelRunEventsUntil(
      [&] { return world->sourceStatuses().status().at(box.id) == QelSourceStatus::connected(); }));
  // A track in the store isn't published yet; publication follows after about a second, so the
  // clock has to move before the published list is read.
  advance(1);
  ASSERT_EQ(world->publication().currentTracks()->size(), 1u);
  const QelTrack& track = *world->publication().currentTracks()->front();
  EXPECT_EQ(track.callsign, "EIN12A");
  EXPECT_EQ(track.altitude, 12000);
  EXPECT_EQ(track.configId, box.id);
  EXPECT_EQ(world->publication().tracksBySender()->count("4CA7B5"), 1u);
  EXPECT_TRUE(world->sourceStatuses().lastHeard().contains(box.id));

  bool terminated = false;
  // Waiting for the end here stops the reader while the server still exists; as a local, the
  // server is destroyed before the fixture's world.
  world->terminate([&] { terminated = true; });
  ASSERT_TRUE(qelRunEventsUntil([&] { return terminated; }));
}

// Of the four scripted lines, the first two aren't uplinks and must be passed over without ending
// the connection. The last two carry the same uplink, once plain and once with a trailing ;rs=1,
// and both are counted: neither the suffix nor the repetition keeps a line out.
TEST_F(WorldCoreReaders, ARealFisbSourceFilesItsUplinks) {
  namespace enc = qel_fisb_encoder;
  const std::string uplink =
      enc::line(enc::message(enc::stationHeader(), {enc::frame(0, enc::apdu(413, enc::textProduct({"METAR KSEA"})))}));
  QelLoopbackTcpServer server;
  server.setScript("-0001\nnot an uplink\n" + uplink + "\n" + uplink + ";rs=1\n");
  makeWorld(/*fakeTcp=*/false);
  auto fisb = source(QelNetworkConfigType::fisbTcp, "FIS-B", server.port());
  world->setNetworkConfigs({fisb});
  setUp();
  ASSERT_TRUE(qelRunEventsUntil([&] { return world->fisbFeed().storage().uplinkCount == 2; }));
  EXPECT_EQ(world->sourceStatuses().status().at(fisb.id).statusCase(), QelSourceStatus::Case::connected);
  EXPECT_TRUE(world->sourceStatuses().lastHeard().contains(fisb.id));

  bool terminated = false;
  world->terminate([&] { terminated = true; });
  ASSERT_TRUE(qelRunEventsUntil([&] { return terminated; }));
}

}  // namespace

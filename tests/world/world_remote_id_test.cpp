// Remote ID in the world: a sniffer source's drones become drone tracks filed under their
// identity and go to the history, its hello fills the table of Remote ID receivers, and the
// group merge of the track's record clears what a newer message declares unknown.

#include <gtest/gtest.h>

#include "tests/support/fake_remote_id_radio.h"
#include "tests/support/remote_id_bytes.h"
#include "tests/support/world_fixtures.h"

namespace world_remote_id_test {

using B = QelRemoteIdBytes;

std::string frameLine(const B& message, int counter) {
  return R"({"v":1,"data":")" + qelHex(message.vector()) +
         R"(","mac":"0a:0b:0c:0d:0e:0f","src":"bt5","addr":"random","ctr":)" +
         std::to_string(counter) + "}\n";
}

class WorldRemoteId : public ::testing::Test, public QelWorldFixture {};

TEST_F(WorldRemoteId, ASniffersDronesBecomeTracksAndReachTheHistory) {
  makeWorld();
  auto sniffer = source(QelNetworkConfigType::remoteIdTcp, "Box Remote ID", 3411);
  world->setNetworkConfigs({sniffer});
  setUp();
  ASSERT_TRUE(world->sourceSupervisor().readers().at(sniffer.id).reader);
  QelFakeDataReader* bytes = bytesOf(sniffer.id);
  ASSERT_TRUE(bytes && bytes->running);

  bytes->feed(R"({"v":1,"hello":{"receiver":"1.2","bt":"hci0 up","wifi":"wlan1 monitor"}})" "\n");
  // Emergency first, then flying on with the speed unknown; a Location/Vector before the serial
  // number waits for it.
  bytes->feed(frameLine(B::location(47.5, 8.5).u8(1, 0x30).u8(3, 40), 1));
  bytes->feed(frameLine(B::basicId(1, "1581F5FKD229400DN8"), 2));
  bytes->feed(frameLine(B(4).u8(1, 0x01).i32(2, 475010000).i32(6, 85010000), 3));
  bytes->feed(frameLine(B::location(47.5001, 8.5001).u8(1, 0x21).u8(3, 255), 4));
  settle();

  EXPECT_EQ(world->sourceStatuses().remoteIdReceivers().at(sniffer.id),
            (QelRemoteIdReceiverInfo{"1.2", "hci0 up", "wlan1 monitor"}));
  ASSERT_EQ(world->trackStore().tracks().count("1581F5FKD229400DN8"), 1u);
  EXPECT_EQ(world->trackStore().tracks().size(), 1u);
  const QelTrack& track = *world->trackStore().tracks().at("1581F5FKD229400DN8");
  EXPECT_EQ(track.source, "rid");
  EXPECT_EQ(track.configId, sniffer.id);
  ASSERT_TRUE(track.drone);
  EXPECT_EQ(track.drone->status, 2);
  EXPECT_FALSE(track.drone->speedHorizontal);
  EXPECT_EQ(track.drone->operatorLocation, (QelLocation{47.501, 8.501}));
  EXPECT_EQ(track.drone->addresses, (std::set<std::string>{"0A:0B:0C:0D:0E:0F (random)"}));
  EXPECT_EQ(track.drone->transports, (std::set<QelDrone::Transport>{QelDrone::Transport::bt5}));
  EXPECT_EQ(track.drone->heardBy, (std::set<std::string>{"Box Remote ID"}));
  EXPECT_EQ(track.drone->messageCounts, (QelDrone::Counts{{0, 1}, {1, 2}, {4, 1}}));
  ASSERT_EQ(track.waypoints.size(), 2u);
  EXPECT_EQ(track.waypoints.back().location(), (QelLocation{47.5001, 8.5001}));
  EXPECT_EQ(track.waypoints.front().drone()->status, 3);  // each point keeps its own position facts

  const auto reports = takeReports();
  ASSERT_EQ(reports.size(), 4u);
  for (const auto& report : reports) {
    EXPECT_EQ(report.kind, QelTrackKind::drone);
    EXPECT_EQ(report.sender, "1581F5FKD229400DN8");
    EXPECT_EQ(report.configId, sniffer.id);
  }
  advance(1);
  EXPECT_EQ(world->publication().currentTracks()->size(), 1u);
}

// The local source through a fake radio: the adapter's states become the source's status with
// their texts, and its drones become tracks filed under their identity.
TEST_F(WorldRemoteId, ThisComputersScannerShowsBluetoothAndItsDrones) {
  makeWorld();
  QelFakeRemoteIdRadios radios;
  world->sourceSupervisor().factory().table().localRemoteId = [&](QelReaderFactory& factory, const QelNetworkConfig& config,
                                           QelReaderCallbacks& callbacks) {
    return factory.makeRemoteIdScanReader(config, callbacks, radios.factory());
  };
  setUp();
  const auto configs = world->networkConfigs();
  ASSERT_EQ(configs.size(), 1u);
  const QelNetworkConfig local = configs[0];
  EXPECT_EQ(local.type, QelNetworkConfigType::remoteIdLocal);
  EXPECT_TRUE(radios.made.empty());  // added switched off
  world->sourceEdits().setSourceEnabled(local.id, true);
  settle();
  ASSERT_EQ(radios.made.size(), 1u);
  QelFakeRemoteIdRadio& radio = radios.last();

  using Radio = QelRemoteIdRadio::State;
  const std::vector<std::pair<Radio, QelSourceStatus>> steps = {
      {Radio::unsupported, QelSourceStatus::unavailable("This device has no Bluetooth")},
      {Radio::poweredOff, QelSourceStatus::unavailable("Bluetooth is switched off")},
      {Radio::unauthorized,
       QelSourceStatus::unavailable("Allow Bluetooth for Tolvane in System Settings")},
      {Radio::resetting, QelSourceStatus::connecting()},
      {Radio::poweredOn, QelSourceStatus::connected()},
  };
  for (const auto& [state, status] : steps) {
    radio.report(state);
    settle();
    EXPECT_EQ(world->sourceStatuses().status().at(local.id), status);
  }

  radio.advertise("5C:1A:00:00:00:01", 1, QelRemoteIdBytes::basicId(1, "SERIAL-9").vector());
  radio.advertise("5C:1A:00:00:00:01", 2, QelRemoteIdBytes::location(60.1, 24.9).vector());
  ASSERT_TRUE(qelRunEventsUntil([&] {
    return world->trackStore().tracks().contains("SERIAL-9") &&
           world->trackStore().tracks().at("SERIAL-9")->waypoints.size() == 1;
  }));
  const QelTrack& track = *world->trackStore().tracks().at("SERIAL-9");
  EXPECT_EQ(track.source, "rid");
  EXPECT_EQ(track.configId, local.id);
  EXPECT_EQ(track.drone->heardBy, (std::set<std::string>{"This Device"}));
  EXPECT_EQ(track.drone->transports, (std::set<QelDrone::Transport>{QelDrone::Transport::bt4}));
  EXPECT_EQ(takeReports().size(), 2u);

  // Switched off again: the scan stops and the radio goes with the reader.
  world->sourceEdits().setSourceEnabled(local.id, false);
  settle();
  EXPECT_EQ(radio.scanStops, 1);
  EXPECT_TRUE(radio.released);
}

}  // namespace world_remote_id_test

// A receiver box reached through its Bluetooth bridge: the bridge reader that the world builds for
// an ADS-B source opens its stream over the scripted box bridge, and the box's readsb lines,
// arriving as DATA notifications cut into Bluetooth values, become tracks like lines over TCP; the
// reader's states become the source's status.

#include <gtest/gtest.h>

#include "common/qt/main_queue.h"
#include "model/bluetooth_peripheral.h"
#include "tests/support/fake_remote_id_radio.h"
#include "tests/support/manual_bridge_timers.h"
#include "tests/support/world_fixtures.h"

namespace world_bluetooth_bridge_test {

const std::string kAddress = "AA:BB:CC:DD:EE:01";

class WorldBluetoothBridge : public ::testing::Test, public QelWorldFixture {
 protected:
  WorldBluetoothBridge() {
    manager = std::make_unique<QelBluetoothConnectionManager>(
        QelBluetoothConnectionManager::Environment{radios.factory(), nullptr, timers});
    radio().answers = QelMainQueue::shared();
    radio().retrievable.insert(kAddress);
    radio().onWrite = [this](const std::string& value) {
      if (value.rfind("CONNECT:", 0) == 0) {
        connects.push_back(value);
        radio().notify("TVK:CONNECTED:" + value.substr(8, 36) + ":7:");
      }
    };
    radio().report(QelRemoteIdRadio::State::poweredOn);
    bluetoothBridge.manager = manager.get();
    bluetoothBridge.timers = timers;
  }
  ~WorldBluetoothBridge() override {
    if (world && !world->isTerminated()) {
      bool done = false;
      world->terminate([&] { done = true; });
      qelRunEventsUntil([&] { return done; });
    }
    world.reset();
  }

  QelFakeRemoteIdRadio& radio() { return radios.last(); }

  QelFakeRemoteIdRadios radios;
  std::shared_ptr<QelManualBridgeTimers> timers = std::make_shared<QelManualBridgeTimers>();
  std::unique_ptr<QelBluetoothConnectionManager> manager;
  std::vector<std::string> connects;
};

TEST_F(WorldBluetoothBridge, ABoxOverBluetoothDeliversItsFeedLikeOneOverTcp) {
  makeWorld();
  auto box = source(QelNetworkConfigType::adsbBle, "Garden", 30047);
  box.host = "localhost";
  box.peripheralId = qelPeripheralIdFromAddress(kAddress);
  world->setNetworkConfigs({box});
  setUp();
  ASSERT_TRUE(qelRunEventsUntil([&] { return world->sourceStatuses().status().at(box.id) == QelSourceStatus::connected(); }));
  EXPECT_TRUE(world->services().usesBluetoothTransport());
  // The source's identity is its stream's token; an ADS-B port other than 30003 has 30003 to fall
  // back on.
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0], "CONNECT:" + box.id.text() + ":localhost:30047");

  const std::string lines =
      R"({"hex":"a1b2c3","flight":"KLM1    ","lat":52.1,"lon":4.3,"alt_baro":3000,"seen_pos":0.5,"seen":0.5})" "\n"
      R"({"hex":"a1b2c4","flight":"KLM2    ","lat":52.2,"lon":4.4,"alt_baro":3100,"seen_pos":0.5,"seen":0.5})" "\n";
  const std::string notification = "TVK:DATA:7:" + std::to_string(lines.size()) + ":" + lines;
  for (size_t at = 0; at < notification.size(); at += 61) radio().notify(notification.substr(at, 61));
  ASSERT_TRUE(qelRunEventsUntil([&] { return world->trackStore().tracks().size() == 2; }));
  EXPECT_EQ(world->trackStore().tracks().begin()->second->configId, box.id);
  EXPECT_EQ(takeReports().size(), 2u);

  // A lost link shows as a retry of the source, and the stream comes back on the same token.
  radio().dropConnection();
  ASSERT_TRUE(qelRunEventsUntil([&] { return world->sourceStatuses().status().at(box.id).statusCase() == QelSourceStatus::Case::retrying; }));
  timers->advance(0.5);
  ASSERT_TRUE(qelRunEventsUntil([&] { return world->sourceStatuses().status().at(box.id) == QelSourceStatus::connected(); }));
  EXPECT_EQ(connects.back(), connects.front());

  // Switched off, the stream is closed and the link goes with it.
  box.enabled = false;
  world->setNetworkConfigs({box});
  world->updateConnections();
  ASSERT_TRUE(qelRunEventsUntil([&] { return radio().cancels == 1; }));
  EXPECT_EQ(radio().commands("DISCONNECT:").back(), "DISCONNECT:7");
}

TEST_F(WorldBluetoothBridge, ARemoteIdSnifferOverTheBridgeFillsTheReceiversTable) {
  makeWorld();
  auto sniffer = source(QelNetworkConfigType::remoteIdBle, "Garden Remote ID", 3411);
  sniffer.host = "localhost";
  sniffer.peripheralId = qelPeripheralIdFromAddress(kAddress);
  world->setNetworkConfigs({sniffer});
  setUp();
  ASSERT_TRUE(qelRunEventsUntil([&] { return world->sourceStatuses().status().at(sniffer.id) == QelSourceStatus::connected(); }));
  const std::string hello = R"({"v":1,"hello":{"receiver":"1.2","bt":"hci0 up","wifi":"wlan1 monitor"}})" "\n";
  radio().notify("TVK:DATA:7:" + std::to_string(hello.size()) + ":" + hello);
  ASSERT_TRUE(qelRunEventsUntil([&] { return world->sourceStatuses().remoteIdReceivers().count(sniffer.id) > 0; }));
  EXPECT_EQ(world->sourceStatuses().remoteIdReceivers().at(sniffer.id), (QelRemoteIdReceiverInfo{"1.2", "hci0 up", "wlan1 monitor"}));
}

}  // namespace world_bluetooth_bridge_test

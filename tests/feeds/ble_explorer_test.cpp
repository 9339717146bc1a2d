// The Bluetooth explorer through a fake radio: a scan asked for before the radio is on, devices
// that appear and are updated where they stand, and the clearings that age the list out.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "feeds/bluetooth/ble_explorer.h"
#include "model/bluetooth_peripheral.h"
#include "tests/support/fake_remote_id_radio.h"

namespace ble_explorer_test {

using Radio = QelRemoteIdRadio::State;
using Device = QelRemoteIdRadio::Device;

class BleExplorerTest : public ::testing::Test {
 protected:
  // The radio most recently made by the factory. Tests use it before any scan, so the explorer
  // must have asked for its radio on construction.
  QelFakeRemoteIdRadio& radio() { return radios.last(); }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& device : explorer.discoveredDevices()) found.push_back(device.name);
    return found;
  }
  // Fields not set here keep their defaults, which stand for things the advertisement did not say.
  static Device device(const std::string& address, std::optional<std::string> name, int64_t rssi = -60) {
    Device made;
    made.peripheralId = address;
    made.name = std::move(name);
    made.rssi = rssi;
    return made;
  }

  // Declared before the explorer, whose initialiser takes the factory from it; members are built
  // in this order and destroyed in reverse, so the radios outlive the explorer.
  QelFakeRemoteIdRadios radios;
  QelBleExplorer explorer{radios.factory()};
  int changes = 0;
  // Counts change signals, so a test can tell a list that was left alone from one that was
  // rewritten with equal contents.
  QMetaObject::Connection counting =
      QObject::connect(&explorer, &QelBleExplorer::discoveredDevicesChanged, [this] { ++changes; });
};

TEST_F(BleExplorerTest, AScanAskedForBeforeTheRadioIsOnStartsWithItsFirstOnReport) {
  explorer.startScan();
  EXPECT_TRUE(explorer.scanRequested());
  // The request is only remembered at this point; the radio is not touched until it reports that
  // it is on.
  EXPECT_EQ(radio().deviceScanStarts, 0);
  radio().report(Radio::poweredOn);
  // The request is used up by the scan it starts, so it does not mean "scanning".
  EXPECT_FALSE(explorer.scanRequested());
  ASSERT_EQ(radio().deviceScanStarts, 1);
  EXPECT_EQ(radio().deviceScanService, std::nullopt);  // every advertising device
  EXPECT_TRUE(explorer.discoveredDevices().empty());
}

TEST_F(BleExplorerTest, ARadioThatIsNotOnDropsTheRequestForGood) {
  explorer.startScan();
  radio().report(Radio::poweredOff);
  // The off report clears the remembered request, which is why the later on report finds nothing
  // to start.
  EXPECT_FALSE(explorer.scanRequested());
  radio().report(Radio::poweredOn);
  EXPECT_EQ(radio().deviceScanStarts, 0);  // only a new startScan() scans again
  explorer.startScan();
  EXPECT_EQ(radio().deviceScanStarts, 1);
}

TEST_F(BleExplorerTest, DevicesAppearInOrderOfFirstDiscoveryAndAreUpdatedWhereTheyStand) {
  radio().report(Radio::poweredOn);
  explorer.startScan();
  // The address is in lower case here and in capitals in the check below: both must give the same
  // identifier.
  Device bridge = device("aa:bb:cc:dd:ee:01", "Tolvane Bridge", -70);
  bridge.isConnectable = true;
  bridge.serviceUuids = {*QelUuid::parse("6e400001-b5a3-f393-e0a9-e50e24dcca9e")};
  bridge.manufacturerData = std::vector<uint8_t>{1, 2};
  bridge.txPower = 4;
  radio().hear(bridge);
  radio().hear(device("AA:BB:CC:DD:EE:02", std::nullopt, -50));
  radio().hear(device("not an address", "Elsewhere"));  // no identifier this platform can use
  // A device without a name is listed as "Unknown", and the one whose address gives no identifier
  // is left out.
  EXPECT_EQ(names(), (std::vector<std::string>{"Tolvane Bridge", "Unknown"}));
  const auto& first = explorer.discoveredDevices().front();
  EXPECT_EQ(first.id, *qelPeripheralIdFromAddress("AA:BB:CC:DD:EE:01"));
  EXPECT_EQ(first.rssi, -70);
  EXPECT_EQ(first.isConnectable, true);
  EXPECT_EQ(first.serviceUuids, bridge.serviceUuids);
  EXPECT_EQ(first.manufacturerData, bridge.manufacturerData);
  EXPECT_EQ(first.txPower, 4);
  const auto& second = explorer.discoveredDevices().back();
  // Not stated stays distinct from false.
  EXPECT_EQ(second.isConnectable, std::nullopt);
  EXPECT_TRUE(second.serviceUuids.empty());

  // Heard again with a name and a new RSSI: in place, keeping its position.
  radio().hear(device("AA:BB:CC:DD:EE:02", "Phone", -80));
  // Still two entries: the identifier decides what is the same device, not the name.
  EXPECT_EQ(names(), (std::vector<std::string>{"Tolvane Bridge", "Phone"}));
  EXPECT_EQ(explorer.discoveredDevices().back().rssi, -80);
  // An identical report changes nothing observers would see.
  const int before = changes;
  radio().hear(device("AA:BB:CC:DD:EE:02", "Phone", -80));
  EXPECT_EQ(changes, before);
}

TEST_F(BleExplorerTest, TheListIsEmptiedByANewScanAndByTheRadioGoingOffButNotByStopping) {
  radio().report(Radio::poweredOn);
  explorer.startScan();
  radio().hear(device("AA:BB:CC:DD:EE:01", "One"));

  explorer.stopScan();
  EXPECT_FALSE(radio().deviceScanning);
  EXPECT_EQ(names(), std::vector<std::string>{"One"});

  explorer.startScan();  // also while a scan already runs
  explorer.startScan();
  // One start from the top of the test and two here: a start during a running scan is passed on to
  // the radio again rather than ignored.
  EXPECT_EQ(radio().deviceScanStarts, 3);
  EXPECT_TRUE(explorer.discoveredDevices().empty());

  radio().hear(device("AA:BB:CC:DD:EE:01", "One"));
  // Lost permission counts like a radio that is switched off: the list is emptied.
  radio().report(Radio::unauthorized);
  EXPECT_TRUE(explorer.discoveredDevices().empty());
  EXPECT_FALSE(explorer.scanRequested());
}

TEST_F(BleExplorerTest, StoppingAnIdleExplorerHasNoEffect) {
  explorer.stopScan();
  EXPECT_FALSE(explorer.scanRequested());
  EXPECT_TRUE(explorer.discoveredDevices().empty());
  // Stopping must not announce a change when the list was empty already.
  EXPECT_EQ(changes, 0);
}

}  // namespace ble_explorer_test

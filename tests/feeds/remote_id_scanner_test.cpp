// This computer's Remote ID scanner through a fake radio: its states as the radio changes, the
// advertisements that make frames and those dropped, and the scan reader that assembles them.

#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "feeds/bluetooth/qt_bluetooth_radio.h"
#include "feeds/bluetooth/remote_id_scan_reader.h"
#include "feeds/bluetooth/remote_id_scanner.h"
#include "tests/support/fake_remote_id_radio.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"
#include "tests/support/remote_id_bytes.h"

namespace remote_id_scanner_test {

using B = QelRemoteIdBytes;
using State = QelRemoteIdScanner::State;
using Radio = QelRemoteIdRadio::State;
const QelDate kNow = QelDate::fromUnixSeconds(1'750'000'000.0);

class RemoteIdScannerTest : public ::testing::Test {
 protected:
  QelRemoteIdScanner makeScanner() {
    return QelRemoteIdScanner(
        "This Device", [this](QelRemoteIdFrame frame) { frames.push_back(std::move(frame)); },
        [this](State state) { states.push_back(state); }, radios.factory(), clock);
  }

  QelFakeRemoteIdRadios radios;
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(kNow);
  std::vector<QelRemoteIdFrame> frames;
  std::vector<State> states;
};

TEST_F(RemoteIdScannerTest, StatesFollowTheRadioWhileScanningIsWanted) {
  auto scanner = makeScanner();
  scanner.start();
  ASSERT_EQ(radios.made.size(), 1u);
  auto& radio = radios.last();
  EXPECT_TRUE(states.empty());  // the radio's first state is still to come
  radio.report(Radio::unknown);
  radio.report(Radio::poweredOff);
  radio.report(Radio::unauthorized);
  radio.report(Radio::unsupported);
  radio.report(Radio::resetting);
  EXPECT_EQ(radio.scanStarts, 0);
  // Switched on: scanning starts by itself, for the Remote ID service.
  radio.report(Radio::poweredOn);
  EXPECT_EQ(radio.scanStarts, 1);
  EXPECT_EQ(radio.scannedService, 0xFFFA);
  // Told again while scanning: no second scan, no second report.
  radio.report(Radio::poweredOn);
  EXPECT_EQ(radio.scanStarts, 1);
  EXPECT_EQ(states, (std::vector<State>{State::waiting, State::poweredOff, State::unauthorized,
                                        State::unsupported, State::waiting, State::scanning}));

  // Stopped twice: one stop of the scan, one report.
  states.clear();
  scanner.stop();
  scanner.stop();
  EXPECT_EQ(radio.scanStops, 1);
  EXPECT_EQ(states, std::vector<State>{State::stopped});
  // Not wanted: the radio's news changes nothing.
  radio.report(Radio::poweredOff);
  radio.report(Radio::poweredOn);
  EXPECT_EQ(states, std::vector<State>{State::stopped});
  EXPECT_EQ(radio.scanStarts, 1);
  // Started again: the same radio, at once in its state.
  scanner.start();
  EXPECT_EQ(radios.made.size(), 1u);
  EXPECT_EQ(radio.scanStarts, 2);
  EXPECT_EQ(states, (std::vector<State>{State::stopped, State::scanning}));
}

TEST_F(RemoteIdScannerTest, AdvertisementsThatMakeFrames) {
  auto scanner = makeScanner();
  scanner.start();
  auto& radio = radios.last();
  radio.report(Radio::poweredOn);
  const auto message = B::basicId(1, "SN").vector();
  auto withCode = [&](uint8_t code, size_t payloadSize) {
    std::vector<uint8_t> data{code, 9};
    data.insert(data.end(), message.begin(), message.begin() + std::ptrdiff_t(payloadSize));
    return data;
  };
  radio.advertise({"P1", {{0xFFFA, withCode(0x0D, 24)}}, -50});   // 26 bytes
  radio.advertise({"P1", {{0xFFFA, withCode(0x0E, 25)}}, -50});   // another application
  radio.advertise({"P1", {{0xFFFB, withCode(0x0D, 25)}}, -50});   // another service
  radio.advertise({"P1", {}, -50});
  EXPECT_TRUE(frames.empty());

  radio.advertise({"P1", {{0x180F, {1}}, {0xFFFA, withCode(0x0D, 25)}}, -50});
  radio.advertise("P2", 3, qelRemoteIdPack({B::basicId(1, "SN"), B::location(1, 1)}), 127);
  radio.advertise("P3", 4, B(0xE).vector(), -127);
  radio.advertise("P4", 5, B(0xF).vector(), 0);
  ASSERT_EQ(frames.size(), 4u);
  const QelRemoteIdFrame& first = frames[0];
  EXPECT_EQ(first.payload, message);
  EXPECT_EQ(first.counter, 9);
  EXPECT_EQ(first.transport, QelDrone::Transport::bt4);
  EXPECT_EQ(first.address, "P1");
  EXPECT_EQ(first.addressKey(), "ble:P1");
  EXPECT_EQ(first.rssi, -50);
  EXPECT_EQ(first.received, kNow);
  EXPECT_EQ(first.heardBy, "This Device");
  EXPECT_TRUE(first.isThisDevice);
  EXPECT_FALSE(first.addressIsRandom || first.channel || first.ssid || first.receiverTime);
  EXPECT_EQ(frames[1].transport, QelDrone::Transport::bt5);
  EXPECT_FALSE(frames[1].rssi);
  EXPECT_EQ(frames[2].transport, QelDrone::Transport::bt4);  // 0xE2
  EXPECT_EQ(frames[2].rssi, -127);
  EXPECT_EQ(frames[3].transport, QelDrone::Transport::bt5);  // 0xF2
  EXPECT_EQ(frames[3].rssi, 0);

  scanner.stop();
  radio.advertise("P1", 6, message);
  EXPECT_EQ(frames.size(), 4u);
}

TEST_F(RemoteIdScannerTest, WithoutARadioBluetoothIsUnsupported) {
  QelRemoteIdScanner scanner("This Device", nullptr, [this](State s) { states.push_back(s); },
                             [] { return std::unique_ptr<QelRemoteIdRadio>(); });
  scanner.start();
  EXPECT_EQ(states, std::vector<State>{State::unsupported});
}

class RemoteIdScanReaderTest : public RemoteIdScannerTest {
 protected:
  std::unique_ptr<QelRemoteIdScanReader> makeReader() {
    return std::make_unique<QelRemoteIdScanReader>(
        "This Device", [this](const QelWaypoint& w) { waypoints.push_back(w); },
        [this](State state) { states.push_back(state); }, QelRemoteIdAssembler::Settings{},
        radios.factory(), clock,
        std::make_shared<QelMainThreadHandoff>(QelMainThreadHandoff::kDefaultBound, callbacks));
  }

  // Runs the callbacks until `count` waypoints have come (the frames and ticks are assembled on the
  // reader's queue).
  bool waitFor(size_t count) {
    QDeadlineTimer deadline(10000);
    for (;;) {
      callbacks->runAll();
      if (waypoints.size() >= count) return true;
      if (deadline.hasExpired()) return false;
      std::this_thread::yield();
    }
  }

  std::shared_ptr<QelManualExecutor> callbacks = std::make_shared<QelManualExecutor>();
  std::vector<QelWaypoint> waypoints;
};

TEST_F(RemoteIdScanReaderTest, FramesBecomeDroneWaypointsAndARestartForgets) {
  auto reader = makeReader();
  reader->start();
  reader->start();
  ASSERT_EQ(radios.made.size(), 1u);
  radios.last().report(Radio::poweredOn);
  EXPECT_EQ(reader->scannerState(), State::scanning);

  radios.last().advertise("P1", 1, B::location(47, 8).vector());
  radios.last().advertise("P1", 2, B::basicId(4, "SESSION").vector());
  radios.last().advertise("P1", 2, B::basicId(4, "SESSION").vector());  // a repeat
  radios.last().advertise("P1", 3, B::basicId(1, "SERIAL").vector());
  ASSERT_TRUE(waitFor(3));
  EXPECT_EQ(waypoints[0].sender, "SESSION");
  EXPECT_EQ(waypoints[0].location, (QelLocation{47, 8}));
  EXPECT_EQ(waypoints[1].sender, "SESSION");
  EXPECT_EQ(waypoints[2].sender, "SERIAL");
  EXPECT_EQ(waypoints[2].drone->lastHeardBy, "This Device");
  EXPECT_EQ(waypoints[2].drone->addresses, (std::set<std::string>{"P1"}));

  // A restart makes a new scanner and radio and forgets the drone: its position waits again, and
  // goes out under the address key five seconds later.
  reader->stop();
  EXPECT_EQ(states.back(), State::stopped);
  reader->start();
  ASSERT_EQ(radios.made.size(), 2u);
  radios.last().report(Radio::poweredOn);
  waypoints.clear();
  radios.last().advertise("P1", 4, B::location(47, 9).vector());
  clock->advance(std::chrono::seconds(5));
  ASSERT_TRUE(waitFor(1));
  EXPECT_EQ(waypoints[0].sender, "ble:P1");
  reader->stop();
}

}  // namespace remote_id_scanner_test

namespace remote_id_scanner_test {

// The QtBluetooth radio on whatever machine runs the tests: it answers with one state, whether or
// not there is an adapter or BlueZ to ask (on a machine without either, "unsupported"), and never
// scans unless asked.
TEST(QtBluetoothRadio, AnswersWithAStateWithoutScanning) {
  qelEnsureTestApplication();
  QelQtBluetoothRadio radio;
  std::vector<Radio> states;
  radio.setHandlers([&](Radio state) { states.push_back(state); }, nullptr);
  ASSERT_TRUE(qelRunEventsUntil([&] { return !states.empty(); }));
  EXPECT_NE(states.front(), Radio::unknown);
  EXPECT_EQ(radio.state(), states.back());
  EXPECT_FALSE(radio.isScanning());
}

}  // namespace remote_id_scanner_test

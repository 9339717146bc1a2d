// The Bluetooth bridge reader over the scripted box bridge: opening, data, sending, retries with
// back-off and the fallback port, the quiet end of a retry that finds the stream opening already,
// ten streams across a lost link, and stopping.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/executor.h"
#include "feeds/bluetooth/ble_reader.h"
#include "tests/support/fake_remote_id_radio.h"
#include "tests/support/manual_bridge_timers.h"

inline void PrintTo(const QelBleReader::State& state, std::ostream* out) { *out << state.description(); }

namespace ble_reader_test {

using State = QelBleReader::State;
const std::string kAddress = "AA:BB:CC:DD:EE:01";
const QelUuid kPeripheral = *QelUuid::parse("00000000-0000-0000-0000-AABBCCDDEE01");

class BleReader : public ::testing::Test {
 protected:
  BleReader() {
    manager = std::make_unique<QelBluetoothConnectionManager>(
        QelBluetoothConnectionManager::Environment{radios.factory(), main, timers});
    radio().answers = main;
    radio().retrievable.insert(kAddress);
    radio().onWrite = [this](const std::string& value) {
      if (value.rfind("CONNECT:", 0) != 0) return;
      const std::string token = value.substr(8, 36);
      const std::string port = value.substr(value.rfind(':') + 1);
      ports.push_back(port);
      if (refusals > 0) {
        --refusals;
        radio().notify("TVK:ERROR:" + token + ":18:Connection refused");
      } else if (answers) {
        radio().notify("TVK:CONNECTED:" + token + ":" + std::to_string(nextId++) + ":");
      }
    };
    radio().report(QelRemoteIdRadio::State::poweredOn);
  }

  QelFakeRemoteIdRadio& radio() { return radios.last(); }
  void settle() { main->runAll(); }
  void advance(double seconds) {
    // In small steps, so that what each wait starts runs before the next wait falls due.
    for (double left = seconds; left > 1e-9; left -= 0.25) {
      timers->advance(std::min(0.25, left));
      settle();
    }
  }

  struct Made {
    std::shared_ptr<QelBleReader> reader;
    std::vector<State> states;
    std::string received;
  };
  std::unique_ptr<Made> make(uint16_t port = 30005, std::optional<uint16_t> fallback = 30003) {
    auto made = std::make_unique<Made>();
    QelBleReader::Settings settings{QelUuid::random(), kPeripheral, "localhost", port, fallback};
    made->reader = std::make_shared<QelBleReader>(
        settings, [raw = made.get()](const State& state) { raw->states.push_back(state); },
        QelBleReader::Environment{manager.get(), main, timers, main});
    made->reader->setOnData([raw = made.get()](std::string_view chunk) { raw->received.append(chunk); });
    made->reader->setOnStreamEnd([raw = made.get()] { raw->received.append("|end|"); });
    return made;
  }
  // The waits the reader reported.
  static std::vector<double> waits(const Made& made) {
    std::vector<double> seconds;
    for (const auto& state : made.states)
      if (state.kind == State::Kind::waitingToRetry) seconds.push_back(state.seconds);
    return seconds;
  }

  QelFakeRemoteIdRadios radios;
  std::shared_ptr<QelManualExecutor> main = std::make_shared<QelManualExecutor>();
  std::shared_ptr<QelManualBridgeTimers> timers = std::make_shared<QelManualBridgeTimers>();
  std::unique_ptr<QelBluetoothConnectionManager> manager;
  std::vector<std::string> ports;
  int refusals = 0;
  bool answers = true;
  int nextId = 1;
};

TEST_F(BleReader, OpensItsStreamAndCarriesBytesBothWays) {
  auto made = make();
  EXPECT_THROW(made->reader->send("early"), QelBleReader::SendError);
  made->reader->start();
  settle();
  EXPECT_EQ(made->states.front(), State::of(State::Kind::idle));
  EXPECT_EQ(made->states.back(), State::of(State::Kind::connected));
  EXPECT_EQ(ports, std::vector<std::string>{"30005"});

  radio().notify("TVK:DATA:1:6:line\r\n");
  settle();
  EXPECT_EQ(made->received, "line\r\n");
  made->reader->send("{\"op\":\"hello\"}\n");
  settle();
  EXPECT_EQ(radio().commands("SEND:").front(), "SEND:1:{\"op\":\"hello\"");

  made->reader->stop();
  settle();
  EXPECT_EQ(made->states.back(), State::of(State::Kind::closed));
  EXPECT_EQ(radio().commands("DISCONNECT:").back(), "DISCONNECT:1");
  EXPECT_EQ(radio().cancels, 1);  // its was the last stream
  EXPECT_THROW(made->reader->send("late"), QelBleReader::SendError);
  // Nothing reaches a stopped reader, and nothing retries.
  made->reader->streamFailed("late");
  made->reader->receive("late");
  advance(20);
  EXPECT_EQ(made->states.back(), State::of(State::Kind::closed));
  EXPECT_EQ(made->received, "line\r\n");

  // Started again, it opens its stream from the beginning.
  made->reader->start();
  settle();
  EXPECT_EQ(made->states.back(), State::of(State::Kind::connected));
}

TEST_F(BleReader, AWriteTheBridgeRefusesReachesTheSender) {
  auto made = make();
  std::vector<std::optional<std::string>> outcomes;
  const auto record = [&](std::optional<std::string> failure) { outcomes.push_back(std::move(failure)); };
  made->reader->sendReporting("early", record);  // not open: answered at once
  made->reader->start();
  settle();
  radio().writeResult = [](const std::string& value) -> std::optional<std::string> {
    if (value.rfind("SEND:", 0) == 0 && value.find("refuse") != std::string::npos) return "write failed";
    return std::nullopt;
  };
  made->reader->sendReporting("taken\n", record);
  made->reader->sendReporting("refuse\n", record);
  settle();
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0], "notConnected");
  EXPECT_EQ(outcomes[1], std::nullopt);
  ASSERT_TRUE(outcomes[2]);
  EXPECT_NE(outcomes[2]->find("write failed"), std::string::npos) << *outcomes[2];
  made->reader->stop();
  settle();
}

TEST_F(BleReader, RetriesWithBackOffAndSwitchesPortOnlyWhenTheBridgeReportsAFailure) {
  refusals = 7;
  auto made = make();
  made->reader->start();
  settle();
  advance(0.5 + 1 + 2 + 4 + 8 + 10 + 10);
  EXPECT_EQ(waits(*made), (std::vector<double>{0.5, 1, 2, 4, 8, 10, 10}));
  EXPECT_EQ(made->states.back(), State::of(State::Kind::connected));
  EXPECT_TRUE(std::count(made->states.begin(), made->states.end(),
                         State::failed("Peripheral error: Connection refused")) > 0);
  // Each refusal the bridge reported moves to the other port.
  EXPECT_EQ(ports, (std::vector<std::string>{"30005", "30003", "30005", "30003", "30005", "30003", "30005",
                                             "30003"}));

  // A stream the box closed is retried on the main port; a time-out keeps the port.
  ports.clear();
  made->states.clear();
  radio().notify("TVK:DISCONNECTED:" + std::to_string(nextId - 1) + ":");
  settle();
  EXPECT_EQ(made->states.front(), State::failed("TCP stream disconnected"));
  EXPECT_EQ(made->states.back(), State::waitingToRetry(0.5, 1));  // counting from 0 after a success
  answers = false;
  advance(0.5);
  answers = true;
  advance(10);  // the CONNECT's time-out; the fresh CONNECT it sends is answered
  EXPECT_TRUE(std::count(made->states.begin(), made->states.end(),
                         State::failed("Timed out waiting for CONNECTED response.")) > 0);
  EXPECT_TRUE(std::count(made->states.begin(), made->states.end(), State::waitingToRetry(1, 2)) > 0);
  advance(1);
  EXPECT_EQ(made->states.back(), State::of(State::Kind::connected));
  EXPECT_EQ(ports.front(), "30005");
  EXPECT_EQ(ports.back(), "30005");
}

TEST_F(BleReader, ARetryThatFindsTheStreamOpeningEndsQuietly) {
  answers = false;
  auto made = make(30005, std::nullopt);
  made->reader->start();
  settle();
  // The link fails while the first CONNECT waits: the reader retries, but the stream's wait goes
  // on, so the retry meets alreadyConnecting and schedules nothing more.
  radio().report(QelRemoteIdRadio::State::resetting);
  radio().report(QelRemoteIdRadio::State::poweredOn);
  settle();
  made->states.clear();
  advance(0.5);
  for (const auto& state : made->states) ADD_FAILURE() << state.description();
  EXPECT_EQ(timers->pendingCount(), 1u);  // only the CONNECT's time-out
}

TEST_F(BleReader, TenStreamsComeBackAfterTheLinkIsLost) {
  std::vector<std::unique_ptr<Made>> readers;
  for (int i = 0; i < 10; ++i) {
    readers.push_back(make(uint16_t(30100 + i), std::nullopt));
    readers.back()->reader->start();
  }
  settle();
  for (const auto& made : readers) ASSERT_EQ(made->states.back(), State::of(State::Kind::connected));

  radio().dropConnection();
  settle();
  for (const auto& made : readers) EXPECT_NE(made->states.back(), State::of(State::Kind::connected));
  advance(2);
  for (size_t i = 0; i < readers.size(); ++i) {
    ASSERT_EQ(readers[i]->states.back(), State::of(State::Kind::connected)) << i;
    const auto id = manager->streamId(readers[i]->reader->settings().token);
    ASSERT_TRUE(id);
    radio().notify("TVK:DATA:" + std::to_string(*id) + ":2:" + std::to_string(i) + "\n");
  }
  settle();
  // Each stream's end was told once, between the two links' bytes.
  for (size_t i = 0; i < readers.size(); ++i) EXPECT_EQ(readers[i]->received, "|end|" + std::to_string(i) + "\n");
  EXPECT_EQ(radio().commands("HELLO").size(), 2u);
}

}  // namespace ble_reader_test

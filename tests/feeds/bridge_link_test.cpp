// The Bluetooth bridge's link and stream table against a scripted box bridge (the fake radio): the
// link made for the first stream, HELLO before the first CONNECT, stream ids by token, the write
// queue, DATA routing, re-connection with back-off, time-outs, errors, the cap, Bluetooth off and
// closing the last stream.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/executor.h"
#include "feeds/bluetooth/bluetooth_connection_manager.h"
#include "tests/support/fake_remote_id_radio.h"
#include "tests/support/manual_bridge_timers.h"

namespace bridge_link_test {

using Link = QelBridgeLinkState;
using Kind = QelBridgeError::Kind;
const std::string kAddress = "AA:BB:CC:DD:EE:01";
const QelUuid kPeripheral = *QelUuid::parse("00000000-0000-0000-0000-AABBCCDDEE01");

// A stream's owner that writes down what it is told.
struct Owner final : QelBridgeStream {
  std::vector<std::string> events;
  std::string received;
  void bridgeStateChanged(const Link& state) override { events.push_back("link " + state.description()); }
  void linkLost() override { events.push_back("lost"); }
  void streamConnected(uint8_t id) override { events.push_back("connected " + std::to_string(id)); }
  void streamDisconnected() override { events.push_back("disconnected"); }
  void streamFailed(const std::string& message) override { events.push_back("failed " + message); }
  void receive(std::string_view bytes) override { received.append(bytes); }
  bool saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

struct Opened {
  bool done = false;
  std::optional<uint8_t> id;
  std::optional<QelBridgeError> error;
  QelBluetoothConnectionManager::StreamDone handler() {
    return [this](std::optional<uint8_t> streamId, const std::optional<QelBridgeError>& failure) {
      done = true;
      id = streamId;
      error = failure;
    };
  }
};

class BridgeLink : public ::testing::Test {
 protected:
  BridgeLink() {
    manager = std::make_unique<QelBluetoothConnectionManager>(
        QelBluetoothConnectionManager::Environment{radios.factory(), main, timers});
    radio().answers = main;
    // The scripted box answers each CONNECT with the next stream id.
    radio().onWrite = [this](const std::string& value) {
      if (autoConnect && value.rfind("CONNECT:", 0) == 0)
        radio().notify("TVK:CONNECTED:" + value.substr(8, 36) + ":" + std::to_string(nextId++) + ":");
    };
  }

  QelFakeRemoteIdRadio& radio() { return radios.last(); }
  void settle() { main->runAll(); }
  void powerOn() {
    radio().report(QelRemoteIdRadio::State::poweredOn);
    settle();
  }
  void open(const QelUuid& token, const std::shared_ptr<Owner>& owner, Opened& opened,
            const std::string& host = "localhost", uint16_t port = 30003) {
    manager->openStream(token, owner, kPeripheral, "Tolvane BLE Bridge", host, port, opened.handler());
  }
  // Opens one stream on a link made through a scan; returns its token.
  QelUuid openOne(const std::shared_ptr<Owner>& owner, Opened& opened) {
    const QelUuid token = QelUuid::random();
    open(token, owner, opened);
    settle();
    radio().hear({kAddress, "Tolvane BLE Bridge", -60, true, {QelBridgeProtocol::serviceUuid()}, {}, {}});
    settle();
    return token;
  }

  QelFakeRemoteIdRadios radios;
  std::shared_ptr<QelManualExecutor> main = std::make_shared<QelManualExecutor>();
  std::shared_ptr<QelManualBridgeTimers> timers = std::make_shared<QelManualBridgeTimers>();
  std::unique_ptr<QelBluetoothConnectionManager> manager;
  bool autoConnect = true;
  int nextId = 4;
};

TEST_F(BridgeLink, TheFirstStreamMakesTheLinkAndHelloGoesBeforeConnect) {
  powerOn();
  EXPECT_EQ(radio().deviceScanStarts, 0);  // nothing is made without a stream
  auto owner = std::make_shared<Owner>();
  Opened opened;
  const QelUuid token = QelUuid::random();
  open(token, owner, opened);
  settle();
  EXPECT_EQ(manager->state(), Link::of(Link::Kind::scanning));
  EXPECT_EQ(radio().deviceScanService, QelBridgeProtocol::serviceUuid());
  // Another box, or the right name at another address, is not taken.
  radio().hear({"AA:BB:CC:DD:EE:02", "Tolvane BLE Bridge", -40, true, {}, {}, {}});
  settle();
  EXPECT_EQ(radio().connects, 0);
  radio().hear({kAddress, std::nullopt, -70, true, {}, {}, {}});
  settle();
  EXPECT_EQ(radio().connectedAddress, kAddress);
  ASSERT_TRUE(opened.done);
  EXPECT_EQ(opened.id, 4);
  EXPECT_FALSE(opened.error);
  EXPECT_EQ(manager->state(), Link::of(Link::Kind::ready));
  EXPECT_EQ(manager->connectedPeripheral(), kPeripheral);
  ASSERT_EQ(radio().writes.size(), 2u);
  EXPECT_EQ(radio().writes[0], "HELLO:2");
  EXPECT_EQ(radio().writes[1], "CONNECT:" + token.text() + ":localhost:30003");
  EXPECT_EQ(owner->events, (std::vector<std::string>{"link scanning", "link connecting", "link discovering",
                                                      "link discovering", "link ready", "connected 4"}));
}

TEST_F(BridgeLink, StreamsAreNamedByTokenAndDataReachesItsOwner) {
  powerOn();
  radio().retrievable.insert(kAddress);  // known: connected without a scan
  auto first = std::make_shared<Owner>();
  auto second = std::make_shared<Owner>();
  Opened one, two;
  const QelUuid a = QelUuid::random(), b = QelUuid::random();
  open(a, first, one);
  open(b, second, two);
  settle();
  EXPECT_EQ(radio().deviceScanStarts, 0);
  ASSERT_TRUE(one.done && two.done);
  EXPECT_EQ(manager->streamId(a), one.id);
  EXPECT_EQ(manager->streamId(b), two.id);
  EXPECT_NE(one.id, two.id);

  radio().notify("TVK:DATA:" + std::to_string(*two.id) + ":5:hello");
  radio().notify("TVK:DATA:" + std::to_string(*one.id) + ":9:hel");
  radio().notify("lo:world");
  EXPECT_EQ(second->received, "hello");
  EXPECT_EQ(first->received, "hello:wor");  // one notification, reassembled

  // A stream nobody reads is closed at the bridge.
  radio().notify("TVK:DATA:77:1:x");
  settle();
  EXPECT_EQ(radio().writes.back(), "DISCONNECT:77");

  // Sending: frames of the write length, in order, never interleaved with another call's.
  radio().writes.clear();
  bool sent = false;
  manager->sendToStream(a, std::string(30, 'z'), [&](const std::optional<QelBridgeError>& e) { sent = !e; });
  manager->sendToStream(b, "next", {});
  settle();
  EXPECT_TRUE(sent);
  const std::string header = "SEND:" + std::to_string(*one.id) + ":";
  ASSERT_EQ(radio().writes.size(), 4u);
  EXPECT_EQ(radio().writes[0], header + std::string(20 - header.size(), 'z'));
  EXPECT_EQ(radio().writes[3], "SEND:" + std::to_string(*two.id) + ":next");

  // Closing: DISCONNECT for each open id, and the link goes with the last stream.
  manager->closeStream(a);
  settle();
  EXPECT_EQ(radio().cancels, 0);
  manager->closeStream(b);
  settle();
  EXPECT_EQ(radio().commands("DISCONNECT:").size(), 2u);
  EXPECT_EQ(radio().cancels, 1);
  EXPECT_EQ(manager->state(), Link::of(Link::Kind::idle));
  manager->closeStream(QelUuid::random());  // nothing at all
  EXPECT_EQ(radio().cancels, 1);
}

TEST_F(BridgeLink, AFailedWriteDropsTheRestOfItsBatchOnly) {
  powerOn();
  auto owner = std::make_shared<Owner>();
  Opened opened;
  const QelUuid token = openOne(owner, opened);
  ASSERT_TRUE(opened.id);
  radio().writes.clear();
  int failures = 0;
  int calls = 0;
  radio().writeResult = [&](const std::string&) -> std::optional<std::string> {
    return ++calls == 2 ? std::optional<std::string>("Write failed") : std::nullopt;
  };
  manager->sendToStream(token, std::string(39, 'a'), [&](const std::optional<QelBridgeError>& e) {
    if (e) ++failures;
    EXPECT_EQ(e, QelBridgeError::of(Kind::platform, "Write failed"));
  });
  bool other = false;
  manager->sendToStream(token, "b", [&](const std::optional<QelBridgeError>& e) { other = !e; });
  settle();
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(other);
  ASSERT_EQ(radio().writes.size(), 3u);  // two of the three frames, then the other call's
  EXPECT_EQ(radio().writes[2], "SEND:4:b");
  EXPECT_EQ(manager->queuedWrites(), 0u);

  manager->sendToStream(QelUuid::random(), "x", [&](const std::optional<QelBridgeError>& e) {
    EXPECT_EQ(e, QelBridgeError::of(Kind::unknownStream));
  });
  bool empty = false;
  manager->sendToStream(QelUuid::random(), "", [&](const std::optional<QelBridgeError>& e) { empty = !e; });
  EXPECT_TRUE(empty);
}

TEST_F(BridgeLink, ALostLinkIsMadeAgainWithBackOffWhileStreamsRemain) {
  powerOn();
  auto owner = std::make_shared<Owner>();
  Opened opened;
  const QelUuid token = openOne(owner, opened);
  ASSERT_TRUE(opened.id);
  owner->events.clear();
  radio().dropConnection();
  EXPECT_EQ(owner->events, (std::vector<std::string>{"lost", "link failed(Disconnected)",
                                                      "link waitingToRetry(0.500000, 1)"}));
  EXPECT_TRUE(manager->hasStream(token));
  EXPECT_FALSE(manager->streamId(token));

  // Connection attempts that fail wait 0.5, 1, 2, 4, 8 and then 10 s.
  radio().connectError = "Peer unreachable";
  radio().retrievable.insert(kAddress);
  std::vector<double> waits{0.5};
  for (int i = 0; i < 6; ++i) {
    timers->advance(waits.back());
    settle();
    ASSERT_EQ(manager->state().kind, Link::Kind::waitingToRetry);
    waits.push_back(manager->state().seconds);
  }
  EXPECT_EQ(waits, (std::vector<double>{0.5, 1, 2, 4, 8, 10, 10}));
  EXPECT_TRUE(owner->saw("link failed(Peer unreachable)"));

  // Once it connects, the count starts again and the waiting stream is connected anew.
  radio().connectError.reset();
  timers->advance(10);
  settle();
  EXPECT_EQ(manager->state(), Link::of(Link::Kind::ready));
  EXPECT_EQ(manager->streamId(token), 5);
  // Re-opened on another port: the old id is closed, the same token connects again.
  Opened again;
  manager->reconnectStream(token, 30005, again.handler());
  settle();
  EXPECT_EQ(again.id, 6);
  EXPECT_EQ(radio().commands("DISCONNECT:").back(), "DISCONNECT:5");
  EXPECT_EQ(radio().commands("CONNECT:").back(), "CONNECT:" + token.text() + ":localhost:30005");
  radio().dropConnection();
  EXPECT_EQ(manager->state(), Link::waitingToRetry(0.5, 1));

  // Without streams a lost link just ends.
  manager->closeStream(token);
  EXPECT_EQ(manager->state(), Link::of(Link::Kind::idle));
  EXPECT_EQ(timers->pendingCount(), 0u);
}

TEST_F(BridgeLink, ConnectWaitsEndByAnswerTimeOutOrError) {
  powerOn();
  autoConnect = false;
  auto owner = std::make_shared<Owner>();
  Opened opened;
  const QelUuid token = openOne(owner, opened);
  EXPECT_FALSE(opened.done);
  // A second wait for the same token is refused; the first goes on.
  Opened second;
  manager->reconnectStream(token, std::nullopt, second.handler());
  settle();
  EXPECT_EQ(second.error, QelBridgeError::of(Kind::alreadyConnecting));

  timers->advance(10);
  settle();
  EXPECT_EQ(opened.error, QelBridgeError::of(Kind::connectTimeout));
  EXPECT_EQ(radio().commands("CONNECT:").size(), 2u);  // the time-out sends a fresh one
  // A late answer still opens the stream.
  radio().notify("TVK:CONNECTED:" + token.text() + ":9:");
  EXPECT_EQ(manager->streamId(token), 9);
  EXPECT_TRUE(owner->saw("connected 9"));

  // ERROR fails the wait with the bridge's message and tells the owner.
  Opened third;
  manager->reconnectStream(token, std::nullopt, third.handler());
  settle();
  radio().notify("TVK:ERROR:" + token.text() + ":18:Connection refused");
  EXPECT_EQ(third.error, QelBridgeError::of(Kind::remoteError, "Connection refused"));
  EXPECT_EQ(third.error->localizedDescription(), "Peripheral error: Connection refused");
  EXPECT_FALSE(owner->saw("failed Connection refused"));  // told once, through the opening
  // A refused stream waits for its owner to ask again; an ERROR without an opening tells the owner.
  EXPECT_EQ(radio().commands("CONNECT:").size(), 3u);
  radio().notify("TVK:ERROR:" + token.text() + ":4:Gone");
  EXPECT_TRUE(owner->saw("failed Gone"));

  // A live owner's token cannot be opened twice; a gone owner's record is replaced.
  Opened duplicate;
  open(token, owner, duplicate);
  EXPECT_EQ(duplicate.error, QelBridgeError::of(Kind::duplicateStream));
  Opened replaced;
  owner.reset();
  open(token, std::make_shared<Owner>(), replaced);
  settle();
  EXPECT_FALSE(replaced.error);
}

TEST_F(BridgeLink, AnOversizedNotificationResetsTheLink) {
  powerOn();
  auto owner = std::make_shared<Owner>();
  Opened opened;
  openOne(owner, opened);
  owner->events.clear();
  radio().notify("TVK:DATA:4:3000000:abc");
  EXPECT_EQ(radio().cancels, 1);
  EXPECT_TRUE(owner->saw("lost"));
  EXPECT_EQ(manager->state(), Link::waitingToRetry(0.5, 1));
  // The values that follow are not swallowed as payload.
  EXPECT_EQ(owner->received, "");
}

TEST_F(BridgeLink, BluetoothOffFailsTheWaitersAndRefusesHostsWithColons) {
  auto owner = std::make_shared<Owner>();
  Opened early;
  open(QelUuid::random(), owner, early);  // before the first state report
  EXPECT_EQ(early.error, QelBridgeError::of(Kind::bluetoothUnavailable));
  EXPECT_EQ(manager->state(), Link::failed("Bluetooth not powered on (state=0)"));

  powerOn();
  settle();
  EXPECT_EQ(manager->state(), Link::of(Link::Kind::scanning));  // the record stayed
  radio().report(QelRemoteIdRadio::State::poweredOff);
  EXPECT_EQ(manager->state(), Link::failed("Bluetooth unavailable (state=4)"));
  EXPECT_EQ(timers->pendingCount(), 0u);

  Opened ipv6;
  open(QelUuid::random(), std::make_shared<Owner>(), ipv6, "fe80::1");
  ASSERT_TRUE(ipv6.error);
  EXPECT_EQ(ipv6.error->kind, Kind::invalidHost);

  // Teardown: once, for good.
  manager->tearDown();
  manager->tearDown();
  Opened late;
  open(QelUuid::random(), owner, late);
  EXPECT_EQ(late.error, QelBridgeError::of(Kind::notConnected));
}

}  // namespace bridge_link_test

// The Bluetooth bridge's bytes: SEND framing, the notifications with their edge forms, the
// reassembly of long DATA notifications and its cap; and the peripheral identifier form.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "feeds/bluetooth/decoders/bridge_protocol.h"
#include "model/bluetooth_peripheral.h"

namespace bridge_protocol_test {

namespace P = QelBridgeProtocol;

const std::string kToken = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Writes down what reaches it, one line per call; DATA of stream 3 (and 9) is taken.
struct Recorder final : P::Sink {
  std::vector<std::string> events;
  std::string received;  // every payload, concatenated
  int malformedCount = 0;
  int overflows = 0;
  std::vector<int> known{3, 9};

  bool acceptsData(uint8_t id) override {
    if (std::find(known.begin(), known.end(), id) != known.end()) return true;
    events.push_back("unknown " + std::to_string(id));
    return false;
  }
  void data(uint8_t id, std::string_view payload) override {
    events.push_back("data " + std::to_string(id) + " " + std::string(payload));
    received.append(payload);
  }
  void connected(const QelUuid& token, uint8_t id) override {
    events.push_back("connected " + token.text() + " " + std::to_string(id));
  }
  void disconnected(uint8_t id) override { events.push_back("disconnected " + std::to_string(id)); }
  void error(const QelUuid& token, std::string_view message) override {
    events.push_back("error " + token.text() + " " + std::string(message));
  }
  void malformed(std::string_view header) override {
    ++malformedCount;
    events.push_back("malformed " + std::string(header));
  }
  void unsupported(std::string_view name) override { events.push_back("unsupported " + std::string(name)); }
  void overflow() override {
    ++overflows;
    events.push_back("overflow");
  }
};

std::vector<size_t> payloadSizes(const std::vector<std::string>& frames, size_t headerSize) {
  std::vector<size_t> sizes;
  for (const auto& frame : frames) sizes.push_back(frame.size() - headerSize);
  return sizes;
}

std::string joinedPayloads(const std::vector<std::string>& frames) {
  std::string joined;
  for (const auto& frame : frames) joined += frame.substr(frame.find(':', 5) + 1);
  return joined;
}

TEST(BridgeProtocol, SendFramesAreSizedToTheWriteLength) {
  const std::string ascii(30, 'a');
  const auto frames = P::makeSendFrames(ascii, 7, 20);
  EXPECT_EQ(payloadSizes(frames, 7), (std::vector<size_t>{13, 13, 4}));
  EXPECT_EQ(frames.front(), "SEND:7:" + std::string(13, 'a'));
  // Below the header's length plus four, each frame still carries four bytes.
  const auto tight = P::makeSendFrames(std::string(10, 'b'), 255, 8);
  EXPECT_EQ(payloadSizes(tight, 9), (std::vector<size_t>{4, 4, 2}));
  EXPECT_TRUE(P::makeSendFrames("", 1, 20).empty());
  EXPECT_EQ(P::makeSendFrames("x", 0, 1'000'000'000'000), std::vector<std::string>{"SEND:0:x"});
}

TEST(BridgeProtocol, ASendFrameNeverEndsInsideAUtf8Sequence) {
  // "é" is two bytes: with 13 payload bytes the cut would fall inside the seventh.
  const std::string text = "aaaaaaaaaaaa\xC3\xA9zzzz";
  const auto frames = P::makeSendFrames(text, 7, 20);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], "SEND:7:aaaaaaaaaaaa");
  EXPECT_EQ(frames[1], "SEND:7:\xC3\xA9zzzz");

  // A run of continuation bytes longer than a chunk still moves on, one byte at least per frame.
  const std::string run = "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80";
  const auto stuck = P::makeSendFrames(run, 1, 8);
  EXPECT_EQ(joinedPayloads(stuck), run);
  for (const auto& frame : stuck) EXPECT_GT(frame.size(), 7u);

  // Random text of one- to four-byte characters: every frame is valid UTF-8, and together they
  // are the payload.
  std::mt19937 random(11);
  const char32_t samples[] = {U'a', U'\u00E9', U'\u20AC', U'\U0001F681', U':'};
  for (int round = 0; round < 200; ++round) {
    std::string payload;
    const int characters = int(random() % 120) + 1;
    for (int i = 0; i < characters; ++i) qelAppendUtf8(payload, samples[random() % 5]);
    const int64_t maxLength = int64_t(random() % 40) + 1;
    const auto cut = P::makeSendFrames(payload, uint8_t(random() % 256), maxLength);
    EXPECT_EQ(joinedPayloads(cut), payload);
    for (const auto& frame : cut) EXPECT_TRUE(qelIsUtf8(frame)) << frame;
  }
}

TEST(BridgeProtocol, Commands) {
  const auto token = *QelUuid::parse(kToken);
  EXPECT_EQ(P::connectCommand(token, "localhost", 30100), "CONNECT:" + kToken + ":localhost:30100");
  EXPECT_EQ(P::connectCommand(token, "192.168.1.4", 0), "CONNECT:" + kToken + ":192.168.1.4:0");
  // An IPv6 literal would make the colon-separated fields ambiguous.
  EXPECT_FALSE(P::connectCommand(token, "::1", 30003));
  EXPECT_FALSE(P::connectCommand(token, "fe80::1%eth0", 30003));
  EXPECT_FALSE(P::connectCommand(token, "", 30003));
  EXPECT_EQ(P::disconnectCommand(200), "DISCONNECT:200");
  EXPECT_EQ(P::serviceUuid().text(), "6E400001-B5A3-F393-E0A9-E50E24DCCA9E");
}

TEST(BridgeProtocol, Notifications) {
  struct Case {
    std::vector<std::string> values;
    std::vector<std::string> events;
  };
  const std::string connected = "TVK:CONNECTED:" + kToken + ":4";
  const Case cases[] = {
      {{"TVK:DATA:3:5:hello"}, {"data 3 hello"}},
      // The completed notification is decoded again, then the bytes that followed it.
      {{"TVK:DATA:3:10:hello", "world!TVK:DISCONNECTED:3:"}, {"data 3 helloworld", "disconnected 3"}},
      {{"TVK:DATA:3:2:hello"}, {"data 3 hello"}},
      {{"TVK:DATA:3:0:"}, {"data 3 "}},
      {{"TVK:DATA:3:5"}, {"malformed TVK:DATA:"}},
      {{"TVK:DATA:3:7:a:b:c:d"}, {"data 3 a:b:c:d"}},
      {{"TVK:DATA:4:5:hello"}, {"unknown 4"}},
      {{"TVK:DATA:+3:5:hello", "TVK:DATA:003:5:hello"}, {"data 3 hello", "data 3 hello"}},
      {{"TVK:DATA:256:1:x", "TVK:DATA:-1:1:x", "TVK:DATA:3:x:x"},
       {"malformed TVK:DATA:", "malformed TVK:DATA:", "malformed TVK:DATA:"}},
      {{connected}, {"malformed TVK:CONNECTED:"}},
      {{connected + ":", connected + ":trailing"},
       {"connected " + kToken + " 4", "connected " + kToken + " 4"}},
      {{"TVK:CONNECTED:not-a-token:4:"}, {"malformed TVK:CONNECTED:"}},
      {{"TVK:DISCONNECTED:3"}, {"malformed TVK:DISCONNECTED:"}},
      {{"TVK:ERROR:" + kToken + ":3:abcdef"}, {"error " + kToken + " abc"}},
      {{"TVK:ERROR:" + kToken + ":-1:abcdef"}, {"error " + kToken + " "}},
      {{"TVK:ERROR:" + kToken + ":99:a:b"}, {"error " + kToken + " a:b"}},
      {{"TVK:ERROR:" + kToken + ":x:abc"}, {"malformed TVK:ERROR:"}},
      // A bad token or message is dropped without a dump.
      {{"TVK:ERROR:nope:3:abc", "TVK:ERROR:" + kToken + ":2:\xC3\x28"}, {}},
      // Only the three bytes before the first colon are the marker.
      {{"XTVK:DATA:3:1:x"}, {"data 3 x"}},
      {{"TV:DATA:3:1:x", "tvk:DATA:3:1:x", "no colon at all"}, {"malformed ", "malformed ", "malformed "}},
      {{"TVK:data:3:1:x"}, {"unsupported data"}},
      {{"TVK:DATA"}, {"malformed TVK:"}},
      {{""}, {}},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    P::Reassembler reassembler;
    for (const auto& value : c.values) reassembler.feed(value, recorder);
    EXPECT_EQ(recorder.events, c.events) << c.values.front();
    EXPECT_FALSE(reassembler.isCollecting()) << c.values.front();
  }
}

TEST(BridgeProtocol, AMegabyteCutIntoBluetoothValuesArrivesByteForByte) {
  std::mt19937 random(5);
  std::string sent(1'000'000, '\0');
  for (char& byte : sent) byte = char(random());  // colons and "TVK" included
  Recorder recorder;
  P::Reassembler reassembler;
  size_t values = 0;
  for (size_t at = 0; at < sent.size();) {
    const size_t length = std::min<size_t>(sent.size() - at, 100 + random() % 8000);
    const int stream = random() % 2 ? 3 : 9;
    const std::string notification =
        "TVK:DATA:" + std::to_string(stream) + ":" + std::to_string(length) + ":" + sent.substr(at, length);
    for (size_t cut = 0; cut < notification.size();) {
      const size_t size = std::min<size_t>(notification.size() - cut, 20 + random() % 225);
      reassembler.feed(std::string_view(notification).substr(cut, size), recorder);
      cut += size;
      ++values;
    }
    at += length;
  }
  EXPECT_GT(values, 4000u);
  EXPECT_EQ(recorder.received.size(), sent.size());
  EXPECT_TRUE(recorder.received == sent);
  EXPECT_EQ(recorder.malformedCount, 0);
  EXPECT_FALSE(reassembler.isCollecting());
}

TEST(BridgeProtocol, AnAnnouncedLengthPastTheCapIsAnOverflow) {
  const int64_t room = P::kMaxNotification - int64_t(std::string("TVK:DATA:3:2097138:").size());
  Recorder recorder;
  P::Reassembler reassembler;
  reassembler.feed("TVK:DATA:3:" + std::to_string(room + 1) + ":abc", recorder);
  reassembler.feed("TVK:DATA:3:9223372036854775807:abc", recorder);
  EXPECT_EQ(recorder.overflows, 2);
  EXPECT_FALSE(reassembler.isCollecting());
  // Nothing was swallowed: the next value is read as a notification of its own.
  reassembler.feed("TVK:DATA:3:2:ok", recorder);
  EXPECT_EQ(recorder.events.back(), "data 3 ok");

  // Up to the cap a notification is collected; a reset drops it.
  reassembler.feed("TVK:DATA:3:" + std::to_string(room) + ":abc", recorder);
  EXPECT_TRUE(reassembler.isCollecting());
  EXPECT_EQ(reassembler.pendingBytes(), room - 3);
  reassembler.reset();
  reassembler.feed("TVK:DISCONNECTED:3:", recorder);
  EXPECT_EQ(recorder.events.back(), "disconnected 3");
  EXPECT_EQ(recorder.overflows, 2);
}

TEST(BluetoothPeripheral, TheAddressIsKeptInOneIdentifierForm) {
  const auto id = qelPeripheralIdFromAddress("aa:bb:cc:dd:ee:0f");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->text(), "00000000-0000-0000-0000-AABBCCDDEE0F");
  EXPECT_EQ(qelPeripheralAddress(*id), "AA:BB:CC:DD:EE:0F");
  EXPECT_EQ(qelPeripheralIdFromAddress("AA:BB:CC:DD:EE:0F"), id);
  for (const char* bad : {"", "AA:BB:CC:DD:EE", "AA:BB:CC:DD:EE:0G", "AA-BB-CC-DD-EE-0F", "AA:BB:CC:DD:EE:0F:"})
    EXPECT_FALSE(qelPeripheralIdFromAddress(bad)) << bad;
  // An identifier another platform made names no address.
  EXPECT_FALSE(qelPeripheralAddress(*QelUuid::parse(kToken)));
}

}  // namespace bridge_protocol_test

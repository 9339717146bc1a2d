// The sniffer's lines: hellos, frames with every member, the members' edge forms, and what makes
// a line invalid.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feeds/bluetooth/decoders/remote_id_sniffer.h"
#include "tests/support/remote_id_bytes.h"

namespace remote_id_sniffer_test {

using Tr = QelDrone::Transport;
const QelDate kNow = QelDate::fromUnixSeconds(1'750'000'000.0);
// A valid message in hex, for the lines where the data itself is not under test.
const std::string kLocation = qelHex(QelRemoteIdBytes::location(47, 8).vector());

// Listener name and time of receipt are fixed, so the result depends on the line alone.
QelRemoteIdSniffer::Line decode(const std::string& line) {
  return QelRemoteIdSniffer::decodeLine(line, "Box", kNow);
}

// A frame line with the required members and `members` after them.
std::string frameLine(const std::string& members = "", const std::string& data = kLocation) {
  // The comma is written only when there are members to follow, which keeps the bare line valid
  // JSON.
  return R"({"v":1,"data":")" + data + R"(","mac":"aa:bb:cc:dd:ee:ff")" +
         (members.empty() ? "" : "," + members) + "}";
}

QelRemoteIdFrame frameOf(const std::string& line) {
  const auto decoded = decode(line);
  EXPECT_TRUE(std::holds_alternative<QelRemoteIdFrame>(decoded)) << line;
  // A line that is not a frame has already failed the check above. The default frame lets the
  // remaining rows run.
  if (const auto* frame = std::get_if<QelRemoteIdFrame>(&decoded)) return *frame;
  return {};
}

TEST(RemoteIdSniffer, AFrameWithEveryMember) {
  // Signal strength loses its fraction toward zero, -61.7 to -61. The unknown member x is ignored
  // and does not spoil the line.
  const auto frame = frameOf(frameLine(
      R"("src":"beacon","ctr":255,"addr":"random","rssi":-61.7,"ch":6,"ssid":"RID-1","t":1.5,"x":[1])"));
  QelRemoteIdFrame expected;
  expected.transport = Tr::beacon;
  expected.address = "AA:BB:CC:DD:EE:FF";
  expected.addressIsRandom = true;
  expected.rssi = -61;
  expected.channel = 6;
  expected.ssid = "RID-1";
  expected.counter = 255;
  expected.payload = QelRemoteIdBytes::location(47, 8).vector();
  expected.received = kNow;
  // The receiver's own time is kept apart from the time of receipt, which comes from the caller.
  expected.receiverTime = QelDate::fromUnixSeconds(1.5);
  expected.heardBy = "Box";
  EXPECT_EQ(frame, expected);

  // Only the required members: every other one absent.
  const auto bare = frameOf(frameLine());
  // With no source named, the transport follows from the payload: a single message counts as bt4.
  EXPECT_EQ(bare.transport, Tr::bt4);
  EXPECT_FALSE(bare.addressIsRandom || bare.rssi || bare.channel || bare.ssid || bare.counter ||
               bare.receiverTime);
}

TEST(RemoteIdSniffer, MemberForms) {
  // A pack without a usable source counts as bt5. Source names are matched by case, so "BT4" is
  // unknown and the payload decides.
  const std::string pack = qelHex(qelRemoteIdPack({QelRemoteIdBytes::location(1, 1)}));
  struct Row {
    std::string line;
    std::function<bool(const QelRemoteIdFrame&)> holds;
    const char* what;
  };
  // An optional member of the wrong kind or out of range is dropped, and the frame survives
  // without it. A counter must fit 0 to 255: 7.9 becomes 7 and true becomes 1, but 256, -1 and the
  // text "7" leave it absent. Version 1.0 equals 1, and a hello that is not an object leaves the
  // line an ordinary frame.
  const std::vector<Row> rows = {
      {frameLine("", pack), [](auto& f) { return f.transport == Tr::bt5; }, "a pack is bt5"},
      {frameLine(R"("src":"BT4")", pack), [](auto& f) { return f.transport == Tr::bt5; }, "BT4 unknown"},
      {frameLine(R"("src":"nan")"), [](auto& f) { return f.transport == Tr::nan; }, "nan"},
      {frameLine(R"("src":5)"), [](auto& f) { return f.transport == Tr::bt4; }, "src a number"},
      {frameLine(R"("ctr":256)"), [](auto& f) { return !f.counter; }, "ctr 256"},
      {frameLine(R"("ctr":-1)"), [](auto& f) { return !f.counter; }, "ctr -1"},
      {frameLine(R"("ctr":7.9)"), [](auto& f) { return f.counter == 7; }, "ctr fraction dropped"},
      {frameLine(R"("ctr":true)"), [](auto& f) { return f.counter == 1; }, "ctr true"},
      {frameLine(R"("ctr":"7")"), [](auto& f) { return !f.counter; }, "ctr text"},
      {frameLine(R"("addr":"public")"), [](auto& f) { return f.addressIsRandom == false; }, "public"},
      {frameLine(R"("addr":1)"), [](auto& f) { return !f.addressIsRandom; }, "addr a number"},
      {frameLine(R"("ssid":"")"), [](auto& f) { return !f.ssid; }, "empty ssid"},
      {frameLine(R"("t":"1.5")"), [](auto& f) { return !f.receiverTime; }, "t text"},
      {frameLine(R"("rssi":1e300,"ch":-1e300)"), [](auto& f) { return !f.rssi && !f.channel; },
       "out of range"},
      {frameLine(R"("rssi":-0.5)"), [](auto& f) { return f.rssi == 0; }, "toward zero"},
      {R"({"v":1.0,"mac":"1a-2b","data":")" + kLocation + R"("})",
       [](auto& f) { return f.address == "1A-2B"; }, "separators kept"},
      {frameLine(R"("hello":"text")"), [](auto&) { return true; }, "hello not an object"},
  };
  for (const auto& row : rows) EXPECT_TRUE(row.holds(frameOf(row.line))) << row.what;
}

TEST(RemoteIdSniffer, Hellos) {
  using Info = QelRemoteIdReceiverInfo;
  // A hello object wins even when the line also has data and an address. Members that are not
  // text, such as receiver 9 or a null, are left out without making the line invalid.
  const std::vector<std::pair<std::string, Info>> rows = {
      {R"({"v":1,"hello":{"receiver":"9"}})", Info{"9", std::nullopt, std::nullopt}},
      {R"({"v":1,"hello":{"receiver":"2.1","bt":"hci0 up","wifi":"wlan1 monitor"}})",
       Info{"2.1", "hci0 up", "wlan1 monitor"}},
      {R"({"v":1,"hello":{"receiver":9,"bt":null}})", Info{}},
      {R"({"v":1,"hello":{},"data":")" + kLocation + R"(","mac":"aa"})", Info{}},
  };
  for (const auto& [line, info] : rows) {
    const auto decoded = decode(line);
    ASSERT_TRUE(std::holds_alternative<Info>(decoded)) << line;
    EXPECT_EQ(std::get<Info>(decoded), info) << line;
  }
  EXPECT_EQ((Info{"9", std::nullopt, std::nullopt}.summaryLines()), "Receiver 9 \u00B7 no Bluetooth \u00B7 no Wi-Fi adapter");
  // An unknown receiver drops out of the summary, while a missing radio is always spelled out.
  EXPECT_EQ(Info{}.summaryLines(), "no Bluetooth \u00B7 no Wi-Fi adapter");
  EXPECT_EQ((Info{"9", "up", std::nullopt}.summaryLines()),
            "Receiver 9 \u00B7 Bluetooth up \u00B7 no Wi-Fi adapter");
}

TEST(RemoteIdSniffer, InvalidLines) {
  // The required members have no fallback, unlike the optional ones. The version must be the
  // number 1, not text, and the address must be text that is not empty. The data must be whole
  // bytes in hex: one extra digit after the 50 of a full message makes 51 and fails, as do a blank
  // or a letter beyond f.
  const std::vector<std::string> lines = {
      "",
      "not json",
      "[1]",
      R"({"data":")" + kLocation + R"(","mac":"aa"})",
      R"({"v":2,"data":")" + kLocation + R"(","mac":"aa"})",
      R"({"v":"1","data":")" + kLocation + R"(","mac":"aa"})",
      frameLine("", kLocation + "0"),
      frameLine("", "0 "),
      frameLine("", "0g"),
      frameLine("", ""),
      R"({"v":1,"data":")" + kLocation + R"("})",
      R"({"v":1,"data":")" + kLocation + R"(","mac":""})",
      R"({"v":1,"data":")" + kLocation + R"(","mac":7})",
      R"({"v":1,"data":7,"mac":"aa"})",
  };
  for (const auto& line : lines)
    EXPECT_TRUE(std::holds_alternative<QelRemoteIdSniffer::Invalid>(decode(line))) << line;
  EXPECT_EQ(QelRemoteIdSniffer::dataFromHex("0aFf"), (std::vector<uint8_t>{0x0A, 0xFF}));
  // Empty text converts to no bytes without an error, so the frame line with empty data above has
  // to be refused by the line decoder itself.
  EXPECT_EQ(QelRemoteIdSniffer::dataFromHex(""), std::vector<uint8_t>{});
}

}  // namespace remote_id_sniffer_test

// Remote ID messages and frames from bytes laid out as the broadcast standard publishes them: one
// message of every type with every field, then tables of the scale factors, special values, text
// forms, message-pack rules and address keys.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "feeds/bluetooth/decoders/remote_id_frame.h"
#include "feeds/bluetooth/decoders/remote_id_message.h"
#include "tests/support/remote_id_bytes.h"

namespace remote_id_message_test {

using B = QelRemoteIdBytes;
using Drone = QelDrone;

// An empty result fails the test here but a default message is still returned, so the caller's own
// checks run and report as well. A fatal ASSERT cannot be used because the function returns a
// value.
QelRemoteIdMessage decoded(const B& bytes) {
  auto message = QelRemoteIdMessage::decode(bytes.bytes);
  EXPECT_TRUE(message);
  return message.value_or(QelRemoteIdMessage{});
}

// The record a message of `type` starts from.
Drone base(int64_t type, int64_t version = 2) {
  Drone drone;
  drone.lastMessageType = type;
  drone.protocolVersion = version;
  // A single decoded message counts itself once under its own type. Tests that compare whole
  // records rely on this entry being there.
  drone.messageCounts = Drone::Counts{{type, 1}};
  return drone;
}

TEST(RemoteIdMessage, EveryTypeWithEveryField) {
  struct Row {
    const char* name;
    B bytes;
    // Sets on the base record just what this message should fill in. The whole record is compared
    // afterwards, so a field the decoder sets without need fails the row as well as one it misses.
    std::function<void(Drone&)> fields;
    std::optional<QelLocation> location;
    std::optional<int64_t> subtype;
  };
  const std::vector<Row> rows = {
      {"Basic ID", B(0).u8(1, 0x12).text(2, "1581F5FKD229400DN8"),
       [](Drone& d) { d.uaType = 2, d.serialNumber = "1581F5FKD229400DN8"; }, std::nullopt, 1},
      {"Location/Vector",
       B(1).u8(1, 0x27).u8(2, 10).u8(3, 4).u8(4, 0xFC).i32(5, 475000000).i32(9, -1225000000)
           .u16(13, 2100).u16(15, 2200).u16(17, 2080).u8(19, 0x4B).u8(20, 0x23).u16(21, 12345)
           .u8(23, 0x05),
       [](Drone& d) {
         // Byte 1 is 0x27: status 2 in the high nibble, then height type 1, the east/west bit and
         // the speed multiplier bit in the low one. So direction is 10 + 180 = 190 and speed 4 ×
         // 0.75 + 63.75 = 66.75. Byte 4, 0xFC, is -4 as a signed byte, and half of that is -2.0.
         // Altitudes are in half metres from -1000: 2100 / 2 - 1000 = 50. Byte 19, 0x4B, carries
         // vertical accuracy 4 above horizontal accuracy 11, and 12345 tenths of a second are
         // 1234.5.
         d.status = 2, d.heightType = 1, d.direction = 190.0, d.speedHorizontal = 66.75,
         d.speedVertical = -2.0, d.altitudeBaro = 50.0, d.altitudeGeo = 100.0, d.height = 40.0,
         d.verticalAccuracy = 4, d.horizontalAccuracy = 11, d.baroAccuracy = 2,
         d.speedAccuracy = 3, d.positionSecondsAfterHour = 1234.5, d.timestampAccuracy = 5;
       },
       QelLocation{47.5, -122.5}, std::nullopt},
      {"Authentication page 0",
       B(2).u8(1, 0x30).u8(2, 2).u8(3, 50).u32(4, 100).raw(8, {1, 2, 3}).u8(24, 9),
       [](Drone& d) {
         d.authType = 3, d.authLastPage = 2, d.authLength = 50,
         d.authTime = Drone::remoteIdEpoch() + 100.0;
         // Page 0 gives up its first bytes to the last page, length and time, so its data is the
         // 17 bytes from 8 to 24. Index 16 is therefore message byte 24.
         std::vector<uint8_t> page(17, 0);
         page[0] = 1, page[1] = 2, page[2] = 3, page[16] = 9;
         d.authPages = Drone::Pages{{0, QelBytes{page}}};
       },
       std::nullopt, 0},
      {"Authentication page 5", B(2).u8(1, 0x35).raw(2, {7}).u8(24, 8),
       [](Drone& d) {
         d.authType = 3;
         // Pages after the first have no such header: data runs from byte 2 to byte 24, which is
         // 23 bytes. Last page, length and time must stay absent, since this message does not
         // carry them.
         std::vector<uint8_t> page(23, 0);
         page[0] = 7, page[22] = 8;
         d.authPages = Drone::Pages{{5, QelBytes{page}}};
       },
       std::nullopt, 5},
      {"Self-ID", B(3).u8(1, 1).text(2, " Survey  "),
       [](Drone& d) { d.descriptionType = 1, d.selfDescription = " Survey"; }, std::nullopt,
       std::nullopt},
      {"System",
       B(4).u8(1, 0x05).i32(2, 475010000).i32(6, -1225020000).u16(10, 3).u8(12, 25)
           .u16(13, 2400).u16(15, 1900).u8(17, 0x21).u16(18, 2010).u32(20, 86400),
       [](Drone& d) {
         // Byte 1 is 0x05: operator location type 1 in the lowest two bits and classification type
         // 1 in the bits above. Radius is in tens of metres, 25 × 10 = 250. Ceiling, floor and
         // operator altitude use the half-metre scale, so 1900 / 2 - 1000 = -50. Byte 17, 0x21, is
         // category 2 over class 1. The time counts seconds from the Remote ID epoch, not the Unix
         // one.
         d.operatorLocationType = 1, d.classificationType = 1,
         d.operatorLocation = QelLocation{47.501, -122.502}, d.areaCount = 3, d.areaRadius = 250.0,
         d.areaCeiling = 200.0, d.areaFloor = -50.0, d.categoryEU = 2, d.classEU = 1,
         d.operatorAltitude = 5.0, d.systemTime = Drone::remoteIdEpoch() + 86400.0;
       },
       std::nullopt, std::nullopt},
      {"Operator ID", B(5).u8(1, 0).text(2, "FIN87astrdge12k8"),
       [](Drone& d) { d.operatorIdType = 0, d.operatorId = "FIN87astrdge12k8"; }, std::nullopt,
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto message = decoded(row.bytes);
    // The type is the high nibble of the first byte and the version the low one, so the expected
    // record is built from the row's own bytes.
    const int64_t type = row.bytes.bytes[0] >> 4;
    Drone expected = base(type);
    row.fields(expected);
    EXPECT_EQ(message.type, type);
    EXPECT_EQ(message.protocolVersion, 2);
    EXPECT_EQ(message.drone, expected);
    EXPECT_EQ(message.location, row.location);
    // The subtype is the ID type for a Basic ID and the page number for an Authentication message.
    // The other types have none.
    EXPECT_EQ(message.subtype, row.subtype);
    EXPECT_EQ(message.bytes, row.bytes.bytes);
  }
}

TEST(RemoteIdMessage, ShortOrUndefinedMessagesDoNotDecode) {
  const B location = B::location(1, 1);
  // A message is 25 bytes long, so the first 24 bytes of a good one must be refused and not read
  // in part.
  EXPECT_FALSE(QelRemoteIdMessage::decode(std::span(location.bytes).first(24)));
  // Type 15 belongs here too: it marks a message pack, which the frame takes apart before single
  // messages are decoded.
  for (int type = 6; type <= 15; ++type) EXPECT_FALSE(QelRemoteIdMessage::decode(B(type).bytes)) << type;
  // Any version is accepted.
  EXPECT_EQ(decoded(B(3, 15)).protocolVersion, 15);
}

// Latitude and longitude are checked against their ranges with the limits included: -90 and 180
// pass, one step beyond -180 does not. Zero for both means no position. In that case just the
// location is dropped, and the rest of the message, such as the altitude, still decodes.
TEST(RemoteIdMessage, LocationScalesAndUnknownValues) {
  struct Row {
    B bytes;
    std::function<bool(const QelRemoteIdMessage&)> holds;
    const char* what;
  };
  // Each row starts from a fresh valid message and overwrites the bytes under test, so no row sees
  // another's changes.
  auto lv = [] { return B::location(10, 20); };
  // An unknown value is judged after scaling. With the east/west bit set, 179 + 180 = 359 is a
  // direction, but 181 + 180 = 361 is not. Speed 255 is unknown with the multiplier bit set, yet
  // without it is 255 × 0.25 = 63.75. Vertical byte 126 gives 63, which is unknown, while 130 is
  // -126 as a signed byte and gives a valid -63. Raw altitude 0 is unknown, so the lowest real one
  // is 1 / 2 - 1000 = -999.5.
  const std::vector<Row> rows = {
      {lv().u8(1, 0x22).u8(2, 181), [](auto& m) { return !m.drone.direction; }, "181+180 unknown"},
      {lv().u8(1, 0x22).u8(2, 179), [](auto& m) { return m.drone.direction == 359.0; }, "179+180"},
      {lv().u8(1, 0x21).u8(3, 255), [](auto& m) { return !m.drone.speedHorizontal; }, "255 x1 unknown"},
      {lv().u8(1, 0x20).u8(3, 255), [](auto& m) { return m.drone.speedHorizontal == 63.75; }, "255 x0"},
      {lv().u8(1, 0x21).u8(3, 1), [](auto& m) { return m.drone.speedHorizontal == 64.5; }, "1 x1"},
      {lv().u8(4, 126), [](auto& m) { return !m.drone.speedVertical; }, "vertical 63 unknown"},
      {lv().u8(4, 130), [](auto& m) { return m.drone.speedVertical == -63.0; }, "vertical -63"},
      {lv().u16(13, 2000), [](auto& m) { return m.drone.altitudeBaro == 0.0; }, "altitude 0 m"},
      {lv().u16(13, 0), [](auto& m) { return !m.drone.altitudeBaro; }, "altitude unknown"},
      {lv().u16(13, 1), [](auto& m) { return m.drone.altitudeBaro == -999.5; }, "altitude -999.5"},
      {lv().u16(21, 36000),
       [](auto& m) { return m.drone.positionSecondsAfterHour == 3600.0; }, "time 3600.0"},
      {lv().u16(21, 36001), [](auto& m) { return !m.drone.positionSecondsAfterHour; }, "time unknown"},
      {lv().u8(19, 0).u8(20, 0).u8(23, 0xF0),
       [](auto& m) {
         // An accuracy of 0 means unknown and leaves the field absent. The timestamp accuracy is
         // in the low nibble alone, so 0xF0 in byte 23 also counts as 0.
         return !m.drone.horizontalAccuracy && !m.drone.verticalAccuracy && !m.drone.baroAccuracy &&
                !m.drone.speedAccuracy && !m.drone.timestampAccuracy;
       },
       "accuracies unknown"},
      {lv().i32(5, 0).i32(9, 0),
       [](auto& m) { return !m.location && m.drone.altitudeGeo == 100.0; }, "no position"},
      {lv().i32(5, 910000000), [](auto& m) { return !m.location; }, "latitude 91"},
      {lv().i32(9, -1800000001), [](auto& m) { return !m.location; }, "longitude beyond -180"},
      {lv().i32(5, -900000000).i32(9, 1800000000),
       [](auto& m) { return m.location == QelLocation{-90.0, 180.0}; }, "the poles' edge"},
  };
  for (const auto& row : rows) EXPECT_TRUE(row.holds(decoded(row.bytes))) << row.what;
}

TEST(RemoteIdMessage, SystemWithoutEuropeanClassificationAndUnknownTimes) {
  // With classification type 0, byte 17 must not be read as a category and class, though 0x21
  // would give 2 and 1. The other bytes are zero, which means unknown for the operator position,
  // the time and the altitudes.
  const auto message = decoded(B(4).u8(1, 0x00).u8(17, 0x21));
  EXPECT_EQ(message.drone.classificationType, 0);
  EXPECT_FALSE(message.drone.categoryEU);
  EXPECT_FALSE(message.drone.classEU);
  EXPECT_FALSE(message.drone.operatorLocation);
  EXPECT_FALSE(message.drone.systemTime);
  EXPECT_FALSE(message.drone.areaCeiling);
  // Zero is a real value for the count, so it is present where the neighbouring zero fields are
  // absent.
  EXPECT_EQ(message.drone.areaCount, 0);
  EXPECT_FALSE(message.location);  // a System message never places the drone
  // Authentication page 0 follows the same rule as System: a time of zero is no time, not the
  // epoch itself.
  EXPECT_FALSE(decoded(B(2).u8(1, 0x10)).drone.authTime);
}

TEST(RemoteIdMessage, UasIdTexts) {
  std::vector<uint8_t> utm(20, 0);
  // Sixteen unprintable bytes with four zero bytes after them. Type 3 writes the sixteen as a UUID
  // with hyphens, type 4 as plain hex without the trailing zeros.
  for (size_t i = 0; i < 16; ++i) utm[i] = uint8_t(0xA0 + i);
  std::vector<uint8_t> zeros(20, 0);
  // The zero sits between letters. As text the ID ends there, but in hex the inner zero is kept as
  // 00 and just the padding goes.
  std::vector<uint8_t> gap = {'A', 'B', 'C', 0, 'D', 'E', 'F'};
  gap.resize(20, 0);
  // The control byte 0x07 becomes a question mark in a serial number. For type 4 it turns the
  // whole ID into hex, again without the trailing blanks.
  std::vector<uint8_t> control = {'S', 'N', 0x07, '1'};
  control.resize(20, ' ');
  struct Row {
    std::vector<uint8_t> bytes;
    int64_t idType;
    std::optional<std::string> text;
  };
  const std::vector<Row> rows = {
      {utm, 3, "A0A1A2A3-A4A5-A6A7-A8A9-AAABACADAEAF"},
      {utm, 4, "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF"},
      {zeros, 1, std::nullopt},
      {zeros, 3, std::nullopt},
      {zeros, 4, std::nullopt},
      {control, 1, "SN?1"},
      {control, 4, "534E0731"},
      {gap, 4, "41424300444546"},
      {gap, 2, "ABC"},  // characters up to the first zero byte
  };
  for (const auto& row : rows)
    EXPECT_EQ(QelRemoteIdMessage::uasIdText(row.bytes, row.idType), row.text) << row.idType;

  // Other ID types: a printable identity is kept with its type, none sets neither field.
  const auto other = decoded(B::basicId(0, "PLAIN-ID"));
  EXPECT_EQ(other.drone.otherId, "PLAIN-ID");
  EXPECT_EQ(other.drone.otherIdType, 0);
  EXPECT_EQ(other.subtype, 0);
  const auto empty = decoded(B::basicId(7, ""));
  // With no text to keep, the type is dropped too, so a record never shows an ID type without an
  // ID.
  EXPECT_FALSE(empty.drone.otherId);
  EXPECT_FALSE(empty.drone.otherIdType);
}

TEST(RemoteIdMessage, CharacterFields) {
  const std::vector<uint8_t> padded = {'M', 'a', 'p', 'p', 'i', 'n', 'g', ' ', ' ', 0, 'x'};
  // Text ends at the first zero byte, which cuts the x, and the blanks before that zero are
  // trimmed afterwards.
  EXPECT_EQ(QelRemoteIdMessage::asciiText(padded), "Mapping");
  // Leading blanks stay. Every byte outside printable ASCII is replaced one for one, so 0xC3 and
  // 0x7F give two question marks.
  EXPECT_EQ(QelRemoteIdMessage::asciiText(std::vector<uint8_t>{' ', 'a', 0xC3, 0x7F}), " a??");
  // Nothing before the first zero, or nothing but blanks, gives no value at all instead of an
  // empty string.
  EXPECT_EQ(QelRemoteIdMessage::asciiText(std::vector<uint8_t>{0, 'a'}), std::nullopt);
  EXPECT_EQ(QelRemoteIdMessage::asciiText(std::vector<uint8_t>{' ', ' '}), std::nullopt);
}

TEST(RemoteIdFrame, SingleMessagesAndPacks) {
  const B basic = B::basicId(1, "SN1");
  const B basic2 = B::basicId(4, "SESSION");
  const B lv = B::location(1, 2);
  const B system = B(4).u8(1, 1);
  // Reduces a payload to the types of its messages in order. An empty list means the payload gave
  // no messages.
  auto types = [](std::vector<uint8_t> payload) {
    std::vector<int64_t> out;
    for (const auto& m : QelRemoteIdFrame::messagesOf(payload)) out.push_back(m.type);
    return out;
  };
  using T = std::vector<int64_t>;
  auto cut = [](std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
  };
  // Takes the bytes by value, so changing one leaves the good pack intact for the rows after it.
  auto with = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  const auto three = qelRemoteIdPack({basic, lv, system});
  // Three header bytes and 3 × 25 message bytes make 78. The rows below patch the header by
  // position, with the message size at index 1 and the count at index 2, so a wrong layout has to
  // stop the test here.
  ASSERT_EQ(three.size(), 78u);
  struct Row {
    std::vector<uint8_t> payload;
    T types;
    const char* what;
  };
  // A pack is taken whole or not at all: one bad message also discards the good Basic ID before
  // it. Two Basic IDs pass but three do not, and a second Location/Vector is refused, while
  // several Authentication pages may share a pack. Bytes after the announced end are ignored, both
  // for a pack and for a single message.
  const std::vector<Row> rows = {
      {{}, {}, "empty"},
      {cut(lv.vector(), 24), {}, "24 bytes"},
      {[&] { auto v = lv.vector(); v.push_back(0xEE); return v; }(), {1}, "26 bytes"},
      {B(7).vector(), {}, "undefined type"},
      {three, {0, 1, 4}, "pack of three"},
      {cut(three, 77), {}, "pack cut short"},
      {[&] { auto v = three; v.push_back(1); return v; }(), {0, 1, 4}, "pack with bytes after"},
      {with(three, 2, 0), {}, "count 0"},
      {with(three, 2, 10), {}, "count 10"},
      {with(three, 1, 24), {}, "size 24"},
      {{0xF2, 25}, {}, "pack header only"},
      {qelRemoteIdPack({lv, lv}), {}, "two Location/Vector"},
      {qelRemoteIdPack({basic, basic2, basic}), {}, "three Basic IDs"},
      {qelRemoteIdPack({basic, basic2, lv, B(3), system, B(5), B(2).u8(1, 0x10), B(2).u8(1, 0x11),
                        B(2).u8(1, 0x12)}),
       {0, 0, 1, 3, 4, 5, 2, 2, 2}, "nine of every kind"},
      {qelRemoteIdPack({basic, B(6)}), {}, "a message of type 6"},
      {qelRemoteIdPack({basic, B(15)}), {}, "a pack inside a pack"},
  };
  for (const auto& row : rows) EXPECT_EQ(types(row.payload), row.types) << row.what;
}

TEST(RemoteIdFrame, AddressKeys) {
  QelRemoteIdFrame frame;
  frame.address = "AA:BB";
  using Tr = QelDrone::Transport;
  const std::vector<std::tuple<Tr, bool, std::string>> rows = {
      {Tr::bt4, false, "bt:AA:BB"},   {Tr::bt5, false, "bt:AA:BB"},
      {Tr::beacon, false, "wifi:AA:BB"}, {Tr::nan, false, "wifi:AA:BB"},
      {Tr::nan, true, "ble:AA:BB"},   {Tr::bt5, true, "ble:AA:BB"},
  };
  // Being heard by this device decides first and gives "ble:" for either transport tried.
  // Otherwise Bluetooth and Wi-Fi transports get separate prefixes, so the same address text heard
  // in different ways does not merge into one transmitter.
  for (const auto& [transport, local, key] : rows) {
    frame.transport = transport;
    frame.isThisDevice = local;
    EXPECT_EQ(frame.addressKey(), key);
  }
}

}  // namespace remote_id_message_test

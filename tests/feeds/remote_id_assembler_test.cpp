// The Remote ID assembler: identities (held messages, the address key after the wait, a session ID
// giving way to a serial number), the repeat test, the bounded queue, forgetting, the waypoint's
// fields, and interleaved drones with dropped pages folded into tracks' records.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "feeds/bluetooth/decoders/remote_id_assembler.h"
#include "tests/support/remote_id_bytes.h"

namespace remote_id_assembler_test {

using B = QelRemoteIdBytes;
using Tr = QelDrone::Transport;

// 400 s after a full hour.
const QelDate kT0 = QelDate::fromUnixSeconds(1'750'000'000.0);

QelRemoteIdFrame frame(const std::string& address, std::vector<uint8_t> payload, double at,
                       std::optional<uint8_t> counter = std::nullopt, Tr transport = Tr::bt4) {
  QelRemoteIdFrame f;
  f.transport = transport;
  f.address = address;
  f.counter = counter;
  f.payload = std::move(payload);
  f.received = kT0 + at;
  f.heardBy = "Box";
  return f;
}

std::vector<std::string> senders(const std::vector<QelWaypoint>& waypoints) {
  std::vector<std::string> out;
  for (const auto& w : waypoints) out.push_back(w.sender);
  return out;
}

std::vector<int64_t> types(const std::vector<QelWaypoint>& waypoints) {
  std::vector<int64_t> out;
  for (const auto& w : waypoints) out.push_back(*w.drone->lastMessageType);
  return out;
}

using S = std::vector<std::string>;
using T = std::vector<int64_t>;

TEST(RemoteIdAssembler, UndecodableFramesTouchNothing) {
  QelRemoteIdAssembler assembler;
  const auto result = assembler.ingest(frame("A", B(7).vector(), 0));
  EXPECT_TRUE(result.undecodable);
  EXPECT_FALSE(result.duplicate);
  EXPECT_TRUE(result.waypoints.empty());
  EXPECT_EQ(assembler.transmitterCount(), 0u);
}

TEST(RemoteIdAssembler, HeldMessagesGoOutUnderTheIdentityThatArrives) {
  QelRemoteIdAssembler assembler;
  EXPECT_TRUE(assembler.ingest(frame("A", B::location(47, 8).vector(), 0)).waypoints.empty());
  const auto result = assembler.ingest(frame("A", B::basicId(1, "SN-1").vector(), 3));
  EXPECT_EQ(senders(result.waypoints), (S{"SN-1", "SN-1"}));
  EXPECT_EQ(types(result.waypoints), (T{1, 0}));
  for (const auto& w : result.waypoints) {
    EXPECT_EQ(w.drone->idType, 1);
    EXPECT_EQ(w.drone->uasId, "SN-1");
  }
  // Later messages go straight out.
  EXPECT_EQ(senders(assembler.ingest(frame("A", B(3).text(2, "hi").vector(), 4)).waypoints), S{"SN-1"});
}

TEST(RemoteIdAssembler, WithoutAnIdentityTheAddressKeyServesAfterTheWait) {
  // Released by a tick ...
  QelRemoteIdAssembler ticked;
  ticked.ingest(frame("AA:01", B::location(47, 8).vector(), 0));
  EXPECT_TRUE(ticked.tick(kT0 + 4.9).empty());
  const auto released = ticked.tick(kT0 + 5);
  ASSERT_EQ(senders(released), S{"bt:AA:01"});
  EXPECT_FALSE(released[0].drone->idType);
  EXPECT_FALSE(released[0].drone->uasId);

  // ... or by the next frame that is not a repeat, before that frame's own message.
  QelRemoteIdAssembler framed;
  framed.ingest(frame("AA:02", B::location(47, 8).vector(), 0, 1, Tr::nan));
  const auto result = framed.ingest(frame("AA:02", B::location(47, 9).vector(), 5, 2, Tr::nan));
  ASSERT_EQ(senders(result.waypoints), (S{"wifi:AA:02", "wifi:AA:02"}));
  EXPECT_EQ(result.waypoints[0].location->longitude, 8.0);

  // An identity heard later replaces the address key.
  const auto named = framed.ingest(frame("AA:02", B::basicId(2, "REG-9").vector(), 6, 3, Tr::nan));
  EXPECT_EQ(senders(named.waypoints), S{"REG-9"});
  EXPECT_EQ(named.waypoints[0].drone->idType, 2);
}

TEST(RemoteIdAssembler, ASessionIdGivesWayToASerialNumberAndNotBack) {
  QelRemoteIdAssembler assembler;
  auto sent = [&](const B& bytes, double at) {
    return senders(assembler.ingest(frame("A", bytes.vector(), at)).waypoints);
  };
  EXPECT_EQ(sent(B::basicId(4, "SESSION-1"), 0), S{"SESSION-1"});
  EXPECT_EQ(sent(B::location(1, 1), 0.5), S{"SESSION-1"});
  EXPECT_EQ(sent(B::basicId(1, "SERIAL"), 1), S{"SERIAL"});
  EXPECT_EQ(sent(B::basicId(4, "SESSION-2"), 2), S{"SERIAL"});
  const auto later = assembler.ingest(frame("A", B::location(1, 1).vector(), 3)).waypoints;
  EXPECT_EQ(later[0].drone->uasId, "SERIAL");
  EXPECT_EQ(later[0].drone->idType, 1);
  // A new text of the best type is the new key.
  EXPECT_EQ(sent(B::basicId(1, "SERIAL-B"), 4), S{"SERIAL-B"});
}

TEST(RemoteIdAssembler, RepeatsWithinTheWindowAreDropped) {
  const auto lv = B::location(47, 8).vector();
  const auto pack = qelRemoteIdPack({B::basicId(1, "P"), B::location(47, 8)});
  struct Row {
    std::vector<uint8_t> first, second;
    std::optional<uint8_t> firstCounter, secondCounter;
    double after;
    bool duplicate;
    const char* what;
  };
  const std::vector<Row> rows = {
      {lv, lv, 7, 7, 1.5, true, "same counter and bytes at 1.5 s"},
      {lv, lv, 7, 7, 2.0, false, "at 2.0 s"},
      {lv, lv, std::nullopt, std::nullopt, 1.0, true, "no counters"},
      {lv, lv, 7, 8, 0.5, false, "another counter"},
      {lv, lv, 7, std::nullopt, 0.5, false, "a counter on one side only"},
      {lv, B::location(47, 9).vector(), 7, 7, 0.5, false, "other bytes"},
      {lv, lv, 7, 7, -0.5, false, "received earlier"},
      {pack, pack, 3, 3, 1.0, true, "a repeated pack"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    QelRemoteIdAssembler assembler;
    assembler.ingest(frame("A", B::basicId(1, "X").vector(), 0, 1));
    EXPECT_FALSE(assembler.ingest(frame("A", row.first, 10, row.firstCounter)).duplicate);
    const auto second = assembler.ingest(frame("A", row.second, 10 + row.after, row.secondCounter));
    EXPECT_EQ(second.duplicate, row.duplicate);
    EXPECT_EQ(second.waypoints.empty(), row.duplicate);
  }

  // An accepted repeat takes the memory's time: 1.5 s after it, the next is a repeat again.
  QelRemoteIdAssembler assembler;
  assembler.ingest(frame("A", B::basicId(1, "X").vector(), 0, 1));
  EXPECT_FALSE(assembler.ingest(frame("A", lv, 10, 7)).duplicate);
  EXPECT_FALSE(assembler.ingest(frame("A", lv, 12, 7)).duplicate);
  EXPECT_TRUE(assembler.ingest(frame("A", lv, 13.5, 7)).duplicate);
  // Pages of one kind are told apart by their page number.
  EXPECT_FALSE(assembler.ingest(frame("A", B(2).u8(1, 0x10).vector(), 14, 9)).duplicate);
  EXPECT_FALSE(assembler.ingest(frame("A", B(2).u8(1, 0x11).vector(), 14, 9)).duplicate);
}

TEST(RemoteIdAssembler, TheQueueKeepsTheNewestWithinItsBounds) {
  auto held = [](const std::vector<B>& messages) {
    QelRemoteIdAssembler assembler;
    double at = 0;
    for (const auto& m : messages) assembler.ingest(frame("A", m.vector(), at += 0.01));
    const auto released = assembler.ingest(frame("A", B::basicId(1, "SN").vector(), 1)).waypoints;
    return std::vector<QelWaypoint>(released.begin(), released.end() - 1);
  };
  std::vector<B> locations;
  for (int i = 0; i < 11; ++i) locations.push_back(B::location(10 + i, 1));
  auto kept = held(locations);
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept.front().location->latitude, 11.0);

  std::vector<B> others;
  for (int i = 0; i < 31; ++i) others.push_back(B(3).u8(2, unsigned('A' + i)));
  kept = held(others);
  ASSERT_EQ(kept.size(), 30u);
  EXPECT_EQ(kept.front().drone->selfDescription, "B");

  std::vector<B> mixed{B(4).u8(1, 1)};
  mixed.insert(mixed.end(), locations.begin(), locations.end());
  kept = held(mixed);
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(types(kept), T(10, 1));
  EXPECT_EQ(kept.front().location->latitude, 11.0);
}

TEST(RemoteIdAssembler, SilentTransmittersAreForgotten) {
  QelRemoteIdAssembler assembler;
  assembler.ingest(frame("A", B::basicId(1, "SN").vector(), 0));
  assembler.ingest(frame("B", B::basicId(1, "SN2").vector(), 30));
  // A frame received out of order never moves the last-heard time back.
  assembler.ingest(frame("A", B::location(1, 1).vector(), 10));
  assembler.ingest(frame("A", B::location(1, 2).vector(), 5));
  assembler.tick(kT0 + 69.9);
  EXPECT_EQ(assembler.transmitterCount(), 2u);
  assembler.tick(kT0 + 70);
  EXPECT_EQ(assembler.transmitterCount(), 1u);
  // Its next frame starts over: held until an identity or a new wait.
  EXPECT_TRUE(assembler.ingest(frame("A", B::location(1, 3).vector(), 71)).waypoints.empty());
  EXPECT_TRUE(assembler.tick(kT0 + 75.9).empty());
  EXPECT_EQ(senders(assembler.tick(kT0 + 76)), S{"bt:A"});
}

TEST(RemoteIdAssembler, ATickReleasesInTimeOrderWhateverTheTransmitters) {
  QelRemoteIdAssembler assembler;
  // Stamped 10, 8 and 5 s before the reception time (the hour's 400th second).
  assembler.ingest(frame("Z", B::location(1, 1, 3900).vector(), 0));
  assembler.ingest(frame("A", B::location(2, 2, 3920).vector(), 0.5));
  assembler.ingest(frame("Z", B::location(1, 1, 3950).vector(), 0.6));
  const auto released = assembler.tick(kT0 + 6);
  EXPECT_EQ(senders(released), (S{"bt:Z", "bt:A", "bt:Z"}));
  EXPECT_EQ(released[0].created, kT0 - 10);
  EXPECT_EQ(released[1].created, kT0 - 8);
  EXPECT_EQ(released[2].created, kT0 - 5);
}

TEST(RemoteIdAssembler, TheWaypointTakesTheFramesFactsAndRoundedUnits) {
  QelRemoteIdAssembler assembler;
  auto f = frame("aa:bb", B::basicId(1, "SN").vector(), 0, 42, Tr::beacon);
  f.addressIsRandom = true;
  f.rssi = -71;
  f.channel = 6;
  f.ssid = "DRONE";
  f.receiverTime = kT0 - 0.25;
  assembler.ingest(f);
  f.payload = B::location(47, 8, 3600).u8(1, 0x22).u8(2, 179).u8(3, 40).vector();  // 40 s before
  f.counter = 43;
  const auto result = assembler.ingest(f);
  ASSERT_EQ(result.waypoints.size(), 1u);
  const QelWaypoint& w = result.waypoints[0];
  const QelDrone& d = *w.drone;
  EXPECT_EQ(w.created, kT0);  // the stamp is too far from the reception
  EXPECT_EQ(d.positionTime, kT0 - 40);
  EXPECT_EQ(w.sender, "SN");
  EXPECT_FALSE(w.callsign);
  EXPECT_EQ(w.location, (QelLocation{47, 8}));
  EXPECT_EQ(w.altitude, 328);  // 100 m
  EXPECT_EQ(w.speed, 19);      // 10 m/s
  EXPECT_EQ(w.heading, 359);
  EXPECT_EQ(w.id.size(), 36u);
  EXPECT_EQ(d.addresses, (std::set<std::string>{"aa:bb (random)"}));
  EXPECT_EQ(d.transports, (std::set<Tr>{Tr::beacon}));
  EXPECT_EQ(d.lastTransport, Tr::beacon);
  EXPECT_EQ(d.rssi, -71);
  EXPECT_EQ(d.channel, 6);
  EXPECT_EQ(d.ssid, "DRONE");
  EXPECT_EQ(d.messageCounter, 43);
  EXPECT_EQ(d.receiverTime, kT0 - 0.25);
  EXPECT_EQ(d.received, kT0);
  EXPECT_EQ(d.heardBy, (std::set<std::string>{"Box"}));
  EXPECT_EQ(d.lastHeardBy, "Box");
  EXPECT_EQ(d.messageCounts, (QelDrone::Counts{{1, 1}}));

  // A stamp within 30 s is the waypoint's time; non-Location messages carry no altitude, speed
  // or heading.
  f.payload = B::location(47, 8, 3800).u8(1, 0x22).u8(2, 179).vector();
  f.counter = 44;
  auto w2 = assembler.ingest(f).waypoints.at(0);
  EXPECT_EQ(w2.created, kT0 - 20);
  f.addressIsRandom = false;
  f.payload = B(4).u8(1, 1).i32(2, 100).vector();
  f.counter = 45;
  w2 = assembler.ingest(f).waypoints.at(0);
  EXPECT_FALSE(w2.altitude || w2.speed || w2.heading || w2.location);
  EXPECT_EQ(w2.drone->addresses, (std::set<std::string>{"aa:bb"}));
  EXPECT_FALSE(w2.drone->positionTime);
}

// Two drones heard in turns, each losing messages on the way: every drone's waypoints stay under
// its own sender, and the track records the world folds from them clear what a newer message
// declares unknown and keep the authentication pages of each session.
TEST(RemoteIdAssembler, InterleavedDronesWithDroppedPagesFoldIntoTheirOwnRecords) {
  QelRemoteIdAssembler assembler;
  std::map<std::string, QelDrone> tracks;
  auto hear = [&](const std::string& address, const B& bytes, double at) {
    for (const auto& w : assembler.ingest(frame(address, bytes.vector(), at)).waypoints)
      tracks[w.sender].merge(*w.drone);
  };
  auto page = [](int authType, int number, uint32_t time = 0) {
    B b(2);
    b.u8(1, unsigned(authType << 4 | number));
    if (number == 0) b.u8(2, 2).u8(3, 45).u32(4, time).u8(8, 0xA0);
    else b.u8(2, unsigned(0xA0 + number));
    return b;
  };
  hear("A", B::location(47, 8).u8(1, 0x30).u8(3, 40), 0.0);  // emergency, held until named
  hear("B", page(1, 0, 500), 0.1);                              // held
  hear("A", B::basicId(1, "DRONE-A"), 0.2);
  hear("B", B::basicId(4, "SESSION-B"), 0.3);
  hear("B", page(1, 2), 0.4);                                   // page 1 was lost
  hear("A", B::location(47, 8).u8(1, 0x21).u8(3, 255).u8(4, 0x10), 0.5);  // speed unknown now
  hear("B", B::basicId(1, "SERIAL-B"), 0.6);
  hear("B", page(1, 1), 0.7);

  ASSERT_EQ(tracks.count("DRONE-A"), 1u);
  const QelDrone& a = tracks["DRONE-A"];
  EXPECT_EQ(a.status, 2);  // the emergency is over
  EXPECT_FALSE(a.speedHorizontal);
  EXPECT_EQ(a.speedVertical, 8.0);
  EXPECT_EQ(a.messageCounts, (QelDrone::Counts{{0, 1}, {1, 2}}));
  EXPECT_FALSE(a.authPages);

  // "B" was a session until its serial number came: two tracks, the pages split between them.
  const QelDrone& session = tracks["SESSION-B"];
  EXPECT_EQ(session.authPages->size(), 2u);  // pages 0 and 2
  EXPECT_EQ(session.authenticationData()->size(), 17u);  // stops at the missing page 1
  const QelDrone& serial = tracks["SERIAL-B"];
  EXPECT_EQ(serial.uasId, "SERIAL-B");
  EXPECT_EQ(serial.serialNumber, "SERIAL-B");
  EXPECT_FALSE(serial.sessionId);
  EXPECT_EQ(serial.authPages->count(1), 1u);

  // A new session (another time stamp on page 0) drops the old session's pages.
  hear("B", page(1, 0, 900), 1.0);
  EXPECT_EQ(tracks["SERIAL-B"].authPages->size(), 1u);
  EXPECT_EQ(tracks["SERIAL-B"].authTime, QelDrone::remoteIdEpoch() + 900.0);
  EXPECT_EQ(tracks.size(), 3u);
}

}  // namespace remote_id_assembler_test

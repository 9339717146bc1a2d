// Receivers formed from the configured sources, and the receiver editor's drafts: new, of an
// existing receiver, whether they may be saved, and the ports they may not be saved with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/world_receivers.h"

namespace world_receivers_test {

// Every source gets an id of its own, so tests can tell by id which one ended up where. The port
// defaults to 1, a value that shows up again where a draft takes over a source's port.
QelNetworkConfig config(QelNetworkConfigType type, std::string host, std::string name = {}, int64_t port = 1) {
  QelNetworkConfig config;
  config.id = QelUuid::random();
  config.type = type;
  config.enabled = true;
  config.host = std::move(host);
  config.name = std::move(name);
  config.port = port;
  return config;
}

}  // namespace world_receivers_test

using world_receivers_test::config;

// Eight sources make five receivers. Hosts are compared without regard to case, so `aprs` and
// `adsb` share one; the two unpaired Bluetooth sources share another; `local`, `spaced` and
// `paired` stand alone, and the internet feed forms none. The order follows each group's first
// source: `aprs` is 1st in the list, `bleA` 3rd, `local` 5th, `spaced` 6th and `paired` 8th.
TEST(WorldReceivers, SourcesGroupByKeyInTheOrderTheyFirstAppearWithTheirFeedsSorted) {
  using T = QelNetworkConfigType;
  const QelUuid bridge = QelUuid::random();
  auto aprs = config(T::aprsTcp, "Pi.local", "");
  auto adsb = config(T::adsbTcp, "pi.local", "Roof");
  auto spaced = config(T::adsbTcp, " pi.local");  // a host with a space is another receiver
  auto internet = config(T::aprsIs, "rotate.aprs2.net", "APRS-IS");
  auto bleA = config(T::uatBle, "localhost");
  auto bleB = config(T::adsbBle, "localhost");
  auto paired = config(T::adsbBle, "localhost", "Garden");
  paired.peripheralId = bridge;
  paired.adminPort = 30200;
  auto local = config(T::remoteIdLocal, "");
  const auto receivers = QelReceiver::receivers({aprs, internet, bleA, adsb, local, spaced, bleB, paired});

  ASSERT_EQ(receivers.size(), 5u);
  EXPECT_EQ(receivers[0].id, "tcp:pi.local");
  EXPECT_EQ(receivers[0].name, "Roof");  // its first source after sorting is the ADS-B one
  ASSERT_EQ(receivers[0].configs.size(), 2u);
  // Listed after `aprs` but sorted before it. The order inside a receiver comes from the feed, the
  // order of receivers from the list.
  EXPECT_EQ(receivers[0].configs[0].id, adsb.id);
  EXPECT_EQ(receivers[1].id, "ble:none");
  EXPECT_EQ(receivers[1].name, "Bluetooth Receiver");
  EXPECT_TRUE(receivers[1].isBluetooth);
  EXPECT_EQ(receivers[1].configs[0].id, bleB.id);
  EXPECT_EQ(receivers[2].id, "local");
  EXPECT_EQ(receivers[2].name, "This Device");
  EXPECT_TRUE(receivers[2].isLocal);
  EXPECT_FALSE(receivers[2].isBluetooth);
  EXPECT_EQ(receivers[3].id, "tcp: pi.local");
  // Without a name on its source, a network receiver shows its host, blank included.
  EXPECT_EQ(receivers[3].name, " pi.local");
  EXPECT_EQ(receivers[4].id, "ble:" + bridge.text());

  // None of its sources sets an admin port, so this is the fallback; the paired one below returns
  // the port it was given.
  EXPECT_EQ(receivers[0].adminPort(), 30100);
  EXPECT_EQ(receivers[4].adminPort(), 30200);
  EXPECT_EQ(QelReceiver::find({aprs, adsb}, "tcp:pi.local")->name, "Roof");
  // An internet feed is no receiver, so looking for one under its host finds nothing.
  EXPECT_FALSE(QelReceiver::find({internet}, "tcp:rotate.aprs2.net"));
  EXPECT_TRUE(QelReceiver::placeholder().isPlaceholder());
  EXPECT_TRUE(QelReceiver::placeholder().configs.empty());
}

TEST(WorldReceivers, DraftsStartNewOrFromAReceiver) {
  const auto fresh = QelReceiverDraft::initial();
  ASSERT_EQ(fresh.feeds.size(), 10u);
  for (const auto& [feed, entry] : fresh.feeds) {
    const bool onByDefault = feed == QelFeed::adsb || feed == QelFeed::remoteId || feed == QelFeed::aprs ||
                             feed == QelFeed::gps;
    EXPECT_EQ(entry.isOn, onByDefault) << qelToString(feed);
    EXPECT_EQ(entry.port, QelReceiverDraft::standardPort(feed));
  }
  EXPECT_TRUE(fresh.recordsHistory);
  EXPECT_FALSE(fresh.adminPort);

  auto adsb = config(QelNetworkConfigType::adsbBle, "localhost", "Garden", 30005);
  adsb.enabled = false;
  adsb.peripheralId = QelUuid::random();
  adsb.recordsHistory = false;
  auto uat = config(QelNetworkConfigType::uatBle, "localhost");
  uat.peripheralId = adsb.peripheralId;
  uat.adminPort = 30101;
  // The ADS-B source sorts first although it is listed second, so the receiver takes its name,
  // Garden. Both sources carry the same peripheral id, which is what makes them one receiver.
  const auto receiver = QelReceiver::receivers({uat, adsb}).front();
  const auto draft = QelReceiverDraft::of(receiver, [&](const QelUuid& id) -> std::optional<std::string> {
    if (id == *adsb.peripheralId) return "Garden Bridge";
    return std::nullopt;
  });
  EXPECT_EQ(draft.name, "Garden");
  EXPECT_TRUE(draft.isBluetooth);
  EXPECT_EQ(draft.peripheralId, adsb.peripheralId);
  EXPECT_EQ(draft.peripheralName, "Garden Bridge");
  EXPECT_FALSE(draft.recordsHistory);  // one source unrecorded is enough
  // Set on the UAT source alone: the draft takes the admin port from whichever source has one, not
  // just from the first.
  EXPECT_EQ(draft.adminPort, 30101);
  // A source that is switched off keeps its port in the draft, so switching it on again does not
  // lose it.
  EXPECT_EQ(draft.feeds.at(QelFeed::adsb), (QelReceiverDraft::Entry{false, 30005}));
  EXPECT_EQ(draft.feeds.at(QelFeed::uat), (QelReceiverDraft::Entry{true, 1}));
  // Feeds the receiver has no source of are off, on their standard ports, whatever their default.
  EXPECT_EQ(draft.feeds.at(QelFeed::gps), (QelReceiverDraft::Entry{false, 10110}));
  // Without a function to look names up, the bridge's name stays unknown while the rest of the
  // draft is formed as before.
  EXPECT_EQ(QelReceiverDraft::of(receiver).peripheralName, std::nullopt);
}

TEST(WorldReceivers, ADraftCanBeSavedWithAFeedOnAndAWayToTheBox) {
  // Starts each case from the initial draft, which already has four feeds on, so a case changes
  // just what it is about. The first case changes nothing and fails for want of a host.
  const auto with = [](auto change) {
    auto draft = QelReceiverDraft::initial();
    change(draft);
    return draft;
  };
  const QelUuid bridge = QelUuid::random();
  const struct {
    const char* name;
    QelReceiverDraft draft;
    bool canSave;
  } cases[] = {
      {"no host", with([](auto&) {}), false},
      {"blank host", with([](auto& d) { d.host = " \t "; }), false},
      {"host with blanks", with([](auto& d) { d.host = " pi.local "; }), true},
      {"every feed off", with([](auto& d) {
         d.host = "pi.local";
         // Every feed has to be switched off, as a single one left on would be enough to save.
         for (auto& [feed, entry] : d.feeds) entry.isOn = false;
       }), false},
      {"Bluetooth without a bridge", with([](auto& d) {
         // The host is filled in on purpose: for a Bluetooth receiver it does not make up for a
         // missing bridge.
         d.isBluetooth = true;
         d.host = "pi.local";
       }), false},
      {"Bluetooth with a bridge", with([&](auto& d) {
         // The reverse case: the host stays empty, and the bridge alone is enough.
         d.isBluetooth = true;
         d.peripheralId = bridge;
       }), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.draft.canSave(), c.canSave) << c.name;
}

TEST(WorldReceivers, SwitchedOnFeedsNeedATcpPort) {
  auto draft = QelReceiverDraft::initial();
  // Values on both sides of the limits: 0 and 65536 are just outside and reported, 65535 is the
  // highest port accepted. AIS is off in the initial draft, so its -5 goes unmentioned.
  draft.feeds[QelFeed::adsb].port = 0;
  draft.feeds[QelFeed::aprs].port = 65536;
  draft.feeds[QelFeed::gps].port = 65535;
  draft.feeds[QelFeed::ais].port = -5;  // off: not read from
  EXPECT_EQ(draft.portProblems(), (std::vector<std::string>{"The ADS-B port must be from 1 to 65535.",
                                                            "The APRS port must be from 1 to 65535."}));
  // The lowest port accepted. APRS still holds 65536, but once it is switched off its port is no
  // longer checked.
  draft.feeds[QelFeed::adsb].port = 1;
  draft.feeds[QelFeed::aprs].isOn = false;
  EXPECT_TRUE(draft.portProblems().empty());
}

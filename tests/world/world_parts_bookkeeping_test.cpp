/*
 * Checks the small rules the world uses to keep its records of sources: which table entries
 * survive a change of configuration, which text explains an unavailable source, how source names
 * are read and written, and which application version is reported. They are plain functions, so
 * each test passes values in and compares the result without building a world.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "tests/world/world_parts_fixtures.h"
#include "world/source_bookkeeping.h"
#include "world/source_names.h"

namespace {

using namespace world_parts_fixtures;
namespace Bookkeeping = QelSourceBookkeeping;

TEST(WorldPartsBookkeepingTest, PruningKeepsConfiguredOrRunningSources) {
  const auto running = source(QelNetworkConfigType::remoteIdTcp);
  // The last argument switches the source off, so it is configured but not active.
  const auto disabled = source(QelNetworkConfigType::remoteIdTcp, std::nullopt, false);
  const auto internet = source(QelNetworkConfigType::aprsIs);
  // Belongs to no configuration, like the identifier of a source the user has deleted.
  const QelUuid removed = QelUuid::random();
  const std::vector<QelNetworkConfig> configs = {running, disabled, internet};

  std::unordered_map<QelUuid, std::string> table = {
      {running.id, "running"}, {disabled.id, "disabled"}, {internet.id, "internet"}, {removed, "removed"}};

  // pruned() returns a new table and leaves its input as it was, so the same four entries serve
  // the next two checks as well. By configuration, only the deleted source goes.
  const auto configured = Bookkeeping::pruned(table, Bookkeeping::configuredIds(configs));
  EXPECT_EQ(configured.size(), 3u);
  EXPECT_FALSE(configured.contains(removed));

  // By activity the disabled source goes too, which leaves two of the four.
  const auto active = Bookkeeping::pruned(table, Bookkeeping::activeIds(configs, true));
  EXPECT_EQ(active.size(), 2u);
  EXPECT_TRUE(active.contains(running.id));
  EXPECT_TRUE(active.contains(internet.id));

  // With internet sources switched off, the enabled APRS-IS source no longer counts as active, and
  // one entry remains.
  const auto internetOff = Bookkeeping::pruned(table, Bookkeeping::activeIds(configs, false));
  EXPECT_EQ(internetOff.size(), 1u);
  EXPECT_TRUE(internetOff.contains(running.id));

  // Every key kept: the contents stay; an empty table stays empty.
  const auto all = Bookkeeping::pruned(configured, Bookkeeping::configuredIds(configs));
  EXPECT_EQ(all, configured);
  EXPECT_TRUE(Bookkeeping::pruned(std::unordered_map<QelUuid, int>{}, Bookkeeping::configuredIds(configs)).empty());
}

TEST(WorldPartsBookkeepingTest, UnavailableReasons) {
  auto ogn = source(QelNetworkConfigType::ognAprs);
  ogn.port = 10152;
  // Copied from the source above, so the two differ in nothing but the port and the different
  // texts can only come from that.
  auto ognFiltered = ogn;
  ognFiltered.port = 14580;
  auto bleWithoutDevice = source(QelNetworkConfigType::adsbBle);
  auto bleWithDevice = bleWithoutDevice;
  bleWithDevice.peripheralId = QelUuid::random();

  struct Case {
    QelNetworkConfig config;
    std::string reason;
  };
  const Case cases[] = {
      {ogn, "Port 10152 is OGN's unfiltered full feed; Tolvane reads the filtered port, 14580."},
      {bleWithoutDevice, "Choose a Bluetooth device for this source."},
      {source(QelNetworkConfigType::sondeBle), "Choose a Bluetooth device for this source."},
      // Every other source, whatever its feed, hears the same text.
      {bleWithDevice, "Choose a Bluetooth device for this source."},
      {source(QelNetworkConfigType::aprsTcp), "Choose a Bluetooth device for this source."},
      {source(QelNetworkConfigType::acarsTcp), "Choose a Bluetooth device for this source."},
      {source(QelNetworkConfigType::remoteIdLocal), "Choose a Bluetooth device for this source."},
      {source(QelNetworkConfigType::aisInternet), "Choose a Bluetooth device for this source."},
      {ognFiltered, "Choose a Bluetooth device for this source."},
  };
  for (const Case& c : cases) EXPECT_EQ(Bookkeeping::unavailableReason(c.config), c.reason);
}

TEST(WorldPartsBookkeepingTest, SourceNamesParseExactly) {
  // Goes through every name, so a new one that can be written but not read back fails here.
  for (const auto name : kQelWorldSourceNameAllCases)
    EXPECT_EQ(qelWorldSourceNameFromRawValue(qelWorldSourceNameRawValue(name)), name);
  EXPECT_EQ(qelWorldSourceNameFromRawValue("rid"), QelWorldSourceName::rid);
  // Matching is exact: capitals, surrounding spaces and the empty text are refused, with no
  // trimming or case folding.
  for (const char* text : {"ADSB", " adsb", "adsb ", "fisb", "remoteId", "gps", ""})
    EXPECT_FALSE(qelWorldSourceNameFromRawValue(text)) << text;
  EXPECT_EQ(qelWorldSourceNameRawValue(QelWorldSourceName::ogn), "ogn");
}

TEST(WorldPartsBookkeepingTest, ApplicationVersion) {
  EXPECT_EQ(qelApplicationVersion(QVariant()), "1.0");
  // A QVariant holding 2.5 could be converted to text, yet it gives the fallback "1.0" like an
  // empty one: the value has to be a string already.
  EXPECT_EQ(qelApplicationVersion(QVariant(2.5)), "1.0");
  EXPECT_EQ(qelApplicationVersion(QVariant(QStringLiteral("3.1.4"))), "3.1.4");
}

}  // namespace

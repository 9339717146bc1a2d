// Source edits and their commit, the Sources window's summary, and the internet sources' request
// builders and figures.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/world_fixtures.h"

namespace {

// Checks how a change to a source travels from an edit to the world's configs, and from a reader's
// report to the texts shown for that source. The tests on this fixture share the set-up of one
// fresh world: they act through sourceEdits(), setNetworkConfigs() or reports(), then read back
// networkConfigs(), sourceSupervisor() and sourceStatuses(). The summary and request tests need no
// world, since they pass plain values to functions and builders. Signals are counted by lambdas
// connected after the set-up steps, so earlier changes do not enter the counts.
class WorldCoreSources : public ::testing::Test, public QelWorldFixture {
 protected:
  WorldCoreSources() { makeWorld(); }
};

// Sources that are off do not lower the connected line: {2, 0, 0, 0, 1} reads "Connected", not "2
// of 3 connected".
TEST(WorldCoreSummary, CountsGiveTheirTextsAndColours) {
  const struct {
    // The positions are connected, connecting, not connected, paused and off. The detail text
    // keeps that order and leaves out the zeros, so {0, 2, 0, 1, 0} gives "2 connecting" and "1
    // paused".
    QelSourceCounts counts;
    const char* line;
    const char* title;
    const char* detail;
    const char* dark;
  } cases[] = {
      {{1, 0, 1, 0, 0}, "1 of 2 connected", "Some Sources Need Attention",
       "1 connected \u00B7 1 not connected", "#FF9F43"},
      {{0, 0, 0, 0, 3}, "Off", "No Sources On", "3 off", "#8B96A6"},
      {{2, 0, 0, 0, 1}, "Connected", "All Sources Connected", "2 connected \u00B7 1 off", "#45D483"},
      {{0, 1, 2, 0, 0}, "Not connected", "Nothing Connected", "1 connecting \u00B7 2 not connected",
       "#FF6B6B"},
      {{0, 2, 0, 1, 0}, "Connecting\u2026", "Connecting\u2026", "2 connecting \u00B7 1 paused", "#FF9F43"},
      {{1, 1, 0, 0, 0}, "1 of 2 connected", "Some Sources Connecting", "1 connected \u00B7 1 connecting",
       "#FF9F43"},
      {{0, 0, 0, 2, 0}, "Paused", "Some Sources Paused", "2 paused", "#FF9F43"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qelConnectionCountText(c.counts), c.line);
    EXPECT_EQ(qelSourcesSummaryTitle(c.counts), c.title);
    EXPECT_EQ(qelSourcesSummaryDetail(c.counts), c.detail);
    EXPECT_EQ(qelSourcesSummaryColor(c.counts).dark, c.dark);
  }
  // With nothing to count the detail is empty text rather than a row of zeros.
  EXPECT_EQ(qelSourcesSummaryDetail({}), "");
  // The table compares dark colours alone; this is the light counterpart of its "Off" row.
  EXPECT_EQ(qelSourcesSummaryColor({0, 0, 0, 0, 3}).light, "#8A94A1");
}

TEST_F(WorldCoreSources, EditsCommitOnlyWhenTheyMatchAndStatusFollowsTheInternetSwitch) {
  auto aprsIs = source(QelNetworkConfigType::aprsIs, "APRS-IS", 14580);
  auto adsb = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
  world->sourceEdits().saveSource(aprsIs);
  world->sourceEdits().saveSource(adsb);
  // The local copy keeps its id, so saving it again replaces the entry at index 1 instead of
  // adding a third.
  adsb.name = "Renamed";
  world->sourceEdits().saveSource(adsb);
  ASSERT_EQ(world->networkConfigs().size(), 2u);
  EXPECT_EQ(world->networkConfigs()[1].name, "Renamed");

  // Connected after the three saves, so the count starts from a settled list.
  int commits = 0;
  QObject::connect(world.get(), &QelWorld::networkConfigsChanged, [&] { ++commits; });
  // A random id matches no source. Both edits must then leave the configs alone and emit no
  // signal, which the zero below proves.
  world->sourceEdits().setSourceEnabled(QelUuid::random(), false);
  world->sourceEdits().setRecordsHistory(false, {QelUuid::random()});
  EXPECT_EQ(commits, 0);
  world->sourceEdits().setRecordsHistory(false, {adsb.id});
  EXPECT_EQ(world->networkConfigs()[1].recordsHistory, false);

  // The switch reaches only the source that needs the internet: APRS-IS goes off, while the ADS-B
  // box still reads as connecting. The history is told of the switch as well.
  world->setInternetSourcesEnabled(false);
  EXPECT_FALSE(world->sourceSupervisor().isSourceActive(aprsIs));
  EXPECT_EQ(world->sourceSupervisor().statusOfSource(aprsIs), QelSourceStatus::off());
  EXPECT_EQ(world->sourceSupervisor().statusOfSource(adsb), QelSourceStatus::connecting());
  EXPECT_FALSE(history->internetSourcesOn());

  world->sourceEdits().removeSources({aprsIs.id});
  ASSERT_EQ(world->networkConfigs().size(), 1u);
  EXPECT_EQ(world->networkConfigs()[0].id, adsb.id);
}

// A draft becomes one config per feed that is on, and the returned key is what a later edit uses
// to name the same receiver.
TEST_F(WorldCoreSources, ANewBluetoothReceiverDraftMakesItsFeedsAndAnswersItsKey) {
  QelReceiverDraft draft;
  draft.name = "Kitchen";
  draft.isBluetooth = true;
  // A Bluetooth receiver is reached by its peripheral id, so this host is replaced by "localhost"
  // and the admin port below is dropped.
  draft.host = "ignored";
  draft.peripheralId = QelUuid::random();
  draft.adminPort = 30100;
  // Every feed gets its own port, 1000 plus its enum value, even when it is off. A config's port
  // therefore shows which feed it was made from.
  for (const QelFeed feed : kQelFeedAllCases)
    draft.feeds[feed] = {feed == QelFeed::adsb || feed == QelFeed::aprs, 1000 + int64_t(feed)};
  // Without an existing receiver the draft makes new configs; passing one, as further down, edits
  // that receiver's configs.
  const auto key = world->sourceEdits().applyReceiverDraft(draft, std::nullopt);
  EXPECT_EQ(key, "ble:" + draft.peripheralId->text());
  const auto configs = world->networkConfigs();
  ASSERT_EQ(configs.size(), 2u);
  EXPECT_EQ(configs[0].type, QelNetworkConfigType::adsbBle);
  EXPECT_EQ(configs[1].type, QelNetworkConfigType::aprsBle);
  for (const auto& config : configs) {
    EXPECT_EQ(config.host, "localhost");
    EXPECT_EQ(config.peripheralId, draft.peripheralId);
    EXPECT_FALSE(config.adminPort);
    EXPECT_TRUE(config.enabled);
  }

  // The receiver's page turns ADS-B off and UAT on: ADS-B stays, disabled; UAT is made.
  QelReceiver receiver{*key, "Kitchen", true, configs, false};
  // Only the draft changes here. The receiver still holds the configs as they were, and the edit
  // works out the difference between the two.
  draft.feeds[QelFeed::adsb].isOn = false;
  draft.feeds[QelFeed::uat].isOn = true;
  world->sourceEdits().applyReceiverDraft(draft, receiver);
  const auto edited = world->networkConfigs();
  // Switching a feed off keeps its config and its place, so ADS-B remains at index 0 and the new
  // UAT config is added at index 2.
  ASSERT_EQ(edited.size(), 3u);
  EXPECT_FALSE(edited[0].enabled);
  EXPECT_EQ(edited[2].type, QelNetworkConfigType::uatBle);
  EXPECT_EQ(edited[2].port, 1000 + int64_t(QelFeed::uat));

  // The set-up guide: an enabled feed is not switched on again, a disabled one is.
  receiver.configs = edited;
  // The result lists the feeds that were switched on. APRS is already enabled and is left out,
  // although a port is offered for it.
  EXPECT_EQ(world->sourceEdits().enableReceiverFeeds({{QelFeed::aprs, 8001}, {QelFeed::adsb, 30047}}, receiver),
            std::vector<QelFeed>{QelFeed::adsb});
  EXPECT_TRUE(world->networkConfigs()[0].enabled);
  // For a local receiver the same call enables nothing, so the list comes back empty.
  receiver.isLocal = true;
  EXPECT_TRUE(world->sourceEdits().enableReceiverFeeds({{QelFeed::gps, 10110}}, receiver).empty());
}

// A builder returns either a request or the reason there is none, so isReady() is asserted before
// request() is dereferenced.
TEST(WorldCoreRequests, BuildersWaitWithTheirTextsUntilARequestCanBeMade) {
  QelInternetConditions conditions;
  auto options = QelInternetOptions::defaults(QelInternetFeed::adsbJson);
  // Centring on the user's own location makes the request depend on the conditions, which hold no
  // location until setMyLocation() is called.
  options.centre = QelInternetOptions::Centre::myLocation();
  EXPECT_EQ(QelReaderFactory::adsbJsonRequest(options, conditions).reason(), "Waiting for your location");
  conditions.setMyLocation(QelLocation{52.5, 13.4});
  const auto ready = QelReaderFactory::adsbJsonRequest(options, conditions);
  ASSERT_TRUE(ready.isReady());
  EXPECT_EQ(ready.request()->url().scheme(), QStringLiteral("https"));
  EXPECT_EQ(ready.request()->rawHeader("Accept"), QByteArray("application/json"));
  options.service = "custom";
  options.url = "http://example.com/{lat}/{lon}/{radius}";
  EXPECT_EQ(QelReaderFactory::adsbJsonRequest(options, conditions).reason(), "Check the source's URL");

  // Plain http and an address without a scheme end in the same text.
  EXPECT_EQ(QelReaderFactory::gtfsRealtimeRequest("http://example.com/feed").reason(), "Check the feed's URL");
  EXPECT_EQ(QelReaderFactory::gtfsRealtimeRequest("feed").reason(), "Check the feed's URL");
  // The spaces in front and the tab behind are trimmed before the URL is judged, as the clean URL
  // below shows.
  const auto feed = QelReaderFactory::gtfsRealtimeRequest("  https://example.com/vehicles.pb\t");
  ASSERT_TRUE(feed.isReady());
  EXPECT_EQ(feed.request()->url().toString(), QStringLiteral("https://example.com/vehicles.pb"));
  EXPECT_EQ(feed.request()->rawHeader("Accept"),
            QByteArray("application/x-protobuf, application/octet-stream"));
}

// Reports name both the source and the reader build they come from, so a late report from a
// replaced reader cannot alter the current figures.
TEST_F(WorldCoreSources, InternetFiguresFollowTheCurrentReader) {
  auto api = source(QelNetworkConfigType::adsbJson, "API", 443);
  world->setNetworkConfigs({api});
  world->updateConnections();
  settle();
  // The reader must exist before its instance can be read, because at() throws for a missing key.
  ASSERT_TRUE(world->sourceSupervisor().readers().contains(api.id));
  const QelUuid instance = world->sourceSupervisor().readers().at(api.id).instance;

  struct Case {
    int64_t aircraft, leftOut;
    const char* text;
  };
  // The left-out part appears only when it is above zero, and it is not subtracted from the
  // aircraft count.
  for (const Case& c : {Case{0, 0, "0 aircraft"}, Case{1, 0, "1 aircraft"}, Case{2, 0, "2 aircraft"},
                        Case{170000, 160000, "170000 aircraft \u00B7 160000 left out"}}) {
    QelAdsbJsonDocument document;
    document.aircraft = c.aircraft;
    document.leftOut = c.leftOut;
    world->reports().applyAdsbDocument(document, api.id, instance);
    EXPECT_EQ(world->sourceStatuses().internetSources().at(api.id).summary, c.text);
  }
  // 500 bytes over 5 seconds make 100 bytes per second. The total stays at 500 rather than 1500
  // because the next two calls do not count.
  world->reports().countInternetBytes(500, 5, api.id, instance);
  world->reports().countInternetBytes(500, 0, api.id, instance);  // no interval: ignored
  world->reports().countInternetBytes(500, 5, api.id, QelUuid::random());  // another build: ignored
  EXPECT_EQ(world->sourceStatuses().internetSources().at(api.id).bytesReceived, 500);
  EXPECT_EQ(world->sourceStatuses().internetSources().at(api.id).bytesPerSecond, 100.0);

  int notices = 0;
  QObject::connect(world.get(), &QelWorld::internetSourcesChanged, [&] { ++notices; });
  QelPollState budget;
  budget.requests = 3;
  world->reports().applyPollBudget(budget, api.id, instance);
  // An identical budget changes nothing, so one notice is expected for two calls.
  world->reports().applyPollBudget(budget, api.id, instance);
  EXPECT_EQ(notices, 1);
  // An empty server name is stored as no server at all, while the verified flag is still kept.
  world->sourceSupervisor().statuses().applyLogin("", true, api.id, instance);
  EXPECT_FALSE(world->sourceStatuses().internetSources().at(api.id).server);
  EXPECT_EQ(world->sourceStatuses().internetSources().at(api.id).verified, true);
  world->sourceSupervisor().statuses().applyLoginRefused("bad passcode", api.id, instance);
  EXPECT_EQ(world->sourceStatuses().status().at(api.id), QelSourceStatus::unavailable("Login refused \u00B7 bad passcode"));
  // Vehicles have a singular and a plural, unlike aircraft, and each new report replaces the
  // summary before it.
  world->reports().applyGtfsFeed(1, 0, api.id, instance);
  EXPECT_EQ(world->sourceStatuses().internetSources().at(api.id).summary, "1 vehicle");
  world->reports().applyGtfsFeed(3, 0, api.id, instance);
  EXPECT_EQ(world->sourceStatuses().internetSources().at(api.id).summary, "3 vehicles");
  world->reports().applyGtfsFeed(10000, 89999, api.id, instance);
  EXPECT_EQ(world->sourceStatuses().internetSources().at(api.id).summary, "10000 vehicles \u00B7 89999 left out");
}

}  // namespace

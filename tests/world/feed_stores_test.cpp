// The world's FIS-B and datalink stores on their own: what filing hands to the tracks, the history
// and the deferred tasks, which aircraft may claim waiting messages, and what clearing keeps.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/world/world_parts_fixtures.h"
#include "world/datalink_feed_store.h"
#include "world/fisb_feed_store.h"

namespace feed_stores_test {

using namespace world_parts_fixtures;

// Filing changes the working storage at once, while readers see the last published copy until
// publish() runs. The test decides when that is, because its schedulePublish only counts.
TEST(FisbFeedStoreTest, UplinksWaitForThePublicationAndClearingPublishesAFreshStore) {
  int requests = 0;
  int changes = 0;
  QelFisbFeedStore::Environment environment;
  environment.schedulePublish = [&] { ++requests; };
  environment.changed = [&] { ++changes; };
  QelFisbFeedStore store(environment);

  QelUatUplink first, second;
  first.received = QelDate{10};
  first.bytesUsed = 3;
  second.received = QelDate{11};
  second.bytesUsed = 1;
  store.ingest(first, QelUuid::random());
  store.ingest(second, QelUuid::random());
  // Each uplink makes its own request; merging them is left to whoever does the scheduling.
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(store.storage().uplinkCount, 2);
  EXPECT_EQ(store.published()->uplinkCount, 0);
  const auto before = store.published();
  store.publish();
  EXPECT_EQ(store.published()->uplinkCount, 2);
  EXPECT_EQ(before->uplinkCount, 0);  // a view holding the old copy keeps it
  EXPECT_EQ(store.revision(), 1u);

  store.clear();
  // clear() publishes by itself, with no call of publish(). The revision inside the fresh store
  // and the feed store's own count are separate numbers: the count goes on from 1 to 2.
  EXPECT_EQ(store.storage().uplinkCount, 0);
  EXPECT_EQ(store.published()->revision, 1u);
  EXPECT_EQ(store.revision(), 2u);
  // One change from publish() and one from clear(); filing the two uplinks reported none.
  EXPECT_EQ(changes, 2);
}

// Stands in for the world around the store with callbacks that write to one shared log, so a test
// can check both what was handed on and in which order.
class DatalinkFeedStoreTest : public testing::Test {
 protected:
  DatalinkFeedStoreTest() {
    vdl2 = source(QelNetworkConfigType::vdl2Tcp);
    QelDatalinkFeedStore::Environment environment;
    // Only EIN12 can be traced to an address. BAW12, used below, gets no answer, so its message
    // stays unmatched until an aircraft claims it.
    environment.aircraftSender = [](const std::string& callsign) -> std::optional<std::string> {
      if (callsign == "EIN12") return std::string("4CA7B5");
      return std::nullopt;
    };
    environment.applySummary = [this](const QelDatalinkSummary&, const std::string& sender) {
      log.push_back("summary " + sender);
    };
    environment.ingest = [this](const QelWaypoint& waypoint, QelWorldSourceName name,
                                const QelNetworkConfig&) {
      log.push_back("ingest " + waypoint.sender + " as " +
                    std::string(qelWorldSourceNameRawValue(name)));
    };
    environment.addEvent = [this](QelHistoryEvent) { log.push_back("event"); };
    environment.attach = [this](std::vector<QelUuid> messages, std::string sender) {
      log.push_back("attach " + std::to_string(messages.size()) + " to " + sender);
    };
    // Publishing and saving are only counted, so nothing is published or written behind a test's
    // back.
    environment.schedulePublish = [this] { ++publications; };
    environment.scheduleSave = [this] { ++saves; };
    store = std::make_unique<QelDatalinkFeedStore>(environment, std::nullopt);
  }

  // With an address the message can be filed under its aircraft directly; with a flight alone it
  // depends on the callsign and may have to wait.
  QelDatalinkMessage message(std::optional<std::string> address,
                             std::optional<std::string> flight) {
    QelDatalinkMessage m;
    m.received = QelDate{1000};
    m.link = QelDatalinkMessage::Link::vdl2;
    m.frameAddress = std::move(address);
    m.flight = std::move(flight);
    m.label = "H1";
    return m;
  }

  QelTrack aircraft(const std::string& key, std::optional<std::string> callsign) {
    QelTrack made = track(key, "adsb", QelUuid::random(), 1000);
    made.callsign = std::move(callsign);
    return made;
  }

  QelNetworkConfig vdl2;
  std::vector<std::string> log;
  int publications = 0;
  int saves = 0;
  // Declared last so that it is destroyed first, while the log and the counters its callbacks
  // write to still exist.
  std::unique_ptr<QelDatalinkFeedStore> store;
};

TEST_F(DatalinkFeedStoreTest, FilingHandsTheSummaryTheAdscPositionAndTheEventOn) {
  auto filed = message("4CA7B5", std::nullopt);
  filed.registration = "EI-ABC";
  QelAdscReport adsc;
  adsc.latitude = 53.0;
  adsc.longitude = -6.0;
  filed.adsc = adsc;
  store->file(filed, vdl2);
  EXPECT_EQ(log, (std::vector<std::string>{"summary 4CA7B5", "ingest 4CA7B5 as vdl2", "event"}));
  EXPECT_EQ(store->store().byAircraft.at("4CA7B5").front()->configId, vdl2.id);
  // The registration is learned without its hyphen, so look it up as EIABC.
  EXPECT_EQ(store->learnedRegistrations().count("EIABC"), 1u);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(publications, 1);
  ASSERT_EQ(store->messages("4CA7B5").size(), 1u);

  // A new aircraft track takes the summary waiting for its address; another kind does not.
  QelTrack heard = aircraft("4CA7B5", std::nullopt);
  // The track is passed in and filled in place. The applySummary callback above only logs, so no
  // track has received this summary yet.
  store->takeWaitingSummary("4CA7B5", heard);
  ASSERT_TRUE(heard.aircraft && heard.aircraft->datalink);
  QelTrack ship = track("4CA7B5", "ais", QelUuid::random(), 1000);
  store->takeWaitingSummary("4CA7B5", ship);
  EXPECT_FALSE(ship.aircraft);
}

TEST_F(DatalinkFeedStoreTest, OnlyAReceiverAircraftWithANewCallsignClaimsWaitingMessages) {
  store->file(message(std::nullopt, "BAW12"), vdl2);
  ASSERT_EQ(store->store().unmatched.size(), 1u);
  // Drops what filing logged, so the empty log after the loop speaks for the refused claims alone.
  log.clear();

  struct Case {
    const char* what;
    std::string key;
    std::optional<std::string> previousCallsign;
  };
  // Each case breaks one condition: the key has a suffix after the address, isn't made of hex
  // digits, or belongs to an aircraft that already had this callsign.
  const Case refused[] = {{"internet key", "400ABC@net", std::nullopt},
                          {"not an ICAO address", "N0CALL", std::nullopt},
                          {"callsign heard before", "400ABC", "BAW12"}};
  for (const auto& c : refused) {
    std::optional<QelTrack> previous;
    if (c.previousCallsign) previous = aircraft(c.key, c.previousCallsign);
    store->claimByCallsign(c.key, aircraft(c.key, "BAW12"), previous);
    EXPECT_EQ(store->store().unmatched.size(), 1u) << c.what;
  }
  EXPECT_TRUE(log.empty());

  // This aircraft was known before but had no callsign, so BAW12 is new to it and the waiting
  // message is claimed.
  store->claimByCallsign("400ABC", aircraft("400ABC", "BAW12"), aircraft("400ABC", std::nullopt));
  EXPECT_TRUE(store->store().unmatched.empty());
  EXPECT_EQ(log, (std::vector<std::string>{"summary 400ABC", "attach 1 to 400ABC"}));

  auto named = message("4CA7B5", std::nullopt);
  named.registration = "EI-ABC";
  store->file(named, vdl2);
  store->countUnreadable(vdl2.id);
  // Read after the filing above, so that the comparison below measures clear() alone, which must
  // add exactly one.
  const auto revision = store->revision();
  store->clear();
  EXPECT_TRUE(store->store().byAircraft.empty());
  EXPECT_TRUE(store->store().unreadable.empty());
  // Learned registrations outlive clear(), unlike the messages and the unreadable counts.
  EXPECT_EQ(store->learnedRegistrations().count("EIABC"), 1u);
  EXPECT_EQ(store->revision(), revision + 1);
}

}  // namespace feed_stores_test

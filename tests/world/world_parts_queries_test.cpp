/*
 * Checks the questions asked of the track table and the source list, the filing of APRS messages,
 * and the context object that joins them for one track. The queries are plain functions over
 * tables the tests fill by hand. Message lists take each message through file(), which either
 * stores it and raises the revision or drops it as a repeat. The last test puts table, message
 * lists, publication and configs behind one context and checks that each answer comes from the
 * right place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/records/glider.h"
#include "tests/world/world_parts_fixtures.h"
#include "world/aprs_message_lists.h"
#include "world/track_context.h"
#include "world/world_queries.h"

namespace {

using namespace world_parts_fixtures;
namespace Queries = QelWorldQueries;

TEST(WorldPartsQueriesTest, SourceQuestions) {
  auto local = QelNetworkConfig::localSource("This Device");
  EXPECT_FALSE(Queries::hasSources({}));
  EXPECT_FALSE(Queries::hasSources({local}));
  // The local source starts switched off and counts only once enabled. A remote source counts even
  // while disabled, and the datalink and internet questions below treat disabled sources the same
  // way.
  local.enabled = true;
  EXPECT_TRUE(Queries::hasSources({local}));
  EXPECT_TRUE(Queries::hasSources({source(QelNetworkConfigType::adsbTcp, std::nullopt, false)}));

  EXPECT_TRUE(Queries::hasDatalinkSources({source(QelNetworkConfigType::vdl2Ble, std::nullopt, false)}));
  EXPECT_FALSE(Queries::hasDatalinkSources({source(QelNetworkConfigType::adsbTcp)}));
  EXPECT_TRUE(Queries::hasInternetSources({source(QelNetworkConfigType::gtfsRealtime, std::nullopt, false)}));
  EXPECT_FALSE(Queries::hasInternetSources({source(QelNetworkConfigType::aisTcp)}));

  EXPECT_EQ(Queries::unreadableDatalinkLines({{QelUuid::random(), 3}, {QelUuid::random(), 4}}), 7);
}

TEST(WorldPartsQueriesTest, TrackAndConfigLookUps) {
  const auto config = source(QelNetworkConfigType::adsbTcp);
  QelTrackTable tracks;
  put(tracks, track("ABC123", "adsb", config.id, 1));
  put(tracks, track("GLIDER", "ogn", config.id, 1));
  tracks.insert_or_assign("DEF456", qelMakeTrackRef(track("DEF456", "ogn", config.id, 1)));

  // The key asked for is lower case while the table's is upper case, so the lookup has to fold it.
  ASSERT_TRUE(Queries::trackForKey(tracks, "abc123"));
  EXPECT_EQ(Queries::trackForKey(tracks, "abc123")->sender, "ABC123");
  EXPECT_FALSE(Queries::trackForKey(tracks, "def456"));  // a glider under that key
  EXPECT_FALSE(Queries::trackForKey(tracks, "nothing"));

  EXPECT_EQ(Queries::configFor(*tracks.at("ABC123"), {config})->id, config.id);
  // The answer is empty both when the list lacks the track's config id and when the track carries
  // none.
  EXPECT_FALSE(Queries::configFor(*tracks.at("ABC123"), {}));
  EXPECT_FALSE(Queries::configFor(track("X", "adsb", std::nullopt, 1), {config}));
}

TEST(WorldPartsQueriesTest, RelatedTracksByIdentityKeys) {
  const QelUuid id = QelUuid::random();
  QelTrackTable tracks;
  put(tracks, track("4B1234", "adsb", id, 1));
  put(tracks, track(QelTrack::internetSender("4B1234"), "adsb", id, 2, QelTrackOrigin::internet));
  put(tracks, track("ICA4B1234", "ogn", id, 3, QelTrackOrigin::internet));
  // Filed under an aircraft key but of another kind: not the same target.
  put(tracks, track("FLR4B1234", "aprs", id, 4));
  // The index gives senders by address and says nothing about their kind. FLR4B1234 is in it, but
  // is left out of the result because its track comes from aprs.
  QelOgnSendersByAddress ogn = {{"4B1234", {"ICA4B1234", "FLR4B1234"}}};

  std::vector<std::string> related;
  for (const auto& found : Queries::relatedTracks(*tracks.at("4B1234"), tracks, ogn))
    related.push_back(found->sender);
  EXPECT_EQ(related, (std::vector<std::string>{"4B1234@net", "ICA4B1234"}));

  // Without an ICAO address the track's own keys are still looked up.
  QelTrackTable vessels;
  put(vessels, track("257000000", "ais", id, 1));
  put(vessels, track(QelTrack::internetSender("257000000"), "ais", id, 2, QelTrackOrigin::internet));
  // The index is empty here, so the one hit is the @net copy, found through the sender itself.
  EXPECT_EQ(Queries::relatedTracks(*vessels.at("257000000"), vessels, {}).size(), 1u);
}

TEST(WorldPartsQueriesTest, FlightMatcherPrefersLiveTracks) {
  const QelUuid id = QelUuid::random();
  auto aircraft = [&](std::string sender, std::string callsign, double updated, bool expired,
                      std::string source = "adsb") {
    QelTrack t = track(std::move(sender), std::move(source), id, 0);
    t.callsign = std::move(callsign);
    t.updated = updated;
    t.expired = expired;
    return t;
  };
  const QelDate at = QelDate::fromReferenceSeconds(10000);
  QelTrackTable tracks;
  // Case and outer spaces are ignored on both sides, so this matches SAS123. It was last updated
  // 1000 s before the query and still wins over 4B9999 at 10 s, since live tracks come before
  // expired ones.
  put(tracks, aircraft("4B1234", " sas123 ", 9000, false));
  put(tracks, aircraft("4B9999", "SAS123", 9990, true));  // fresher but expired
  // The sender has to read as a hexadecimal address of at most 32 bits. This one is not hex, and
  // the next has nine digits, which makes 36 bits.
  put(tracks, aircraft("NOTHEX", "SAS123", 9995, false));
  put(tracks, aircraft("123456789", "SAS123", 9995, false));  // more than 32 bits
  // The freshest of all, but its source is ais, so it does not count as an aircraft.
  put(tracks, aircraft("3C0001", "SAS123", 9999, false, "ais"));
  EXPECT_EQ(Queries::aircraftSender("  Sas123\t", at, tracks), "4B1234");
  EXPECT_FALSE(Queries::aircraftSender("   ", at, tracks));

  tracks.erase("4B1234");
  EXPECT_EQ(Queries::aircraftSender("SAS123", at, tracks), "4B9999");
  // The only match is expired and older than an hour.
  EXPECT_FALSE(Queries::aircraftSender("SAS123", QelDate::fromReferenceSeconds(9990 + 3601), tracks));
}

QelAprsMessage message(std::string sender, std::string addressee, std::string text, double received,
                       std::optional<std::string> number = std::nullopt,
                       QelAprsMessage::Kind kind = QelAprsMessage::Kind::message) {
  QelAprsMessage m;
  // Random for each message, so a repeat has to be recognised by its content and not by its id.
  m.id = QelUuid::random().text();
  m.kind = kind;
  m.sender = std::move(sender);
  m.addressee = std::move(addressee);
  m.text = std::move(text);
  m.number = std::move(number);
  m.received = QelDate::fromReferenceSeconds(received);
  return m;
}

TEST(WorldPartsAprsMessagesTest, RepeatsWithinTheWindowAreDropped) {
  int changes = 0;
  QelAprsMessageLists lists([&] { ++changes; });
  struct Case {
    QelAprsMessage message;
    bool filed;
  };
  // One list takes all rows, so each outcome depends on the rows filed before it. A dropped copy
  // does not restart the window: 1860 is only 660 s after the copy dropped at 1200, yet it is
  // filed because the copy on file is from 0. The BLN1 rows, which carry no number, show a shorter
  // window: 10 s is a repeat, 40 s is not.
  const Case cases[] = {
      {message("N0CALL", "W1AW", "hello", 0, "1"), true},
      {message("N0CALL", "W1AW", "hello", 1200, "1"), false},  // 20 min: repeat
      {message("N0CALL", "W1AW", "hello", -5, "1"), false},    // older copy counts too
      {message("N0CALL", "W1AW", "hello", 1860, "1"), true},   // 31 min after the first: filed
      {message("N0CALL", "BLN1", "news", 0), true},
      {message("N0CALL", "BLN1", "news", 10), false},
      {message("N0CALL", "BLN1", "news", 40), true},
      {message("N0CALL", "W1AW", "hello", 1861), true},       // no number against a number
      {message("n0call", "W1AW", "hello", 1862, "1"), true},  // call signs are not folded
  };
  int expectedChanges = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(lists.file(c.message), c.filed) << c.message.text << " " << c.message.received.sinceReference;
    if (c.filed) ++expectedChanges;
    EXPECT_EQ(changes, expectedChanges);
    EXPECT_EQ(lists.revision(), uint64_t(expectedChanges));
  }
  // Newest first, per call sign, case kept.
  const auto w1aw = lists.messages("W1AW");
  // The rows at 0, 1860, 1861 and 1862 were filed for W1AW, which gives 4. The BLN1 messages
  // belong to another addressee.
  ASSERT_EQ(w1aw.size(), 4u);
  EXPECT_EQ(w1aw.front().sender, "n0call");
  EXPECT_TRUE(lists.messages("w1aw").empty());
}

TEST(WorldPartsAprsMessagesTest, KindsDifferAndSelfMessagesAreListedOnce) {
  QelAprsMessageLists lists;
  const auto kinds = {QelAprsMessage::Kind::message, QelAprsMessage::Kind::ack};
  // The two messages differ in kind alone, so kind has to be part of the comparison; otherwise the
  // second would be dropped as a repeat.
  for (auto kind : kinds) EXPECT_TRUE(lists.file(message("A", "B", "ack", 0, "7", kind)));
  EXPECT_TRUE(lists.file(message("SELF", "SELF", "note", 0)));
  EXPECT_EQ(lists.messages("SELF").size(), 1u);
}

TEST(WorldPartsAprsMessagesTest, TheOldestGoesAtTheLimit) {
  QelAprsMessageLists lists;
  ASSERT_TRUE(lists.file(message("FIRST", "ONCE", "one", 0)));
  // Starts at 1 because FIRST already takes one place, so the lists end exactly at kLimit. The
  // numbered texts keep the messages from counting as repeats.
  for (size_t i = 1; i < QelAprsMessageLists::kLimit; ++i)
    ASSERT_TRUE(lists.file(message("S", "D", std::to_string(i), double(i))));
  EXPECT_EQ(lists.messages().size(), QelAprsMessageLists::kLimit);
  EXPECT_TRUE(lists.byCall().contains("FIRST"));
  ASSERT_TRUE(lists.file(message("S", "D", "last", 5000)));
  EXPECT_EQ(lists.messages().size(), QelAprsMessageLists::kLimit);
  // The whole list runs oldest first, unlike the list for one call sign, so text 1 is now the
  // oldest left.
  EXPECT_EQ(lists.messages().front().text, "1");
  // A call sign whose last message was pushed out loses its entry altogether instead of keeping an
  // empty list.
  EXPECT_FALSE(lists.byCall().contains("FIRST"));
  EXPECT_FALSE(lists.byCall().contains("ONCE"));
  EXPECT_EQ(lists.messages("S").size(), QelAprsMessageLists::kLimit);
}

TEST(WorldPartsTrackContextTest, WorldAnswers) {
  auto net = source(QelNetworkConfigType::adsbJson);
  auto receiver = source(QelNetworkConfigType::adsbTcp);
  QelTrackTable tracks;
  put(tracks, track("4B1234", "adsb", receiver.id, 1));
  put(tracks, track("4B1234@net", "adsb", net.id, 2, QelTrackOrigin::internet));
  put(tracks, track("GONE", "adsb", QelUuid::random(), 3));
  QelAprsMessageLists aprs;
  aprs.file(message("N0CALL", "W1AW", "one", 0));
  aprs.file(message("N0CALL", "W1AW", "two", 100));
  QelDelayQueue delays(std::make_shared<QelManualClock>(), false);
  QelTrackPublication::Environment environment;
  environment.delays = &delays;
  QelTrackPublication publication(environment);
  // Only receiver is in this filter, while the context below knows both configs. The internet
  // track is therefore in the table but not published, which tells answers taken from the
  // publication apart from those taken from the table.
  publication.apply(QelTrackPublication::build(tracks, QelTrackPublication::Filter::make({receiver}, true, true)));

  QelWorldTrackContext::Sources sources;
  sources.myLocation = [] { return QelLocation{59.9, 10.7}; };
  // The context is given plain pointers, so what they point at must outlive it; being declared
  // earlier, these objects do.
  sources.aprsMessages = &aprs;
  sources.publication = &publication;
  sources.tracks = &tracks;
  sources.configs = [&] { return std::vector<QelNetworkConfig>{net, receiver}; };
  sources.internetServer = [&](const QelUuid& id) -> std::optional<std::string> {
    if (id == net.id) return "api.example";
    return std::nullopt;
  };
  QelWorldTrackContext context(sources);

  const QelTrack& local = *tracks.at("4B1234");
  const QelTrack& internet = *tracks.at("4B1234@net");
  const QelTrack& gone = *tracks.at("GONE");
  EXPECT_TRUE(context.isLive());
  EXPECT_EQ(context.myLocation()->latitude, 59.9);
  EXPECT_EQ(context.aprsMessages("N0CALL").front().text, "two");
  EXPECT_EQ(context.aprsMessagesRevision(), 2u);
  EXPECT_EQ(context.currentTracksRevision(), 1u);
  EXPECT_TRUE(context.hasPublishedTrack(local));
  EXPECT_FALSE(context.hasPublishedTrack(internet));  // its source is not visible here
  EXPECT_EQ(context.sourceName(local), receiver.name);
  EXPECT_FALSE(context.sourceName(gone));
  EXPECT_FALSE(context.attribution(gone));
  EXPECT_FALSE(context.attribution(local));
  // No stored options: the feed's defaults give the built-in service's credit.
  EXPECT_TRUE(context.attribution(internet));
  EXPECT_EQ(context.internetServer(internet), "api.example");
  EXPECT_FALSE(context.internetServer(local));
  // The relative is 4B1234@net. It is found in the table, so it need not be published.
  EXPECT_EQ(context.relatedTracks(local).size(), 1u);
  EXPECT_TRUE(context.datalinkMessages("4b1234").empty());
}

}  // namespace

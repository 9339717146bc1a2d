// Filing datalink messages under their aircraft, the waiting list and its claims, pruning and the
// learned registrations.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/records/datalink_store.h"

namespace datalink_store_test {

// Times are seconds from the reference date. Leaving out the other three arguments gives a message
// that names no aircraft, which the store files as ground traffic.
QelDatalinkMessage message(double at, std::optional<std::string> registration = std::nullopt,
                           std::optional<std::string> frameAddress = std::nullopt,
                           std::optional<std::string> flight = std::nullopt) {
  QelDatalinkMessage m;
  m.received = QelDate{at};
  m.registration = std::move(registration);
  // A frame address comes from the aircraft's end of a VDL2 frame, as the decoder reads it.
  if (frameAddress) {
    m.link = QelDatalinkMessage::Link::vdl2;
    m.source = QelDatalinkMessage::AvlcAddress{*frameAddress, "Aircraft", std::nullopt};
  }
  // This move has to come after the block above, which still reads the address.
  m.frameAddress = std::move(frameAddress);
  m.flight = std::move(flight);
  return m;
}

// Knows no callsign, so a message filed with it can be matched by address or registration but not
// by flight.
const QelDatalinkStore::CallsignLookup noLookup = [](const std::string&) {
  return std::optional<std::string>();
};

TEST(DatalinkStore, MatchesByEachRuleInTurn) {
  QelDatalinkStore store;
  // The key is the registration in capitals without punctuation; the value holds the address and
  // the time the pair was last seen.
  store.learned = {{"DABCD", {"3C4B26", 1.0}}};
  const QelDatalinkStore::CallsignLookup lookup = [](const std::string& flight) {
    return flight == "BAW12" ? std::optional<std::string>("400ABC") : std::nullopt;
  };
  using Match = QelDatalinkMessage::Match;
  struct Case {
    const char* what;
    QelDatalinkMessage message;
    std::optional<std::string> address;
    std::optional<Match> match;
  };
  // The rows share one store and are filed in this order. "d-abcd" becomes the key DABCD and finds
  // the learned address, while N12345 has its address computed. "BA12" is turned into "BAW12"
  // before the look-up is asked.
  const Case cases[] = {
      {"frame address, lower case", message(10, std::nullopt, "4ca7b5"), "4CA7B5", Match::avlcAddress},
      {"learned registration", message(10, "d-abcd"), "3C4B26", Match::registrationLearned},
      {"registration by rule", message(10, "N12345"), std::nullopt, Match::registrationArithmetic},
      {"IATA flight through the look-up", message(10, std::nullopt, std::nullopt, "BA12"), "400ABC",
       Match::flightCallsign},
      {"unknown flight", message(10, std::nullopt, std::nullopt, "BAW99"), std::nullopt, std::nullopt},
      {"malformed frame address still concerns an aircraft", message(10, std::nullopt, "XYZ"), std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto filed = store.file(c.message, lookup);
    EXPECT_EQ(filed.message.matchedBy, c.match) << c.what;
    // A null address in a row means that it is not compared. For N12345 the check below asks just
    // for six characters.
    if (c.address) {
      EXPECT_EQ(filed.message.aircraftAddress, c.address) << c.what;
    }
    if (c.match) {
      EXPECT_EQ(filed.message.aircraftAddress->size(), 6u) << c.what;
    }
  }
  // The unknown flight and the malformed frame address wait here, since either could still turn
  // out to belong to an aircraft.
  EXPECT_EQ(store.unmatched.size(), 2u);
  EXPECT_TRUE(store.groundTraffic.empty());
}

TEST(DatalinkStore, LearningMovesWaitingMessagesOfTheSameRegistration) {
  QelDatalinkStore store;
  // This copy is kept because its id is compared after the message has been moved.
  const auto waiting = message(5, "EI-ABC");
  // Without letters or digits a registration names nothing: ground traffic.
  store.file(message(4, "--"), noLookup);
  EXPECT_EQ(store.groundTraffic.size(), 1u);
  // "EI-ABC" has no rule-based address; it waits.
  EXPECT_FALSE(store.file(waiting, noLookup).message.aircraftAddress);
  ASSERT_EQ(store.unmatched.size(), 1u);

  // "ei abc" and "EI-ABC" share the key EIABC. The frame address matches this message, the pair is
  // learned, and the waiting message then follows to the same aircraft. The result reports it
  // under attached.
  const auto filed = store.file(message(6, "ei abc", "4CA7B5"), noLookup);
  EXPECT_TRUE(filed.learnedSomething);
  ASSERT_EQ(filed.attached.count("4CA7B5"), 1u);
  EXPECT_EQ(filed.attached.at("4CA7B5").front().id, waiting.id);
  EXPECT_TRUE(store.unmatched.empty());
  ASSERT_EQ(store.byAircraft.at("4CA7B5").size(), 2u);
  // The summary counts the newly filed message and the one that was moved.
  EXPECT_EQ(store.summaries.at("4CA7B5").messageCount, 2);
  // The same pair again teaches nothing new.
  EXPECT_FALSE(store.file(message(7, "EIABC", "4CA7B5"), noLookup).learnedSomething);
  // A late message lands in time order.
  store.file(message(5.5, std::nullopt, "4CA7B5"), noLookup);
  // The address may be given in lower case. The times come back as 7, 6, 5.5, 5, so the late
  // message is at index 2.
  const auto newestFirst = store.messages("4ca7b5");
  ASSERT_EQ(newestFirst.size(), 4u);
  EXPECT_EQ(newestFirst[0]->received.sinceReference, 7);
  EXPECT_EQ(newestFirst[2]->received.sinceReference, 5.5);
}

TEST(DatalinkStore, ClaimsWaitingMessagesByCallsign) {
  QelDatalinkStore store;
  auto byAdsc = message(1, std::nullopt, std::nullopt, "??");  // no airline form: the ADS-C id counts
  byAdsc.adsc = QelAdscReport{};
  byAdsc.adsc->flightId = "ein123";
  store.file(message(1, std::nullopt, std::nullopt, "EI 123"), noLookup);  // not an airline form
  store.file(message(2, std::nullopt, std::nullopt, "EI123"), noLookup);
  store.file(byAdsc, noLookup);
  store.file(message(3, std::nullopt, std::nullopt, "DLH4"), noLookup);
  ASSERT_EQ(store.unmatched.size(), 4u);

  // A blank callsign must claim nothing.
  EXPECT_TRUE(store.attachUnmatchedByCallsign("  ", "4CA7B5").empty());
  const auto claimed = store.attachUnmatchedByCallsign(" ein123\t", "4CA7B5");
  ASSERT_EQ(claimed.size(), 2u);
  EXPECT_EQ(claimed[0].received.sinceReference, 2);
  EXPECT_EQ(claimed[0].matchedBy, QelDatalinkMessage::Match::flightCallsign);
  // "EI 123" and "DLH4" go on waiting.
  EXPECT_EQ(store.unmatched.size(), 2u);
  EXPECT_EQ(store.summaries.at("4CA7B5").messageCount, 2);
}

TEST(DatalinkStore, PruningDropsWhatIsOlderThanAnHourAndKeepsLearnedAndCounts) {
  QelDatalinkStore store;
  // Files one message into each of the three lists. This first one also teaches a registration,
  // which has to outlive the pruning below.
  store.file(message(0, "EI-ABC", "4CA7B5"), noLookup);
  store.file(message(100, std::nullopt, std::nullopt, "BAW1"), noLookup);
  store.file(message(100), noLookup);
  store.countUnreadable(QelUuid::random());
  // Every list counts: one filed under its aircraft, one waiting, one of the ground.
  EXPECT_EQ(store.recentMessageCount(QelDate{0}, 0), 3);
  EXPECT_EQ(store.recentMessageCount(QelDate{100}, 0), 2);
  EXPECT_EQ(store.recentMessageCount(QelDate{101}, 0), 0);
  EXPECT_FALSE(store.prune(QelDate{3600}));  // exactly an hour is kept
  // The message at 0 is now 3601 s old and goes, taking the aircraft and its summary along. Those
  // at 100 are 3501 s old and stay.
  EXPECT_TRUE(store.prune(QelDate{3601}));
  EXPECT_TRUE(store.byAircraft.empty());
  EXPECT_TRUE(store.summaries.empty());
  EXPECT_EQ(store.unmatched.size(), 1u);
  // 3701 - 100 is again 3601 s, which empties the other two lists.
  EXPECT_TRUE(store.prune(QelDate{3701}));
  EXPECT_TRUE(store.unmatched.empty() && store.groundTraffic.empty());
  // Learned registrations and the unreadable count do not age with the messages. clear() resets
  // the unreadable count but keeps what was learned.
  EXPECT_EQ(store.learned.size(), 1u);
  EXPECT_EQ(store.unreadable.size(), 1u);
  store.clear();
  EXPECT_TRUE(store.unreadable.empty());
  EXPECT_EQ(store.learned.size(), 1u);
}

TEST(DatalinkStore, ListsAreBounded) {
  QelDatalinkStore store;
  for (int i = 0; i < 2000; ++i) store.file(message(i, std::nullopt, std::nullopt, "BAW1"), noLookup);
  // 2000 messages fill the list exactly, so nothing has been dropped yet.
  ASSERT_EQ(store.unmatched.size(), QelDatalinkStore::kListLimit);
  // A full list makes a tenth of its room at once, the oldest going.
  store.file(message(2000, std::nullopt, std::nullopt, "BAW1"), noLookup);
  // 2000 - 200 + 1 leaves 1801 messages. Times 0 to 199 are gone, which puts 200 at the front.
  ASSERT_EQ(store.unmatched.size(), QelDatalinkStore::kListLimit - QelDatalinkStore::kListLimit / 10 + 1);
  EXPECT_EQ(store.unmatched.front()->received.sinceReference, 200);
  // The list of one aircraft gives up just what exceeds its limit, not a tenth, so it stays full.
  // The summary still counts all 501 messages filed.
  for (int i = 0; i < 501; ++i) store.file(message(i, std::nullopt, "4CA7B5"), noLookup);
  EXPECT_EQ(store.byAircraft.at("4CA7B5").size(), QelDatalinkStore::kPerAircraftLimit);
  EXPECT_EQ(store.summaries.at("4CA7B5").messageCount, 501);
  // This counter follows the messages held, not those filed.
  EXPECT_EQ(store.aircraftMessageCount, QelDatalinkStore::kPerAircraftLimit);
}

// A peer naming a new aircraft on every message: past the total the oldest go, a tenth of the
// limit at a time, with the summaries of the aircraft that have none left.
TEST(DatalinkStore, MessagesUnderAllAircraftAreBoundedTogether) {
  QelDatalinkStore store;
  // 0x100000 + n prints as six hex digits, the form an address needs, and gives a different
  // aircraft for each n used here.
  const auto address = [](int n) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06X", 0x100000 + n);
    return std::string(hex);
  };
  const int total = int(QelDatalinkStore::kAircraftTotalLimit);
  // One message for each aircraft, at time n, brings the store exactly to its total limit.
  for (int n = 0; n < total; ++n) store.file(message(n, std::nullopt, address(n)), noLookup);
  EXPECT_EQ(store.aircraftMessageCount, QelDatalinkStore::kAircraftTotalLimit);
  // The newest message goes to the aircraft that holds the oldest one, so that aircraft must
  // survive while its first message is dropped.
  store.file(message(total, std::nullopt, address(0)), noLookup);
  // The new message is part of this number, unlike in the waiting list above, where it came on
  // top.
  const size_t kept = QelDatalinkStore::kAircraftTotalLimit - QelDatalinkStore::kAircraftTotalLimit / 10;
  EXPECT_EQ(store.aircraftMessageCount, kept);
  // After the trim each aircraft left holds one message, so aircraft and messages are equal in
  // number.
  EXPECT_EQ(store.byAircraft.size(), kept);
  EXPECT_FALSE(store.byAircraft.contains(address(1)));
  EXPECT_FALSE(store.summaries.contains(address(1)));
  EXPECT_EQ(store.byAircraft.at(address(0)).size(), 1u);  // its old message went, its new one stays
  EXPECT_TRUE(store.byAircraft.contains(address(total - 1)));
  // The cut-off lies at total - 100, so some of the remaining messages go and some stay.
  EXPECT_TRUE(store.prune(QelDate{double(total) + 3600 - 100}));
  // Counts the lists afresh, because the running counter must still agree with them after trimming
  // and pruning.
  size_t left = 0;
  for (const auto& [key, list] : store.byAircraft) left += list.size();
  EXPECT_EQ(store.aircraftMessageCount, left);
}

TEST(DatalinkStore, TestsRunInOrderAndOnlyOneCallsignIsAsked) {
  using Match = QelDatalinkMessage::Match;
  QelDatalinkStore store;
  // Records the callsigns asked for, so that the test can check their order and number as well as
  // the answers.
  std::vector<std::string> asked;
  const QelDatalinkStore::CallsignLookup lookup = [&asked](const std::string& callsign) {
    asked.push_back(callsign);
    return callsign == "ABC123" ? std::optional<std::string>("400ABC") : std::nullopt;
  };
  // The frame's aircraft end, the destination when the source is a ground station.
  auto uplink = message(1);
  uplink.link = QelDatalinkMessage::Link::vdl2;
  // The station types differ in case on purpose: "aircraft" must be recognised like "Aircraft"
  // elsewhere.
  uplink.source = QelDatalinkMessage::AvlcAddress{"10916C", "Ground station", std::nullopt};
  uplink.destination = QelDatalinkMessage::AvlcAddress{"4ca7b5", "aircraft", std::nullopt};
  uplink.registration = "N12345";
  EXPECT_EQ(QelDatalinkStore::matchAircraft(uplink, store.learned, lookup),
            std::make_optional(std::make_pair(std::string("4CA7B5"), Match::avlcAddress)));
  // Over ACARS the frame test does not apply; the ADS-C airframe comes before the registration.
  uplink.link = QelDatalinkMessage::Link::acars;
  uplink.adsc = QelAdscReport{};
  uplink.adsc->icaoAddress = "ABCDEF";
  EXPECT_EQ(QelDatalinkStore::matchAircraft(uplink, store.learned, lookup)->second, Match::adscAirframeId);
  // An airframe address that is not six hex digits is passed over, and the registration decides.
  uplink.adsc->icaoAddress = "XYZ";
  EXPECT_EQ(QelDatalinkStore::matchAircraft(uplink, store.learned, lookup)->second, Match::registrationArithmetic);
  // The matches so far came from addresses and the registration, so the callsign look-up was not
  // needed.
  EXPECT_TRUE(asked.empty());

  // A flight whose airline is unknown falls back to the ADS-C flight id; a known one is the only
  // question asked.
  auto byFlight = message(2, std::nullopt, std::nullopt, "ZZ99");
  byFlight.adsc = QelAdscReport{};
  byFlight.adsc->flightId = "ABC123";
  EXPECT_EQ(QelDatalinkStore::matchAircraft(byFlight, store.learned, lookup)->first, "400ABC");
  // "BA12" becomes BAW12, for which the look-up has no answer. ABC123 would have matched, but it
  // is not tried after a known airline.
  byFlight.flight = "BA12";
  EXPECT_FALSE(QelDatalinkStore::matchAircraft(byFlight, store.learned, lookup));
  EXPECT_EQ(asked, (std::vector<std::string>{"ABC123", "BAW12"}));
}

TEST(DatalinkStore, ExplainingAStoredMatchWithoutTheLiveWorld) {
  using Match = QelDatalinkMessage::Match;
  // explainMatch() gets the aircraft's callsign and address as arguments in place of a look-up.
  auto m = message(1, std::nullopt, std::nullopt, "BA12");
  const QelLearnedRegistrations none;
  EXPECT_EQ(QelDatalinkStore::explainMatch(m, none, "BAW12", "400ABC"),
            std::make_optional(std::make_pair(std::string("400ABC"), Match::flightCallsign)));
  // The callsign passed in must be in capitals; it is not normalised like the flight in the
  // message.
  EXPECT_FALSE(QelDatalinkStore::explainMatch(m, none, "baw12", "400ABC"));
  EXPECT_FALSE(QelDatalinkStore::explainMatch(m, none, std::nullopt, "400ABC"));
  m.registration = "N12345";
  // As in live matching, the registration is tested before the flight.
  EXPECT_EQ(QelDatalinkStore::explainMatch(m, none, "BAW12", "400ABC")->second, Match::registrationArithmetic);
}

// A registration of punctuation names no aircraft: filing a matched message that carries one
// must not gather every waiting message of punctuation under that aircraft.
TEST(DatalinkStore, AnEmptyRegistrationKeyAttachesNothing) {
  QelDatalinkStore store;
  // The key of ".." is empty. The flight is what makes this message wait instead of counting as
  // ground traffic.
  auto waiting = message(1, "..", std::nullopt, "EI99");
  store.file(waiting, noLookup);
  ASSERT_EQ(store.unmatched.size(), 1u);
  // "-" has an empty key too, so comparing keys alone would attach the waiting message. The frame
  // address still files this one.
  const auto filed = store.file(message(2, "-", "4CA7B5"), noLookup);
  EXPECT_EQ(filed.message.aircraftAddress, "4CA7B5");
  EXPECT_TRUE(filed.attached.empty());
  EXPECT_EQ(store.unmatched.size(), 1u);
  EXPECT_FALSE(filed.learnedSomething);
}

TEST(DatalinkStore, RecentCountWalksBackFromTheNewestEnd) {
  QelDatalinkStore store;
  // The waiting list keeps filing order (400, 100, 500), while the list of the aircraft is in time
  // order (50, 100). Ten minutes before 900 is 300: 500 counts, 100 stops the walk, and 400 is not
  // reached.
  store.file(message(400, std::nullopt, std::nullopt, "BAW1"), noLookup);
  store.file(message(100, std::nullopt, std::nullopt, "BAW1"), noLookup);  // filed late
  store.file(message(500, std::nullopt, std::nullopt, "BAW1"), noLookup);
  store.file(message(100, std::nullopt, "4CA7B5"), noLookup);
  store.file(message(50, std::nullopt, "4CA7B5"), noLookup);
  // Exactly ten minutes back still counts; the late unmatched message ends its list's count.
  EXPECT_EQ(store.recentMessageCount(QelDate{900}, 10), 1);
  // The cut-off is 100 here, so the three waiting messages and one of the aircraft count. At 650
  // it is 50, which adds the last.
  EXPECT_EQ(store.recentMessageCount(QelDate{700}, 10), 4);
  EXPECT_EQ(store.recentMessageCount(QelDate{650}, 10), 5);
}

TEST(LearnedRegistrations, KeysIgnoreCaseAndPunctuationInAnyScript) {
  EXPECT_EQ(QelLearnedRegistrationTable::registrationKey("ei-abc"), "EIABC");
  // Capitals are formed outside ASCII too, so these Scandinavian letters stay in the key.
  EXPECT_EQ(QelLearnedRegistrationTable::registrationKey("\u00f8y-\u00e6 1"), "\u00d8Y\u00c61");
  EXPECT_EQ(QelLearnedRegistrationTable::registrationKey("..-  "), "");
  QelLearnedRegistrations table;
  EXPECT_FALSE(QelLearnedRegistrationTable::learn(table, "--", "4CA7B5", QelDate{1}));
  // Five digits, and then a G in the next line, are no address; neither may enter the table.
  EXPECT_FALSE(QelLearnedRegistrationTable::learn(table, "EI-ABC", "4CA7B", QelDate{1}));
  EXPECT_FALSE(QelLearnedRegistrationTable::learn(table, "EI-ABC", "4CA7BG", QelDate{1}));
  EXPECT_TRUE(QelLearnedRegistrationTable::learn(table, "ei-abc", "4ca7b5", QelDate{5}));
  // The same pair at an earlier time is no news, and the stored time stays at 5.
  EXPECT_FALSE(QelLearnedRegistrationTable::learn(table, "EI ABC", "4CA7B5", QelDate{3}));
  EXPECT_EQ(table.at("EIABC").second, 5);
  // Another address for a known key replaces the old one and counts as learned.
  EXPECT_TRUE(QelLearnedRegistrationTable::learn(table, "EIABC", "4CA7B6", QelDate{9}));
  EXPECT_EQ(table.at("EIABC"), std::make_pair(std::string("4CA7B6"), 9.0));
  // The look-up builds the same key, so any punctuation in the question is ignored.
  ASSERT_TRUE(QelLearnedRegistrationTable::address(table, "E.I.A.B.C"));
  EXPECT_EQ(*QelLearnedRegistrationTable::address(table, "E.I.A.B.C"), "4CA7B6");
}

TEST(LearnedRegistrations, RestoreNormalisesSkipsBadEntriesAndKeepsTheNewest) {
  QelDatalinkStore store;
  store.restoreLearnedRegistrations(std::nullopt);
  EXPECT_TRUE(store.learned.empty());
  // One entry survives. The others have an address of five digits, one with a G, and a
  // registration whose key is empty.
  store.restoreLearnedRegistrations(QelLearnedRegistrations{
      {"ei-abc", {"4ca7b5", 10}}, {"D-ABCD", {"3C4B2", 10}}, {"G-XYZ", {"40G000", 10}}, {"...", {"400000", 1}}});
  ASSERT_EQ(store.learned.size(), 1u);
  EXPECT_EQ(store.learned.at("EIABC"), std::make_pair(std::string("4CA7B5"), 10.0));
  // The same object is handed out, not a copy.
  EXPECT_EQ(&store.learnedRegistrationsPropertyList(), &store.learned);

  QelLearnedRegistrations many;
  // The number doubles as the time last seen, so R0 is the oldest and the one to go when 4001
  // entries meet the limit.
  for (int i = 0; i < 4001; ++i) many.emplace("R" + std::to_string(i), std::make_pair("4CA7B5", double(i)));
  store.restoreLearnedRegistrations(many);
  EXPECT_EQ(store.learned.size(), QelLearnedRegistrationTable::kLimit);
  EXPECT_FALSE(store.learned.contains("R0"));
  // Seen never moves back; a new address is news.
  EXPECT_FALSE(QelLearnedRegistrationTable::learn(store.learned, "R5", "4ca7b5", QelDate{1}));
  // The older sighting at 1 leaves the time at 5.
  EXPECT_EQ(store.learned.at("R5").second, 5);
  EXPECT_TRUE(QelLearnedRegistrationTable::learn(store.learned, "R5", "4CA7B6", QelDate{1}));

  // Learning one more past the limit makes a tenth of the room at once.
  EXPECT_TRUE(QelLearnedRegistrationTable::learn(store.learned, "NEW", "4CA7B7", QelDate{5000}));
  // With a limit of 4000, 3600 entries stay. R1 to R4000 and NEW made 4001, so the 401 oldest, R1
  // to R401, are dropped.
  EXPECT_EQ(store.learned.size(), QelLearnedRegistrationTable::kLimit - QelLearnedRegistrationTable::kLimit / 10);
  EXPECT_TRUE(store.learned.contains("NEW"));
  EXPECT_FALSE(store.learned.contains("R401"));
  EXPECT_TRUE(store.learned.contains("R402"));
}

}  // namespace datalink_store_test

/*
 * Pins the JSON form of QelDatalinkSummary, the rules for merging one summary into another, and
 * the decision whether a changed summary is news. full() supplies a summary with its members
 * filled in, which the tests copy and alter in a few places to see what one change does. In
 * merge() the incoming summary is the argument and the result stays in the object called. In
 * hasNews() the object called is the newer state and the argument the previous one.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/records/datalink_summary.h"

namespace datalink_summary_test {

using Links = std::vector<std::string>;

QelDate at(int64_t unixMillis) { return QelDate::fromUnixMillis(unixMillis); }

// A member added to the summary should be set here as well, or the JSON and merge tests will not
// notice when it is lost.
QelDatalinkSummary full() {
  QelDatalinkSummary s;
  s.messageCount = 7;
  s.firstMessage = at(1765900000000);
  // The 250 ms show that times keep their milliseconds in JSON.
  s.lastMessage = at(1765900600250);
  s.lastLabel = "H1";
  s.links = Links{"ACARS", "VDL2"};
  s.registration = ".N123UA";
  s.flight = "UA0123";
  s.departure = "KSFO";
  s.destination = "KORD";
  s.eta = "1712";
  s.gateOut = "1203";
  s.wheelsOff = "1215";
  s.wheelsOn = "1650";
  s.gateIn = "1701";
  s.eventsHeard = at(1765900500000);
  s.currentLink = "VDL2";
  s.currentLinkEstablished = true;
  s.currentLinkTime = "120512";
  s.availableLinks = Links{"HF", "SATCOM"};
  s.lastAdsc = at(1765900400000);
  s.lastCpdlc = at(1765900300000);
  return s;
}

// The parse result is used unchecked, so the text must be valid JSON. The errors expected below
// then come from fromJson().
QelDatalinkSummary read(const char* text) {
  return QelDatalinkSummary::fromJson(*QelJsonValue::parse(text));
}

TEST(DatalinkSummaryJson, FullSummaryWritesEveryMemberAndReadsBackEqual) {
  const QelDatalinkSummary s = full();
  const char* golden =
      R"({"messageCount":7,"firstMessage":1765900000000,"lastMessage":1765900600250,)"
      R"("lastLabel":"H1","links":["ACARS","VDL2"],"registration":".N123UA","flight":"UA0123",)"
      R"("departure":"KSFO","destination":"KORD","eta":"1712","gateOut":"1203",)"
      R"("wheelsOff":"1215","wheelsOn":"1650","gateIn":"1701","eventsHeard":1765900500000,)"
      R"("currentLink":"VDL2","currentLinkEstablished":true,"currentLinkTime":"120512",)"
      R"("availableLinks":["HF","SATCOM"],"lastAdsc":1765900400000,"lastCpdlc":1765900300000})";
  // The text is compared whole, so the order of the members is fixed too, and times are Unix
  // milliseconds.
  EXPECT_EQ(s.toJson().jsonText(), golden);
  EXPECT_EQ(read(golden), s);
  EXPECT_EQ(std::hash<QelDatalinkSummary>{}(read(golden)), std::hash<QelDatalinkSummary>{}(s));

  // Absent members are left out, while the count is written even when it is zero.
  EXPECT_EQ(QelDatalinkSummary{}.toJson().jsonText(), R"({"messageCount":0})");
  // Null reads as absent, and an unknown member is ignored.
  EXPECT_EQ(read(R"({"messageCount":0,"flight":null,"other":"x"})"), QelDatalinkSummary{});
}

TEST(DatalinkSummaryJson, RefusesMissingCountAndWrongTypes) {
  // These are all valid JSON. The count must be present and whole, the other members must have
  // their own type if given, and the top level must be an object.
  for (const char* bad :
       {R"({})", R"({"messageCount":null})", R"({"messageCount":"1"})", R"({"messageCount":1.5})",
        R"({"messageCount":1,"links":"ACARS"})", R"({"messageCount":1,"flight":12})",
        R"({"messageCount":1,"lastAdsc":"now"})", R"({"messageCount":1,"currentLinkEstablished":1})",
        R"("summary")"})
    EXPECT_THROW(read(bad), QelJsonDecodeError) << bad;
}

TEST(DatalinkSummaryMerge, CountsTimesAndLinks) {
  QelDatalinkSummary own;
  QelDatalinkSummary acars;
  acars.messageCount = 1;
  acars.firstMessage = acars.lastMessage = at(2000);
  acars.links = Links{"VDL2"};
  // Merging into an empty summary gives the incoming one unchanged.
  own.merge(acars);
  EXPECT_EQ(own, acars);

  QelDatalinkSummary earlier;
  earlier.messageCount = 2;
  earlier.firstMessage = earlier.lastMessage = at(1000);
  earlier.links = Links{"ACARS", "VDL2"};
  earlier.lastAdsc = at(1000);
  // The counts add up to 3 and the first message moves back to 1000. The links are united without
  // doubles.
  own.merge(earlier);
  EXPECT_EQ(own.messageCount, 3);
  EXPECT_EQ(own.firstMessage, at(1000));
  EXPECT_EQ(own.lastMessage, at(2000));  // the later one stays
  EXPECT_EQ(own.links, (Links{"ACARS", "VDL2"}));
  EXPECT_EQ(own.lastAdsc, at(1000));

  // With no count and no message times, this summary shows that the event times advance by
  // themselves.
  QelDatalinkSummary later;
  later.lastAdsc = later.lastCpdlc = later.eventsHeard = at(3000);
  own.merge(later);
  EXPECT_EQ(own.lastAdsc, at(3000));
  EXPECT_EQ(own.lastCpdlc, at(3000));
  EXPECT_EQ(own.eventsHeard, at(3000));
  // The same older summary again: its ADS-C time of 1000 must not replace 3000.
  own.merge(earlier);
  EXPECT_EQ(own.lastAdsc, at(3000));

  QelDatalinkSummary noLinks, emptyLinks;
  // An empty list and no list are different states. An empty one fills an absent one, but it takes
  // nothing away from a list that has entries.
  emptyLinks.links = Links{};
  noLinks.merge(emptyLinks);
  EXPECT_EQ(noLinks.links, Links{});
  own.merge(emptyLinks);
  EXPECT_EQ(own.links, (Links{"ACARS", "VDL2"}));
  QelDatalinkSummary absentLinks;
  absentLinks.merge(QelDatalinkSummary{});
  EXPECT_FALSE(absentLinks.links);
}

// The incoming label wins when its last message is at least as new as the own one, or when the own
// summary has no time. An incoming summary without a time loses to one that has it.
TEST(DatalinkSummaryMerge, LabelFollowsTheNewerSummaryOtherValuesAlwaysWin) {
  struct Case {
    const char* name;
    std::optional<QelDate> ownLast, incomingLast;
    bool incomingLabelWins;
  };
  const Case cases[] = {
      {"earlier", at(2000), at(1000), false},
      {"equal", at(2000), at(2000), true},
      {"later", at(1000), at(2000), true},
      {"incoming without time", at(2000), std::nullopt, false},
      {"own without time", std::nullopt, at(1000), true},
      {"both without time", std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    QelDatalinkSummary own, incoming;
    own.lastMessage = c.ownLast;
    own.lastLabel = "own";
    own.registration = "OWN";
    incoming.lastMessage = c.incomingLast;
    incoming.lastLabel = "new";
    incoming.registration = "NEW";
    // False is a known value here and must be carried over, not taken for absent.
    incoming.currentLinkEstablished = false;
    incoming.availableLinks = Links{"HF"};
    // Available links are replaced by the incoming list, whereas links are united.
    own.availableLinks = Links{"SATCOM", "VDL2"};
    own.merge(incoming);
    EXPECT_EQ(own.lastLabel, c.incomingLabelWins ? "new" : "own") << c.name;
    EXPECT_EQ(own.registration, "NEW") << c.name;
    EXPECT_EQ(own.currentLinkEstablished, false) << c.name;
    EXPECT_EQ(own.availableLinks, Links{"HF"}) << c.name;
  }
}

TEST(DatalinkSummaryMerge, NewFlightLegForgetsTheRouteAndTimes) {
  // The flight differs from UA0123 in full(), which is enough to start a new leg.
  QelDatalinkSummary otherFlight;
  otherFlight.messageCount = 1;
  otherFlight.flight = "UA0456";
  otherFlight.eta = "2200";

  QelDatalinkSummary own = full();
  own.merge(otherFlight);
  QelDatalinkSummary expected = full();
  expected.messageCount = 8;
  expected.flight = "UA0456";
  // What belongs to the old leg is dropped before the incoming values are taken over, so the new
  // ETA survives. Registration, links and the ADS-C and CPDLC times are not tied to a leg and
  // stay.
  expected.departure = expected.destination = expected.gateOut = expected.wheelsOff =
      expected.wheelsOn = expected.gateIn = std::nullopt;
  expected.eta = "2200";
  expected.eventsHeard.reset();
  EXPECT_EQ(own, expected);

  // A new OUT time starts a leg only after the aircraft was ON or IN.
  QelDatalinkSummary newOut;
  newOut.gateOut = "1800";
  // full() has ON and IN times, so an OUT of 1800 instead of 1203 means the next departure.
  QelDatalinkSummary landed = full();
  landed.merge(newOut);
  EXPECT_FALSE(landed.departure);
  EXPECT_FALSE(landed.wheelsOn);
  EXPECT_EQ(landed.gateOut, "1800");
  EXPECT_EQ(landed.flight, "UA0123");

  QelDatalinkSummary airborne = full();
  // Without ON and IN the leg is still open. The new OUT just replaces the old one, and the route
  // is kept.
  airborne.wheelsOn.reset();
  airborne.gateIn.reset();
  airborne.merge(newOut);
  EXPECT_EQ(airborne.departure, "KSFO");
  EXPECT_EQ(airborne.gateOut, "1800");

  QelDatalinkSummary sameOut;
  // Repeating the known OUT time must not start a leg, although the aircraft has landed.
  sameOut.gateOut = "1203";
  QelDatalinkSummary unchanged = full();
  unchanged.merge(sameOut);
  EXPECT_EQ(unchanged, full());

  // Only one side with a flight is no change of flight.
  QelDatalinkSummary noFlight = full();
  noFlight.flight.reset();
  noFlight.merge(otherFlight);
  // A flight number that appears for the first time keeps the route collected before it was known.
  EXPECT_EQ(noFlight.departure, "KSFO");
}

TEST(DatalinkSummaryNews, OnlyIdentityRouteLinkStateAndFirstAdscOrCpdlcAreNews) {
  const QelDatalinkSummary previous = full();
  // With nothing to compare against, the summary is news.
  EXPECT_TRUE(previous.hasNews(std::nullopt));
  EXPECT_FALSE(previous.hasNews(previous));

  struct Case {
    const char* name;
    void (*change)(QelDatalinkSummary&);
    bool news;
  };
  const Case cases[] = {
      {"count and times", [](QelDatalinkSummary& s) {
         // These members change with ordinary traffic. Eight changes at once must still give no
         // news, so none of them may count.
         s.messageCount += 5;
         s.lastMessage = *s.lastMessage + 60;
         s.firstMessage = *s.firstMessage - 60;
         s.eventsHeard = *s.eventsHeard + 60;
         s.lastLabel = "5Z";
         s.links = Links{"ACARS"};
         s.currentLinkTime = "130000";
         s.availableLinks = Links{};
       }, false},
      {"later ADS-C", [](QelDatalinkSummary& s) { s.lastAdsc = *s.lastAdsc + 60; }, false},
      {"registration dropped", [](QelDatalinkSummary& s) { s.registration.reset(); }, false},
      {"registration", [](QelDatalinkSummary& s) { s.registration = ".N9"; }, true},
      {"flight", [](QelDatalinkSummary& s) { s.flight = "UA9"; }, true},
      {"departure", [](QelDatalinkSummary& s) { s.departure = "KLAX"; }, true},
      {"destination", [](QelDatalinkSummary& s) { s.destination = "KLAX"; }, true},
      {"eta", [](QelDatalinkSummary& s) { s.eta = "0000"; }, true},
      {"gateOut", [](QelDatalinkSummary& s) { s.gateOut = "0000"; }, true},
      {"wheelsOff", [](QelDatalinkSummary& s) { s.wheelsOff = "0000"; }, true},
      {"wheelsOn", [](QelDatalinkSummary& s) { s.wheelsOn = "0000"; }, true},
      {"gateIn", [](QelDatalinkSummary& s) { s.gateIn = "0000"; }, true},
      {"currentLink", [](QelDatalinkSummary& s) { s.currentLink = "HF"; }, true},
      {"established", [](QelDatalinkSummary& s) { s.currentLinkEstablished = false; }, true},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row keeps the changes apart, so a failure points at the row named.
    QelDatalinkSummary newer = previous;
    c.change(newer);
    EXPECT_EQ(newer.hasNews(previous), c.news) << c.name;
  }

  // The first ADS-C or CPDLC message is news, while a later one, as in the table, is not.
  QelDatalinkSummary withoutAdsc = previous;
  withoutAdsc.lastAdsc.reset();
  withoutAdsc.lastCpdlc.reset();
  EXPECT_TRUE(previous.hasNews(withoutAdsc));
  QelDatalinkSummary firstCpdlc = withoutAdsc;
  // One millisecond after the epoch will do, because the presence of the time counts and not its
  // value.
  firstCpdlc.lastCpdlc = at(1);
  EXPECT_TRUE(firstCpdlc.hasNews(withoutAdsc));
  // Losing both times is no news, just as a dropped registration is none.
  EXPECT_FALSE(withoutAdsc.hasNews(previous));
}

}  // namespace datalink_summary_test

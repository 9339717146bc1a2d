// The datalink message record: identity and equality, the no-content test, the CPDLC elements
// text, the instant of an ADS-C report time, the ADS-C waypoint and the summary of one message.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>

#include "model/datalink_waypoint.h"
#include "model/records/datalink_message.h"
#include "model/records/datalink_summary.h"

namespace datalink_message_test {

QelDate utc(int hour, int minute, int second) {
  // 2023-11-14 00:00:00 UTC plus the clock time.
  return QelDate::fromUnixSeconds(1699920000.0 + hour * 3600 + minute * 60 + second);
}

TEST(DatalinkMessage, IdentityIsTheIdAndEqualityAlsoReadsTheMatch) {
  QelDatalinkMessage a;
  a.text = "one";
  QelDatalinkMessage b;
  b.text = "one";
  EXPECT_NE(a, b);  // two decodings, two identities
  // A copy keeps the id, so filed and a are the same message before and after matching.
  QelDatalinkMessage filed = a;
  filed.aircraftAddress = "4CA7B5";
  filed.matchedBy = QelDatalinkMessage::Match::avlcAddress;
  EXPECT_NE(filed, a);
  const std::hash<QelDatalinkMessage> hash;
  // The hash must ignore the match, while equality takes it into account.
  EXPECT_EQ(hash(filed), hash(a));
  // Text and layers differ now, yet id and match agree, which is enough for equality.
  QelDatalinkMessage other = filed;
  other.text = "two";
  other.layers = {"acars"};
  EXPECT_EQ(other, filed);
  // a and filed share a hash but are unequal, so both stay in the set; b has its own id, which
  // makes three.
  std::unordered_set<QelDatalinkMessage> set{a, b, filed};
  EXPECT_EQ(set.size(), 3u);

  EXPECT_EQ(qelFromString<QelDatalinkMessage::Match>("registrationLearned"),
            QelDatalinkMessage::Match::registrationLearned);
  // Names are read with exact case and follow the enumerator, so "vdl2" is valid and the display
  // form "VDL2" is not.
  EXPECT_FALSE(qelFromString<QelDatalinkMessage::Match>("RegistrationLearned"));
  EXPECT_FALSE(qelFromString<QelDatalinkMessage::Link>("VDL2"));
  EXPECT_EQ(qelToString(QelDatalinkMessage::Link::vdl2), "vdl2");
}

TEST(DatalinkMessage, NoContentAndElementsText) {
  QelDatalinkMessage m;
  EXPECT_TRUE(m.hasNoContent());
  // U+2028 is the Unicode line separator: blank means more than ASCII white space here.
  m.text = " \n\t\u2028 ";
  EXPECT_TRUE(m.hasNoContent());
  // A MIAM value counts as content even while the text is blank.
  m.miam = "single_transfer";
  EXPECT_FALSE(m.hasNoContent());
  m.miam.reset();
  m.text = " x ";
  EXPECT_FALSE(m.hasNoContent());

  QelCpdlcSummary summary;
  // Without elements the result is absent, not an empty text.
  EXPECT_FALSE(summary.elementsText());
  // Arguments follow a colon and are joined by commas, and elements by a slash. B has no arguments
  // and so gets no colon.
  summary.elements = {{"A", {"1", "2"}}, {"B", {}}};
  EXPECT_EQ(summary.elementsText(), "A: 1, 2 / B");
}

TEST(DatalinkMessage, ReportTimeIsTheNearestSecondPastAnHourAtMostAMinuteAhead) {
  struct Case {
    QelDate near;
    double seconds;
    QelDate expected;
  };
  // The seconds may belong to the hour of the reference, the one before or the one after. For
  // 12:00:30 and 3590 s, 12:59:50 lies too far ahead, so 11:59:50 is taken; for 12:59:50 and 5 s,
  // 13:00:05 is 15 s ahead and passes. Exactly 60 s ahead is still allowed.
  const Case cases[] = {
      {utc(12, 0, 30), 10, utc(12, 0, 10)},
      {utc(12, 0, 30), 3590, utc(11, 59, 50)},
      {utc(12, 59, 50), 5, utc(13, 0, 5)},
      {utc(12, 0, 0), 60, utc(12, 1, 0)},
      {utc(12, 0, 0), 1800, utc(11, 30, 0)},  // half an hour ahead is too far: the hour before
  };
  for (const Case& c : cases) EXPECT_EQ(QelAdscReport::time(c.seconds, c.near), c.expected) << c.seconds;
  // Nothing qualifies: the reference itself.
  EXPECT_EQ(QelAdscReport::time(1e9, utc(12, 0, 0)), utc(12, 0, 0));
}

// Gives the least that yields a waypoint: a position, a receive time and an address to name the
// sender.
QelDatalinkMessage withReport(double latitude, double longitude) {
  QelDatalinkMessage m;
  m.received = utc(12, 30, 0);
  m.aircraftAddress = "4CA7B5";
  QelAdscReport report;
  report.latitude = latitude;
  report.longitude = longitude;
  m.adsc = report;
  return m;
}

TEST(DatalinkMessage, AdscWaypoint) {
  // Latitude 90 and longitude -180 lie on the edge of the range and must be accepted; 90.0001 is
  // refused further down.
  auto m = withReport(90, -180);
  m.adsc->altitude = 35000;
  // 1790 s is 29 min 50 s past the hour, so a message received at 12:30:00 gives 12:29:50.
  m.adsc->secondsPastHour = 1790;
  // 480.5 rounds to 481. The track of 359.6 rounds to 360, which is written as heading 0.
  m.adsc->groundSpeed = 480.5;
  m.adsc->trueTrack = 359.6;
  m.flight = "UA917";
  auto w = qelDatalinkAdscWaypoint(m);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->sender, "4CA7B5");
  EXPECT_EQ(w->created, utc(12, 29, 50));
  EXPECT_EQ(w->location, (QelLocation{90, -180}));
  EXPECT_EQ(w->altitude, 35000);
  EXPECT_EQ(w->speed, 481);
  EXPECT_EQ(w->heading, 0);
  // The two-letter airline code of "UA917" is turned into the three-letter one.
  EXPECT_EQ(w->callsign, "UAL917");
  EXPECT_EQ(w->adsc, true);
  EXPECT_FALSE(w->aircraft || w->relayed);
  EXPECT_EQ(QelUuid::parse(w->id).has_value(), true);

  // The flight id in the report goes before the flight of the message.
  m.adsc->flightId = "UAL9";
  // An invalid track removes the heading but leaves the speed. With the flag absent, as tested
  // next, the track is used.
  m.adsc->trueTrackValid = false;
  w = qelDatalinkAdscWaypoint(m);
  EXPECT_EQ(w->callsign, "UAL9");
  EXPECT_FALSE(w->heading);
  EXPECT_EQ(w->speed, 481);
  m.adsc->trueTrackValid.reset();
  m.adsc->trueTrack = -10.4;
  EXPECT_EQ(qelDatalinkAdscWaypoint(m)->heading, -10);

  EXPECT_FALSE(qelDatalinkAdscWaypoint(withReport(90.0001, 0)));
  auto lost = withReport(10, 10);
  // A negative accuracy withholds the waypoint, while zero still lets the position through.
  lost.adsc->positionAccuracy = -1;
  EXPECT_FALSE(qelDatalinkAdscWaypoint(lost));
  lost.adsc->positionAccuracy = 0;
  EXPECT_TRUE(qelDatalinkAdscWaypoint(lost));

  auto unnamed = withReport(10, 10);
  unnamed.aircraftAddress.reset();
  EXPECT_FALSE(qelDatalinkAdscWaypoint(unnamed));
  unnamed.arinc622 = QelDatalinkMessage::Arinc622{};
  // The ARINC 622 aircraft stands in when there is no address, but an empty one cannot name a
  // sender.
  unnamed.arinc622->aircraft = "";
  EXPECT_FALSE(qelDatalinkAdscWaypoint(unnamed));
  unnamed.arinc622->aircraft = "N123AB";
  EXPECT_EQ(qelDatalinkAdscWaypoint(unnamed)->sender, "N123AB");
}

TEST(DatalinkMessage, SummaryOfOneMessage) {
  QelDatalinkMessage m;
  m.received = utc(12, 0, 0);
  m.link = QelDatalinkMessage::Link::vdl2;
  m.label = "H1";
  m.registration = "EI-ABC";
  // The blanks around the flight are there to be trimmed.
  m.flight = " EI123\t";
  m.isDownlink = true;
  auto s = QelDatalinkSummary(m);
  EXPECT_EQ(s.messageCount, 1);
  EXPECT_EQ(s.firstMessage, m.received);
  EXPECT_EQ(s.lastMessage, m.received);
  EXPECT_EQ(s.lastLabel, "H1");
  // The summary lists the display name "VDL2", not the enumerator name "vdl2".
  EXPECT_EQ(s.links, std::vector<std::string>{"VDL2"});
  EXPECT_EQ(s.registration, "EI-ABC");
  EXPECT_EQ(s.flight, "EI123");
  EXPECT_FALSE(s.eventsHeard || s.lastAdsc || s.currentLink);

  // An uplink names neither; without a direction only the registration counts.
  m.isDownlink = false;
  s = QelDatalinkSummary(m);
  EXPECT_FALSE(s.registration || s.flight);
  m.isDownlink.reset();
  s = QelDatalinkSummary(m);
  EXPECT_EQ(s.registration, "EI-ABC");
  EXPECT_FALSE(s.flight);

  m.isDownlink = true;
  // A blank flight counts as none, and without a registration the ARINC 622 aircraft takes its
  // place.
  m.flight = "  ";
  m.registration.reset();
  m.arinc622 = QelDatalinkMessage::Arinc622{};
  m.arinc622->aircraft = "N123AB";
  // The ETA alone is enough to set eventsHeard to the receive time.
  m.eta = "1340";
  m.adsc = QelAdscReport{};
  m.cpdlc = QelCpdlcSummary{};
  // A CPDLC part with an error still counts as CPDLC heard.
  m.cpdlc->error = true;
  s = QelDatalinkSummary(m);
  EXPECT_FALSE(s.flight);
  EXPECT_EQ(s.registration, "N123AB");
  EXPECT_EQ(s.eventsHeard, m.received);
  EXPECT_EQ(s.lastAdsc, m.received);
  EXPECT_EQ(s.lastCpdlc, m.received);

  QelMediaAdvisory advisory;
  advisory.currentLinkCode = "V";
  advisory.established = false;
  advisory.time = "12:05:00";
  m.mediaAdvisory = advisory;
  s = QelDatalinkSummary(m);
  EXPECT_EQ(s.currentLink, "V");
  EXPECT_EQ(s.currentLinkEstablished, false);
  // An advisory without available links gives an empty list, which differs from no list at all.
  EXPECT_EQ(s.availableLinks, std::vector<std::string>{});
  // An advisory with an error contributes nothing, so the four link members are all absent.
  m.mediaAdvisory->error = true;
  s = QelDatalinkSummary(m);
  EXPECT_FALSE(s.currentLink || s.currentLinkEstablished || s.currentLinkTime || s.availableLinks);
}

}  // namespace datalink_message_test

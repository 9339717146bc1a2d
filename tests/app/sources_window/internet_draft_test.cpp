// The internet source draft: what keeps it from being saved, in order, and the configuration it
// turns into and back.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/sources_window/internet_draft.h"

namespace internet_draft_test {

using Problems = std::vector<std::string>;

// Builds internet source drafts feed by feed and checks the three things a draft does: list its
// problems, turn into a stored configuration and read back from one, and change feed. The helper
// starts from the initial draft, applies the feed and only then runs the test's change, because
// applying a feed overwrites fields such as the name and the port. Without a change the feed's
// defaults stay. Texts are kept as typed in the draft; trimming and fallbacks show up in the
// configuration.
QelInternetDraft draftOf(QelInternetFeed feed, const std::function<void(QelInternetDraft&)>& change = {}) {
  QelInternetDraft draft = QelInternetDraft::initial();
  draft.applyFeed(feed);
  if (change) change(draft);
  return draft;
}

// For text that is no whole number, such as "80a" or an empty field. "-1" is a number, so it gets
// the range message instead.
const std::string kPortNumber = "Enter the port as a number.";
const std::string kPortRange = "The port must be from 1 to 65535.";
// One message covers both a text that cannot be read, such as "59,9", and a value out of bounds,
// such as 90.0001. The bounds themselves are allowed: 90 and -180 pass.
const std::string kCentre = "Enter the centre as a latitude from -90 to 90 and a longitude from -180 to 180.";
// Also the answer to an empty callsign and to one with a leading space, since the check does not
// trim.
const std::string kCallsign =
    "A callsign is letters and digits, with an SSID after a dash if you like, nine characters at most.";
const std::string kHttps = "The URL must start with https://.";
const std::string kPlaceholders =
    "The URL needs {lat} and {lon} where the centre goes, and {radius} for the range in nautical miles.";

}  // namespace internet_draft_test

using namespace internet_draft_test;

// Which fields count depends on the feed. AIS ignores the callsign, the aircraft API with its
// default service ignores host, port and URL, and the centre texts go unread while the draft
// follows the user. An empty host is told before a bad port.
TEST(InternetDraft, ProblemsComeInTheirOrder) {
  using F = QelInternetFeed;
  // For ports, surrounding spaces and a leading plus are accepted, so " 8080 " and "+80" pass,
  // while 0 and 65536 fall just outside the range. OGN refuses 10152 although it lies within the
  // range.
  const struct {
    const char* name;
    QelInternetDraft draft;
    // The expected messages in full and in order. For the filter "t/w -b/X r/0/0/900" that is one
    // message for each of the two bad commands, in the order typed and after the callsign's; the
    // command with the leading dash gives none.
    Problems problems;
  } cases[] = {
      {"a new source", QelInternetDraft::initial(), {}},
      {"port with spaces", draftOf(F::aprsIs, [](auto& d) { d.port = " 8080 "; }), {}},
      {"port with a plus", draftOf(F::aprsIs, [](auto& d) { d.port = "+80"; }), {}},
      {"port -1", draftOf(F::aprsIs, [](auto& d) { d.port = "-1"; }), {kPortRange}},
      {"port 0", draftOf(F::aisStream, [](auto& d) { d.port = "0"; }), {kPortRange}},
      {"port 65536", draftOf(F::ogn, [](auto& d) { d.port = "65536"; }), {kPortRange}},
      {"port 80a", draftOf(F::aprsIs, [](auto& d) { d.port = "80a"; }), {kPortNumber}},
      {"empty port and host", draftOf(F::aisStream, [](auto& d) { d.port = ""; d.host = " \t"; }),
       {"Enter the server's name or address.", kPortNumber}},
      {"OGN's full feed", draftOf(F::ogn, [](auto& d) { d.port = "10152"; }),
       {"Port 10152 is OGN's unfiltered full feed, which isn't for apps. Use the filtered port, 14580."}},
      {"decimal comma", draftOf(F::ogn, [](auto& d) { d.followsMe = false; d.latitude = "59,9"; d.longitude = "10"; }),
       {kCentre}},
      {"corner of the map", draftOf(F::adsbJson, [](auto& d) { d.followsMe = false; d.latitude = "90"; d.longitude = "-180"; }),
       {}},
      {"past the pole", draftOf(F::aprsIs, [](auto& d) { d.followsMe = false; d.latitude = "90.0001"; d.longitude = "0"; }),
       {kCentre}},
      {"following me, texts unread", draftOf(F::aprsIs, [](auto& d) { d.latitude = "x"; }), {}},
      {"AIS with anything else", draftOf(F::aisStream, [](auto& d) { d.options.callsign = "bad call"; d.followsMe = false; }),
       {}},
      {"aircraft API, default service", draftOf(F::adsbJson, [](auto& d) { d.host = ""; d.port = ""; d.options.url.reset(); }),
       {}},
      {"custom URL, empty", draftOf(F::adsbJson, [](auto& d) { d.options.service = "custom"; }), {kHttps}},
      {"custom URL, http", draftOf(F::adsbJson, [](auto& d) { d.options.service = "custom"; d.options.url = "http://x.org/{lat}/{lon}"; }),
       {kHttps}},
      {"custom URL without {lon}", draftOf(F::adsbJson, [](auto& d) { d.options.service = "custom"; d.options.url = " https://x.org/{lat}/{radius} "; }),
       {kPlaceholders}},
      {"custom URL without {radius}", draftOf(F::adsbJson, [](auto& d) { d.options.service = "custom"; d.options.url = "https://x.org/{lat}/{lon}"; }),
       {}},
      {"empty callsign and two bad commands",
       draftOf(F::aprsIs, [](auto& d) { d.options.callsign = ""; d.options.extraFilter = "t/w -b/X r/0/0/900"; }),
       {kCallsign, "\u201Ct/w\u201D would add packets from beyond the range; use it with a leading - to exclude.",
        "\u201Cr/0/0/900\u201D reaches past 500 km."}},
      {"callsign with a space", draftOf(F::aprsIs, [](auto& d) { d.options.callsign = " la1abc"; }), {kCallsign}},
      {"transit without static", draftOf(F::gtfsRealtime, [](auto& d) { d.options.url = "https://x.org/v.pb"; d.options.staticUrl = "  "; }),
       {}},
      {"transit with an http static feed",
       draftOf(F::gtfsRealtime, [](auto& d) { d.options.url = "https://x.org/v.pb"; d.options.staticUrl = "ftp://x.org/s.zip"; }),
       {"The static feed's URL must start with https://."}},
      {"transit without anything", draftOf(F::gtfsRealtime), {"The vehicle positions URL must start with https://."}},
  };
  // Whole lists are compared, so a missing, extra or misplaced message fails. The case's name is
  // printed to tell which row it was.
  for (const auto& c : cases) EXPECT_EQ(c.draft.validationProblems(), c.problems) << c.name;
}

TEST(InternetDraft, TheConfigurationTrimsFillsInAndReadsBack) {
  const QelUuid id = QelUuid::random();
  // Name fallbacks: the host, then the feed's title.
  auto transit = draftOf(QelInternetFeed::gtfsRealtime, [](auto& d) {
    // Trimmed when stored but otherwise kept as typed; only the host taken from it is put in lower
    // case.
    d.options.url = " https://Feeds.Example.org/vehicles.pb\t";
    d.options.staticUrl = " ";
  });
  auto stored = transit.config(id, true, std::nullopt);
  EXPECT_EQ(stored.type, QelNetworkConfigType::gtfsRealtime);
  EXPECT_EQ(stored.host, "feeds.example.org");
  EXPECT_EQ(stored.name, "feeds.example.org");
  EXPECT_EQ(stored.port, 443);
  EXPECT_EQ(stored.internet->url, "https://Feeds.Example.org/vehicles.pb");
  // A static URL of blanks is stored as no value at all, not as an empty text.
  EXPECT_FALSE(stored.internet->staticUrl);
  // Without a URL there is no host to borrow a name from, so the feed's title is used. The draft
  // would be refused by validationProblems(), yet config() still answers: it does not validate, so
  // callers have to ask first.
  transit.options.url = "";
  EXPECT_EQ(transit.config(id, true, std::nullopt).name, "Transit");

  // A name of blanks counts as empty and falls back to the host, which here comes from the default
  // service.
  auto aircraft = draftOf(QelInternetFeed::adsbJson, [](auto& d) { d.name = " \t"; });
  // The second argument becomes the enabled state and the third the visibility.
  stored = aircraft.config(id, false, false);
  EXPECT_EQ(stored.host, "api.adsb.lol");
  EXPECT_EQ(stored.name, "api.adsb.lol");
  EXPECT_EQ(stored.port, 443);
  EXPECT_FALSE(stored.enabled);
  EXPECT_EQ(stored.visible, false);

  // The callsign is checked as typed and stored trimmed and in capitals; the filter trimmed.
  auto aprs = draftOf(QelInternetFeed::aprsIs, [](auto& d) {
    d.options.callsign = "la1abc-9";
    d.options.extraFilter = "  ";
    d.port = " 14581 ";
    d.host = " euro.aprs2.net ";
    // Off is stored as an explicit false. The draft that leaves this on, further down, stores no
    // value instead.
    d.recordsHistory = false;
  });
  EXPECT_TRUE(aprs.validationProblems().empty());
  stored = aprs.config(id, true, std::nullopt);
  EXPECT_EQ(stored.internet->callsign, "LA1ABC-9");
  EXPECT_FALSE(stored.internet->extraFilter);
  EXPECT_EQ(stored.port, 14581);
  EXPECT_EQ(stored.host, "euro.aprs2.net");
  EXPECT_EQ(stored.recordsHistory, false);
  aprs.port = "x";
  // A port that cannot be read falls back to the feed's default rather than failing.
  EXPECT_EQ(aprs.config(id, true, std::nullopt).port, 14580);

  // A fixed centre reads back as the same texts and the same point.
  auto ogn = draftOf(QelInternetFeed::ogn, [](auto& d) {
    d.followsMe = false;
    d.latitude = "59.9";
    d.longitude = "10";
  });
  stored = ogn.config(id, true, std::nullopt);
  EXPECT_EQ(stored.internet->centre, QelInternetOptions::Centre::fixed(59.9, 10));
  // Tests that no value is stored, not that the value is false. That is why the reopened draft
  // below has its switch on.
  EXPECT_FALSE(stored.recordsHistory);
  const auto reopened = QelInternetDraft::of(stored);
  EXPECT_FALSE(reopened.followsMe);
  EXPECT_EQ(reopened.latitude, "59.9");
  // The number is written out anew, so "10" comes back as "10.0". The text differs but the point
  // is the same, as the comparison of the whole options below shows.
  EXPECT_EQ(reopened.longitude, "10.0");
  EXPECT_TRUE(reopened.recordsHistory);
  EXPECT_EQ(reopened.config(id, true, std::nullopt).internet, stored.internet);
  ogn.followsMe = true;
  // The typed coordinates are still in the draft, but following the user takes precedence over
  // them.
  EXPECT_EQ(ogn.config(id, true, std::nullopt).internet->centre, QelInternetOptions::Centre::myLocation());
}

TEST(InternetDraft, SwitchingTheFeedResetsItsFieldsButKeepsTheCentreTextsAndTheRecordSwitch) {
  // A new draft starts as APRS-IS with that feed's server and port, the baseline for the switch
  // below.
  auto draft = QelInternetDraft::initial();
  EXPECT_EQ(draft.name, "APRS-IS");
  EXPECT_EQ(draft.host, "rotate.aprs2.net");
  EXPECT_EQ(draft.port, "14580");
  draft.followsMe = false;
  draft.latitude = "33.7";
  draft.longitude = "-84.4";
  draft.recordsHistory = false;
  // A name of the user's own is given up as well when the feed changes.
  draft.name = "Mine";
  draft.applyFeed(QelInternetFeed::aisStream);
  EXPECT_EQ(draft.name, "Norwegian Coastal Administration");
  EXPECT_EQ(draft.port, "5631");
  EXPECT_EQ(draft.options.service, "norway");
  // Following the user is switched back on, while the typed latitude stays and is there again if a
  // fixed centre is chosen later.
  EXPECT_TRUE(draft.followsMe);
  EXPECT_EQ(draft.latitude, "33.7");
  EXPECT_FALSE(draft.recordsHistory);
  // The feed is recovered from the stored configuration alone, so the trip there and back must not
  // lose it.
  EXPECT_EQ(QelInternetDraft::of(draft.config(QelUuid::random(), true, std::nullopt)).feed, QelInternetFeed::aisStream);
}

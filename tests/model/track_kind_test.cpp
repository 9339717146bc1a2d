/*
 * Checks how source names turn into feeds, internet feeds and track kinds, which names those enums
 * carry, and how long a track lasts before it expires. Expiry is tested at two levels: one table
 * looks at the source text alone, while the other also takes in the origin, the record and the
 * newest waypoint. The second table is built by changing a few tracks step by step, so the order
 * of its statements matters.
 */
#include <gtest/gtest.h>

#include "model/feed.h"
#include "model/track.h"
#include "model/track_kind.h"
#include "tests/model/track_fixtures.h"

namespace track_kind_test {

struct KindCase {
  const char* source;
  QelTrackKind kind;
};

TEST(TrackKind, SourceNamesResolveThroughFeedsThenInternetFeedsAndDefaultToAircraft) {
  // Names are matched exactly, so "ADSB" and "ogn " with a space fall to the default, as do "gps"
  // and "remoteId", which are enum names; the sources are "nmea" and "rid". "transit" and "ogn"
  // are no feeds and resolve through the internet feeds.
  const KindCase cases[] = {
      {"adsb", QelTrackKind::aircraft}, {"uat", QelTrackKind::aircraft},
      {"rid", QelTrackKind::drone},     {"aprs", QelTrackKind::station},
      {"ais", QelTrackKind::vessel},    {"acars", QelTrackKind::aircraft},
      {"vdl2", QelTrackKind::aircraft}, {"sonde", QelTrackKind::balloon},
      {"nmea", QelTrackKind::gps},      {"transit", QelTrackKind::transit},
      {"ogn", QelTrackKind::glider},    {"fisb", QelTrackKind::aircraft},
      {"", QelTrackKind::aircraft},     {"ADSB", QelTrackKind::aircraft},
      {"gps", QelTrackKind::aircraft},  {"remoteId", QelTrackKind::aircraft},
      {"OGN", QelTrackKind::aircraft},  {"ogn ", QelTrackKind::aircraft}};
  for (const auto& c : cases) EXPECT_EQ(qelTrackKindFromSource(c.source), c.kind) << c.source;

  std::vector<std::string_view> names;
  // Collecting the whole list fixes the order and number of the kinds as well as their names.
  for (QelTrackKind kind : kQelTrackKindAllCases) names.push_back(qelTrackKindName(kind));
  EXPECT_EQ(names, (std::vector<std::string_view>{"aircraft", "station", "vessel", "gps", "drone",
                                                  "balloon", "transit", "glider"}));
}

TEST(TrackKind, FeedsHaveRawValuesAndSourceNames) {
  std::vector<std::string_view> raw;
  for (auto feed : {QelFeed::adsb, QelFeed::uat, QelFeed::fisb, QelFeed::remoteId, QelFeed::aprs,
                    QelFeed::ais, QelFeed::acars, QelFeed::vdl2, QelFeed::sonde, QelFeed::gps})
    raw.push_back(qelToString(feed));
  EXPECT_EQ(raw, (std::vector<std::string_view>{"adsb", "uat", "fisb", "remoteId", "aprs", "ais",
                                                "acars", "vdl2", "sonde", "gps"}));
  EXPECT_EQ(qelFeedFromSource("rid"), QelFeed::remoteId);
  EXPECT_EQ(qelFeedFromSource("nmea"), QelFeed::gps);
  // "fisb" has a raw value but no source that leads to it, and raw values that differ from their
  // source are refused.
  for (const char* none : {"fisb", "remoteId", "gps", "Adsb", "", "transit", "ogn"})
    EXPECT_FALSE(qelFeedFromSource(none).has_value()) << none;

  // One source text can lead to a differently named internet feed: "aprs" gives aprsIs, while
  // "aprsIs" itself is refused below.
  EXPECT_EQ(qelInternetFeedFromSource("aprs"), QelInternetFeed::aprsIs);
  EXPECT_EQ(qelInternetFeedFromSource("ais"), QelInternetFeed::aisStream);
  EXPECT_EQ(qelInternetFeedFromSource("adsb"), QelInternetFeed::adsbJson);
  EXPECT_EQ(qelInternetFeedFromSource("transit"), QelInternetFeed::gtfsRealtime);
  EXPECT_EQ(qelInternetFeedFromSource("ogn"), QelInternetFeed::ogn);
  for (const char* none : {"aprsIs", "gtfsRealtime", "uat", ""})
    EXPECT_FALSE(qelInternetFeedFromSource(none).has_value()) << none;
  EXPECT_EQ(qelToString(QelInternetFeed::gtfsRealtime), "gtfsRealtime");
  EXPECT_EQ(qelToString(QelInternetFeed::aisStream), "aisStream");
}

TEST(TrackKind, OriginRawValuesAreExact) {
  EXPECT_EQ(qelTrackOriginFromRawValue("radio"), QelTrackOrigin::radio);
  EXPECT_EQ(qelTrackOriginFromRawValue("internet"), QelTrackOrigin::internet);
  EXPECT_FALSE(qelTrackOriginFromRawValue("Internet").has_value());
  EXPECT_FALSE(qelTrackOriginFromRawValue("").has_value());
  EXPECT_EQ(qelToString(QelTrackOrigin::internet), "internet");
}

// Expected results for one track. An empty internetSeconds means that internetExpiryInterval must
// return nothing, which here holds for all but the internet aircraft.
struct ExpiryCase {
  const char* what;
  QelTrack track;
  double seconds;
  std::optional<double> internetSeconds;
};

using track_fixtures::track;

// The flag has three states; in the cases below an absent one and false both count as not ADS-C.
QelWaypoint point(std::optional<bool> adsc) {
  QelWaypoint w;
  w.location = QelLocation{1, 2};
  w.adsc = adsc;
  return w;
}

std::vector<ExpiryCase> expiryCases() {
  std::vector<ExpiryCase> cases;
  // Takes the track by value, so a caller can go on changing its own without touching a stored
  // case.
  const auto add = [&](const char* what, QelTrack t, double s, std::optional<double> i = {}) {
    cases.push_back({what, std::move(t), s, i});
  };
  QelAircraft withAge;
  withAge.positionAge = 1.5;

  add("internet aircraft without record", track("adsb", "A1B2C3@net"), 90, 90);
  auto aged = track("adsb", "A1B2C3", QelTrackOrigin::internet);
  aged.aircraft = withAge;
  // For a radio aircraft this ADS-C point would mean 1800; the internet rule comes first, so the
  // position age decides and the result is 60.
  aged.waypoints = {point(true)};
  add("internet aircraft with position age, even after ADS-C", aged, 60, 60);
  auto ageless = track("adsb", "A1B2C3@net");
  ageless.aircraft = QelAircraft{};
  add("internet aircraft record without age", ageless, 90, 90);

  auto adsc = track("adsb", "a1b2c3", QelTrackOrigin::radio);
  adsc.aircraft = withAge;  // not internet: the age does not matter
  // The newest point decides: ADS-C last gives 1800, and the direct point appended below brings it
  // back to 60.
  adsc.waypoints = {point(std::nullopt), point(true)};
  add("radio aircraft after ADS-C", adsc, 1800);
  auto back = adsc;
  back.waypoints.push_back(point(std::nullopt));
  add("radio aircraft after ADS-C then direct", back, 60);
  add("radio aircraft without points", track("adsb", "a1b2c3"), 60);
  // The source table gives "acars" 1800, but its kind is aircraft, so a last point that is not
  // ADS-C gives 60.
  auto acars = track("acars", "a1b2c3");
  acars.waypoints = {point(false)};
  add("acars follows the aircraft rules, not the source table", acars, 60);
  acars.waypoints = {point(true)};
  add("vdl2/acars ADS-C", acars, 1800);

  QelStation killed;
  killed.isKilled = true;
  killed.kind = QelStation::Kind::object;
  QelStation mobile;
  mobile.course = 90;
  QelStation fixed;
  fixed.comment = "home";
  // Run for both origins to show that stations expire alike on radio and internet. A killed one
  // gets 0, one with a course 1800, and one without 5400.
  for (auto origin : {QelTrackOrigin::radio, QelTrackOrigin::internet}) {
    auto s = track("aprs", origin == QelTrackOrigin::radio ? "N0CALL" : "N0CALL@net", origin);
    add("aprs without station", s, 1800);
    s.station = killed;
    add("aprs killed", s, 0);
    s.station = mobile;
    add("aprs mobile", s, 1800);
    s.station = fixed;
    add("aprs fixed", s, 5400);
  }

  add("glider without record", track("ogn", "FLRDD1234@net"), 300);
  QelGlider receiver;
  receiver.isReceiver = true;
  auto g = track("ogn", "Koenigsd@net");
  g.glider = receiver;
  add("glider receiver", g, 900);
  // The record stays and just the flag changes, which shows that the 900 comes from the flag and
  // not from having a record.
  receiver.isReceiver = false;
  g.glider = receiver;
  add("glider not a receiver", g, 300);

  // With no record attached, these kinds come out the same as their source's entry in the table of
  // the last test.
  add("drone", track("rid", "D1"), 30);
  add("vessel", track("ais", "211000000"), 600);
  add("internet vessel", track("ais", "211000000@net"), 600);
  add("balloon", track("sonde", "S1"), 300);
  add("transit", track("transit", "bus@net"), 300);
  add("gps", track("nmea", "gps"), 60);
  return cases;
}

TEST(TrackKind, ExpiryIntervalFollowsTheFirstRuleThatApplies) {
  for (const auto& c : track_kind_test::expiryCases()) {
    EXPECT_EQ(c.track.expiryInterval(), c.seconds) << c.what;
    EXPECT_EQ(c.track.internetExpiryInterval(), c.internetSeconds) << c.what;
  }
}

TEST(TrackKind, SourceExpiryIntervals) {
  // The source text alone counts here. An empty or unknown name gives 60, and so does "APRS",
  // because case matters.
  const std::pair<const char*, double> cases[] = {
      {"aprs", 1800}, {"ais", 600},    {"rid", 30},      {"sonde", 300}, {"acars", 1800},
      {"vdl2", 1800}, {"transit", 300}, {"ogn", 300},    {"adsb", 60},   {"nmea", 60},
      {"", 60},       {"APRS", 60}};
  for (const auto& [source, seconds] : cases)
    EXPECT_EQ(QelTrack::sourceExpiryInterval(source), seconds) << source;
}

}  // namespace track_kind_test

/*
 * Checks which outside web pages are offered for a track and the exact address of each. The
 * track's source picks the set of sites; its sender, callsign, sonde or glider record and newest
 * position fill in the address. Text from the feed is percent-encoded before it enters a link, and
 * a base address that is not acceptable HTTPS removes that service's links. Titles and order are
 * compared as well, so reordering the links breaks these tests.
 */
#include "texts/lookup_links.h"

#include <gtest/gtest.h>

namespace lookup_links_test {

using Links = std::vector<QelLookupLink>;

QelTrack track(std::string sender, std::string source) {
  return QelTrack::make(std::move(sender), std::move(source), std::nullopt, std::nullopt,
                        QelDate{});
}

// Points are appended, so the last call supplies the newest one. A nullopt location makes a point
// without a position.
void addPosition(QelTrack& track, std::optional<QelLocation> location) {
  QelWaypoint point;
  point.sender = track.sender;
  point.location = location;
  track.waypoints.push_back(point);
}

const QelLookupServices kDefaults;

TEST(LookupLinks, AprsStationLinksUseTheSiteNameAndTheEncodedCallsign) {
  auto station = track("N0CALL-9", "aprs");
  EXPECT_EQ(qelLookupLinks(station, kDefaults),
            (Links{{"aprs.fi", "https://aprs.fi/info/a/N0CALL-9"},
                   {"aprs.fi Map", "https://aprs.fi/#!call=a%2FN0CALL-9"},
                   {"aprs.fi Raw Packets", "https://aprs.fi/?c=raw&call=N0CALL-9"}}));

  // The "@net" ending goes and "%40" becomes "@", giving "OBJ/1*x y@Z". That is then encoded once
  // for the link; without the first step the percent sign would be encoded again.
  auto object = track("OBJ/1*x y%40Z@net", "aprs");  // internet form: looked up unescaped
  QelStation record;
  // Weather, telemetry and a counted "ack" packet add one link each to the three basic ones, which
  // makes six.
  record.weather = QelStationWeather{};
  record.telemetry = QelTelemetry{};
  record.packetCounts["ack"] = 1;
  object.station = record;
  const Links links = qelLookupLinks(object, kDefaults);
  ASSERT_EQ(links.size(), 6u);
  EXPECT_EQ(links[0].url, "https://aprs.fi/info/a/OBJ%2F1%2Ax%20y%40Z");
  EXPECT_EQ(links[3],
            (QelLookupLink{"aprs.fi Weather", "https://aprs.fi/weather/a/OBJ%2F1%2Ax%20y%40Z"}));
  EXPECT_EQ(links[4].title, "aprs.fi Telemetry");
  EXPECT_EQ(links[5], (QelLookupLink{"aprs.fi Messages",
                                     "https://aprs.fi/?c=message&call=OBJ%2F1%2Ax%20y%40Z"}));

  // Position and status packets are not messages, so they bring no messages link. The record was
  // copied into the track, so it has to be assigned again after the change.
  record.packetCounts = {{"position", 3}, {"status", 1}};
  record.weather.reset();
  record.telemetry.reset();
  object.station = record;
  EXPECT_EQ(qelLookupLinks(object, kDefaults).size(), 3u);
}

TEST(LookupLinks, AircraftLinks) {
  // This address lies in the United States block, where the N-number can be computed from it:
  // A00001 is N1. The callsign is trimmed and the address is written in lower case.
  auto aircraft = track("A00001", "adsb");
  aircraft.callsign = " UAL123\t";
  EXPECT_EQ(qelLookupLinks(aircraft, kDefaults),
            (Links{{"FlightAware", "https://flightaware.com/live/flight/UAL123"},
                   {"ADS-B Exchange", "https://globe.adsbexchange.com/?icao=a00001"},
                   {"FAA Registry",
                    "https://registry.faa.gov/AircraftInquiry/Search/"
                    "NNumberResult?nNumberTxt=N1"}}));

  // A callsign from the feed never changes the path or adds a query.
  auto spliced = track("4CA2D1@net", "adsb");
  spliced.callsign = "X/../../admin?y=1#f";
  EXPECT_EQ(qelLookupLinks(spliced, kDefaults),
            (Links{{"FlightAware",
                    "https://flightaware.com/live/flight/X%2F%2E%2E%2F%2E%2E%2Fadmin%3Fy%3D1%23f"},
                   {"ADS-B Exchange", "https://globe.adsbexchange.com/?icao=4ca2d1"}}));

  // The "~" marks an address that is not a real ICAO one, so it cannot be looked up, and a blank
  // callsign gives no flight link.
  auto unknown = track("~1234AB", "adsb");
  unknown.callsign = "   ";
  EXPECT_TRUE(qelLookupLinks(unknown, kDefaults).empty());
}

TEST(LookupLinks, VesselBalloonAndKindsWithoutLinks) {
  EXPECT_EQ(qelLookupLinks(track("257123456", "ais"), kDefaults),
            (Links{{"MarineTraffic",
                    "https://www.marinetraffic.com/en/ais/details/ships/mmsi:257123456"}}));
  // One letter among the digits is enough to refuse the link.
  EXPECT_TRUE(qelLookupLinks(track("25712345A", "ais"), kDefaults).empty());
  EXPECT_EQ(qelLookupLinks(track("", "ais"), kDefaults)[0].url,
            "https://www.marinetraffic.com/en/ais/details/ships/mmsi:");

  // Without a sonde record the serial comes from the sender, minus its type prefix: DFM-123 gives
  // 123. Once a record is present its serial is used unchanged.
  auto balloon = track("DFM-123", "sonde");
  EXPECT_EQ(qelLookupLinks(balloon, kDefaults), (Links{{"SondeHub", "https://sondehub.org/123"}}));
  QelSonde sonde;
  sonde.type = "RS41";
  sonde.serial = "S-1";
  balloon.sonde = sonde;
  EXPECT_EQ(qelLookupLinks(balloon, kDefaults)[0].url, "https://sondehub.org/S-1");

  for (const char* source : {"rid", "nmea", "transit"}) {
    auto other = track("X1", source);
    // The position rules out a missing location as the reason for the empty result.
    addPosition(other, QelLocation{1, 2});
    EXPECT_TRUE(qelLookupLinks(other, kDefaults).empty()) << source;
  }
}

TEST(LookupLinks, GliderLinks) {
  auto glider = track("FLRDD1234", "ogn");
  EXPECT_TRUE(qelLookupLinks(glider, kDefaults).empty());
  QelGlider record;
  record.address = "DD1234";
  record.registration = "D-1234";
  glider.glider = record;
  // Coordinates are written with five decimals, so 47.123456 is rounded to 47.12346 and -8.5 is
  // padded.
  addPosition(glider, QelLocation{47.123456, -8.5});
  EXPECT_EQ(qelLookupLinks(glider, kDefaults),
            (Links{{"GliderTracker", "https://glidertracker.org/#id=D-1234&z=11"},
                   {"Glidernet", "https://live.glidernet.org/#c=47.12346,-8.50000&z=12&y=7"}}));

  // When the owner declines to be identified, the link uses the device address instead of the
  // registration.
  record.identified = false;
  glider.glider = record;
  EXPECT_EQ(qelGliderLookupLinks(glider, kDefaults)[0].url,
            "https://glidertracker.org/#id=DD1234&z=11");

  // A receiver is not an aircraft to follow, so only the map link at its position remains.
  record.isReceiver = true;
  glider.glider = record;
  const Links receiver = qelGliderLookupLinks(glider, kDefaults);
  ASSERT_EQ(receiver.size(), 1u);
  EXPECT_EQ(receiver[0].title, "Glidernet");

  // The link does not fall back to the older point, which still has a position.
  addPosition(glider, std::nullopt);  // the newest point has no position
  EXPECT_TRUE(qelGliderLookupLinks(glider, kDefaults).empty());
}

TEST(LookupLinks, OnlyHttpsBaseAddressesGiveLinks) {
  // The scheme is matched in any case and kept as written, a closing slash is dropped and a path
  // is kept. A query or an empty host makes the base unusable.
  const std::pair<const char*, std::optional<std::string>> bases[] = {
      {"https://aprs.example.org", "https://aprs.example.org"},
      {"HTTPS://aprs.example.org/", "HTTPS://aprs.example.org"},
      {"https://aprs.example.org/mirror", "https://aprs.example.org/mirror"},
      {"http://aprs.example.org", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"https://", std::nullopt},
      {"https://aprs.example.org/?x=1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [base, kept] : bases) EXPECT_EQ(qelLookupBase(base), kept) << base;

  // Each service is judged by its own base, so two bad ones leave the third working.
  QelLookupServices services;
  services.aprsBaseUrl = "http://aprs.example.org";
  services.flightTrackerBaseUrl = "ftp://flights.example.org";
  services.aprsName = "Mirror";
  EXPECT_TRUE(qelLookupLinks(track("N0CALL", "aprs"), services).empty());
  auto aircraft = track("4CA2D1", "adsb");
  aircraft.callsign = "EIN1";
  EXPECT_EQ(qelLookupLinks(aircraft, services).size(), 1u);  // only ADS-B Exchange is left

  // Adding a link applies its own check on the finished address: the space in the host and the
  // plain http scheme are both refused, and the list stays unchanged.
  std::vector<QelLookupLink> links;
  appendLookupLink(links, "Bad", "https://exa mple.org/");
  appendLookupLink(links, "Plain", "http://example.org/");
  EXPECT_TRUE(links.empty());
}

TEST(LookupLinks, LinkSafeText) {
  // By default only letters, digits and the hyphen pass; the second argument names the punctuation
  // to keep instead. Other characters are encoded byte by byte in UTF-8, so "Ø" becomes two
  // groups.
  EXPECT_EQ(qelLinkSafeText("N0CALL-9"), "N0CALL-9");
  EXPECT_EQ(qelLinkSafeText("a_b.c~d"), "a%5Fb%2Ec%7Ed");
  EXPECT_EQ(qelLinkSafeText("a_b", "-_"), "a_b");
  EXPECT_EQ(qelLinkSafeText("Ø1"), "%C3%981");
  // The explicit length keeps the zero byte, which would otherwise end the text at once.
  EXPECT_EQ(qelLinkSafeText(std::string_view("\0%", 2)), "%00%25");
}

}  // namespace lookup_links_test

/*
 * Pins how a track is named and described: registration, display name, owner, source, emergency
 * state and distance. The tests build a small QelTrack, attach the aircraft, vehicle, station or
 * waypoint data that a rule reads, and ask again after each change. Most rules are chains of
 * fallbacks, so the cases show which piece of data wins when several are present.
 */
#include "texts/track_names.h"

#include <gtest/gtest.h>

namespace {

QelTrack track(std::string sender, std::string source) {
  return QelTrack::make(std::move(sender), std::move(source), std::nullopt, std::nullopt, QelDate{});
}

// Sets the flags only when asked, so an ordinary point keeps the defaults of QelWaypoint instead
// of an explicit false.
QelWaypoint point(std::optional<QelLocation> location, bool adsc = false, bool relayed = false) {
  QelWaypoint waypoint;
  waypoint.location = location;
  if (adsc) waypoint.adsc = true;
  if (relayed) waypoint.relayed = true;
  return waypoint;
}

TEST(TrackNames, InternetAircraftNamesComeFromAddressThenDatalinkThenSender) {
  auto us = track("A00001@net", "adsb");  // a US address has an algorithmic registration
  EXPECT_EQ(qelRegistration(us), "N1");
  EXPECT_EQ(qelDisplayName(us), "N1");

  auto irish = track("4CA2D1@net", "adsb");
  EXPECT_EQ(qelRegistration(irish), std::nullopt);
  EXPECT_EQ(qelDisplayName(irish), "4CA2D1");
  // The address has no computed registration, so the one from the datalink summary is used. This
  // shows the second step of the fallback chain.
  QelAircraft aircraft;
  aircraft.datalink = QelDatalinkSummary{};
  aircraft.datalink.mutate().registration = "EI-ABC";
  irish.aircraft = aircraft;
  EXPECT_EQ(qelRegistration(irish), "EI-ABC");

  // A sender that is not a plain address can itself be the registration, but only in some cases:
  // G-ABCD counts for adsb, while a sender starting with a tilde or coming from aprs does not.
  EXPECT_EQ(qelRegistration(track("~1234AB", "adsb")), std::nullopt);
  EXPECT_EQ(qelRegistration(track("G-ABCD", "adsb")), "G-ABCD");
  EXPECT_EQ(qelRegistration(track("N0CALL", "aprs")), std::nullopt);
}

// Percent escapes are decoded once, and only when the sender ends in @net: %2540 becomes %40 and
// not @. Without that ending the text is left alone.
TEST(TrackNames, PlainSenderUndoesOnlyTheInternetForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"N0CALL-9%40X@net", "N0CALL-9@X"},
      {"A%2540B@net", "A%40B"},
      {"A%40B", "A%40B"},
  };
  for (const auto& [sender, shown] : cases) EXPECT_EQ(qelPlainSender(track(sender, "aprs")), shown);
}

TEST(TrackNames, DisplayNameRules) {
  auto drone = track("ble:AA:BB", "rid");
  EXPECT_EQ(qelDisplayName(drone), "Unidentified drone");
  EXPECT_EQ(qelOwnerText(drone), "AA:BB");
  EXPECT_EQ(qelOwnerText(track("ble:", "rid")), "");

  auto bus = track("bus-7@net", "transit");
  QelTransitVehicle vehicle;
  vehicle.routeShortName = "";
  vehicle.routeId = "R7";
  vehicle.label = "Bus 7";
  bus.transit = vehicle;
  EXPECT_EQ(qelDisplayName(bus), "");  // present beats later fallbacks
  EXPECT_EQ(qelOwnerText(bus), "Bus 7");

  // A callsign of only spaces and tabs counts as missing, but a newline is neither blank nor
  // trimmed. The owner is shown only when it differs from the display name, so equal texts give no
  // value.
  auto spaces = track("N0CALL", "aprs");
  spaces.callsign = "  \t";
  EXPECT_EQ(qelDisplayName(spaces), "N0CALL");
  spaces.callsign = "CALL\n";
  EXPECT_EQ(qelDisplayName(spaces), "CALL\n");
  EXPECT_EQ(qelOwnerText(spaces), "N0CALL");
  spaces.callsign = "N0CALL";
  EXPECT_EQ(qelOwnerText(spaces), std::nullopt);

  auto object = track("OBJ", "aprs");
  QelStation station;
  station.kind = QelStation::Kind::object;
  object.station = station;
  object.callsign = "Name";
  EXPECT_TRUE(qelIsAprsObject(object));
  EXPECT_EQ(qelOwnerText(object), "OBJ");  // no originator: the plain-sender rule
  station.originator = "N0CALL";
  object.station = station;
  EXPECT_EQ(qelOwnerText(object), "by N0CALL");
}

// The links are gathered from different places: ADS-B from the aircraft's format, UAT from its uat
// data and ADS-C from a flagged waypoint.
TEST(TrackNames, SourceNamesListTheLinksThatHeardAnAircraft) {
  auto plane = track("A00001", "adsb");
  QelAircraft aircraft;
  aircraft.format = QelAircraft::Format::readsbJson;
  aircraft.uat = QelAircraftUat{};
  plane.aircraft = aircraft;
  plane.waypoints.push_back(point(QelLocation{1, 2}, /*adsc=*/true));
  EXPECT_EQ(qelSourceName(plane), "ADS-B + UAT + ADS-C");

  // With neither a format nor uat data, the name falls back to the track's source.
  auto bare = track("A00001", "uat");
  bare.aircraft = QelAircraft{};
  EXPECT_EQ(qelSourceName(bare), "UAT");

  const std::pair<const char*, const char*> bySource[] = {
      {"rid", "Remote ID"}, {"nmea", "GPS"},       {"sonde", "Sonde"},
      {"ogn", "Open Glider Network"}, {"transit", "Transit"}, {"other", "ADS-B"}};
  for (const auto& [source, name] : bySource) EXPECT_EQ(qelSourceName(track("X", source)), name);
}

TEST(TrackNames, EmergencyRelayAndDistance) {
  auto plane = track("A00001", "adsb");
  QelAircraft aircraft;
  // The trailing space matters: the squawk is compared as it stands, so this is not an emergency.
  aircraft.squawk = "7700 ";
  plane.aircraft = aircraft;
  EXPECT_FALSE(qelIsEmergency(plane));
  aircraft.squawk = "7600";
  plane.aircraft = aircraft;
  EXPECT_TRUE(qelIsEmergency(plane));
  aircraft.squawk.reset();
  // With the squawk cleared, the emergency field alone has to be enough.
  aircraft.emergency = QelAircraft::Emergency::minfuel;
  plane.aircraft = aircraft;
  EXPECT_TRUE(qelIsEmergency(plane));

  EXPECT_EQ(qelDistance(plane, QelLocation{0, 0}), std::nullopt);
  plane.waypoints.push_back(point(QelLocation{0, 1}, false, true));
  EXPECT_TRUE(qelIsRelayed(plane));
  EXPECT_EQ(qelDistance(plane, std::nullopt), std::nullopt);
  // One degree of longitude on the equator is about 69.17 statute miles. The tolerance is tight
  // enough to reject a sphere with a mean radius of 6,371 km, which gives about 69.09.
  EXPECT_NEAR(*qelDistance(plane, QelLocation{0, 0}), 69.17, 0.05);
  plane.waypoints.push_back(point(std::nullopt));
  EXPECT_EQ(qelDistance(plane, QelLocation{0, 0}), std::nullopt);  // newest point has no position
}

}  // namespace

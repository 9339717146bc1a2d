// The searchable text of a track: identifiers, words, detail, name and flags per kind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "history/history_text.h"
#include "tests/support/history_fixtures.h"

namespace {

using history_fixtures::track;
using ::testing::ElementsAre;

// Besides tabs and plain spaces, the no-break space, the em space and the ideographic space are
// trimmed from the ends. A newline is not, so " a\n" loses only its leading space, and a text of
// nothing but spaces gives no value instead of an empty one.
TEST(HistoryText, TrimmingKeepsLineBreaksAndJoiningDropsEmptyParts) {
  EXPECT_EQ(qelTrimmedNonEmpty("\t\xC2\xA0 Alpha\xE2\x80\x83"), "Alpha");
  EXPECT_EQ(qelTrimmedNonEmpty(" a\n"), "a\n");
  EXPECT_FALSE(qelTrimmedNonEmpty(" \t\xE3\x80\x80"));
  // Parts are trimmed before they are joined, and an absent or blank part leaves no separator
  // behind: four parts here give a single middle dot.
  EXPECT_EQ(qelJoinedDetail({std::string(" A "), std::nullopt, std::string("  "), std::string("B")}),
            "A \xC2\xB7 B");
  EXPECT_FALSE(qelJoinedDetail({std::nullopt, std::string(" ")}));
}

TEST(HistoryText, AnInternetSenderIsUnescapedAndMarked) {
  // The escapes are undone in one pass after "@net" is taken off: %40 becomes @, while %2540
  // becomes %40 and stays that way.
  const QelHistoryText text(track("aprs", "N0CALL%40home%2540x@net"));
  ASSERT_FALSE(text.ids.empty());
  EXPECT_EQ(text.ids[0], "N0CALL@home%40x");
  EXPECT_EQ(text.flags, 64);
}

TEST(HistoryText, AircraftIdsWordsAndDetail) {
  QelTrack t = track("adsb", "4CA7B1");
  t.callsign = "4CA7B1";  // equal to the sender: added once
  QelAircraft a;
  a.registration = "EI-DVM";
  a.typeCode = "B738";
  a.typeDescription = "Boeing 737-800";
  a.owner = "Ryanair";
  // The squawk 7700 becomes a searchable id and sets bit 1. The bit is tested with a mask, so
  // other flags of an aircraft would not disturb this check.
  a.squawk = "7700";
  a.datalink.emplace().flight = "FR1234";
  t.aircraft = a;
  const QelHistoryText text(t);
  EXPECT_THAT(text.ids, ElementsAre("4CA7B1", "EI-DVM", "7700", "FR1234"));
  EXPECT_THAT(text.text, ElementsAre("B738", "Boeing 737-800", "Ryanair"));
  EXPECT_EQ(text.flags & 1, 1);

  // With an ordinary squawk the same aircraft loses both the id and the bit, while the other ids
  // keep their order.
  a.squawk = "1200";
  t.aircraft = a;
  const QelHistoryText quiet(t);
  EXPECT_THAT(quiet.ids, ElementsAre("4CA7B1", "EI-DVM", "FR1234"));
  EXPECT_EQ(quiet.flags & 1, 0);
}

TEST(HistoryText, AnOverlongIdOrWordIsCutWithoutSplittingALetter) {
  QelTrack t = track("adsb", "4CA7B1");
  t.callsign = std::string(1000, 'C');
  QelAircraft a;
  a.registration = "EI-DVM";
  a.owner = "O";
  for (int i = 0; i < 1000; ++i) *a.owner += "\xC3\xA9";  // é: the cut falls inside one
  a.typeDescription = "Boeing 737-800";
  t.aircraft = a;
  const QelHistoryText text(t);
  // The single-byte O puts the two-byte letters at odd offsets. 1 + 63 * 2 is 127 bytes and one
  // more letter would make 129, so a limit of 128 drops that letter whole.
  std::string owner = "O";
  for (int i = 0; i < 63; ++i) owner += "\xC3\xA9";
  EXPECT_THAT(text.ids, ElementsAre("4CA7B1", std::string(QelHistoryText::kMaxEntryBytes, 'C'),
                                    "EI-DVM"));
  EXPECT_THAT(text.text, ElementsAre("Boeing 737-800", owner));
}

TEST(HistoryText, AGliderThatMustNotBeIdentifiedKeepsOnlyItsAddresses) {
  QelTrack t = track("ogn", "FLRDD1234");
  QelGlider& g = t.glider.emplace();
  g.address = "DD1234";
  g.registration = "D-KABC";
  g.competitionNumber = "AB";
  g.pilotName = "Jane";
  // An explicit false hides the registration, competition number and pilot name, and is itself
  // recorded as flag 256.
  g.identified = false;
  const QelHistoryText hidden(t);
  EXPECT_THAT(hidden.ids, ElementsAre("FLRDD1234", "DD1234"));
  EXPECT_TRUE(hidden.text.empty());
  EXPECT_EQ(hidden.flags, 256);

  // An unset value does not hide anything: only false does, so the same glider now shows all its
  // fields.
  t.glider.mutate().identified.reset();
  const QelHistoryText shown(t);
  EXPECT_THAT(shown.ids, ElementsAre("FLRDD1234", "DD1234", "D-KABC", "AB"));
  EXPECT_THAT(shown.text, ElementsAre("Jane"));
  t.glider.mutate().isReceiver = true;
  EXPECT_EQ(QelHistoryText(t).flags, 128);
}

// The name is trimmed and kept out of both lists, and the IMO number is searchable as decimal
// digits.
TEST(HistoryText, AVesselIsNamedByItsRecordAndTypedUpToTheFirstComma) {
  QelTrack t = track("ais", "235000001");
  QelVessel& v = t.vessel.emplace();
  v.name = " ATLANTIC ";
  v.callsign = "EIAB4";
  v.imo = 9321483;
  v.shipType = 32;
  const QelHistoryText text(t);
  EXPECT_EQ(text.name, "ATLANTIC");
  EXPECT_THAT(text.ids, ElementsAre("235000001", "EIAB4", "9321483"));
  EXPECT_THAT(text.text, ElementsAre("Towing"));
  EXPECT_EQ(text.detail, "Towing \xC2\xB7 EIAB4");
}

TEST(HistoryText, OtherKinds) {
  QelTrack transit = track("transit", "bus-17@net");
  QelTransitVehicle& v = transit.transit.emplace();
  v.vehicleId = "17";
  // An empty short name is not replaced by another field, but the detail still skips it.
  v.routeShortName = "";
  v.headsign = "Airport";
  v.agencyName = "Dublin Bus";
  const QelHistoryText transitText(transit);
  EXPECT_EQ(transitText.name, "");  // the route's short name even when empty
  EXPECT_EQ(transitText.detail, "Airport \xC2\xB7 Dublin Bus");

  QelTrack drone = track("rid", "1596F3");
  drone.drone.emplace().operatorLocation = QelLocation{53.0, -6.0};
  EXPECT_EQ(QelHistoryText(drone).flags, 512);

  QelTrack balloon = track("sonde", "S1234567");
  QelSonde& s = balloon.sonde.emplace();
  // The serial repeats the sender, so it adds no second id.
  s.serial = "S1234567";
  s.burstAltitude = 31000;
  s.phase = QelSonde::Phase::landed;
  s.frequency = 403.5;
  const QelHistoryText balloonText(balloon);
  // Two bits are set at once here, 2 + 4.
  EXPECT_EQ(balloonText.flags, 6);
  EXPECT_EQ(balloonText.ids.size(), 1u);

  // A track with no details of its kind still has its sender as an id, and its detail is absent,
  // not empty.
  QelTrack gps = track("nmea", "GPS");
  const QelHistoryText gpsText(gps);
  EXPECT_THAT(gpsText.ids, ElementsAre("GPS"));
  EXPECT_FALSE(gpsText.detail);
  EXPECT_EQ(gpsText.flags, 0);

  QelTrack station = track("aprs", "EI2ABC-9");
  station.station.emplace().isKilled = true;
  EXPECT_EQ(QelHistoryText(station).flags, 32);
}

}  // namespace

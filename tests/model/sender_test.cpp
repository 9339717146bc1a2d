/*
 * Checks how a track's sender is turned into other names for the same craft. A local sender
 * becomes an internet one by escaping it and adding "@net", and the way back undoes both. The ICAO
 * address builds on this: it is looked for in the sender without its suffix and, for OGN tracks,
 * in the glider record as well. The identity keys build on both, pairing each candidate sender
 * with a track kind so that the radio and internet tracks of one craft, or its aircraft and glider
 * tracks, can be matched.
 */
#include <gtest/gtest.h>

#include "model/track.h"
#include "tests/model/track_fixtures.h"

namespace sender_test {

using track_fixtures::track;

QelGlider gliderRecord(std::optional<int64_t> addressType, std::optional<std::string> address) {
  QelGlider g;
  g.addressType = addressType;
  g.address = std::move(address);
  return g;
}

using Keys = std::vector<QelTrackIdentityKey>;

// The percent sign has to be escaped first, or the one in a fresh "%40" would be escaped again.
// Undoing goes the other way round: "%2540" must end as "%40", and turning "%25" back first would
// carry on to "@".
TEST(Sender, InternetFormEscapesPercentThenAtAndTheLocalFormUndoesIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"N12345", "N12345@net"}, {"A@B", "A%40B@net"},     {"5%", "5%25@net"},
      {"%40", "%2540@net"},     {"", "@net"},             {"@net", "%40net@net"},
      {"%%@@", "%25%25%40%40@net"}, {"x%2540", "x%252540@net"}};
  for (const auto& [local, internet] : cases) {
    EXPECT_EQ(QelTrack::internetSender(local), internet) << local;
    EXPECT_EQ(QelTrack::unescapedSender(internet), local) << internet;
  }
  // Without the exact, case-sensitive suffix the text counts as local, so even "A%40B" keeps what
  // looks like an escape.
  for (const char* unchanged : {"N12345", "N12345@nets", "A%40B", "@Net", ""})
    EXPECT_EQ(QelTrack::unescapedSender(unchanged), unchanged);
  EXPECT_EQ(QelTrack::unescapedSender("@net"), "");
}

TEST(Sender, InternetTracksAndCounterparts) {
  EXPECT_FALSE(track("adsb", "a1b2c3").isInternet());
  EXPECT_FALSE(track("adsb", "a1b2c3", QelTrackOrigin::radio).isInternet());
  EXPECT_EQ(track("adsb", "a1b2c3").counterpartSender(), "a1b2c3@net");
  EXPECT_TRUE(track("adsb", "A1B2C3@net").isInternet());
  EXPECT_EQ(track("adsb", "A1B2C3@net").counterpartSender(), "A1B2C3");
  EXPECT_EQ(track("aprs", "A%40B@net").counterpartSender(), "A@B");
  // Internet by origin alone: the sender is already its own counterpart.
  EXPECT_TRUE(track("adsb", "A1B2C3", QelTrackOrigin::internet).isInternet());
  EXPECT_EQ(track("adsb", "A1B2C3", QelTrackOrigin::internet).counterpartSender(), "A1B2C3");
}

TEST(Sender, IcaoAddressOfAircraftAndGliderTracks) {
  // For aircraft the sender must be exactly six ASCII hex digits once the suffix is off, and the
  // result is in capitals. A leading "~" therefore rules the sender out. OGN senders carry the
  // digits after "ICA", in either case.
  const std::pair<QelTrack, std::optional<std::string>> cases[] = {
      {track("adsb", "a1b2c3"), "A1B2C3"},
      {track("adsb", "A1B2C3@net"), "A1B2C3"},
      {track("uat", "~a1b2c3"), std::nullopt},
      {track("adsb", "A1B2CG"), std::nullopt},
      {track("adsb", "A1B2C"), std::nullopt},
      {track("adsb", "A1B2C3@nets"), std::nullopt},
      // Only the suffix decides whether the sender is unescaped, not the origin.
      {track("adsb", "A1B2C3", QelTrackOrigin::internet), "A1B2C3"},
      {track("adsb", "\xEF\xBC\x91" "1B2C3"), std::nullopt},  // full-width digit
      {track("ais", "a1b2c3"), std::nullopt},
      {track("aprs", "a1b2c3"), std::nullopt},
      {track("rid", "a1b2c3"), std::nullopt},
      {track("sonde", "a1b2c3"), std::nullopt},
      {track("transit", "a1b2c3"), std::nullopt},
      {track("nmea", "a1b2c3"), std::nullopt},
      {track("ogn", "ICA3C6444@net"), "3C6444"},
      {track("ogn", "ica3c6444"), "3C6444"}};
  for (const auto& [t, address] : cases)
    EXPECT_EQ(t.icaoAddress(), address) << t.source << " " << t.sender;

  // "FLR" does not mark the digits as an ICAO address, so the glider record decides: its address
  // type must be 1 and its address six characters long.
  auto flarm = track("ogn", "FLRDD1234@net");
  EXPECT_EQ(flarm.icaoAddress(), std::nullopt);
  flarm.glider = gliderRecord(1, "dd1234");
  EXPECT_EQ(flarm.icaoAddress(), "DD1234");
  flarm.glider = gliderRecord(2, "dd1234");
  EXPECT_EQ(flarm.icaoAddress(), std::nullopt);
  flarm.glider = gliderRecord(1, "dd123");
  EXPECT_EQ(flarm.icaoAddress(), std::nullopt);
}

TEST(Sender, IcaoFromOgnSenderPrefersTheSenderAndFallsBackOnTheRecord) {
  const QelGlider icaoType = gliderRecord(1, "zz12é4");  // six characters, not tested further
  EXPECT_EQ(QelTrack::icaoFromOgnSender("ICA3C6444", nullptr), "3C6444");
  EXPECT_EQ(QelTrack::icaoFromOgnSender("iCa3c6444", &icaoType), "3C6444");
  // "G" is no hex digit, so the sender is passed over and the record's address is used. Its six
  // characters take seven bytes in UTF-8, so the length is counted in characters, and only the
  // ASCII letters are capitalised.
  EXPECT_EQ(QelTrack::icaoFromOgnSender("ICA3C644G", &icaoType), "ZZ12é4");
  EXPECT_EQ(QelTrack::icaoFromOgnSender("ICA3C64444", nullptr), std::nullopt);
  EXPECT_EQ(QelTrack::icaoFromOgnSender("FLR3C6444", nullptr), std::nullopt);
  const QelGlider noType = gliderRecord(std::nullopt, "3c6444");
  const QelGlider noAddress = gliderRecord(1, std::nullopt);
  EXPECT_EQ(QelTrack::icaoFromOgnSender("x", &noType), std::nullopt);
  EXPECT_EQ(QelTrack::icaoFromOgnSender("x", &noAddress), std::nullopt);
}

TEST(Sender, IdentityKeys) {
  using K = QelTrackKind;
  // The first key is the track's counterpart. The second is a sender from the argument whose
  // address matches this aircraft's, filed as a glider.
  EXPECT_EQ(track("adsb", "3C6444").identityKeys({"ICA3C6444@net"}),
            (Keys{{"3C6444@net", K::aircraft}, {"ICA3C6444@net", K::glider}}));
  // The result does not follow the order of the argument.
  EXPECT_EQ(track("adsb", "3C6444").identityKeys({"ICA3C6444@net", "ICA3C6444"}),
            (Keys{{"3C6444@net", K::aircraft},
                  {"ICA3C6444", K::glider},
                  {"ICA3C6444@net", K::glider}}));
  // Seen from the glider, both forms of the aircraft sender are candidates, and the track's own
  // sender is left out of its keys.
  EXPECT_EQ(track("ogn", "ICA3C6444@net").identityKeys({"ICA3C6444@net", "ICA3C6444"}),
            (Keys{{"3C6444", K::aircraft}, {"3C6444@net", K::aircraft}, {"ICA3C6444", K::glider}}));
  EXPECT_EQ(track("ais", "V1").identityKeys({"ICA3C6444"}), (Keys{{"V1@net", K::vessel}}));
  // "N12345" has six characters but "N" is no hex digit, so there is no address to match a glider
  // by and only the counterpart remains.
  EXPECT_EQ(track("adsb", "N12345").identityKeys({"ICA3C6444"}),
            (Keys{{"N12345@net", K::aircraft}}));
  // A glider without an address has no keys at all.
  EXPECT_EQ(track("ogn", "FLRDD1234@net").identityKeys({"ICA3C6444"}), Keys{});
}

}  // namespace sender_test

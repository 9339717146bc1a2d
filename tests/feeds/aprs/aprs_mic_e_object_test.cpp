// Mic-E, objects and items.

#include <gtest/gtest.h>

#include <string>

#include "tests/feeds/aprs/aprs_fixtures.h"

namespace aprs_mic_e_object_test {

using aprs_fixtures::decodeInfo;
using Kind = QelAprsPacket::Kind;

QelAprsPacket micE(const std::string& destination, const std::string& info = "`(_fn,Oj/") {
  return decodeInfo(info, "N0CALL>" + destination);
}

TEST(MicE, DestinationGivesLatitudeMessageAndAmbiguity) {
  struct Case {
    std::string destination;
    double latitude, longitude;
    std::string message;
    std::optional<bool> custom;
    std::optional<int64_t> ambiguity;
  };
  const Case cases[] = {
      {"S32UVT", 33.427333, -112.129, "Returning", false, std::nullopt},
      {"P0LLLL", -0.5, 12.5, "Returning", false, 4},
      {"A3KUVT", 3 + 5.64 / 60, -112.129, "Custom-2", true, std::nullopt},
      {"SRZUVT", 32 + 5.64 / 60, -112.129, "Off Duty", false, std::nullopt},
      {"A2PUVT", 2 + 5.64 / 60, -112.129, "Unknown", std::nullopt, std::nullopt},
      {"012345", -(1 + 23.45 / 60), 12.129, "Emergency", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    const auto packet = micE(c.destination);
    ASSERT_EQ(packet.kind, Kind::micE);
    EXPECT_NEAR(packet.location->latitude, c.latitude, 1e-6);
    EXPECT_NEAR(packet.location->longitude, c.longitude, 1e-6);
    EXPECT_EQ(packet.station.micEMessage, c.message);
    EXPECT_EQ(packet.station.micEMessageIsCustom, c.custom);
    EXPECT_EQ(packet.station.ambiguity, c.ambiguity);
  }
  for (const char* bad : {"S32UV", "S32UVTX", "S32MVT", "S9XUVT"}) {
    const auto packet = micE(bad);
    EXPECT_EQ(packet.kind, Kind::invalid) << bad;
    EXPECT_FALSE(packet.location) << bad;
  }
  EXPECT_EQ(micE("S32UVT-3").station.micEPathCode, 3);
  EXPECT_FALSE(micE("S32UVT-16").station.micEPathCode);
}

TEST(MicE, SpeedCourseSymbolAndFixState) {
  const auto packet = micE("S32UVT");
  EXPECT_EQ(packet.station.speed, 21);
  EXPECT_EQ(packet.station.course, 251);
  EXPECT_EQ(packet.station.symbol, (QelAprsSymbol{"/", "j", QelAprsSymbol::Source::information}));
  EXPECT_EQ(packet.station.positionForm, QelStation::PositionForm::micE);
  EXPECT_EQ(packet.station.gpsFixCurrent, true);
  EXPECT_FALSE(packet.station.micEStatusText);
  // Course bytes for 0: no course; the old identifier: no current fix.
  EXPECT_FALSE(micE("S32UVT", "`(_fn&\x1Cj/").station.course);
  EXPECT_EQ(micE("S32UVT", "\x1C(_fn,Oj/").station.gpsFixCurrent, false);
  // Longitude bytes below 28 are out of range.
  EXPECT_EQ(micE("S32UVT", "`\x1B_fn,Oj/").kind, Kind::invalid);
}

// Speed and course travel as values below 100 plus 28 (bytes 28 to 127), and the symbol table
// is "/", the backslash, "A" to "Z" or "0" to "9". A field outside those ranges was mangled on its
// way (here a byte written out as "<0x1c>" by a display program, whose text would read as 209
// knots) and gives no position.
TEST(MicE, FieldsOutsideTheFormatAreRejected) {
  struct Case {
    std::string info;
    bool decoded;
  };
  const Case cases[] = {
      {"`(_fn,Oj/", true},
      {"`(_fn,Oj\\", true},
      {"`(_fn,OjA", true},
      {"`(_fn,Oj9", true},
      {"`(_f\x7F,Oj/", true},  // the highest speed byte: 991 less 800, 191 knots
      {"`(_<0x1c>n,Oj/", false},
      {"`(_f\xEE,Oj/", false},
      {"`(_fn\xACOj/", false},
      {"`(_fn,\xCFj/", false},
      {"`(_fn,Oja", false},
      {"`(_fn,Oj ", false},
      {"`(_fn,Oj>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    const auto packet = micE("S32UVT", c.info);
    EXPECT_EQ(packet.kind, c.decoded ? Kind::micE : Kind::invalid);
    EXPECT_EQ(packet.location.has_value(), c.decoded);
    EXPECT_EQ(packet.station.speed.has_value(), c.decoded);
  }
  EXPECT_EQ(micE("S32UVT", "`(_f\x7F,Oj/").station.speed, 191);
  // A symbol code outside the printable range only costs the symbol.
  const auto badCode = micE("S32UVT", "`(_fn,O\x7F/");
  EXPECT_EQ(badCode.kind, Kind::micE);
  EXPECT_FALSE(badCode.station.symbol);
}

TEST(MicE, TypeByteDeviceSuffixAltitudeAndComment) {
  // "]" with the suffix "=": a known device; the type byte and suffix leave the comment.
  const auto kenwood = micE("S32UVT", "`(_fn,Oj/]Hello=");
  EXPECT_EQ(kenwood.station.deviceModel, "TM-D710");
  EXPECT_EQ(kenwood.station.canMessage, true);
  EXPECT_EQ(kenwood.station.micEType, "]");
  EXPECT_EQ(kenwood.station.comment, "Hello");
  EXPECT_EQ(kenwood.station.micEStatusText, "]Hello=");

  // A grave-accent type and a known two-byte suffix.
  const auto yaesu = micE("S32UVT", "`(_fn,Oj/`Hi_3");
  EXPECT_EQ(yaesu.station.deviceModel, "FT5D");
  EXPECT_EQ(yaesu.station.comment, "Hi");

  // An unknown two-byte suffix is named, and stays.
  const auto unknown = micE("S32UVT", "`(_fn,Oj/`Hi:~");
  EXPECT_EQ(unknown.station.unknownMicESuffix, ":~");
  EXPECT_EQ(unknown.station.comment, "Hi:~");

  EXPECT_EQ(micE("S32UVT", "`(_fn,Oj/'x").station.canMessage, false);
  EXPECT_EQ(micE("S32UVT", "`(_fn,Oj/]\"3r}").station.altitude, 0);
  EXPECT_EQ(micE("S32UVT", "`(_fn,Oj/]\"3s}").station.altitude, 3);

  const auto telemetry = micE("S32UVT", "`(_fn,Oj/\x1D!!!!");
  EXPECT_FALSE(telemetry.station.comment);
  EXPECT_EQ(telemetry.station.packetCounts.at("micETelemetry"), 1);
  EXPECT_EQ(telemetry.station.micEStatusText, "<0x1d>!!!!");

  const auto grid = micE("S32UVT", "`(_fn,Oj/ IO91sx/- on the air");
  EXPECT_EQ(grid.station.gridSquare, "IO91sx");
  EXPECT_EQ(grid.station.comment, "IO91sx/- on the air");

  // No device look-up by destination for Mic-E, even without a device in the comment.
  EXPECT_FALSE(micE("S32UVT").station.deviceModel);
}

TEST(Objects, NameStateAndTime) {
  const auto object = decodeInfo(";  LEADER *111111z4903.50N/07201.75W>");
  EXPECT_EQ(object.kind, Kind::object);
  EXPECT_EQ(object.subject, "  LEADER");
  EXPECT_EQ(object.station.kind, QelStation::Kind::object);
  EXPECT_EQ(object.station.isKilled, false);
  EXPECT_EQ(object.station.objectIsPermanent, true);
  EXPECT_FALSE(object.station.objectTimestamp || object.station.reportedTime);

  EXPECT_EQ(decodeInfo(";LEADER   _092345z4903.50N/07201.75W>").station.isKilled, true);
  const auto neither = decodeInfo(";LEADER   x092345z4903.50N/07201.75W>");
  EXPECT_EQ(neither.kind, Kind::object);
  EXPECT_FALSE(neither.station.isKilled);
  EXPECT_TRUE(neither.station.objectTimestamp);

  EXPECT_EQ(decodeInfo(";LEADER   *092345z4903.50N/07201.7").kind,
            Kind::invalid);                                         // 17 bytes: too short
  EXPECT_EQ(decodeInfo(";LEADER   *092345z").kind, Kind::invalid);  // 18 bytes: no position to read
  const auto blank = decodeInfo(";         *092345z4903.50N/07201.75W>");
  EXPECT_EQ(blank.kind, Kind::invalid);
  EXPECT_EQ(blank.subject, "N0CALL");
}

TEST(Items, TerminatorRule) {
  struct Case {
    std::string info;
    Kind kind;
    std::string subject;
    std::optional<bool> killed;
  };
  const Case cases[] = {
      {")AID #2!4903.50N/07201.75WA", Kind::item, "AID #2", false},
      {")AB!4903.50N/07201.75WA", Kind::item, "AB", false},
      {")!4903.50N/07201.75WA", Kind::invalid, "N0CALL", std::nullopt},
      {")A_B!4903.50N/07201.75WA", Kind::item, "A_B", false},
      {")NAME_4903.50N/07201.75WA", Kind::item, "NAME", true},
      {")ABCDEFGHIJ!4903.50N/07201.75WA", Kind::invalid, "N0CALL", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    const auto packet = decodeInfo(c.info);
    EXPECT_EQ(packet.kind, c.kind);
    EXPECT_EQ(packet.subject, c.subject);
    EXPECT_EQ(packet.station.isKilled, c.killed);
  }
}

}  // namespace aprs_mic_e_object_test

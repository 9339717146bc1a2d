// The readsb aircraft decoder: every key group of a real-looking line, the address rules, the
// lenient value rules that matter per key, unknown keys and the feed-time rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/json_value.h"
#include "feeds/adsb/decoders/adsb_report.h"

namespace readsb_decoder_test {

// The full line below is stamped 1700000000.5, 9.5 seconds before this, near enough for its own
// time to become the creation time.
const QelDate kHandled = QelDate::fromUnixSeconds(1700000010);

std::optional<QelAdsbReport> decodeLine(const std::string& line, QelDate handled = kHandled) {
  return QelAdsbReport::decodeReadsbLine(line, handled);
}

// An aircraft line with a key of every group the feed writes.
constexpr const char* kFullLine =
    R"({"now":1700000000.5,"hex":"a1b2c3","type":"adsb_icao","flight":"UAL123  ","r":"N12345",)"
    R"("t":"B738","desc":"BOEING 737-800","ownOp":"United","year":"2015","dbFlags":1,)"
    R"("alt_baro":35000,"alt_geom":35575,"gs":451.5,"ias":270,"tas":460,"mach":0.784,)"
    R"("track":273.25,"calc_track":273.5,"track_rate":-0.03,"roll":-1.5,"mag_heading":260.5,)"
    R"("true_heading":272.75,"baro_rate":-64,"geom_rate":-32,"squawk":"1200","emergency":"none",)"
    R"("category":"A3","nav_qnh":1013.6,"nav_altitude_mcp":35008,"nav_altitude_fms":35000,)"
    R"("nav_heading":270.7,"nav_modes":["autopilot","vnav","tcas"],"lat":37.5,"lon":-122.25,)"
    R"("nic":8,"rc":186,"seen_pos":0.4,"version":2,"nic_baro":1,"nac_p":9,"nac_v":1,"sil":3,)"
    R"("sil_type":"perhour","gva":2,"sda":2,"alert":0,"spi":false,"mlat":[],"tisb":["callsign"],)"
    R"("messages":12345,"seen":0.1,"rssi":-18.7,"wd":250,"ws":45,"oat":-52,"tat":-25,)"
    R"("r_dst":42.3,"r_dir":281.4,"dst":12.125,"dir":90.5,"gpsOkBefore":1699999990,)"
    R"("gpsOkLat":37.25,"gpsOkLon":-122,"rr_lat":36.5,"rr_lon":-121.75,)"
    R"("lastPosition":{"lat":37.4,"lon":-122.2,"nic":7,"rc":371,"seen_pos":12.5},)"
    R"("acas_ra":{"utc":"12:00:00.0","unix_timestamp":1699999999.25,"df_type":16,)"
    R"("full_bytes":"80e1953848e0c5","bytes":"e19538","ARA":"1000000","RAT":"0","MTE":"1",)"
    R"("RAC":"0100","advisory_complement":"Do not pass below","advisory":"Climb","TTI":"1",)"
    R"("threat_id_hex":"abc123"},"ground":false,"ground_speed_extra":"x/y"})";

// The whole record is compared at once, so a field that is filled but not listed here fails the
// test too. A newly decoded key needs a member in the line and an assignment below.
TEST(ReadsbDecoder, FullLineFillsEveryField) {
  const auto report = decodeLine(kFullLine);
  ASSERT_TRUE(report);

  QelAircraft expected;
  expected.addressType = QelAircraft::AddressType{"adsb_icao"};
  expected.callsign = "UAL123";
  expected.category = "A3";
  expected.adsbVersion = 2;
  expected.registration = "N12345";
  expected.typeCode = "B738";
  expected.typeDescription = "BOEING 737-800";
  expected.owner = "United";
  expected.year = "2015";
  expected.dbFlags = 1;
  expected.baroAltitude = 35000;
  expected.geomAltitude = 35575;
  expected.onGround = false;
  expected.baroRate = -64;
  expected.geomRate = -32;
  expected.groundSpeed = 451.5;
  expected.indicatedAirspeed = 270;
  expected.trueAirspeed = 460;
  expected.mach = 0.784;
  expected.track = 273.25;
  expected.calculatedTrack = 273.5;
  expected.trackRate = -0.03;
  expected.roll = -1.5;
  expected.magneticHeading = 260.5;
  expected.trueHeading = 272.75;
  expected.selectedAltitudeMcp = 35008;
  expected.selectedAltitudeFms = 35000;
  expected.selectedHeading = 270.7;
  expected.altimeterSetting = 1013.6;
  expected.navModes = std::vector<std::string>{"autopilot", "vnav", "tcas"};
  expected.squawk = "1200";
  expected.emergency = QelAircraft::Emergency::none;
  expected.alert = false;
  expected.spi = false;
  QelAcasAdvisory acas;
  acas.advisory = "Climb";
  acas.complement = "Do not pass below";
  // The threat's address is put into upper case like the aircraft's own, while the raw message
  // bytes below keep the case they came in.
  acas.threatAddress = "ABC123";
  acas.ara = "1000000";
  acas.rac = "0100";
  // RAT and MTE come as the strings "0" and "1" and become booleans, but TTI, also "1", stays
  // text.
  acas.rat = false;
  acas.mte = true;
  acas.tti = "1";
  acas.downlinkFormat = 16;
  acas.bytes = "e19538";
  acas.message = "80e1953848e0c5";
  // The time comes from `unix_timestamp`. The `utc` text beside it is recognised but not kept: it
  // appears neither in the record nor among the unknown keys.
  acas.at = QelDate::fromUnixSeconds(1699999999.25);
  expected.acasAdvisory = acas;
  expected.nic = 8;
  expected.radiusOfContainment = 186;
  expected.nicBaro = 1;
  expected.nacPosition = 9;
  expected.nacVelocity = 1;
  expected.sil = 3;
  expected.silType = QelAircraft::SilType::perhour;
  expected.gva = 2;
  expected.sda = 2;
  expected.positionAge = 0.4;
  QelLastPosition last;
  last.location = QelLocation{37.4, -122.2};
  last.nic = 7;
  last.radiusOfContainment = 371;
  last.age = 12.5;
  expected.lastPosition = last;
  expected.gpsOkBefore = QelDate::fromUnixSeconds(1699999990);
  expected.gpsOkLocation = QelLocation{37.25, -122};
  expected.roughLocation = QelLocation{36.5, -121.75};
  // An empty list is kept as a present, empty value, so "mlat" sent with no fields differs from
  // "mlat" not sent.
  expected.mlatFields = std::vector<std::string>{};
  expected.tisbFields = std::vector<std::string>{"callsign"};
  expected.windDirection = 250;
  expected.windSpeed = 45;
  expected.outsideAirTemperature = -52;
  expected.totalAirTemperature = -25;
  expected.messages = 12345;
  expected.messageAge = 0.1;
  expected.rssi = -18.7;
  expected.receiverDistance = 42.3;
  expected.receiverBearing = 281.4;
  expected.pointDistance = 12.125;
  expected.pointBearing = 90.5;
  // The unrecognised key goes to two places: its value into the extras here, and its name into the
  // report's unknown keys below.
  expected.extras = QelAircraft::Extras{{"ground_speed_extra", "x/y"}};
  expected.format = QelAircraft::Format::readsbJson;
  expected.received = QelDate::fromUnixSeconds(1700000000.5);

  EXPECT_EQ(report->aircraft, expected);
  EXPECT_EQ(report->address, "A1B2C3");
  EXPECT_EQ(report->location, (QelLocation{37.5, -122.25}));
  EXPECT_EQ(report->created, QelDate::fromUnixSeconds(1700000000.5));
  EXPECT_EQ(report->unknownKeys, std::vector<std::string>{"ground_speed_extra"});
  EXPECT_FALSE(report->usesGeometricAltitude);
  // The stored form of what the decoder made reads back.
  EXPECT_EQ(QelAircraft::fromJson(report->aircraft.toJson()), expected);
}

TEST(ReadsbDecoder, OnlyHexGivesTheEmptyRecordWithItsFormat) {
  const auto report = decodeLine(R"({"hex":"a1b2c3"})");
  ASSERT_TRUE(report);
  QelAircraft expected;
  // Nothing but the format is set: with no "now" in the line, `received` stays absent and the
  // creation time falls back to the time of handling.
  expected.format = QelAircraft::Format::readsbJson;
  EXPECT_EQ(report->aircraft, expected);
  EXPECT_EQ(report->address, "A1B2C3");
  EXPECT_FALSE(report->location);
  EXPECT_EQ(report->created, kHandled);
  EXPECT_TRUE(report->unknownKeys.empty());

  // A document time stands in for the missing "now"; the API format is recorded as given.
  const auto object = QelJsonValue::parse(R"({"hex":"a1b2c3"})");
  const auto documentTime = kHandled - 5;
  const auto api =
      QelAdsbReport::decodeReadsb(*object, kHandled, QelAircraft::Format::readsbApi, documentTime);
  ASSERT_TRUE(api);
  EXPECT_EQ(api->aircraft.received, documentTime);
  EXPECT_EQ(api->aircraft.format, QelAircraft::Format::readsbApi);
  EXPECT_EQ(api->created, documentTime);
}

TEST(ReadsbDecoder, AddressRules) {
  struct Case {
    const char* line;
    std::optional<std::string> address;
  };
  // The address is trimmed and put into upper case, and the leading ~ is kept. Without usable text
  // under "hex" there is no report at all: a number, blanks, an array around the object or a
  // missing closing brace each give nothing.
  const Case cases[] = {
      {R"({"hex":" ~abc123\t"})", "~ABC123"},
      {R"({"hex":""})", std::nullopt},
      {R"({"hex":"   "})", std::nullopt},
      {R"({"hex":123456})", std::nullopt},
      {R"({"flight":"UAL1"})", std::nullopt},
      {R"([{"hex":"a1b2c3"}])", std::nullopt},
      {R"({"hex":"a1b2c3")", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto report = decodeLine(c.line);
    EXPECT_EQ(report ? std::optional(report->address) : std::nullopt, c.address) << c.line;
  }
}

TEST(ReadsbDecoder, AltitudeAndGroundRules) {
  struct Case {
    const char* members;
    std::optional<int64_t> baro;
    std::optional<bool> onGround;
  };
  // On the ground the altitude is absent, not zero. A readable "ground" key overrules the word in
  // "alt_baro"; an unreadable one such as "maybe" leaves that word in force. Fractions round to
  // the nearest integer, halves away from zero: 35000.5 gives 35001 and -0.5 gives -1. 1e15 would
  // fit an int64_t, yet is refused.
  const Case cases[] = {
      {R"("alt_baro":"ground")", std::nullopt, true},
      {R"("alt_baro":" ground ")", std::nullopt, true},
      {R"("alt_baro":"ground","ground":false)", std::nullopt, false},
      {R"("ground":false,"alt_baro":"ground")", std::nullopt, false},  // order of keys is no matter
      {R"("alt_baro":"ground","ground":"maybe")", std::nullopt, true},
      {R"("alt_baro":"Ground")", std::nullopt, std::nullopt},
      {R"("alt_baro":"35000")", std::nullopt, std::nullopt},
      {R"("alt_baro":35000.4)", 35000, std::nullopt},
      {R"("alt_baro":35000.5)", 35001, std::nullopt},
      {R"("alt_baro":-0.5)", -1, std::nullopt},
      {R"("alt_baro":true)", std::nullopt, std::nullopt},
      {R"("alt_baro":1e15)", std::nullopt, std::nullopt},
      {R"("alt_baro":NaN)", std::nullopt, std::nullopt},
      {R"("alt_baro":1e400)", std::nullopt, std::nullopt},
      {R"("ground":1)", std::nullopt, true},
  };
  for (const auto& c : cases) {
    const std::string line = std::string(R"({"hex":"a1b2c3",)") + c.members + "}";
    const auto report = decodeLine(line);
    // A bad value costs its own field and not the line: even NaN, which standard JSON does not
    // allow, and 1e400, which a double cannot hold, still give a report.
    ASSERT_TRUE(report) << line;
    EXPECT_EQ(report->aircraft.baroAltitude, c.baro) << line;
    EXPECT_EQ(report->aircraft.onGround, c.onGround) << line;
  }
}

TEST(ReadsbDecoder, WrongKindsLeaveFieldsAbsent) {
  // Text is not read as a number ("451"), nor a number as text (7700). Booleans are looser: 1
  // counts as true, though "yes" does not. A latitude of 91 is out of range and takes the valid
  // longitude with it, as the text in "rr_lat" does for its pair.
  const auto report = decodeLine(
      R"({"hex":"a1b2c3","alert":1,"spi":"yes","year":2015,"gs":"451","flight":12,)"
      R"("lat":91,"lon":10,"version":"2","acas_ra":"x","lastPosition":[1],"nav_modes":"x",)"
      R"("squawk":7700,"mach":false,"rr_lat":"1","rr_lon":2,"now":"1700000000"})");
  ASSERT_TRUE(report);
  const auto& a = report->aircraft;
  EXPECT_EQ(a.alert, true);
  EXPECT_FALSE(a.spi);
  EXPECT_FALSE(a.year);
  EXPECT_FALSE(a.groundSpeed);
  EXPECT_FALSE(a.callsign);
  EXPECT_FALSE(report->location);
  EXPECT_FALSE(a.adsbVersion);
  EXPECT_FALSE(a.acasAdvisory);
  EXPECT_FALSE(a.lastPosition);
  EXPECT_FALSE(a.navModes);
  EXPECT_FALSE(a.squawk);
  EXPECT_FALSE(a.mach);
  EXPECT_FALSE(a.roughLocation);
  EXPECT_FALSE(a.received);
  // These keys are known, and an unusable value does not make a key unknown.
  EXPECT_TRUE(report->unknownKeys.empty());

  // Zero is a real coordinate and must not be mistaken for a missing one. The text "true" is
  // accepted as a boolean, unlike "yes" above.
  const auto zero = decodeLine(R"({"hex":"a1b2c3","lat":0,"lon":0,"alert":"true"})");
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->location, (QelLocation{0, 0}));
  EXPECT_EQ(zero->aircraft.alert, true);
}

TEST(ReadsbDecoder, UnknownKeysAndEnumerationValues) {
  const auto report = decodeLine(
      R"({"hex":"a1b2c3","foo":[1,2],"bar":{"b":"x/y","a":null},"baz":null,"qux":"text",)"
      R"("emergency":"medical","sil_type":"perday","acas_ra":{"advisory":"Climb","utc":"x",)"
      R"("xyz":1},"lastPosition":{},"foo":"repeated"})");
  ASSERT_TRUE(report);
  // The list is sorted and names a repeated key once. A key inside a known object is given with
  // its path, and a known key with an unknown enumeration value as key=value.
  EXPECT_EQ(report->unknownKeys,
            (std::vector<std::string>{"acas_ra.xyz", "bar", "baz", "emergency=medical", "foo",
                                      "qux", "sil_type=perday"}));
  // Values are kept as text: a string bare, the others as JSON with sorted members and escaped
  // slashes. Of the two "foo" members the first is kept. Unknown enumeration values and nested
  // keys stay out.
  const QelAircraft::Extras extras{
      {"foo", "[1,2]"}, {"bar", R"({"a":null,"b":"x\/y"})"}, {"baz", "null"}, {"qux", "text"}};
  EXPECT_EQ(report->aircraft.extras, extras);
  EXPECT_FALSE(report->aircraft.emergency);
  EXPECT_FALSE(report->aircraft.silType);
  ASSERT_TRUE(report->aircraft.acasAdvisory);
  EXPECT_EQ(report->aircraft.acasAdvisory->advisory, "Climb");
  EXPECT_EQ(report->aircraft.lastPosition, QelLastPosition{});

  const auto last = decodeLine(R"({"hex":"a1b2c3","lastPosition":{"lat":1,"lon":2,"alt":3}})");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->unknownKeys, std::vector<std::string>{"lastPosition.alt"});
  EXPECT_FALSE(last->location);  // the last position is not the current one
}

// The extras go with the track into the history: a line of thousands of unknown members, a
// megabyte value or a huge name leaves only a bounded record, while every key stays named.
TEST(ReadsbDecoder, ExtrasAreBoundedInCountNameAndText) {
  // The long name is one byte over the limit, and the accented text is "a" plus 200 two-byte
  // letters, 401 bytes in all.
  std::string line = R"({"hex":"a1b2c3",")" +
                     std::string(QelAdsbReport::kMaxExtraNameBytes + 1, 'n') + R"(":1,"big":")" +
                     std::string(1000000, 'v') + R"(","accent":"a)";
  for (int i = 0; i < 200; ++i) line += "\xC3\xA9";  // é: the cut falls inside one
  line += "\"";
  // Counting from 10000 gives all these names five digits, so their text order is their numeric
  // order.
  for (int i = 0; i < 10000; ++i)
    line += ",\"k" + std::to_string(10000 + i) + "\":[" + std::to_string(i) + "]";
  line += "}";
  const auto report = decodeLine(line);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->unknownKeys.size(), 10003u);
  EXPECT_TRUE(std::is_sorted(report->unknownKeys.begin(), report->unknownKeys.end()));

  // The first members in the object's order whose names are short enough.
  ASSERT_TRUE(report->aircraft.extras);
  const auto& extras = *report->aircraft.extras;
  EXPECT_EQ(extras.size(), QelAdsbReport::kMaxExtras);
  EXPECT_FALSE(extras.contains(std::string(QelAdsbReport::kMaxExtraNameBytes + 1, 'n')));
  // The ellipsis, U+2026, is appended after the cut, so a shortened text can be three bytes longer
  // than the limit.
  EXPECT_EQ(extras.at("big"),
            std::string(QelAdsbReport::kMaxExtraTextBytes, 'v') + "\xE2\x80\xA6");
  // The "a" and 127 letters make 255 bytes. The next letter would take bytes 256 and 257, across
  // the cut, and is dropped whole so that the text stays valid UTF-8.
  std::string accents = "a";
  for (int i = 0; i < 127; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(extras.at("accent"), accents + "\xE2\x80\xA6");
  EXPECT_EQ(extras.at("k10000"), "[0]");
  // "big", "accent" and k10000 to k10029 make 32 entries, so these names have to change along with
  // kMaxExtras.
  EXPECT_EQ(extras.at("k10029"), "[29]");
  EXPECT_FALSE(extras.contains("k10030"));
}

TEST(ReadsbDecoder, FeedTimeStampsTheReportOnlyWhenCloseToTheLocalClock) {
  struct Case {
    double now;
    bool feedTimeUsed;
  };
  const double handled = kHandled.unixSeconds();
  // The window is a minute: exactly 60 seconds behind still counts, 61 in either direction does
  // not.
  const Case cases[] = {{handled - 30, true}, {handled - 60, true}, {handled - 61, false},
                        {handled + 61, false}, {handled + 59, true}};
  for (const auto& c : cases) {
    const std::string line =
        R"({"hex":"a1b2c3","now":)" + QelJsonValue::number(c.now).jsonText() + "}";
    const auto report = decodeLine(line);
    ASSERT_TRUE(report);
    // The aircraft keeps the feed's time even when the report does not use it. At 61 seconds
    // behind, 1699999949 is recorded as received while the report is stamped 1700000010.
    EXPECT_EQ(report->aircraft.received, QelDate::fromUnixSeconds(c.now)) << line;
    EXPECT_EQ(report->created, c.feedTimeUsed ? QelDate::fromUnixSeconds(c.now) : kHandled)
        << line;
  }
}

TEST(ReadsbDecoder, FeedTimesTheHistoryCouldNotReadBackAreAbsent) {
  // A receiver box with a wildly wrong clock: its times never become dates the stored form
  // cannot hold.
  const auto report = decodeLine(
      R"({"hex":"a1b2c3","now":1e300,"gpsOkBefore":-1e13,"acas_ra":{"unix_timestamp":Infinity}})");
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->aircraft.received);
  EXPECT_FALSE(report->aircraft.gpsOkBefore);
  // The advisory itself is kept though its one member was refused, so it can be dereferenced here.
  EXPECT_FALSE(report->aircraft.acasAdvisory->at);
  EXPECT_EQ(report->created, kHandled);
  const auto waypoint = report->waypoint();
  // Equality after the round trip shows that the refused times left nothing behind that the stored
  // form cannot express.
  EXPECT_EQ(QelWaypoint::fromJson(waypoint.toJson()), waypoint);
}

}  // namespace readsb_decoder_test

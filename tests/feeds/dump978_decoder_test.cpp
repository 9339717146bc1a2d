// The dump978 UAT decoder: a full real-looking line, the address and qualifier rules, the UAT-only
// readings and the unknown keys and values.

#include <gtest/gtest.h>

#include <string>

#include "common/json_value.h"
#include "feeds/adsb/decoders/adsb_report.h"

namespace dump978_decoder_test {

// Feeds single dump978 JSON lines to the decoder and compares the resulting report with
// hand-written expectations. One long line checks the mapping of fields as a whole; tables of
// short lines then take one rule at a time, each naming its input when it fails. The pattern
// throughout is that a bad address refuses the whole line, while a bad value elsewhere costs only
// its own field. The current time is fixed, because the decoder weighs the reception time in the
// line against it.
const QelDate kNow = QelDate::fromUnixSeconds(1700000000);

std::optional<QelAdsbReport> decode(const std::string& line, QelDate now = kNow) {
  return QelAdsbReport::decodeDump978Line(line, now);
}

// Puts the members behind a valid address, so `"nic":6` becomes `{"address":"a1b2c3","nic":6}`.
// The text must hold at least one member and no outer braces, or the comma before it would leave
// broken JSON.
std::optional<QelAdsbReport> decodeMembers(const std::string& members) {
  return decode(R"({"address":"a1b2c3",)" + members + "}");
}

TEST(Dump978Decoder, FullLine) {
  const std::string line =
      R"({"address":"a72d1f","address_qualifier":"adsb_icao","airground_state":"airborne",)"
      R"("aircraft_size":{"length":15,"width":11.5},"barometric_pressure_setting":1012.8,)"
      R"("callsign":"N571ZT  ","capability_codes":{"es_in":false,"tcas_operational":true,)"
      R"("uat_in":true},"east_velocity":-85,"emergency":"none","emitter_category":"A1",)"
      R"("flightplan_id":"1200","geometric_altitude":5575,"gps_lateral_offset":4294967294,)"
      R"("gps_longitudinal_offset":4,"gps_position_offset_applied":false,"ground_speed":129.2,)"
      R"("gva":2,"magnetic_heading":263.5,"metadata":{"errors":1,"raw_timestamp":12345678,)"
      R"("received_at":1699999990.25,"rssi":-22.3},"mode_indicators":{"altitude_hold":true,)"
      R"("approach":false,"autopilot":true,"lnav":true,"vnav":false},"mops_version":2,)"
      R"("nac_p":10,"nac_v":1,"nic":8,"nic_baro":1,"nic_supplement":false,"north_velocity":-97,)"
      R"("operational_modes":{"atc_services":false,"ident_active":false,"tcas_ra_active":false},)"
      R"("position":{"lat":45.5,"lon":-122.5},"pressure_altitude":5500,"sda":2,)"
      R"("selected_altitude_mcp":6000,"selected_altitude_type":"mcp_fcu","selected_heading":-90,)"
      R"("sil":3,"sil_supplement":"per_hour","single_antenna":false,"tisb_site_id":4,)"
      R"("transmit_mso":38,"true_heading":265,"true_track":262.5,"uplink_feedback":7,)"
      R"("utc_coupled":true,"vertical_velocity_barometric":-448,)"
      R"("vertical_velocity_geometric":-384,"vv_src":"barometric","selected_altitude_fms":5800})";
  const auto report = decode(line);
  ASSERT_TRUE(report);

  QelAircraft::Uat uat;
  uat.addressQualifier = QelAircraft::Uat::AddressQualifier{"adsb_icao"};
  uat.airGroundState = QelAircraft::Uat::AirGroundState::airborne;
  uat.northVelocity = -97;
  uat.eastVelocity = -85;
  uat.verticalRateSource = QelAircraft::Uat::VerticalRateSource::barometric;
  uat.length = 15;
  uat.width = 11.5;
  // The line carries 4294967294, which is 2^32 - 2: a negative number written as unsigned 32 bits,
  // read back as -2.
  uat.gpsLateralOffset = -2;
  uat.gpsLongitudinalOffset = 4;
  uat.gpsOffsetApplied = false;
  uat.utcCoupled = true;
  uat.uplinkFeedback = 7;
  uat.tisbSiteId = 4;
  uat.mopsVersion = 2;
  uat.transmitMso = 38;
  uat.receivesUat = true;
  uat.receives1090 = false;
  uat.tcasOperational = true;
  uat.tcasAdvisoryActive = false;
  uat.identActive = false;
  uat.atcServices = false;
  uat.singleAntenna = false;
  uat.nicSupplement = false;
  uat.rssi = -22.3;
  uat.correctedErrors = 1;
  uat.received = QelDate::fromUnixSeconds(1699999990.25);
  uat.rawTimestamp = 12345678;
  // A single line counts as one message under its own qualifier.
  uat.messageCounts = QelAircraft::Uat::MessageCounts{{"adsb_icao", 1}};

  QelAircraft expected;
  // The two padding blanks after the callsign in the line are gone.
  expected.callsign = "N571ZT";
  expected.category = "A1";
  expected.baroAltitude = 5500;
  expected.geomAltitude = 5575;
  expected.onGround = false;
  expected.baroRate = -448;
  expected.geomRate = -384;
  expected.groundSpeed = 129.2;
  expected.track = 262.5;
  expected.magneticHeading = 263.5;
  expected.trueHeading = 265;
  expected.selectedAltitudeMcp = 6000;
  expected.selectedAltitudeFms = 5800;
  // The line says -90; headings are brought into the range from 0 up to 360, so -90 + 360 = 270.
  expected.selectedHeading = 270;
  expected.altimeterSetting = 1012.8;
  // The order is the decoder's own, not that of the line, where altitude_hold stands before
  // autopilot. Modes given as false are left out.
  expected.navModes = std::vector<std::string>{"autopilot", "althold", "lnav"};
  // The squawk is taken from flightplan_id.
  expected.squawk = "1200";
  expected.emergency = QelAircraft::Emergency::none;
  expected.nic = 8;
  expected.radiusOfContainment = 185;
  expected.nicBaro = 1;
  expected.nacPosition = 10;
  expected.nacVelocity = 1;
  expected.sil = 3;
  expected.silType = QelAircraft::SilType::perhour;
  expected.gva = 2;
  expected.sda = 2;
  expected.format = QelAircraft::Format::dump978Json;
  // This copies the value, so it has to come after the last change to uat above.
  expected.uat = uat;

  EXPECT_EQ(report->aircraft, expected);
  EXPECT_EQ(report->address, "A72D1F");
  EXPECT_EQ(report->location, (QelLocation{45.5, -122.5}));
  // The reception time lies 9.75 seconds before kNow, close enough to be used as the report's time
  // instead of kNow.
  EXPECT_EQ(report->created, QelDate::fromUnixSeconds(1699999990.25));
  EXPECT_TRUE(report->unknownKeys.empty());
  EXPECT_FALSE(report->usesGeometricAltitude);
  // Writing the aircraft to JSON and reading it back must lose nothing, including the nested UAT
  // part.
  EXPECT_EQ(QelAircraft::fromJson(report->aircraft.toJson()), expected);
}

TEST(Dump978Decoder, AddressAndQualifier) {
  // An empty address means that the line must be refused altogether; countKey is then not looked
  // at.
  struct Case {
    const char* line;
    std::optional<std::string> address;
    std::string countKey;
  };
  // Accepted addresses are trimmed, put in upper case and padded with zeros to six digits. The "~"
  // prefix marks qualifiers other than the two ICAO ones, even an unknown one like "foo", but a
  // missing qualifier adds no prefix and is counted as "unknown". Seven digits, an empty string, a
  // JSON number, a letter outside hex or a line that is no object give no report.
  const Case cases[] = {
      {R"({"address":"a1b2","address_qualifier":"adsb_icao"})", "00A1B2", "adsb_icao"},
      {R"({"address":" a1b2 ","address_qualifier":"adsb_icao"})", "00A1B2", "adsb_icao"},
      {R"({"address":"a1b2","address_qualifier":"tisb_icao"})", "00A1B2", "tisb_icao"},
      {R"({"address":"a1b2","address_qualifier":"tisb_trackfile"})", "~00A1B2", "tisb_trackfile"},
      {R"({"address":"a1b2","address_qualifier":"foo"})", "~00A1B2", "foo"},
      {R"({"address":"A1B2C3"})", "A1B2C3", "unknown"},
      {R"({"address":"a1b2c3d"})", std::nullopt, ""},
      {R"({"address":""})", std::nullopt, ""},
      {R"({"address":123456})", std::nullopt, ""},
      {R"({"address":"a1g2"})", std::nullopt, ""},
      {R"({"address_qualifier":"adsb_icao"})", std::nullopt, ""},
      {R"([{"address":"a1b2c3"}])", std::nullopt, ""},
      {"42", std::nullopt, ""},
      {"hello", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto report = decode(c.line);
    // Has to stop the test on a mismatch, since the lines below dereference both optionals.
    ASSERT_EQ(report.has_value(), c.address.has_value()) << c.line;
    if (!report) continue;
    EXPECT_EQ(report->address, *c.address) << c.line;
    ASSERT_TRUE(report->aircraft.uat);
    EXPECT_EQ(report->aircraft.uat->messageCounts,
              (QelAircraft::Uat::MessageCounts{{c.countKey, 1}}))
        << c.line;
    EXPECT_FALSE(report->aircraft.addressType);
  }
  const auto foo = decode(R"({"address":"a1b2","address_qualifier":"foo"})");
  // A qualifier outside the known set is kept as its raw text and also listed among the unknown
  // keys, so it is not lost.
  EXPECT_EQ(foo->aircraft.uat->addressQualifier->rawValue, "foo");
  EXPECT_EQ(foo->unknownKeys, std::vector<std::string>{"address_qualifier=foo"});
}

TEST(Dump978Decoder, NumbersAndDerivedFields) {
  using A = const QelAircraft&;
  struct Case {
    // Raw JSON text for decodeMembers, without the surrounding braces.
    const char* members;
    std::function<bool(A)> check;
  };
  // Halves round away from zero: 1200.5 gives 1201 and -1200.5 gives -1201. Booleans, strings, NaN
  // and 1e16 give no altitude. The NIC supplement narrows the radius for NIC 6 from 1111 to 556,
  // and a missing supplement counts as false. An offset of 2147483648 wraps to 2147483648 - 2^32 =
  // -2147483648, while 4 stays 4. Headings wrap by whole turns, so 725.5 - 720 = 5.5.
  const std::vector<Case> cases = {
      {R"("pressure_altitude":1200.5)", [](A a) { return a.baroAltitude == 1201; }},
      {R"("pressure_altitude":-1200.5)", [](A a) { return a.baroAltitude == -1201; }},
      {R"("pressure_altitude":true)", [](A a) { return !a.baroAltitude; }},
      {R"("pressure_altitude":"1200")", [](A a) { return !a.baroAltitude; }},
      {R"("pressure_altitude":1e16)", [](A a) { return !a.baroAltitude; }},
      {R"("pressure_altitude":NaN)", [](A a) { return !a.baroAltitude; }},
      {R"("nic":6,"nic_supplement":true)", [](A a) { return a.radiusOfContainment == 556; }},
      {R"("nic":6,"nic_supplement":false)", [](A a) { return a.radiusOfContainment == 1111; }},
      {R"("nic":6)", [](A a) { return a.radiusOfContainment == 1111; }},
      {R"("nic":0)", [](A a) { return a.radiusOfContainment == 0; }},
      {R"("nic":12)", [](A a) { return a.radiusOfContainment == 0; }},
      {R"("nic":"6")", [](A a) { return !a.radiusOfContainment && !a.nic; }},
      {R"("gps_lateral_offset":4)", [](A a) { return a.uat->gpsLateralOffset == 4; }},
      {R"("gps_lateral_offset":2147483648)",
       [](A a) { return a.uat->gpsLateralOffset == -2147483648.0; }},
      {R"("selected_heading":360)", [](A a) { return a.selectedHeading == 0; }},
      {R"("selected_heading":725.5)", [](A a) { return a.selectedHeading == 5.5; }},
      {R"("selected_heading":-90)", [](A a) { return a.selectedHeading == 270; }},
      {R"("mode_indicators":{"autopilot":true,"lnav":"1","vnav":0,"approach":2})",
       [](A a) {
         // The string "1" and the number 2 count as on, and 0 as off. Approach comes before lnav
         // here although the line has them the other way round.
         return a.navModes == std::vector<std::string>{"autopilot", "approach", "lnav"};
       }},
      {R"("mode_indicators":{})", [](A a) { return a.navModes == std::vector<std::string>{}; }},
      {R"("mode_indicators":[true])", [](A a) { return !a.navModes; }},
      {R"("airground_state":"reserved")",
       [](A a) {
         // "reserved" is a known state that says nothing about being on the ground, so onGround
         // stays empty, whereas "supersonic" below means in the air.
         return !a.onGround && a.uat->airGroundState == QelAircraft::Uat::AirGroundState::reserved;
       }},
      {R"("airground_state":"ground")", [](A a) { return a.onGround == true; }},
      {R"("airground_state":"supersonic")", [](A a) { return a.onGround == false; }},
      {R"("flightplan_id":"1200")", [](A a) { return a.squawk == "1200"; }},
      {R"("emergency":"medical")",
       [](A a) { return a.emergency == QelAircraft::Emergency::lifeguard; }},
      {R"("emergency":"invalid")", [](A a) { return !a.emergency; }},
      {R"("sil_supplement":"per_sample")",
       [](A a) { return a.silType == QelAircraft::SilType::persample; }},
      {R"("aircraft_size":"big")", [](A a) { return !a.uat->length && !a.uat->width; }},
      {R"("metadata":{"received_at":1e300})", [](A a) { return !a.uat->received; }},
  };
  for (const auto& c : cases) {
    const auto report = decodeMembers(c.members);
    // Must hold even for the unusable values in the table: they empty one field and do not refuse
    // the line.
    ASSERT_TRUE(report) << c.members;
    ASSERT_TRUE(report->aircraft.uat) << c.members;
    EXPECT_TRUE(c.check(report->aircraft)) << c.members;
  }
}

TEST(Dump978Decoder, UnknownKeysAndValues) {
  struct Case {
    const char* members;
    std::vector<std::string> unknown;
  };
  // Unknown keys are listed by name, unknown values as key=value and nested keys with a dotted
  // path. The list is sorted, which puts "alpha" before "zeta", and a key given twice, like "zz",
  // appears once. Known values that yield no field, such as the emergency "invalid", are not
  // listed.
  const Case cases[] = {
      {R"("zeta":1,"alpha":2,"emergency":"panic")", {"alpha", "emergency=panic", "zeta"}},
      {R"("airground_state":"parked")", {"airground_state=parked"}},
      {R"("vv_src":"radar")", {"vv_src=radar"}},
      {R"("sil_supplement":"per_day")", {"sil_supplement=per_day"}},
      {R"("selected_altitude_type":"fms")", {}},
      {R"("selected_altitude_type":"x")", {"selected_altitude_type=x"}},
      {R"("emergency":"invalid")", {}},
      {R"("position":{"lat":45.5,"lon":-122.5,"alt":3})", {"position.alt"}},
      {R"("metadata":{"snr":1},"capability_codes":{"x":true},"zz":1,"zz":2)",
       {"capability_codes.x", "metadata.snr", "zz"}},
  };
  for (const auto& c : cases) {
    const auto report = decodeMembers(c.members);
    ASSERT_TRUE(report) << c.members;
    EXPECT_EQ(report->unknownKeys, c.unknown) << c.members;
    // Unknown keys are only named in the report; they do not land in the aircraft's extras.
    EXPECT_FALSE(report->aircraft.extras);
  }
  const auto parked = decodeMembers(R"("airground_state":"parked")");
  // An unknown state leaves both fields empty rather than falling back to airborne or ground.
  EXPECT_FALSE(parked->aircraft.onGround);
  EXPECT_FALSE(parked->aircraft.uat->airGroundState);

  // The helper skips the known "lat" and keeps the order of the object, b before a; the sorting
  // seen in the table above applies to the finished list.
  EXPECT_EQ(QelAdsbReport::unknownDump978NestedKeys(
                *QelJsonValue::parse(R"({"b":1,"lat":2,"a":3})"), "position"),
            (std::vector<std::string>{"position.b", "position.a"}));
}

TEST(Dump978Decoder, PositionAndReceptionTime) {
  // A latitude beyond 90 degrees drops the location but not the report.
  const auto outOfRange = decodeMembers(R"("position":{"lat":91,"lon":10})");
  ASSERT_TRUE(outOfRange);
  EXPECT_FALSE(outOfRange->location);

  struct Case {
    // Seconds from kNow, negative for the past; used tells whether the line's time becomes the
    // report's time.
    double offset;
    bool used;
  };
  // Up to 60 seconds ahead is accepted and 61 is not. Backwards, 30 seconds is still fine and 100
  // is too old.
  for (const Case c : {Case{-100, false}, Case{-30, true}, Case{60, true}, Case{61, false}}) {
    const double at = kNow.unixSeconds() + c.offset;
    const auto report = decodeMembers(R"("metadata":{"received_at":)" +
                                      QelJsonValue::number(at).jsonText() + "}");
    ASSERT_TRUE(report);
    // The stated reception time is kept in the UAT part even when it is too far off to date the
    // report.
    EXPECT_EQ(report->aircraft.uat->received, QelDate::fromUnixSeconds(at));
    EXPECT_EQ(report->created, c.used ? QelDate::fromUnixSeconds(at) : kNow) << c.offset;
  }
}

TEST(Dump978Decoder, Tables) {
  // Pins the size of the key tables, so adding or removing a known key means changing these
  // numbers too.
  EXPECT_EQ(QelAdsbReport::knownDump978Keys().size(), 47u);
  EXPECT_EQ(QelAdsbReport::knownDump978NestedKeys().size(), 6u);
  EXPECT_EQ(QelAdsbReport::dump978Address("A1B2C3", std::nullopt), "A1B2C3");
  // A NIC below the table gives 0 like NIC 0 and 12 do, rather than an empty value.
  EXPECT_EQ(QelAdsbReport::radiusOfContainment(-1, true), 0);
  EXPECT_EQ(QelAdsbReport::radiusOfContainment(1, false), 37040);
  EXPECT_EQ(QelAdsbReport::radiusOfContainment(11, false), 8);
  // Matching is by exact case: "medical" in lower case is recognised above, "Medical" is not.
  EXPECT_FALSE(QelAdsbReport::dump978Emergency("Medical"));
}

}  // namespace dump978_decoder_test

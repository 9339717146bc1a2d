/*
 * Checks the aircraft record from three sides: its JSON form with the equality and hash that go
 * with it, the questions it answers about format and relaying, and the rules by which a newer
 * record merges into a held one. fullAircraft() and fullUat() build a record with everything set,
 * kFullAircraftJson is the exact text expected for it, and read() turns text back into a record.
 * The merge tests start from the same fixture or from small records, merge, and compare the whole
 * result where they can. A new field therefore has to be set in the fixture and added to the text,
 * and also to readsbGroupOnly() if readsb reports replace it. The tests share no changing state,
 * so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/records/aircraft.h"

namespace aircraft_test {

using Format = QelAircraft::Format;

// Dates in the fixtures are given in Unix milliseconds, the same integers that the JSON text
// carries, so a value here can be matched with the text by eye.
QelDate at(int64_t unixMillis) { return QelDate::fromUnixMillis(unixMillis); }

QelAircraft::Uat fullUat() {
  QelAircraft::Uat u;
  u.addressQualifier = QelAircraft::Uat::AddressQualifier{"tisb_icao"};
  u.airGroundState = QelAircraft::Uat::AirGroundState::supersonic;
  u.northVelocity = -120;
  u.eastVelocity = 35;
  u.verticalRateSource = QelAircraft::Uat::VerticalRateSource::barometric;
  u.length = 15;
  u.width = 11.5;
  u.gpsLateralOffset = -2;
  u.gpsLongitudinalOffset = 4;
  u.gpsOffsetApplied = true;
  u.utcCoupled = true;
  u.uplinkFeedback = 7;
  u.tisbSiteId = 14;
  u.mopsVersion = 2;
  u.transmitMso = 38;
  u.receivesUat = true;
  // A flag set to false still counts as present and is written as "receives1090":false. Left unset
  // it would be missing from the text, and the member count of the UAT part would drop below 28.
  u.receives1090 = false;
  u.tcasOperational = true;
  u.tcasAdvisoryActive = false;
  u.identActive = true;
  u.atcServices = false;
  u.singleAntenna = true;
  u.nicSupplement = false;
  u.rssi = -25.5;
  u.correctedErrors = 3;
  u.received = at(1765900002500);
  u.rawTimestamp = 123456789;
  // The keys are given in reverse alphabetical order here, while the expected text has adsb_icao
  // before unknown, so the comparison also proves that the writer sorts them.
  u.messageCounts = QelAircraft::Uat::MessageCounts{{"unknown", 1}, {"adsb_icao", 2}};
  return u;
}

// Every field of the record and of its nested records set.
QelAircraft fullAircraft() {
  QelAircraft a;
  a.addressType = QelAircraft::AddressType{"adsb_icao"};
  a.callsign = "UAL123";
  a.category = "A3";
  a.adsbVersion = 2;
  a.registration = "N12345";
  a.typeCode = "B738";
  a.typeDescription = "BOEING 737-800";
  a.owner = "United Airlines";
  a.year = "2015";
  a.dbFlags = 1;
  a.baroAltitude = 35000;
  a.geomAltitude = 35575;
  a.onGround = false;
  a.baroRate = -64;
  a.geomRate = -32;
  a.groundSpeed = 451.5;
  a.indicatedAirspeed = 270;
  a.trueAirspeed = 460;
  a.mach = 0.784;
  a.track = 273.25;
  a.calculatedTrack = 273.5;
  a.trackRate = -0.03;
  a.roll = -1.5;
  a.magneticHeading = 260.5;
  a.trueHeading = 272.75;
  a.selectedAltitudeMcp = 35008;
  a.selectedAltitudeFms = 35000;
  a.selectedHeading = 270.7;
  a.altimeterSetting = 1013.6;
  a.navModes = std::vector<std::string>{"autopilot", "vnav", "tcas"};
  a.squawk = "1200";
  a.emergency = QelAircraft::Emergency::lifeguard;
  a.alert = true;
  a.spi = false;
  QelAcasAdvisory ra;
  ra.advisory = "Climb";
  ra.complement = "Do not pass below";
  ra.threatAddress = "A1B2C3";
  ra.ara = "1000000";
  ra.rac = "0100";
  ra.rat = false;
  ra.mte = true;
  ra.tti = "1";
  ra.downlinkFormat = 16;
  ra.bytes = "E2C";
  ra.message = "8DA1";
  ra.at = at(1765900000123);
  a.acasAdvisory = ra;
  a.nic = 8;
  a.radiusOfContainment = 186;
  a.nicBaro = 1;
  a.nacPosition = 9;
  a.nacVelocity = 1;
  a.sil = 3;
  a.silType = QelAircraft::SilType::perhour;
  a.gva = 2;
  a.sda = 2;
  a.positionAge = 0.4;
  // The initialisers go in the order location, nic, radius of containment, age, as the members
  // appear in the JSON text.
  a.lastPosition = QelLastPosition{QelLocation{37.5, -122.25}, 7, 371, 12.5};
  a.gpsOkBefore = at(1765899990000);
  a.gpsOkLocation = QelLocation{37.25, -122};
  a.roughLocation = QelLocation{36.5, -121.75};
  a.mlatFields = std::vector<std::string>{"lat", "lon"};
  a.tisbFields = std::vector<std::string>{"callsign"};
  a.windDirection = 250;
  a.windSpeed = 45;
  a.outsideAirTemperature = -52;
  a.totalAirTemperature = -25;
  a.messages = 12345;
  a.messageAge = 0.1;
  a.rssi = -18.7;
  a.receiverDistance = 42.3;
  a.receiverBearing = 281.4;
  a.pointDistance = 12.125;
  a.pointBearing = 90.5;
  a.extras = QelAircraft::Extras{{"zz", "x"}, {"foo", "3"}};
  a.format = Format::readsbJson;
  a.received = at(1765900001000);
  // Inserted as 3 then 1 but expected as {"1":5,"3":2}: the counts come out in key order, and the
  // integer keys become JSON strings.
  a.sbsCounts = {{3, 2}, {1, 5}};
  a.uat = fullUat();
  QelDatalinkSummary summary;
  summary.messageCount = 3;
  summary.flight = "UA123";
  a.datalink = summary;
  return a;
}

// Compared character for character, so the order of members, the spelling of numbers and the
// absence of blanks all matter. Doubles without a fraction have no ".0": a longitude of -122 is
// written as -122. Dates are integers, 1765900001000 for the received time. The adjacent raw
// strings join into one text, so the comma between two members must stand inside one of the
// pieces.
constexpr const char* kFullAircraftJson =
    R"({"addressType":"adsb_icao","callsign":"UAL123","category":"A3","adsbVersion":2,)"
    R"("registration":"N12345","typeCode":"B738","typeDescription":"BOEING 737-800",)"
    R"("owner":"United Airlines","year":"2015","dbFlags":1,"baroAltitude":35000,)"
    R"("geomAltitude":35575,"onGround":false,"baroRate":-64,"geomRate":-32,"groundSpeed":451.5,)"
    R"("indicatedAirspeed":270,"trueAirspeed":460,"mach":0.784,"track":273.25,)"
    R"("calculatedTrack":273.5,"trackRate":-0.03,"roll":-1.5,"magneticHeading":260.5,)"
    R"("trueHeading":272.75,"selectedAltitudeMcp":35008,"selectedAltitudeFms":35000,)"
    R"("selectedHeading":270.7,"altimeterSetting":1013.6,"navModes":["autopilot","vnav","tcas"],)"
    R"("squawk":"1200","emergency":"lifeguard","alert":true,"spi":false,)"
    R"("acasAdvisory":{"advisory":"Climb","complement":"Do not pass below",)"
    R"("threatAddress":"A1B2C3","ara":"1000000","rac":"0100","rat":false,"mte":true,"tti":"1",)"
    R"("downlinkFormat":16,"bytes":"E2C","message":"8DA1","at":1765900000123},)"
    R"("nic":8,"radiusOfContainment":186,"nicBaro":1,"nacPosition":9,"nacVelocity":1,"sil":3,)"
    R"("silType":"perhour","gva":2,"sda":2,"positionAge":0.4,)"
    R"("lastPosition":{"location":{"latitude":37.5,"longitude":-122.25},"nic":7,)"
    R"("radiusOfContainment":371,"age":12.5},"gpsOkBefore":1765899990000,)"
    R"("gpsOkLocation":{"latitude":37.25,"longitude":-122},)"
    R"("roughLocation":{"latitude":36.5,"longitude":-121.75},"mlatFields":["lat","lon"],)"
    R"("tisbFields":["callsign"],"windDirection":250,"windSpeed":45,)"
    R"("outsideAirTemperature":-52,"totalAirTemperature":-25,"messages":12345,)"
    R"("messageAge":0.1,"rssi":-18.7,"receiverDistance":42.3,"receiverBearing":281.4,)"
    R"("pointDistance":12.125,"pointBearing":90.5,"extras":{"foo":"3","zz":"x"},)"
    R"("format":"readsbJson","received":1765900001000,"sbsCounts":{"1":5,"3":2},)"
    R"("uat":{"addressQualifier":"tisb_icao","airGroundState":"supersonic",)"
    R"("northVelocity":-120,"eastVelocity":35,"verticalRateSource":"barometric","length":15,)"
    R"("width":11.5,"gpsLateralOffset":-2,"gpsLongitudinalOffset":4,"gpsOffsetApplied":true,)"
    R"("utcCoupled":true,"uplinkFeedback":7,"tisbSiteId":14,"mopsVersion":2,"transmitMso":38,)"
    R"("receivesUat":true,"receives1090":false,"tcasOperational":true,)"
    R"("tcasAdvisoryActive":false,"identActive":true,"atcServices":false,"singleAntenna":true,)"
    R"("nicSupplement":false,"rssi":-25.5,"correctedErrors":3,"received":1765900002500,)"
    R"("rawTimestamp":123456789,"messageCounts":{"adsb_icao":2,"unknown":1}},)"
    R"("datalink":{"messageCount":3,"flight":"UA123"}})";

// Text that isn't JSON at all throws std::logic_error, not the decoder's QelJsonDecodeError. A
// typing slip in the table of malformed records thus fails its EXPECT_THROW instead of passing as
// a refusal.
QelAircraft read(const std::string& text) {
  const auto json = QelJsonValue::parse(text);
  if (!json) throw std::logic_error("test JSON does not parse: " + text);
  return QelAircraft::fromJson(*json);
}

// The member counts make sure the fixture leaves no field of any nested record unset.
TEST(AircraftJson, FullyPopulatedRecordWritesEveryMemberAndReadsBackEqual) {
  const QelAircraft full = fullAircraft();
  EXPECT_EQ(full.toJson().jsonText(), kFullAircraftJson);
  EXPECT_EQ(full.toJson().members().size(), 68u);
  EXPECT_EQ(full.uat->toJson().members().size(), 28u);
  EXPECT_EQ(full.acasAdvisory->toJson().members().size(), 12u);
  EXPECT_EQ(full.lastPosition->toJson().members().size(), 4u);

  // Reads the constant rather than the text just produced, so that a writer and a reader sharing
  // the same mistake can't agree with each other unnoticed.
  const QelAircraft back = read(kFullAircraftJson);
  EXPECT_EQ(back, full);
  // Equal records must have equal hashes, or unordered containers would lose them. Here the two
  // records were built in different ways, one by assignment and one by the decoder.
  EXPECT_EQ(std::hash<QelAircraft>{}(back), std::hash<QelAircraft>{}(full));
}

// sbsCounts is a plain map, written even when empty and required on reading. The other members are
// left out when unset, an explicit null for emergency or uat reads as absent, and unknown names
// such as alt_baro are skipped.
TEST(AircraftJson, EmptyRecordIsOnlySbsCounts) {
  EXPECT_EQ(QelAircraft{}.toJson().jsonText(), R"({"sbsCounts":{}})");
  EXPECT_EQ(read(R"({"sbsCounts":{}})"), QelAircraft{});
  EXPECT_EQ(read(R"({"sbsCounts":{},"flight":"X","alt_baro":1})"), QelAircraft{});
  EXPECT_EQ(read(R"({"sbsCounts":{},"emergency":null,"uat":null})"), QelAircraft{});
  // Unlike sbsCounts, the UAT counts are optional, so "no counts reported" and "an empty set of
  // counts" are different states.
  EXPECT_FALSE(QelAircraft::Uat{}.messageCounts.has_value());
}

// One bad member refuses the whole record; nothing is dropped quietly to save the rest. This holds
// at any depth, as with the string "1" inside uat.messageCounts.
TEST(AircraftJson, RefusesMalformedMembersAnywhereInTheRecord) {
  // The first two entries show that sbsCounts may be neither missing nor null. Integers don't
  // accept 1000.5, flags don't accept 0, and enumerations need the exact spelling, so "None"
  // fails. An empty datalink object is refused, although an empty uat object is valid.
  for (const char* bad : {
           R"({})",
           R"({"sbsCounts":null})",
           R"({"sbsCounts":[]})",
           R"({"sbsCounts":{"x":1}})",
           R"({"sbsCounts":{"1":1.5}})",
           R"({"sbsCounts":{},"emergency":"None"})",
           R"({"sbsCounts":{},"emergency":"medical"})",
           R"({"sbsCounts":{},"silType":"PerHour"})",
           R"({"sbsCounts":{},"format":"readsb"})",
           R"({"sbsCounts":{},"addressType":3})",
           R"({"sbsCounts":{},"baroAltitude":1000.5})",
           R"({"sbsCounts":{},"baroAltitude":"1000"})",
           R"({"sbsCounts":{},"mach":true})",
           R"({"sbsCounts":{},"onGround":0})",
           R"({"sbsCounts":{},"navModes":"vnav"})",
           R"({"sbsCounts":{},"navModes":[1]})",
           R"({"sbsCounts":{},"extras":{"a":1}})",
           R"({"sbsCounts":{},"received":"2025-01-01"})",
           R"({"sbsCounts":{},"gpsOkLocation":{"latitude":1}})",
           R"({"sbsCounts":{},"lastPosition":{"location":{"latitude":1}}})",
           R"({"sbsCounts":{},"acasAdvisory":{"rat":"yes"}})",
           R"({"sbsCounts":{},"uat":{"airGroundState":"Airborne"}})",
           R"({"sbsCounts":{},"uat":{"messageCounts":{"adsb_icao":"1"}}})",
           R"({"sbsCounts":{},"uat":[]})",
           R"({"sbsCounts":{},"datalink":{}})",
           R"([])",
       })
    EXPECT_THROW(read(bad), QelJsonDecodeError) << bad;
}

TEST(AircraftJson, PresentButEmptyPartsDifferFromAbsentOnes) {
  const QelAircraft emptyType = read(R"({"sbsCounts":{},"addressType":""})");
  // ASSERT rather than EXPECT, because the next line dereferences the optional and must not run
  // when it is empty.
  ASSERT_TRUE(emptyType.addressType.has_value());
  EXPECT_EQ(emptyType.addressType->rawValue, "");
  EXPECT_NE(emptyType, QelAircraft{});

  const QelAircraft emptyUat = read(R"({"sbsCounts":{},"uat":{}})");
  EXPECT_EQ(emptyUat.uat, QelAircraft::Uat{});
  EXPECT_NE(emptyUat, QelAircraft{});
  // The hash has to take in whether a part is present, not just its contents: an empty UAT part
  // contributes no field values, yet it should be told apart from no part.
  EXPECT_NE(std::hash<QelAircraft>{}(emptyUat), std::hash<QelAircraft>{}(QelAircraft{}));
  EXPECT_EQ(emptyUat.toJson().jsonText(), R"({"sbsCounts":{},"uat":{}})");

  const QelAircraft nicOnly = read(R"({"sbsCounts":{},"lastPosition":{"nic":6}})");
  // A last position may lack its location; only the nic is set here. A location that is present
  // needs both coordinates, as the refused {"latitude":1} in the table above shows.
  EXPECT_EQ(nicOnly.lastPosition, (QelLastPosition{std::nullopt, 6, std::nullopt, std::nullopt}));

  // Unknown codes and other letter cases are kept as written.
  EXPECT_EQ(read(R"({"sbsCounts":{},"addressType":"TISB_ICAO"})").addressType->rawValue,
            "TISB_ICAO");
}

TEST(AircraftJson, EqualityAndHashCompareEveryFieldButNotMapInsertionOrder) {
  QelAircraft::Extras forwards, backwards;
  forwards["one"] = "1";
  forwards["two"] = "2";
  backwards["two"] = "2";
  backwards["one"] = "1";
  QelAircraft a, b;
  a.extras = forwards;
  b.extras = backwards;
  // 0.0 and -0.0 compare equal but differ in their bits, so the hash must not be taken from the
  // raw bits or it would break the equality rule.
  a.mach = 0.0;
  b.mach = -0.0;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<QelAircraft>{}(a), std::hash<QelAircraft>{}(b));

  // Lists, unlike maps, keep their order as part of their value.
  QelAircraft modes1, modes2;
  modes1.navModes = std::vector<std::string>{"vnav", "lnav"};
  modes2.navModes = std::vector<std::string>{"lnav", "vnav"};
  EXPECT_NE(modes1, modes2);

  QelAircraft r1 = fullAircraft(), r2 = fullAircraft();
  r2.received = *r2.received + 1;
  EXPECT_NE(r1, r2);
  r2 = r1;
  // Each step starts again from a copy of r1 and changes one thing. The inequality also shows that
  // mutate() on the copy leaves r1 untouched: if both records changed together, they would still
  // be equal.
  r2.uat.mutate().rawTimestamp = 1;
  EXPECT_NE(r1, r2);
  r2 = r1;
  r2.datalink.mutate().messageCount = 4;
  EXPECT_NE(r1, r2);
  r2 = r1;
  r2.sbsCounts[8] = 1;
  EXPECT_NE(r1, r2);
}

// JSON has no spelling for NaN or infinity. A null would read back as absent for an optional
// field, but the rule is to leave the member out, which the search for "null" confirms.
TEST(AircraftJson, NonFiniteNumbersAreWrittenAsAbsentSoTheRecordReadsBack) {
  QelAircraft a = fullAircraft();
  a.mach = std::numeric_limits<double>::quiet_NaN();
  a.rssi = -std::numeric_limits<double>::infinity();
  a.uat.mutate().length = std::numeric_limits<double>::infinity();
  // One bad coordinate drops the whole location, since half a location would be refused on
  // reading. The nic, radius and age beside it survive.
  a.lastPosition.mutate().location = QelLocation{std::nan(""), 1};
  a.gpsOkLocation = QelLocation{1, std::numeric_limits<double>::infinity()};

  // The result can't be compared with a itself: NaN is unequal even to itself, so the affected
  // fields are reset in a copy first.
  QelAircraft expected = a;
  expected.mach.reset();
  expected.rssi.reset();
  expected.uat.mutate().length.reset();
  expected.lastPosition.mutate().location.reset();
  expected.gpsOkLocation.reset();

  const std::string text = a.toJson().jsonText();
  EXPECT_EQ(text.find("null"), std::string::npos) << text;
  EXPECT_EQ(read(text), expected);
}

TEST(AircraftJson, DatesKeepWholeMillisecondsOnly) {
  QelAircraft a;
  // The added fraction is smaller than a millisecond and is lost in the integer that the JSON
  // carries. A record held in memory may therefore differ from its own saved and reloaded form.
  a.received = at(1765900001000) + 0.0004;
  const QelAircraft back = read(a.toJson().jsonText());
  EXPECT_EQ(back.received, at(1765900001000));
  EXPECT_NE(back, a);
}

TEST(AircraftRecord, FormatAndRelayQuestions) {
  QelAircraft a;
  // A record without a format doesn't count as coming from a 1090 format.
  EXPECT_FALSE(a.isFrom1090Format());
  for (auto [format, is1090] : {std::pair{Format::readsbJson, true}, {Format::sbs, true},
                                {Format::readsbApi, true}, {Format::dump978Json, false}}) {
    a.format = format;
    EXPECT_EQ(a.isFrom1090Format(), is1090) << qelToString(format);
  }

  struct Case {
    std::optional<std::string> addressType;
    bool hasUat;
    std::optional<std::string> qualifier;
    bool relayed;
  };
  // The address type and the UAT qualifier have separate lists of relayed values. As address
  // types, tisb_other and adsr_icao mean relayed; as qualifiers they don't. Merging the two lists
  // into one would break these rows. Matching is by exact case, so TISB_ICAO isn't relayed.
  const Case cases[] = {
      {std::nullopt, false, std::nullopt, false},
      {"adsb_icao", false, std::nullopt, false},
      {"tisb_icao", false, std::nullopt, true},
      {"tisb_other", false, std::nullopt, true},
      {"adsr_icao", false, std::nullopt, true},
      {"adsr_other", false, std::nullopt, true},
      {"tisb_trackfile", false, std::nullopt, true},
      {"TISB_ICAO", false, std::nullopt, false},
      {"mlat", false, std::nullopt, false},
      {"tisb_icao", true, "adsb_icao", false},   // the qualifier decides when there is one
      {"tisb_icao", true, std::nullopt, true},   // a UAT part without qualifier: address type
      {std::nullopt, true, "tisb_icao", true},
      {std::nullopt, true, "tisb_trackfile", true},
      {std::nullopt, true, "adsr_other", true},
      {std::nullopt, true, "tisb_other", false},
      {std::nullopt, true, "adsr_icao", false},
      {std::nullopt, true, "vehicle", false},
  };
  for (const Case& c : cases) {
    QelAircraft r;
    if (c.addressType) r.addressType = QelAircraft::AddressType{*c.addressType};
    if (c.hasUat) r.uat.emplace();
    // Each case with a qualifier also sets hasUat, so the part has been created before mutate()
    // reaches into it.
    if (c.qualifier)
      r.uat.mutate().addressQualifier = QelAircraft::Uat::AddressQualifier{*c.qualifier};
    EXPECT_EQ(r.isRelayed(), c.relayed)
        << c.addressType.value_or("-") << " / " << c.qualifier.value_or("-");
  }
}

// Reading gives an empty optional for an unknown text instead of a fallback value, which is what
// lets the JSON decoder refuse it.
TEST(AircraftRecord, EnumerationsReadOnlyTheirExactRawValues) {
  EXPECT_EQ(qelFromString<QelAircraft::Emergency>("minfuel"), QelAircraft::Emergency::minfuel);
  EXPECT_FALSE(qelFromString<QelAircraft::Emergency>("medical"));
  EXPECT_FALSE(qelFromString<QelAircraft::Emergency>("Minfuel"));
  EXPECT_EQ(qelFromString<Format>("dump978Json"), Format::dump978Json);
  EXPECT_EQ(qelToString(QelAircraft::Uat::VerticalRateSource::geometric), "geometric");
}

// ---------------------------------------------------------------------------------------------
// Merge

// A record carrying only the fields that a readsb report replaces outright.
QelAircraft readsbGroupOnly() {
  // The values come from the full fixture so that each listed field differs from its default. The
  // merge test below recognises the group by just that difference, so a field left out here would
  // be expected to survive a readsb report.
  const QelAircraft f = fullAircraft();
  QelAircraft a;
  a.calculatedTrack = f.calculatedTrack;
  a.acasAdvisory = f.acasAdvisory;
  a.positionAge = f.positionAge;
  a.lastPosition = f.lastPosition;
  a.gpsOkBefore = f.gpsOkBefore;
  a.gpsOkLocation = f.gpsOkLocation;
  a.roughLocation = f.roughLocation;
  a.windDirection = f.windDirection;
  a.windSpeed = f.windSpeed;
  a.outsideAirTemperature = f.outsideAirTemperature;
  a.totalAirTemperature = f.totalAirTemperature;
  a.pointDistance = f.pointDistance;
  a.pointBearing = f.pointBearing;
  a.extras = f.extras;
  return a;
}

TEST(AircraftMerge, ReadsbReportsReplaceTheirPerReportGroupOthersOnlyAdd) {
  const QelAircraft stored = fullAircraft();
  // The stored record as it should look once a readsb report carrying no values has replaced the
  // group: the group's fields are empty and the others are kept.
  const QelAircraft cleared = [&] {
    QelAircraft c = stored;
    const QelAircraft group = readsbGroupOnly();
    qelForEachField<QelAircraft>([&](const auto& field) {
      using T = std::remove_cvref_t<decltype(group.*(field.member))>;
      // T{} is the empty state of the field's type. A field that is set in the group is emptied in
      // the copy; sbsCounts is empty in the group, so the stored counts stay.
      if (group.*(field.member) != T{}) c.*(field.member) = T{};
    });
    return c;
  }();
  // The newer record carries nothing but its format, so any difference after the merge comes from
  // the format alone. Both readsb formats clear the group, while sbs, dump978Json and no format at
  // all leave it.
  for (auto [format, clears] :
       {std::pair{std::optional{Format::readsbJson}, true}, {std::optional{Format::readsbApi}, true},
        {std::optional{Format::sbs}, false}, {std::optional{Format::dump978Json}, false},
        {std::optional<Format>{}, false}}) {
    QelAircraft held = stored;
    QelAircraft newer;
    newer.format = format;
    held.merge(newer);
    QelAircraft expected = clears ? cleared : stored;
    // The stored format is readsbJson. An sbs report changes it to sbs, but dump978Json and an
    // absent format leave readsbJson in place.
    if (format && *format != Format::dump978Json) expected.format = format;
    EXPECT_EQ(held, expected) << (format ? qelToString(*format) : "none");
  }

  // Present values of the group win whatever the format.
  QelAircraft held;
  QelAircraft newer = readsbGroupOnly();
  newer.format = Format::sbs;
  held.merge(newer);
  EXPECT_EQ(held, newer);
}

TEST(AircraftMerge, PresentNewerValuesWinAndListsAreReplacedWhole) {
  QelAircraft held = fullAircraft();
  // No format is set, so the readsb group isn't cleared and the expected record differs from the
  // fixture in just the four fields assigned below.
  QelAircraft newer;
  newer.callsign = "DAL9";
  newer.navModes = std::vector<std::string>{"lnav"};
  newer.received = *held.received - 60;  // an older time still replaces: no times are compared
  newer.onGround = true;
  held.merge(newer);

  QelAircraft expected = fullAircraft();
  expected.callsign = "DAL9";
  expected.navModes = std::vector<std::string>{"lnav"};
  expected.received = newer.received;
  expected.onGround = true;
  EXPECT_EQ(held, expected);

  // An absent value means "not reported", not "gone", so merging an empty record changes nothing.
  held.merge(QelAircraft{});
  EXPECT_EQ(held, expected);
}

TEST(AircraftMerge, Dump978NamesTheFormatOnlyOfARecordWithout) {
  struct Case {
    std::optional<Format> stored, newer, result;
  };
  // dump978Json is taken only when the stored format is empty: sbs stays sbs, but nothing becomes
  // dump978Json. The other formats replace whatever is stored, and a missing format keeps it.
  const Case cases[] = {
      {Format::sbs, Format::dump978Json, Format::sbs},
      {std::nullopt, Format::dump978Json, Format::dump978Json},
      {Format::dump978Json, Format::readsbJson, Format::readsbJson},
      {Format::readsbApi, Format::sbs, Format::sbs},
      {Format::sbs, std::nullopt, Format::sbs},
  };
  for (const Case& c : cases) {
    QelAircraft held, newer;
    held.format = c.stored;
    newer.format = c.newer;
    held.merge(newer);
    EXPECT_EQ(held.format, c.result);
  }
}

// Counts are summed per key and not replaced: key 3 gives 2 + 1 = 3, while keys 4 and 5 each occur
// on one side and keep their 1.
TEST(AircraftMerge, CountersAddUp) {
  QelAircraft held, newer;
  held.sbsCounts = {{3, 2}, {5, 1}};
  newer.sbsCounts = {{3, 1}, {4, 1}};
  held.merge(newer);
  EXPECT_EQ(held.sbsCounts, (QelAircraft::SbsCounts{{3, 3}, {4, 1}, {5, 1}}));

  // The sum stops at INT64_MAX. A plain addition of 5 would overflow a signed integer, which is
  // undefined behaviour in C++.
  held.sbsCounts = {{1, INT64_MAX}};
  newer.sbsCounts = {{1, 5}};
  held.merge(newer);
  EXPECT_EQ(held.sbsCounts[1], INT64_MAX);
}

TEST(AircraftMerge, UatPartMergesFromAnEmptyPartAndAddsItsCounts) {
  QelAircraft::Uat first;
  first.mopsVersion = 2;
  first.messageCounts = QelAircraft::Uat::MessageCounts{{"adsb_icao", 1}};
  QelAircraft held, newer;
  newer.uat = first;
  held.merge(newer);
  // With no stored part the merge starts from an empty one, so the result equals the newer part
  // and its single count isn't added twice.
  EXPECT_EQ(held.uat, newer.uat);

  QelAircraft again;
  QelAircraft::Uat& againUat = again.uat.emplace();
  againUat.messageCounts = QelAircraft::Uat::MessageCounts{{"adsb_icao", 2}, {"unknown", 1}};
  againUat.rssi = -30;
  held.merge(again);
  // adsb_icao goes from 1 to 1 + 2 = 3 and unknown appears with 1. The MOPS version, absent from
  // the second record, is kept, and the new signal strength is taken.
  EXPECT_EQ(held.uat->messageCounts,
            (QelAircraft::Uat::MessageCounts{{"adsb_icao", 3}, {"unknown", 1}}));
  EXPECT_EQ(held.uat->mopsVersion, 2);
  EXPECT_EQ(held.uat->rssi, -30);

  QelAircraft withoutCounts;
  // A UAT part without counts must leave the sums as they are while its other values still come
  // through.
  withoutCounts.uat.emplace();
  withoutCounts.uat.mutate().received = at(1765900000000);
  held.merge(withoutCounts);
  EXPECT_EQ(held.uat->messageCounts,
            (QelAircraft::Uat::MessageCounts{{"adsb_icao", 3}, {"unknown", 1}}));
  EXPECT_EQ(held.uat->received, at(1765900000000));

  // A record without a UAT part leaves the stored part alone.
  const auto before = held.uat;
  held.merge(QelAircraft{});
  EXPECT_EQ(held.uat, before);
}

TEST(AircraftMerge, DatalinkSummaryMergesFromAnEmptySummary) {
  QelAircraft held, newer;
  newer.datalink.emplace();
  newer.datalink.mutate().messageCount = 3;
  newer.datalink.mutate().flight = "UA1";
  held.merge(newer);
  EXPECT_EQ(held.datalink, newer.datalink);
  // Merging the same summary again adds its count again, 3 + 3 = 6. The merge doesn't recognise
  // repeats, so a caller must pass each report once.
  held.merge(newer);
  EXPECT_EQ(held.datalink->messageCount, 6);
}

// changesIdentity() asks whether the newer record carries an identity field whose value differs
// from the older record. With no older record, carrying one is enough. Speed and altitude don't
// count.
TEST(AircraftMerge, IdentityChanges) {
  QelAircraft positionOnly;
  positionOnly.groundSpeed = 300;
  positionOnly.baroAltitude = 5000;
  EXPECT_FALSE(positionOnly.changesIdentity(nullptr));

  // The newer records below mostly lack the callsign and MOPS version stored here. A missing value
  // isn't a change, or a plain position report would count as one.
  QelAircraft stored;
  stored.callsign = "UAL1";
  stored.onGround = true;
  stored.uat.emplace();
  stored.uat.mutate().mopsVersion = 2;

  struct Case {
    const char* name;
    void (*set)(QelAircraft&);
    bool againstStored;
  };
  // Presence decides, not whether a value looks empty: version 0, emergency none, an address type
  // of "" and onGround false all count as changes. For UAT it is the MOPS version or qualifier
  // inside the part that matters, not the part itself.
  const Case cases[] = {
      {"same callsign", [](QelAircraft& a) { a.callsign = "UAL1"; }, false},
      {"other callsign", [](QelAircraft& a) { a.callsign = "UAL2"; }, true},
      {"new category", [](QelAircraft& a) { a.category = "A1"; }, true},
      {"new address type", [](QelAircraft& a) { a.addressType = QelAircraft::AddressType{""}; }, true},
      {"new version", [](QelAircraft& a) { a.adsbVersion = 0; }, true},
      {"new squawk", [](QelAircraft& a) { a.squawk = "7000"; }, true},
      {"new emergency", [](QelAircraft& a) { a.emergency = QelAircraft::Emergency::none; }, true},
      {"airborne", [](QelAircraft& a) { a.onGround = false; }, true},
      {"same on ground", [](QelAircraft& a) { a.onGround = true; }, false},
      {"new registration", [](QelAircraft& a) { a.registration = "N1"; }, true},
      {"new type", [](QelAircraft& a) { a.typeCode = "C172"; }, true},
      {"empty UAT part", [](QelAircraft& a) { a.uat.emplace(); }, false},
      {"same MOPS", [](QelAircraft& a) { a.uat.emplace().mopsVersion = 2; }, false},
      {"other MOPS", [](QelAircraft& a) { a.uat.emplace().mopsVersion = 1; }, true},
      {"new qualifier",
       [](QelAircraft& a) { a.uat.emplace().addressQualifier = QelAircraft::Uat::AddressQualifier{"x"}; },
       true},
      {"not identity", [](QelAircraft& a) { a.typeDescription = "Other"; }, false},
  };
  for (const Case& c : cases) {
    QelAircraft newer = positionOnly;
    c.set(newer);
    EXPECT_EQ(newer.changesIdentity(&stored), c.againstStored) << c.name;
    const bool carriesIdentity = newer.changesIdentity(nullptr);
    // Without an older record even "same callsign" counts. The two names listed are the cases that
    // carry no identity field, so a new case of that sort must be added here. string_view compares
    // the characters; == on the bare pointers would compare addresses.
    const bool expectedWithoutOlder =
        std::string_view(c.name) != "empty UAT part" && std::string_view(c.name) != "not identity";
    EXPECT_EQ(carriesIdentity, expectedWithoutOlder) << c.name;
  }
  // The overload taking an optional treats an empty one like a null pointer, and a record compared
  // with its equal reports no change.
  EXPECT_TRUE(fullAircraft().changesIdentity(std::optional<QelAircraft>{}));
  EXPECT_FALSE(fullAircraft().changesIdentity(std::optional<QelAircraft>{fullAircraft()}));
}

}  // namespace aircraft_test

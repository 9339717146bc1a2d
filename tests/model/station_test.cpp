/*
 * Exercises the station record model: its stored JSON form, equality and hashing, the questions
 * derived from its fields, and the merging of two records about one station. The helpers build
 * fixed records with fixed times, so expected texts and results can be written out exactly. JSON
 * tests go from record to text and back through the same model types, with malformed shapes
 * expected to throw. Merge tests change a held record in place and then compare its fields, so the
 * receive times given to the two records decide which rules apply. The tests share no mutable
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/aprs/aprs_json.h"
#include "model/aprs/station.h"

// g++ 12 at -O2 reports disengaged optionals of these large records as "maybe uninitialized" once
// their copies are inlined; it is a known false positive.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace station_test {

// Takes Unix milliseconds, not seconds: 1700000001000 lies one second after 1700000000000. Fixed
// instants instead of the clock keep the JSON texts and the newer-or-older decisions in the merge
// tests repeatable.
QelDate at(int64_t unixMillis) { return QelDate::fromUnixMillis(unixMillis); }

// The numbers within the record differ from each other, so two members swapped during writing or
// reading show up as a wrong value. Changing a value here also changes the expected text of the
// full-record JSON test, and the records compared in the equality and position-part tests.
QelStationWeather fullWeather() {
  QelStationWeather w;
  w.windDirection = 220;
  w.windSpeed = 5.5;
  w.windGust = 12.0;
  w.temperature = -3.25;
  // 0.01 has no exact binary form, yet the full-record test expects the text 0.01, so the writer
  // must use short digits that still read back to the same double. Whole doubles lose their
  // fraction: a gust of 12.0 is expected as 12.
  w.rainLastHour = 0.01;
  w.rainLast24Hours = 0.5;
  w.rainSinceMidnight = 0.25;
  w.humidity = 87;
  w.pressure = 1013.2;
  w.luminosity = 450;
  w.snowLast24Hours = 1.5;
  w.rainCounter = 1234;
  w.radiation = 80.5;
  w.floodLevel = -2.5;
  w.batteryVolts = 12.75;
  w.deviceType = "Dvs";
  w.observed = at(1700000000000);
  w.software = "e";
  w.unitType = "Wxxx";
  w.remainder = "#PB1";
  w.rawFormat = "peetBros";
  // Positional initialisation, so order matters. Matched against the expected JSON it reads: type,
  // direction, speed, sustained wind, gust, pressure, then hurricane, storm and gale radius. Speed
  // 12 here may equal the wind gust above because it sits in its own nested object.
  w.storm = QelStationWeather::Storm{"TS", 90, 12, 60, 75, 990, 20, 50, 150};
  return w;
}

// Serves as the reference record for the JSON, equality, merge and position-part tests, so a
// changed value must be followed through all of them. The times step by one second from
// 1700000001000 to 1700000010000 and none repeats, which exposes a time stored under the wrong
// member. The receive time is the latest, and the merge tests rely on 1700000020000 being newer
// still.
QelStation fullStation() {
  QelStation s;
  s.kind = QelStation::Kind::object;
  s.originator = "N0CALL-9";
  s.destination = "APRS";
  s.deviceVendor = "Vendor";
  s.deviceModel = "Model";
  s.deviceClass = "tracker";
  s.deviceOS = "embedded";
  s.unknownMicESuffix = "_Z";
  s.canMessage = true;
  s.symbol = QelAprsSymbol{"/", ">", QelAprsSymbol::Source::information};
  // A flag set to false differs from an unset one: it must appear in the JSON as false and come
  // back as a present value.
  s.isKilled = false;
  s.objectTimestamp = at(1700000001000);
  s.objectIsPermanent = false;
  s.reportedTime = at(1700000002000);
  s.timeForm = QelStation::TimeForm::dhmLocal;
  s.positionForm = QelStation::PositionForm::nmeaGga;
  s.ambiguity = 2;
  s.daoDatum = "W";
  s.daoPrecision = "!W12!";
  s.gridSquare = "JO62qm";
  s.gpsFixCurrent = true;
  s.nmeaSource = "GGA";
  s.compressionOrigin = "tracker";
  s.altitude = -120;
  // Zero is a real course here, not a mark for "unknown"; it has to be written as 0 and survive a
  // merge that brings no position.
  s.course = 0;
  s.speed = 35;
  s.lowercaseHemisphere = true;
  s.nmeaSentence = "$GPGGA,1";
  s.phg = QelStation::PHG{25, 80, 3, 90, 4, 12.5};
  s.rangeMiles = 6.25;
  // The last DFS member is left unset, so the expected text stops after gainDb instead of writing
  // a null.
  s.dfs = QelStation::DFS{5, 20, 3, std::nullopt};
  s.dfBearing = 270;
  s.dfHits = 4;
  s.dfRangeMiles = 8.5;
  s.dfQuality = 7;
  s.frequencyMHz = 146.52;
  s.frequencyFromText = true;
  s.toneHz = 88.5;
  s.dcs = 23;
  s.offsetKHz = -600;
  s.frequencyRangeMiles = 25.5;
  s.beamHeading = 45;
  s.erpWatts = 100;
  s.comment = "Hello \"world\"";
  s.status = "On air";
  s.statusTime = at(1700000003000);
  s.statusReceived = at(1700000004000);
  s.beaconText = "beacon";
  s.micEMessage = "En Route";
  s.micEMessageIsCustom = false;
  s.micEType = " ";
  s.micEPathCode = 3;
  s.micEStatusText = "mic";
  // A capability without a value is held as an empty string and written as "", so its name is not
  // lost.
  s.capabilities = QelStation::Capabilities{{"IGATE", ""}, {"MSG_CNT", "12"}};
  s.query = "APRSD";
  s.userDefinedId = "X";
  s.userDefinedType = "Y";
  s.userDefinedData = "data";
  s.lastInvalidData = "<0x01>bad";
  // The initialiser order is hops, gateway, network, q construct, inner path. One hop is used and
  // one is not, so both states of the flag are covered; the equality test later flips the second
  // hop to used.
  s.path = QelAprsPath{{{"WIDE1", true}, {"N0DIG-1", false}}, "GATE-1", "TCPIP", "qAR", "A,B*"};
  s.heardDirect = true;
  s.weather = fullWeather();
  // The middle analog value is missing but keeps its place: the list is written as [1.5,null,3].
  // Leaving the gap out would move 3.0 to the second channel. The sequence is kept both as the
  // number 42 and as the text "042", because the number alone loses the leading zero.
  s.telemetry = QelTelemetry{42, "042", {1.5, std::nullopt, 3.0}, std::vector<bool>{true, false}, true,
                             "t", at(1700000005000)};
  s.telemetryDefinition = QelTelemetryDefinition{
      std::vector<std::string>{"Vbat"}, std::vector<std::string>{"V"},
      std::vector<QelTelemetryDefinition::Equation>{{0.0, 0.5, -1.25}}, std::vector<bool>{true},
      "Project", at(1700000006000), at(1700000007000), at(1700000008000), at(1700000009000)};
  s.area = QelAreaObject{3, 9, 0.5, -0.25, 2};
  s.signpost = "55";
  s.lastDataType = "!";
  s.packetCounts = {{"position", 3}, {"status", 1}};
  s.received = at(1700000010000);
  s.lastInformation = "!4903.50N/07201.75W>";
  return s;
}

// The parse result is dereferenced without a check, so callers must pass well-formed JSON. Errors
// tested through this helper are therefore errors of shape or value, which fromJson reports by
// throwing.
QelStation read(const char* text) { return QelStation::fromJson(*QelJsonValue::parse(text)); }


// The stored form is a file format: every member name and enumeration text is pinned here.
TEST(StationJson, FullRecordWritesTheStoredFormAndReadsBackEqual) {
  // The whole text is compared as one string, which fixes member order, number formatting and
  // quote escaping as well as the names. A new or renamed member has to be reflected in the
  // literal below, and stored records written earlier are affected by it too.
  const QelStation s = fullStation();
  const std::string text = s.toJson().jsonText();
  EXPECT_EQ(text,
            R"({"kind":"object","originator":"N0CALL-9","destination":"APRS","deviceVendor":"Vendor",)"
            R"("deviceModel":"Model","deviceClass":"tracker","deviceOS":"embedded",)"
            R"("unknownMicESuffix":"_Z","canMessage":true,)"
            R"("symbol":{"table":"/","code":">","source":"information"},"isKilled":false,)"
            R"("objectTimestamp":1700000001000,"objectIsPermanent":false,)"
            R"("reportedTime":1700000002000,"timeForm":"dhmLocal","positionForm":"nmeaGga",)"
            R"("ambiguity":2,"daoDatum":"W","daoPrecision":"!W12!","gridSquare":"JO62qm",)"
            R"("gpsFixCurrent":true,"nmeaSource":"GGA","compressionOrigin":"tracker",)"
            R"("altitude":-120,"course":0,"speed":35,"lowercaseHemisphere":true,)"
            R"("nmeaSentence":"$GPGGA,1",)"
            R"("phg":{"power":25,"heightFeet":80,"gainDb":3,"directivity":90,"beaconsPerHour":4,)"
            R"("rangeMiles":12.5},"rangeMiles":6.25,)"
            R"("dfs":{"strength":5,"heightFeet":20,"gainDb":3},"dfBearing":270,"dfHits":4,)"
            R"("dfRangeMiles":8.5,"dfQuality":7,"frequencyMHz":146.52,"frequencyFromText":true,)"
            R"("toneHz":88.5,"dcs":23,"offsetKHz":-600,"frequencyRangeMiles":25.5,)"
            R"("beamHeading":45,"erpWatts":100,"comment":"Hello \"world\"","status":"On air",)"
            R"("statusTime":1700000003000,"statusReceived":1700000004000,"beaconText":"beacon",)"
            R"("micEMessage":"En Route","micEMessageIsCustom":false,"micEType":" ",)"
            R"("micEPathCode":3,"micEStatusText":"mic",)"
            R"("capabilities":{"IGATE":"","MSG_CNT":"12"},"query":"APRSD","userDefinedId":"X",)"
            R"("userDefinedType":"Y","userDefinedData":"data","lastInvalidData":"<0x01>bad",)"
            R"("path":{"hops":[{"call":"WIDE1","used":true},{"call":"N0DIG-1","used":false}],)"
            R"("gateway":"GATE-1","network":"TCPIP","qConstruct":"qAR","innerPath":"A,B*"},)"
            R"("heardDirect":true,)"
            R"("weather":{"windDirection":220,"windSpeed":5.5,"windGust":12,"temperature":-3.25,)"
            R"("rainLastHour":0.01,"rainLast24Hours":0.5,"rainSinceMidnight":0.25,"humidity":87,)"
            R"("pressure":1013.2,"luminosity":450,"snowLast24Hours":1.5,"rainCounter":1234,)"
            R"("radiation":80.5,"floodLevel":-2.5,"batteryVolts":12.75,"deviceType":"Dvs",)"
            R"("observed":1700000000000,"software":"e","unitType":"Wxxx","remainder":"#PB1",)"
            R"("rawFormat":"peetBros","storm":{"type":"TS","directionDegrees":90,"speedKnots":12,)"
            R"("sustainedKnots":60,"gustKnots":75,"pressureMbar":990,"hurricaneRadius":20,)"
            R"("stormRadius":50,"galeRadius":150}},)"
            R"("telemetry":{"sequence":42,"sequenceText":"042","analog":[1.5,null,3],)"
            R"("digital":[true,false],"isBase91":true,"comment":"t","received":1700000005000},)"
            R"("telemetryDefinition":{"names":["Vbat"],"units":["V"],)"
            R"("equations":[{"a":0,"b":0.5,"c":-1.25}],"bitSense":[true],"project":"Project",)"
            R"("namesReceived":1700000006000,"unitsReceived":1700000007000,)"
            R"("equationsReceived":1700000008000,"bitsReceived":1700000009000},)"
            R"("area":{"shape":3,"colour":9,"latitudeOffset":0.5,"longitudeOffset":-0.25,)"
            R"("corridorMiles":2},"signpost":"55","lastDataType":"!",)"
            R"("packetCounts":{"position":3,"status":1},"received":1700000010000,)"
            R"("lastInformation":"!4903.50N/07201.75W>"})");

  // Reading back is checked in three ways: equality, equal hashes for equal records, and a second
  // write giving the same text. The last one would reveal a difference that the comparison
  // operator does not look at.
  const QelStation back = QelStation::fromJson(*QelJsonValue::parse(text));
  EXPECT_EQ(back, s);
  EXPECT_EQ(std::hash<QelStation>{}(back), std::hash<QelStation>{}(s));
  EXPECT_EQ(back.toJson().jsonText(), text);
}

// Kinds are checked by writing and reading a record. The two form enumerations start from the
// literal text and are turned back with qelToString, so a spelling changed in the reader and the
// writer together would still fail.
TEST(StationJson, EnumerationTextsRoundTrip) {
  QelStation s;
  for (auto kind : {QelStation::Kind::station, QelStation::Kind::object, QelStation::Kind::item}) {
    s.kind = kind;
    EXPECT_EQ(QelStation::fromJson(s.toJson()), s);
  }
  // The raw literal ends with an opening quote and the last piece closes it, so "hms" gives
  // {"packetCounts":{},"timeForm":"hms"}. The empty packetCounts has to be there because a record
  // without it is refused.
  const char* timeForms[] = {"dhmZulu", "dhmLocal", "hms", "mdhm"};
  for (const char* text : timeForms)
    EXPECT_EQ(qelToString(*read((std::string(R"({"packetCounts":{},"timeForm":")") + text + "\"}").c_str()).timeForm), text);
  const char* positionForms[] = {"uncompressed", "compressed", "micE",    "nmeaRmc",
                                 "nmeaGga",      "nmeaGll",    "nmeaWpl", "gridSquare"};
  for (const char* text : positionForms)
    EXPECT_EQ(qelToString(*read((std::string(R"({"packetCounts":{},"positionForm":")") + text + "\"}").c_str()).positionForm), text);
  // Inside the raw string the two backslashes are a JSON escape for one character, and the C++
  // literal in the expected value also stands for one, so both sides hold a single backslash.
  EXPECT_EQ(read(R"({"packetCounts":{},"symbol":{"table":"\\","code":"k","source":"ssid"}})").symbol,
            (QelAprsSymbol{"\\", "k", QelAprsSymbol::Source::ssid}));
}

// Unset members are left out, while packetCounts is written even when empty. That makes
// {"packetCounts":{}} the smallest record that can be read back.
TEST(StationJson, EmptyRecordAndTheSmallForms) {
  EXPECT_EQ(QelStation().toJson().jsonText(), R"({"packetCounts":{}})");
  EXPECT_EQ(read(R"({"packetCounts":{}})"), QelStation());

  // Nested records that are present but empty must stay distinct from absent ones. Each therefore
  // writes its own smallest form: a path keeps its hops list, telemetry keeps analog and isBase91,
  // and weather and storm become empty objects.
  QelStation s;
  s.path = QelAprsPath{};
  s.weather = QelStationWeather{};
  s.weather->storm = QelStationWeather::Storm{};
  s.telemetry = QelTelemetry{};
  EXPECT_EQ(s.toJson().jsonText(),
            R"({"path":{"hops":[]},"weather":{"storm":{}},"telemetry":{"analog":[],"isBase91":false},)"
            R"("packetCounts":{}})");
  const QelStation back = QelStation::fromJson(s.toJson());
  EXPECT_EQ(back, s);
  // Stops the test if either level is missing, because the next line dereferences both.
  ASSERT_TRUE(back.weather && back.weather->storm);
  EXPECT_EQ(*back.weather->storm, QelStationWeather::Storm{});

  // Optional members written as null, and members nobody knows, are read as absent.
  QelStation expected;
  expected.packetCounts = {{"x", 2}};
  expected.path = QelAprsPath{};
  EXPECT_EQ(read(R"({"packetCounts":{"x":2},"comment":null,"extra":[1],)"
                 R"("path":{"hops":[],"gateway":null,"more":true}})"),
            expected);
}

TEST(StationJson, ReadingRefusesMissingRequiredMembersWrongFormsAndUnknownTexts) {
  // From the fifth entry on, packetCounts is valid, so the throw has to come from the member after
  // it. The entries cover missing or null required members, numbers given as strings or the
  // reverse, enumeration texts that differ only in case, and numbers an integer field cannot hold:
  // 100.5 has a fraction and 1e30 is far out of range. Null is refused here only for required
  // members; for an optional one it means absent.
  const char* bad[] = {
      R"({})",
      R"({"packetCounts":null})",
      R"([])",
      R"({"packetCounts":{"position":1.5}})",
      R"({"packetCounts":{},"path":{}})",
      R"({"packetCounts":{},"path":{"hops":null}})",
      R"({"packetCounts":{},"path":{"hops":[{"call":"A"}]}})",
      R"({"packetCounts":{},"telemetry":{"isBase91":false}})",
      R"({"packetCounts":{},"telemetry":{"analog":[]}})",
      R"({"packetCounts":{},"telemetry":{"analog":["1"],"isBase91":false}})",
      R"({"packetCounts":{},"telemetryDefinition":{"equations":[{"a":1,"b":2}]}})",
      R"({"packetCounts":{},"area":{"shape":1,"colour":2,"latitudeOffset":0}})",
      R"({"packetCounts":{},"phg":{"power":1,"heightFeet":2,"gainDb":3}})",
      R"({"packetCounts":{},"dfs":{"strength":1,"heightFeet":2}})",
      R"({"packetCounts":{},"symbol":{"table":"/","code":">"}})",
      R"({"packetCounts":{},"symbol":{"table":"/","code":">","source":"Information"}})",
      R"({"packetCounts":{},"kind":"weather"})",
      R"({"packetCounts":{},"timeForm":"DHMZULU"})",
      R"({"packetCounts":{},"altitude":"100"})",
      R"({"packetCounts":{},"altitude":100.5})",
      R"({"packetCounts":{},"altitude":1e30})",
      R"({"packetCounts":{},"canMessage":1})",
      R"({"packetCounts":{},"comment":7})",
      R"({"packetCounts":{},"capabilities":{"IGATE":1}})",
      R"({"packetCounts":{},"received":"2024-01-01"})",
      R"({"packetCounts":{},"weather":{"storm":{"speedKnots":"12"}}})",
  };
  for (const char* text : bad) EXPECT_THROW(read(text), QelJsonDecodeError) << text;
}

// JSON has no notation for NaN or infinity, so writing must throw instead of producing text that
// cannot be read back. The three cases put the bad number in a list element, in a nested equation
// and in a plain optional field, since each is a different place for the check to be forgotten.
TEST(StationJson, NonFiniteNumbersAreNeverWritten) {
  QelStation s;
  s.telemetry = QelTelemetry{};
  s.telemetry->analog = {1.0, std::numeric_limits<double>::quiet_NaN()};
  EXPECT_NE(s, s);  // a NaN equals nothing, itself included
  EXPECT_THROW(s.toJson(), QelAprsJsonEncodeError);

  QelStation e;
  e.telemetryDefinition = QelTelemetryDefinition{};
  e.telemetryDefinition->equations = std::vector<QelTelemetryDefinition::Equation>{
      {0, std::numeric_limits<double>::infinity(), 0}};
  EXPECT_THROW(e.toJson(), QelAprsJsonEncodeError);
  // The nested definition must refuse on its own too, not just when it is written as part of a
  // station.
  EXPECT_THROW(e.telemetryDefinition->toJson(), QelAprsJsonEncodeError);

  QelStation r;
  r.rangeMiles = -std::numeric_limits<double>::infinity();
  EXPECT_THROW(r.toJson(), QelAprsJsonEncodeError);
}

TEST(StationRecords, EqualityAndHashTellPresenceAndListShapesApart) {
  // A storm with nothing set still counts as information: present but empty is not equal to
  // absent.
  QelStationWeather withStorm;
  withStorm.storm = QelStationWeather::Storm{};
  EXPECT_NE(withStorm, QelStationWeather{});
  EXPECT_EQ(QelStationWeather{}, QelStationWeather{});

  QelStationWeather observedA = fullWeather(), observedB = fullWeather();
  // One millisecond later than the time in fullWeather, so equality has to compare at full
  // millisecond precision.
  observedB.observed = at(1700000000001);
  EXPECT_NE(observedA, observedB);

  // The lists differ only in a trailing missing value. The hash must take in the length or the gap
  // itself; skipping unset elements would give [1] and [1,null] the same hash.
  QelTelemetry shortList, longList;
  shortList.analog = {1.0};
  longList.analog = {1.0, std::nullopt};
  EXPECT_NE(shortList, longList);
  EXPECT_NE(std::hash<QelTelemetry>{}(shortList), std::hash<QelTelemetry>{}(longList));
  QelTelemetry noDigital, emptyDigital;
  emptyDigital.digital = std::vector<bool>{};
  EXPECT_NE(noDigital, emptyDigital);

  // 0.0 and -0.0 compare equal but have different bit patterns. Equal records must hash alike, or
  // lookups in unordered containers fail, so the hash cannot be built from the raw bits of a
  // double without treating zero specially.
  QelStation plusZero, minusZero;
  plusZero.rangeMiles = 0.0;
  minusZero.rangeMiles = -0.0;
  EXPECT_EQ(plusZero, minusZero);
  EXPECT_EQ(std::hash<QelStation>{}(plusZero), std::hash<QelStation>{}(minusZero));

  // Every field takes part: changing any one of a full record's fields changes equality.
  const QelStation full = fullStation();
  QelStation changed = full;
  changed.lastInformation = "other";
  EXPECT_NE(changed, full);
  changed = full;
  // Changes one flag two levels down, from false to true, to show that equality and hash reach
  // into the hops of the path.
  changed.path->hops[1].used = true;
  EXPECT_NE(changed, full);
  EXPECT_NE(std::hash<QelStation>{}(changed), std::hash<QelStation>{}(full));
}

TEST(StationDerived, IsMobile) {
  struct Case {
    const char* name;
    QelStation station;
    bool mobile;
  };
  // Builds a station inside an expression: the callback fills in an empty record, which is then
  // returned. That lets each table row below carry its own complete station.
  const auto make = [](auto fill) {
    QelStation s;
    fill(s);
    return s;
  };
  const QelAprsSymbol car{"/", ">", QelAprsSymbol::Source::information};
  const QelAprsSymbol house{"/", "-", QelAprsSymbol::Source::information};
  // The object and item rows show that these kinds are not mobile even with a course, a speed or a
  // Mic-E position. For the others, a Mic-E form, a present course (0 included) or a speed above 0
  // is enough. Speed 0 does not settle the matter: alone it gives false, but with a car symbol the
  // result is true. Symbols with an overlay character in place of the table are judged by their
  // code, so "3" with ">" counts as a car.
  const Case cases[] = {
      {"empty", QelStation(), false},
      {"object with course", make([](QelStation& s) { s.kind = QelStation::Kind::object; s.course = 90; s.speed = 10; }), false},
      {"item Mic-E", make([](QelStation& s) { s.kind = QelStation::Kind::item; s.positionForm = QelStation::PositionForm::micE; }), false},
      {"station kind Mic-E", make([](QelStation& s) { s.kind = QelStation::Kind::station; s.positionForm = QelStation::PositionForm::micE; }), true},
      {"course 0", make([](QelStation& s) { s.course = 0; }), true},
      {"speed 0", make([](QelStation& s) { s.speed = 0; }), false},
      {"speed 1", make([](QelStation& s) { s.speed = 1; }), true},
      {"speed 0, car", make([&](QelStation& s) { s.speed = 0; s.symbol = car; }), true},
      {"house", make([&](QelStation& s) { s.symbol = house; }), false},
      {"overlay car", make([](QelStation& s) { s.symbol = QelAprsSymbol{"3", ">", QelAprsSymbol::Source::information}; }), true},
      {"overlay house", make([](QelStation& s) { s.symbol = QelAprsSymbol{"5", "-", QelAprsSymbol::Source::information}; }), false},
      {"weather station", make([](QelStation& s) { s.symbol = QelAprsSymbol{"/", "_", QelAprsSymbol::Source::information}; }), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.station.isMobile(), c.mobile) << c.name;
}

TEST(StationDerived, HasInformation) {
  // This base record holds a position, movement, path, counts, addresses and device details, and
  // still must not count as having information. Each copy below changes one field, so that field
  // alone explains the changed answer.
  QelStation s;
  s.positionForm = QelStation::PositionForm::uncompressed;
  s.course = 10;
  s.altitude = 100;
  s.path = QelAprsPath{{{"N0DIG", true}}};
  s.packetCounts = {{"position", 1}};
  s.received = at(1700000000000);
  s.originator = "N0CALL";
  s.destination = "APRS";
  s.deviceVendor = "V";
  s.deviceClass = "c";
  s.deviceOS = "o";
  EXPECT_FALSE(s.hasInformation());

  QelStation killed = s;
  // Presence decides here, not the value: isKilled set to false already counts.
  killed.isKilled = false;
  EXPECT_TRUE(killed.hasInformation());
  QelStation object = s;
  object.kind = QelStation::Kind::object;
  EXPECT_TRUE(object.hasInformation());
  QelStation plainStation = s;
  // Unlike the object kind above, being a plain station adds nothing, so the answer stays false.
  plainStation.kind = QelStation::Kind::station;
  EXPECT_FALSE(plainStation.hasInformation());
  QelStation withComment = s;
  // An empty comment counts as well, because the field is set.
  withComment.comment = "";
  EXPECT_TRUE(withComment.hasInformation());
}

TEST(AprsPath, InternetTest) {
  // Makes a path from hops alone, with gateway, network and q construct left unset, so the answer
  // has to come from the hop calls.
  const auto path = [](std::vector<QelAprsPath::Hop> hops) {
    QelAprsPath p;
    p.hops = std::move(hops);
    return p;
  };
  QelAprsPath network;
  network.network = "TCPIP";
  EXPECT_TRUE(network.isInternet());
  QelAprsPath q;
  q.qConstruct = "qAR";
  EXPECT_TRUE(q.isInternet());
  // A gateway does not make a path an internet one, and the TCPIP text inside the inner path is
  // not searched.
  QelAprsPath gatewayOnly;
  gatewayOnly.gateway = "GATE";
  gatewayOnly.innerPath = "TCPIP*";
  EXPECT_FALSE(gatewayOnly.isInternet());
  EXPECT_FALSE(QelAprsPath{}.isInternet());
  // The hop need not be marked as used. The next cases show that a longer call beginning with
  // TCPIP matches as well, while lower case does not.
  EXPECT_TRUE(path({{"WIDE1-1", true}, {"TCPXX", false}}).isInternet());
  EXPECT_TRUE(path({{"TCPIPX", true}}).isInternet());
  EXPECT_FALSE(path({{"tcpip", true}}).isInternet());
}

TEST(AprsPath, GenericAliases) {
  // Besides the well-known names this accepts odd shapes such as "-1", "1-1" and "--WIDE3-3". They
  // look like mistakes in the table but pin how loosely the matcher treats what comes before the
  // final dash and digit.
  for (const char* call : {"WIDE1-1", "WIDE2", "WIDE", "TRACE7-7", "RFONLY", "NOGATE", "TCPIP",
                           "BEACON", "CA2-2", "-1", "1-1", "--WIDE3-3", "RELAY"})
    EXPECT_TRUE(QelAprsPath::isGenericAlias(call)) << call;
  // These pin the limits. "CA2" fails although "CA2-2" passes, so a short prefix needs its suffix;
  // "ABCD1-1" fails although its ending has the same form. Ordinary call signs with a suffix must
  // not match. The last entry holds a superscript two in UTF-8, which must not be taken for a
  // digit.
  for (const char* call : {"WIDEN-N", "wide1-1", "N0CALL-3", "W1A-1", "AB12-1", "CA2", "", "-",
                           "ABCD1-1", "WIDE1\xC2\xB2-1"})
    EXPECT_FALSE(QelAprsPath::isGenericAlias(call)) << call;
}

TEST(AprsPath, LastDigipeaterAndText) {
  QelAprsPath p;
  EXPECT_EQ(p.text(), "");
  EXPECT_EQ(p.lastDigipeater(), std::nullopt);

  // Working back from the end, N2DIG is not used and WIDE1 is used but generic, so the answer is
  // N1DIG. In the text form a star follows each used hop, not just the last one.
  p.hops = {{"N0DIG-1", true}, {"N1DIG", true}, {"WIDE1", true}, {"N2DIG", false}};
  EXPECT_EQ(p.text(), "N0DIG-1*,N1DIG*,WIDE1*,N2DIG");
  EXPECT_EQ(p.lastDigipeater(), "N1DIG");

  // Both used hops are generic aliases. The result is empty; it does not fall back to the unused
  // N0DIG.
  p.hops = {{"WIDE1-1", true}, {"CA2-2", true}, {"N0DIG", false}};
  EXPECT_EQ(p.lastDigipeater(), std::nullopt);
}

TEST(TelemetryDefinition, LastReceivedIsTheLatestSetTime) {
  QelTelemetryDefinition d;
  EXPECT_EQ(d.lastReceived(), std::nullopt);
  // The latest time is put in names and an earlier one in bits, so returning the part set last, or
  // the first one found, would not pass by luck. The equations time stays unset and must be
  // skipped.
  d.unitsReceived = at(2000);
  d.namesReceived = at(5000);
  d.bitsReceived = at(3000);
  EXPECT_EQ(d.lastReceived(), at(5000));
}

// ---------------------------------------------------------------------------------------------
// Merge

QelStation positionReport(int64_t receivedMillis) {
  // Setting positionForm is what makes merge treat a record as carrying a position; the reports
  // below that leave it unset do not touch the held position fields. The count of 1 stands for
  // this one packet and is added to the held count.
  QelStation s;
  s.positionForm = QelStation::PositionForm::uncompressed;
  s.received = at(receivedMillis);
  s.packetCounts = {{"position", 1}};
  return s;
}

// The position fields move as one group when a newer report carries a position. Keeping old ones
// next to a new position would describe a mixture of two reports.
TEST(StationMerge, NewerPositionReplacesTheWholeGroup) {
  QelStation held = fullStation();
  held.kind = std::nullopt;
  QelStation incoming = positionReport(1700000020000);
  incoming.reportedTime = at(1700000019000);
  incoming.positionForm = QelStation::PositionForm::compressed;
  held.merge(incoming);

  EXPECT_EQ(held.positionForm, QelStation::PositionForm::compressed);
  EXPECT_EQ(held.reportedTime, at(1700000019000));
  // These optionals are tested for presence, not value, so !held.gpsFixCurrent means "unset" even
  // though the field holds a bool. The incoming report set none of them, and that absence must
  // replace the held values.
  for (bool cleared : {!held.timeForm, !held.ambiguity, !held.daoDatum, !held.daoPrecision,
                       !held.gpsFixCurrent, !held.nmeaSource, !held.compressionOrigin,
                       !held.lowercaseHemisphere, !held.course, !held.speed, !held.gridSquare})
    EXPECT_TRUE(cleared);
  // Outside the group the held values stay.
  EXPECT_EQ(held.altitude, -120);
  EXPECT_EQ(held.nmeaSentence, "$GPGGA,1");
  EXPECT_EQ(held.comment, fullStation().comment);
  EXPECT_EQ(held.received, at(1700000020000));
  // Counts are added per packet type: position 3 + 1 = 4, while status appears only in the held
  // record and stays 1.
  EXPECT_EQ(held.packetCounts, (QelStation::PacketCounts{{"position", 4}, {"status", 1}}));
}

TEST(StationMerge, ReportWithoutPositionLeavesTheGroupAndNewerValuesWin) {
  QelStation held = fullStation();
  QelStation status;
  status.status = "QRT";
  status.received = at(1700000020000);
  status.packetCounts = {{"status", 1}};
  // This weather has nothing but a temperature, so a field-by-field merge would leave held values
  // such as humidity 87 beside it and fail the comparison below.
  status.weather = QelStationWeather{};
  status.weather->temperature = 50;
  held.merge(status);

  EXPECT_EQ(held.course, 0);
  EXPECT_EQ(held.speed, 35);
  EXPECT_EQ(held.ambiguity, 2);
  EXPECT_EQ(held.status, "QRT");
  // Nested records are replaced whole, not merged field by field.
  EXPECT_EQ(held.weather, status.weather);
  // Only the type that came in grows: status 1 + 1 = 2, position stays 3.
  EXPECT_EQ(held.packetCounts, (QelStation::PacketCounts{{"position", 3}, {"status", 2}}));
}

TEST(StationMerge, GridSquareFollowsThePositionForm) {
  QelStation held = positionReport(1000);
  held.gridSquare = "JO62";

  QelStation gridNoSquare = positionReport(2000);
  // A grid-square report that brings no square keeps the held "JO62" instead of clearing it. With
  // another position form, an absent square does clear the held one, as the later cases show.
  gridNoSquare.positionForm = QelStation::PositionForm::gridSquare;
  QelStation a = held;
  a.merge(gridNoSquare);
  EXPECT_EQ(a.gridSquare, "JO62");
  EXPECT_EQ(a.positionForm, QelStation::PositionForm::gridSquare);

  QelStation gridWithSquare = gridNoSquare;
  gridWithSquare.gridSquare = "FN31";
  // merge changes its target, so each case starts again from a fresh copy of the held record.
  a = held;
  a.merge(gridWithSquare);
  EXPECT_EQ(a.gridSquare, "FN31");

  QelStation other = positionReport(2000);
  a = held;
  a.merge(other);
  EXPECT_EQ(a.gridSquare, std::nullopt);
  other.gridSquare = "IO91";
  a = held;
  a.merge(other);
  EXPECT_EQ(a.gridSquare, "IO91");
}

TEST(StationMerge, OlderRecordOnlyFillsGapsButStillCountsAndMergesTheAccumulatingParts) {
  QelStation held = positionReport(1700000010000);
  held.course = 90;
  held.comment = "kept";
  held.symbol = QelAprsSymbol{"/", "-", QelAprsSymbol::Source::ssid};
  held.capabilities = QelStation::Capabilities{{"A", "1"}, {"B", "2"}};
  held.heardDirect = false;
  held.telemetryDefinition = QelTelemetryDefinition{};
  held.telemetryDefinition->names = std::vector<std::string>{"old"};

  // Older by a single millisecond, which is enough to turn the merge into gap filling. Its Mic-E
  // position form must then not replace the held group, though its speed still fills an unset
  // field.
  QelStation older = positionReport(1700000009999);
  older.positionForm = QelStation::PositionForm::micE;
  older.speed = 12;
  older.comment = "stale";
  older.status = "gap";
  // An information symbol normally outranks the held ssid one. It loses here because the record is
  // older and a symbol is already held.
  older.symbol = QelAprsSymbol{"/", ">", QelAprsSymbol::Source::information};
  // Capabilities are joined even from an older record, and for a shared key the incoming value
  // wins: A stays 1, B changes from 2 to 3, C is added as 4.
  older.capabilities = QelStation::Capabilities{{"B", "3"}, {"C", "4"}};
  older.heardDirect = true;
  older.telemetryDefinition = QelTelemetryDefinition{};
  older.telemetryDefinition->names = std::vector<std::string>{"new"};
  older.packetCounts = {{"position", 2}};

  held.merge(older);
  EXPECT_EQ(held.positionForm, QelStation::PositionForm::uncompressed);
  EXPECT_EQ(held.course, 90);
  EXPECT_EQ(held.speed, 12);  // a gap, filled
  EXPECT_EQ(held.comment, "kept");
  EXPECT_EQ(held.status, "gap");
  EXPECT_EQ(held.received, at(1700000010000));
  EXPECT_EQ(held.symbol->source, QelAprsSymbol::Source::ssid);
  EXPECT_EQ(held.capabilities, (QelStation::Capabilities{{"A", "1"}, {"B", "3"}, {"C", "4"}}));
  // Once either record says the station was heard directly, the answer stays true, whatever the
  // age of the report.
  EXPECT_EQ(held.heardDirect, true);
  // Definition parts ignore the record's age as well: the older report's names replace the held
  // ones.
  EXPECT_EQ(held.telemetryDefinition->names, std::vector<std::string>{"new"});
  EXPECT_EQ(held.packetCounts, (QelStation::PacketCounts{{"position", 3}}));

  // An older symbol is still taken when none is held.
  QelStation noSymbol = positionReport(1700000010000);
  noSymbol.merge(older);
  EXPECT_EQ(noSymbol.symbol, older.symbol);
}

// Without two times to compare, the incoming record is taken as the newer one.
TEST(StationMerge, MissingAndEqualTimesCountAsNewer) {
  QelStation held;
  held.comment = "a";
  held.course = 1;
  QelStation incoming;
  incoming.comment = "b";
  incoming.positionForm = QelStation::PositionForm::compressed;
  held.merge(incoming);
  EXPECT_EQ(held.comment, "b");
  // The incoming record has a position form, so it replaces the whole group and its missing course
  // clears the held 1.
  EXPECT_EQ(held.course, std::nullopt);

  // Equal times also favour the incoming record, so a repeated report takes effect.
  QelStation same = positionReport(5000), again = positionReport(5000);
  same.comment = "a";
  again.comment = "b";
  same.merge(again);
  EXPECT_EQ(same.comment, "b");

  // A held record with a time is newer than an incoming one without, never the other way round.
  QelStation timed = positionReport(5000);
  timed.comment = "a";
  QelStation untimed;
  untimed.comment = "b";
  timed.merge(untimed);
  EXPECT_EQ(timed.comment, "b");
  // The untimed record wins on its comment but has no receive time to give, so the held 5000
  // remains.
  EXPECT_EQ(timed.received, at(5000));
}

TEST(StationMerge, SymbolRankingAndHeardDirect) {
  using Source = QelAprsSymbol::Source;
  // One merge per row: held and incoming give the symbol sources, empty meaning no symbol, and
  // result is the source expected afterwards. The held record is received at 2000; incomingOlder
  // places the other at 1000 instead of 3000.
  struct SymbolCase {
    std::optional<Source> held, incoming;
    bool incomingOlder;
    std::optional<Source> result;
  };
  // Information ranks above destination, and destination above ssid. A lower rank does not replace
  // a higher one even when newer; an equal or higher one does, unless it is older. With no symbol
  // held, an older one is accepted.
  const SymbolCase symbolCases[] = {
      {Source::information, Source::destination, false, Source::information},
      {Source::information, Source::ssid, false, Source::information},
      {Source::destination, Source::ssid, false, Source::destination},
      {Source::ssid, Source::information, false, Source::information},
      {Source::destination, Source::information, false, Source::information},
      {Source::ssid, Source::ssid, false, Source::ssid},
      {Source::ssid, Source::information, true, Source::ssid},
      {std::nullopt, Source::ssid, true, Source::ssid},
      {Source::destination, std::nullopt, false, Source::destination},
  };
  for (const SymbolCase& c : symbolCases) {
    QelStation held = positionReport(2000), incoming = positionReport(c.incomingOlder ? 1000 : 3000);
    // Distinct codes tell which record the result came from.
    if (c.held) held.symbol = QelAprsSymbol{"/", "h", *c.held};
    if (c.incoming) incoming.symbol = QelAprsSymbol{"/", "i", *c.incoming};
    // The source alone cannot tell the records apart when both have the same one, so the code is
    // predicted too. For ssid against a newer ssid the result matches the incoming source and the
    // rank is not lower, so "i" is expected. For a held ssid against an older information symbol
    // the result differs from the incoming source, so it is "h".
    const bool expectIncoming = c.incoming && c.result == c.incoming &&
                                (!c.held || !c.incomingOlder) &&
                                !(c.held && QelStation::symbolRank(*c.incoming) < QelStation::symbolRank(*c.held));
    held.merge(incoming);
    // Must stop the test on a mismatch, because the checks after it dereference the symbol.
    ASSERT_EQ(held.symbol.has_value(), c.result.has_value());
    if (c.result) {
      EXPECT_EQ(held.symbol->source, *c.result);
      EXPECT_EQ(held.symbol->code, expectIncoming ? "i" : "h");
    }
  }

  struct DirectCase {
    std::optional<bool> held, incoming, result;
  };
  // True is never lost to a newer false or to an unset value. False fills an unset field, and two
  // unset values stay unset instead of turning into false.
  const DirectCase directCases[] = {
      {true, false, true}, {true, std::nullopt, true}, {std::nullopt, false, false},
      {false, std::nullopt, false}, {false, true, true}, {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const DirectCase& c : directCases) {
    QelStation held = positionReport(2000), incoming = positionReport(3000);
    held.heardDirect = c.held;
    incoming.heardDirect = c.incoming;
    held.merge(incoming);
    EXPECT_EQ(held.heardDirect, c.result);
  }
}

// The parts of a definition are replaced one at a time, each together with its own receive time,
// since names and units can arrive in separate records. Parts the incoming definition leaves out,
// here names and project, are kept.
TEST(StationMerge, TelemetryDefinitionPartsAndCounts) {
  QelStation held;
  held.telemetryDefinition = QelTelemetryDefinition{};
  held.telemetryDefinition->names = std::vector<std::string>{"V"};
  held.telemetryDefinition->namesReceived = at(1000);
  held.telemetryDefinition->units = std::vector<std::string>{"volt"};
  held.telemetryDefinition->unitsReceived = at(1000);
  held.telemetryDefinition->project = "P";
  held.packetCounts = {{"position", 3}};

  QelStation incoming;
  incoming.telemetryDefinition = QelTelemetryDefinition{};
  incoming.telemetryDefinition->units = std::vector<std::string>{"mV"};
  incoming.packetCounts = {{"position", 1}, {"status", 1}};
  held.merge(incoming);

  const QelTelemetryDefinition& d = *held.telemetryDefinition;
  EXPECT_EQ(d.names, std::vector<std::string>{"V"});
  EXPECT_EQ(d.namesReceived, at(1000));
  EXPECT_EQ(d.units, std::vector<std::string>{"mV"});
  EXPECT_EQ(d.unitsReceived, std::nullopt);  // taken with its part, absent included
  EXPECT_EQ(d.project, "P");
  EXPECT_EQ(held.packetCounts, (QelStation::PacketCounts{{"position", 4}, {"status", 1}}));

  // Counts from stored data may be huge; summing them must not overflow.
  QelStation big;
  big.packetCounts = {{"position", std::numeric_limits<int64_t>::max()}};
  // The record is merged with itself, so merge must cope with its argument being the object it
  // changes. The sum would be twice the largest int64_t, which is undefined behaviour for signed
  // integers; the count is expected to stop at the maximum.
  big.merge(big);
  EXPECT_EQ(big.packetCounts["position"], std::numeric_limits<int64_t>::max());
}

// The position part is a reduced record for a single report. It exists when there is something to
// keep, and is empty for a plain status or a blank record.
TEST(StationPositionPart, KeepsOnlyThePerPositionFields) {
  QelStation status;
  status.status = "on air";
  status.packetCounts = {{"status", 1}};
  status.received = at(1000);
  EXPECT_EQ(status.positionPart(), std::nullopt);
  EXPECT_EQ(QelStation().positionPart(), std::nullopt);

  // Weather without a position is enough to give a part. The status text and packet counts do not
  // come along, since the expected record holds just the receive time and the weather.
  QelStation weatherOnly = status;
  weatherOnly.weather = fullWeather();
  QelStation expected(at(1000));
  expected.weather = fullWeather();
  EXPECT_EQ(weatherOnly.positionPart(), expected);

  const QelStation full = fullStation();
  const std::optional<QelStation> part = full.positionPart();
  ASSERT_TRUE(part);
  // Comparing whole records also checks what must be left out: course, speed, altitude, symbol and
  // comment are set in the full record but stay unset here, so copying one of them would fail. A
  // field added to the position part has to be added to this list.
  QelStation want(full.received);
  want.reportedTime = full.reportedTime;
  want.timeForm = full.timeForm;
  want.positionForm = full.positionForm;
  want.ambiguity = full.ambiguity;
  want.daoDatum = full.daoDatum;
  want.daoPrecision = full.daoPrecision;
  want.gridSquare = full.gridSquare;
  want.weather = full.weather;
  want.telemetry = full.telemetry;
  EXPECT_EQ(*part, want);
}

}  // namespace station_test

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

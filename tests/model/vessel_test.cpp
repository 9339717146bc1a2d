/*
 * Pins how the vessel record and its nested weather are written, read, merged, compared and
 * hashed. Two fixtures set every field, and the golden text, merge and hash tests build on them.
 * The message counts follow their own rules, being required in JSON, added together in a merge and
 * capped at the largest 64-bit value. Other fields take the newer value when it is present,
 * whatever the two receive times say, while weather is exchanged as one block. Non-finite reals
 * are never merged in, which keeps a merged record equal to its own JSON copy.
 */
#include "model/records/vessel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vessel_test {

// Every member has to be set here, because the full record test asserts it field by field. The 0
// for ice is a present value and must be written.
QelWeather fullWeather() {
  QelWeather w;
  w.location = QelLocation{53.5, 8.125};
  w.day = 17;
  w.hour = 23;
  w.minute = 59;
  w.windSpeed = 12;
  w.windGust = 20;
  w.windDirection = 270;
  w.gustDirection = 280;
  w.airTemperature = -3.5;
  w.humidity = 88;
  w.dewPoint = -5.2;
  w.pressure = 1013;
  w.pressureTendency = 2;
  w.visibility = 4.5;
  w.visibilityIsAtLeast = true;
  w.waterLevel = -0.25;
  w.waterLevelTrend = 1;
  w.currentSpeed = 1.5;
  w.currentDirection = 90;
  w.waveHeight = 2.5;
  w.wavePeriod = 8;
  w.waveDirection = 300;
  w.swellHeight = 1.25;
  w.swellPeriod = 12;
  w.swellDirection = 310;
  w.seaState = 5;
  w.waterTemperature = 7.5;
  w.precipitation = 3;
  w.salinity = 35.5;
  w.ice = 0;
  return w;
}

// Mixes true with false and 0 values, so a writer that skipped falsy values instead of absent ones
// would fail the golden text. A new optional field must be added here as well, or the presence
// check in the first test fails.
QelVessel fullVessel() {
  QelVessel v;
  v.station = QelVessel::Station::aidToNavigation;
  v.name = "NORDERNEY W";
  v.callsign = "DABC";
  v.imo = 9123456;
  v.shipType = 70;
  v.aidType = 30;
  v.aisVersion = 2;
  v.vendorId = "SRT";
  v.unitModel = 3;
  v.unitSerial = 12345;
  // Kept as text, so the leading zero survives the round trip.
  v.mothershipMmsi = "012345678";
  v.isOwnShip = true;
  v.toBow = 100;
  v.toStern = 20;
  v.toPort = 5;
  v.toStarboard = 7;
  v.fixDevice = 1;
  v.destination = "HAMBURG";
  v.etaMonth = 12;
  v.etaDay = 24;
  v.etaHour = 18;
  v.etaMinute = 30;
  v.draught = 9.5;
  v.dataTerminalReady = false;
  v.navigationStatus = 0;
  v.rateOfTurn = -127;
  v.speedOverGround = 12.3;
  v.courseOverGround = 359.9;
  v.trueHeading = 358;
  v.positionAccuracy = true;
  v.utcSecond = 61;
  v.maneuver = 1;
  v.raim = false;
  v.assigned = false;
  v.altitude = 4094;
  v.isLongRange = true;
  v.gnssPosition = true;
  v.carrierSense = true;
  v.hasDisplay = false;
  v.hasDsc = true;
  v.wholeBand = true;
  v.acceptsChannelManagement = false;
  v.offPosition = false;
  v.virtualAid = true;
  v.utcTime = QelDate::fromUnixMillis(1765900000000);
  v.safetyText = "ICE ADVISORY";
  v.safetyTextReceived = QelDate::fromUnixMillis(1765900001234);
  v.safetyTextDestination = "211000000";
  v.weather = fullWeather();
  v.channel = "B";
  v.repeatIndicator = 3;
  v.lastMessageType = 21;
  // Given with 21 first but written with 8 first. The keys come out in numeric order, as sorting
  // them as text would put "21" before "8".
  v.messageCounts = {{21, 4}, {8, 2}};
  v.received = QelDate::fromUnixMillis(1765900002345);
  return v;
}

// Text that does not parse throws a different exception type from a failed decode. A typo in a
// test string therefore cannot pass as the expected QelJsonDecodeError.
QelVessel decode(const char* text) {
  const auto json = QelJsonValue::parse(text);
  if (!json) throw std::invalid_argument(std::string("test JSON does not parse: ") + text);
  return QelVessel::fromJson(*json);
}


TEST(Vessel, FullRecordWritesEveryMemberInFieldOrderAndReadsBackEqual) {
  const QelVessel full = fullVessel();
  // Every field is set: a field missing from this fixture would also be missing from the golden text.
  qelForEachField<QelVessel>([&](const auto& field) {
    // Skips members without has_value, such as the plain messageCounts map. The test depends on
    // the type of the generic parameter, so for those members the body is discarded instead of
    // failing to compile.
    if constexpr (requires { (full.*(field.member)).has_value(); }) {
      EXPECT_TRUE((full.*(field.member)).has_value()) << field.name;
    }
  });
  // No such guard is needed for weather, where every member is optional.
  qelForEachField<QelWeather>([&](const auto& field) {
    EXPECT_TRUE((*full.weather.*(field.member)).has_value()) << field.name;
  });

  const std::string text = full.toJson().jsonText();
  EXPECT_EQ(text,
            R"({"station":"aidToNavigation","name":"NORDERNEY W","callsign":"DABC","imo":9123456,)"
            R"("shipType":70,"aidType":30,"aisVersion":2,"vendorId":"SRT","unitModel":3,)"
            R"("unitSerial":12345,"mothershipMmsi":"012345678","isOwnShip":true,"toBow":100,)"
            R"("toStern":20,"toPort":5,"toStarboard":7,"fixDevice":1,"destination":"HAMBURG",)"
            R"("etaMonth":12,"etaDay":24,"etaHour":18,"etaMinute":30,"draught":9.5,)"
            R"("dataTerminalReady":false,"navigationStatus":0,"rateOfTurn":-127,)"
            R"("speedOverGround":12.3,"courseOverGround":359.9,"trueHeading":358,)"
            R"("positionAccuracy":true,"utcSecond":61,"maneuver":1,"raim":false,"assigned":false,)"
            R"("altitude":4094,"isLongRange":true,"gnssPosition":true,"carrierSense":true,)"
            R"("hasDisplay":false,"hasDsc":true,"wholeBand":true,"acceptsChannelManagement":false,)"
            R"("offPosition":false,"virtualAid":true,"utcTime":1765900000000,)"
            R"("safetyText":"ICE ADVISORY","safetyTextReceived":1765900001234,)"
            R"("safetyTextDestination":"211000000","weather":{)"
            R"("location":{"latitude":53.5,"longitude":8.125},"day":17,"hour":23,"minute":59,)"
            R"("windSpeed":12,"windGust":20,"windDirection":270,"gustDirection":280,)"
            R"("airTemperature":-3.5,"humidity":88,"dewPoint":-5.2,"pressure":1013,)"
            R"("pressureTendency":2,"visibility":4.5,"visibilityIsAtLeast":true,"waterLevel":-0.25,)"
            R"("waterLevelTrend":1,"currentSpeed":1.5,"currentDirection":90,"waveHeight":2.5,)"
            R"("wavePeriod":8,"waveDirection":300,"swellHeight":1.25,"swellPeriod":12,)"
            R"("swellDirection":310,"seaState":5,"waterTemperature":7.5,"precipitation":3,)"
            R"("salinity":35.5,"ice":0},"channel":"B","repeatIndicator":3,"lastMessageType":21,)"
            R"("messageCounts":{"8":2,"21":4},"received":1765900002345})");

  const QelVessel back = decode(text.c_str());
  EXPECT_EQ(back, full);
  EXPECT_EQ(std::hash<QelVessel>{}(back), std::hash<QelVessel>{}(full));
  // Weather also has to read back by itself, outside the vessel that holds it.
  EXPECT_EQ(QelWeather::fromJson(full.weather->toJson()), *full.weather);
}

TEST(Vessel, EmptyRecordWritesOnlyTheCountsAndReadsBackEmpty) {
  // The counts are written even when empty, unlike absent optional fields. This pairs with
  // reading, which rejects a record that has no counts.
  EXPECT_EQ(QelVessel{}.toJson().jsonText(), R"({"messageCounts":{}})");
  EXPECT_EQ(decode(R"({"messageCounts":{}})"), QelVessel{});
  EXPECT_FALSE(QelVessel{}.hasStaticData());
}

TEST(Vessel, ReadingAcceptsNullsAndUnknownMembersAndDecimalCountKeys) {
  // Covers lenient input in one record. Nulls and unknown members are passed over, a count key may
  // be negative, and the whole number 7 is accepted for a real field.
  const QelVessel v = decode(
      R"({"messageCounts":{"27":2,"-1":1},"station":null,"name":null,"other":[1],)"
      R"("draught":7,"imo":0,"speedOverGround":1.0,"weather":{"day":null,"extra":true}})");
  EXPECT_FALSE(v.station);
  EXPECT_FALSE(v.name);
  EXPECT_EQ(v.messageCounts, (QelVessel::MessageCounts{{27, 2}, {-1, 1}}));
  EXPECT_EQ(v.draught, 7.0);
  // Zero is kept as a value and not turned into absent.
  EXPECT_EQ(v.imo, 0);
  EXPECT_EQ(v.speedOverGround, 1.0);
  // A weather object with nothing usable in it still gives a present, empty weather, which is
  // different from no weather at all.
  EXPECT_EQ(v.weather, QelWeather{});
  // Repeated members: the first one counts, also when members come out of field order.
  const QelVessel repeated =
      decode(R"({"callsign":"A","name":"N","callsign":"B","messageCounts":{"1":1},"name":"M"})");
  EXPECT_EQ(repeated.callsign, "A");
  EXPECT_EQ(repeated.name, "N");
  // Each station name goes from text to the enum and back, so the reading and writing tables must
  // agree on the exact spelling.
  for (const char* station : {"classA", "classB", "baseStation", "aidToNavigation", "sarAircraft"}) {
    const std::string text = std::string(R"({"messageCounts":{},"station":")") + station + "\"}";
    EXPECT_EQ(std::string(qelToString(*decode(text.c_str()).station)), station);
  }
}

TEST(Vessel, ReadingFailsOnMissingCountsUnknownStationsWrongTypesAndBadCountKeys) {
  // Null is fine for optional members but not for messageCounts, which must be an object with
  // whole-number keys and values. Station names are case-sensitive, so "ClassA" fails where
  // "classA" is read. A location needs both coordinates, and dates are accepted only as numbers.
  for (const char* bad : {
           R"({})",
           R"({"messageCounts":null})",
           R"({"messageCounts":[]})",
           R"({"messageCounts":{"a":1}})",
           R"({"messageCounts":{"1.5":1}})",
           R"({"messageCounts":{"":1}})",
           R"({"messageCounts":{"1":1.5}})",
           R"({"messageCounts":{"1":"1"}})",
           R"({"messageCounts":{},"station":"ClassA"})",
           R"({"messageCounts":{},"station":"tanker"})",
           R"({"messageCounts":{},"station":1})",
           R"({"messageCounts":{},"imo":"9123456"})",
           R"({"messageCounts":{},"imo":1.5})",
           R"({"messageCounts":{},"isOwnShip":1})",
           R"({"messageCounts":{},"name":7})",
           R"({"messageCounts":{},"draught":"9.5"})",
           R"({"messageCounts":{},"received":"2025-12-16"})",
           R"({"messageCounts":{},"weather":[]})",
           R"({"messageCounts":{},"weather":{"location":{"latitude":1}}})",
           R"({"messageCounts":{},"weather":{"ice":true}})",
           R"([])",
       })
    EXPECT_THROW(decode(bad), QelJsonDecodeError) << bad;
}

TEST(Vessel, StaticDataCountsIdentityAndVoyageFieldsOnly) {
  // Applies one setter to a fresh record, so each line shows whether that field alone makes the
  // data static.
  const auto with = [](auto set) {
    QelVessel v;
    set(v);
    return v.hasStaticData();
  };
  EXPECT_TRUE(with([](QelVessel& v) { v.etaDay = 1; }));
  // Presence decides, not the value, so a draught of 0.0 counts just as a toStarboard of 0 does
  // below.
  EXPECT_TRUE(with([](QelVessel& v) { v.draught = 0.0; }));
  EXPECT_TRUE(with([](QelVessel& v) { v.station = QelVessel::Station::classB; }));
  EXPECT_TRUE(with([](QelVessel& v) { v.mothershipMmsi = "981234567"; }));
  EXPECT_TRUE(with([](QelVessel& v) { v.toStarboard = 0; }));
  // The hour and minute of arrival do not count by themselves, although the day does.
  EXPECT_FALSE(with([](QelVessel& v) { v.etaHour = 1, v.etaMinute = 2; }));
  EXPECT_FALSE(with([](QelVessel& v) { v.aisVersion = 1; }));
  EXPECT_FALSE(with([](QelVessel& v) { v.isOwnShip = true; }));
  EXPECT_FALSE(with([](QelVessel& v) { v.unitModel = 1, v.unitSerial = 2; }));
  EXPECT_FALSE(with([](QelVessel& v) {
    v.speedOverGround = 1, v.weather = QelWeather{}, v.safetyText = "X", v.messageCounts = {{1, 1}};
  }));
}

TEST(Vessel, MergeAddsCountsTakesPresentNewerValuesAndReplacesWeatherWhole) {
  QelVessel held;
  held.messageCounts = {{1, 3}, {5, 1}};
  held.isOwnShip = true;
  held.name = "OLD";
  held.station = QelVessel::Station::classA;
  held.received = QelDate::fromUnixMillis(2000);
  held.weather = fullWeather();

  QelVessel newer;
  // Counts are added per message type. Type 1 becomes 3 + 1 = 4, and type 5, which is missing
  // here, keeps its 1.
  newer.messageCounts = {{1, 1}};
  newer.station = QelVessel::Station::baseStation;
  newer.received = QelDate::fromUnixMillis(1000);  // earlier, still wins
  // Only the wind speed is set, so any other weather value left after the merge would have leaked
  // from the old block.
  newer.weather = QelWeather{};
  newer.weather->windSpeed = 3;
  held.merge(newer);

  EXPECT_EQ(held.messageCounts, (QelVessel::MessageCounts{{1, 4}, {5, 1}}));
  // Fields absent in the newer record keep their held values, as the name does too.
  EXPECT_EQ(held.isOwnShip, true);
  EXPECT_EQ(held.name, "OLD");
  EXPECT_EQ(held.station, QelVessel::Station::baseStation);
  EXPECT_EQ(held.received, QelDate::fromUnixMillis(1000));
  EXPECT_EQ(held.weather, newer.weather);  // wave height and the rest are gone
  EXPECT_FALSE(held.weather->waveHeight);

  const QelVessel before = held;
  held.merge(QelVessel{});
  EXPECT_EQ(held, before);  // empty counts and no weather change nothing
}

TEST(Vessel, SafetyTextFieldsMergeOneByOne) {
  // A null text or destination leaves that field absent, while the receive time is always set.
  const auto report = [](std::optional<std::string> text, int64_t receivedMillis,
                         std::optional<std::string> destination) {
    QelVessel v;
    v.safetyText = std::move(text);
    v.safetyTextReceived = QelDate::fromUnixMillis(receivedMillis);
    v.safetyTextDestination = std::move(destination);
    return v;
  };
  QelVessel held;
  held.merge(report("KEEP CLEAR", 1000, "211000000"));  // addressed (type 12)
  held.merge(report("GALE WARNING", 2000, std::nullopt));  // broadcast (type 14)
  EXPECT_EQ(held.safetyText, "GALE WARNING");
  EXPECT_EQ(held.safetyTextReceived, QelDate::fromUnixMillis(2000));
  // The broadcast has no destination, so the one from the earlier message stays beside the new
  // text. Each field follows the general rule of absent values leaving the held one alone.
  EXPECT_EQ(held.safetyTextDestination, "211000000");

  // With no text in the report only the receive time moves on, from 2000 to 3000, and the previous
  // text remains.
  held.merge(report(std::nullopt, 3000, std::nullopt));  // empty text
  EXPECT_EQ(held.safetyText, "GALE WARNING");
  EXPECT_EQ(held.safetyTextReceived, QelDate::fromUnixMillis(3000));
}

TEST(Vessel, MergeSaturatesCountsAndTakesNoNonFiniteValue) {
  QelVessel held;
  // One below the limit, so adding 5 would overflow a signed 64-bit integer, which is undefined in
  // C++. The sum must stop at the maximum instead.
  held.messageCounts = {{1, std::numeric_limits<int64_t>::max() - 1}};
  held.draught = 4.5;
  held.weather = fullWeather();
  QelVessel newer;
  newer.messageCounts = {{1, 5}};
  // A NaN counts as absent, so the held 4.5 stays. The infinite speed has no held value to fall
  // back on and leaves the field empty.
  newer.draught = std::nan("");
  newer.speedOverGround = std::numeric_limits<double>::infinity();
  newer.weather = fullWeather();
  // One bad coordinate makes the whole location absent. Since weather is replaced as a block, the
  // held location is not kept in its place.
  newer.weather->location = QelLocation{std::nan(""), 1};
  held.merge(newer);
  EXPECT_EQ(held.messageCounts.at(1), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(held.draught, 4.5);
  EXPECT_FALSE(held.speedOverGround);
  ASSERT_TRUE(held.weather);
  EXPECT_FALSE(held.weather->location);
  // Shows that nothing non-finite is left, as a NaN would break this comparison.
  EXPECT_EQ(QelVessel::fromJson(held.toJson()), held);
}

TEST(Vessel, EqualityAndHashSeeEveryFieldButNotCountOrderOrZeroSign) {
  const QelVessel base = fullVessel();
  QelVessel laterReceived = base;
  *laterReceived.received = *laterReceived.received + 0.001;
  QelVessel oneMoreCount = base;
  // Raises the count for type 8 from 2 to 3. The other two variants move the receive time by one
  // millisecond and change a single field inside the nested weather.
  ++oneMoreCount.messageCounts[8];
  QelVessel otherWeather = base;
  otherWeather.weather->ice = 1;
  for (const QelVessel* other : {&laterReceived, &oneMoreCount, &otherWeather}) {
    EXPECT_NE(*other, base);
    // Equality alone does not require different hashes for different records. This demands that
    // the hash takes in the date, the counts and the weather for these three variants.
    EXPECT_NE(std::hash<QelVessel>{}(*other), std::hash<QelVessel>{}(base));
  }

  // The counts are inserted in opposite order and the speeds differ only in the sign of zero.
  // Since 0.0 == -0.0 makes the records equal, the hash must treat both zeros alike, although
  // their bits differ.
  QelVessel a, b;
  a.messageCounts[1] = 1, a.messageCounts[18] = 2;
  b.messageCounts[18] = 2, b.messageCounts[1] = 1;
  a.speedOverGround = 0.0, b.speedOverGround = -0.0;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<QelVessel>{}(a), std::hash<QelVessel>{}(b));
}

TEST(Vessel, DatesReadBackOnWholeMilliseconds) {
  QelVessel v;
  // Adds 0.4 milliseconds, which the whole-millisecond JSON form cannot hold. The first round trip
  // changes the date, and from then on the value is stable.
  v.received = QelDate::fromUnixMillis(1765900002345) + 0.0004;
  const QelVessel back = QelVessel::fromJson(v.toJson());
  EXPECT_NE(back, v);
  EXPECT_EQ(back.received, QelDate::fromUnixMillis(1765900002345));
  EXPECT_EQ(QelVessel::fromJson(back.toJson()), back);
}

}  // namespace vessel_test

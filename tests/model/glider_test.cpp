/*
 * Checks the glider record's JSON form, the rules by which one record merges into another, and its
 * answers about display name and details. The merge cases mostly build a small newer record, lay
 * it over the result of stored(), and compare single fields with literals or with another
 * stored(). That function builds a new record at each call, so a merged copy never affects the
 * next case. Times are offsets from one base instant made by at(), and their sign decides whether
 * a report counts as older or newer than the stored one. The JSON cases go through read() or
 * compare the exact text.
 */
#include "model/records/glider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/model/gdt_record_fill.h"

namespace glider_test {

// The text must be well-formed JSON, because the parse result is dereferenced directly. The
// exceptions expected below therefore come from a value of the wrong kind, not from broken syntax.
QelGlider read(const char* text) { return QelGlider::fromJson(*QelJsonValue::parse(text)); }

// The base is the same instant the record filler uses, given here in seconds: at(10) appears in
// JSON as 1765900010000 milliseconds.
QelDate at(int64_t seconds) { return QelDate::fromUnixSeconds(1765900000.0 + double(seconds)); }

// A stored record with a position report, a receiver status and counts.
QelGlider stored() {
  QelGlider g;
  g.toCall = "OGFLR";
  g.address = "DDA5BA";
  g.registration = "D-KXYZ";
  // Both this time and statusTime are at(0), so a negative offset in a test makes a report older
  // than the stored one and a positive offset makes it newer.
  g.reported = at(0);
  g.climbRate = 120;
  g.signal = 12.5;
  g.heard = std::vector<std::string>{"A1B2"};
  g.receiver = "Koenigsdf";
  g.relay = "OGN123";
  g.qConstruct = "qAS";
  // The status has to be engaged before its version can be written through it.
  g.status = QelGlider::Status{};
  g.status->version = "0.2.8";
  g.statusText = "v0.2.8 CPU:0.3";
  g.statusTime = at(0);
  g.messageCounts = QelGlider::Counts{{"OGFLR", 5}, {"OGNTRK", 1}};
  return g;
}

// The filler numbers plain values in field table order, while a nested record, list or map takes
// no number itself: hardwareVersion is t45 and the first field inside status is t46. Even numbers
// make a flag true, so identified (13) is false and inDeviceDatabase (14) is true. A date adds
// 1001 ms per number, so reported, the 26th, is 1765900000000 + 26026. Adding, removing or moving
// a field shifts every later number, and the text must be rewritten from there on.
TEST(GliderRecord, FullyPopulatedRecordHasItsGoldenJsonAndReadsBackEqual) {
  const auto full = gdt_record_fill::filled<QelGlider>();
  const std::string text = full.toJson().jsonText();
  EXPECT_EQ(
      text,
      R"({"toCall":"t1","address":"t2","addressType":3,"aircraftType":4,"idDetails":"t5",)"
      R"("realAddress":"t6","isReceiver":false,"registration":"t8","competitionNumber":"t9",)"
      R"("aircraftModel":"t10","deviceCategory":11,"deviceType":"t12","identified":false,)"
      R"("inDeviceDatabase":true,"fanetName":"t15","adsbCategory":"t16","adsbCallsign":"t17",)"
      R"("squawk":"t18","trackerId":"t19","trackerModel":"t20","trackerStatus":"t21",)"
      R"("trackerRegistration":"t22","pilotName":"t23","trackerText":"t24","symbol":"t25",)"
      R"("reported":1765900026026,"climbRate":27,"turnRate":28.25,"flightLevel":29.25,)"
      R"("heightAboveGround":30,"gpsHorizontal":31,"gpsVertical":32,"signal":33.25,)"
      R"("bitErrors":34,"frequencyOffset":35.25,"transmitPower":36.25,"heard":["t37","t38"],)"
      R"("receiver":"t39","relay":"t40","qConstruct":"t41","unparsed":["t42","t43"],)"
      R"("softwareVersion":"t44","hardwareVersion":"t45",)"
      R"("status":{"version":"t46","platform":"t47","cpuLoad":48.25,"ramFree":49.25,)"
      R"("ramTotal":50.25,"ntpOffset":51.25,"ntpCorrection":52.25,"voltage":53.25,)"
      R"("amperage":54.25,"temperature":55.25,"visibleSenders":56,"senders":57,)"
      R"("latency":58.25,"rfCorrectionManual":59,"rfCorrectionAutomatic":60.25,)"
      R"("noise":61.25,"sendersSignal":62.25,"sendersMessages":63,)"
      R"("goodSendersSignal":64.25,"goodSenders":65,"goodAndBadSenders":66,)"
      R"("geoidSeparation":67,"geoidModel":"t68","satellites":69,"fixQuality":70,)"
      R"("satelliteSignal":71.25,"altitudeMetres":72,"pressure":73.25,"humidity":74.25,)"
      R"("transmitPower":75,"noiseLevel":76.25,"packetsPerMinute":77,"software":"t78",)"
      R"("uptime":"t79","signal":80.25,"frequencyOffset":81.25,"bitErrors":82,)"
      R"("other":["t83","t84"]},)"
      R"("statusTime":1765900085085,"statusText":"t86","receiverComment":"t87",)"
      R"("weather":{"windDirection":88,"windSpeed":89.25,"windGust":90.25,)"
      R"("temperature":91.25,"rainLastHour":92.25,"rainLast24Hours":93.25,)"
      R"("rainSinceMidnight":94.25,"humidity":95,"pressure":96.25,"luminosity":97,)"
      R"("snowLast24Hours":98.25,"rainCounter":99,"radiation":100.25,"floodLevel":101.25,)"
      R"("batteryVolts":102.25,"deviceType":"t103","observed":1765900104104,)"
      R"("software":"t105","unitType":"t106","remainder":"t107","rawFormat":"t108",)"
      R"("storm":{"type":"t109","directionDegrees":110,"speedKnots":111,)"
      R"("sustainedKnots":112,"gustKnots":113,"pressureMbar":114,"hurricaneRadius":115,)"
      R"("stormRadius":116,"galeRadius":117}},)"
      R"("davis":{"packets":118,"transmitter":119,"interval":120.25,"jitter":121,)"
      R"("signal":122.25,"frequencyOffset":123.25,"windDirection":124,"windSpeed":125.25,)"
      R"("windGust":126.25,"temperature":127.25,"humidity":128.25,"solar":129.25,)"
      R"("rainRate":130.25,"other":["t131","t132"]},)"
      R"("messageCounts":{"t133":134,"t135":136},"lastInformation":"t137",)"
      R"("received":1765900138138})");
  // Equality, hash and text are checked separately: a field that the comparison overlooked would
  // still show up in the second text.
  const QelGlider back = QelGlider::fromJson(*QelJsonValue::parse(text));
  EXPECT_EQ(back, full);
  EXPECT_EQ(std::hash<QelGlider>{}(back), std::hash<QelGlider>{}(full));
  EXPECT_EQ(back.toJson().jsonText(), text);
}

TEST(GliderRecord, JsonFormLeavesAbsentOutAndRefusesWrongKinds) {
  EXPECT_EQ(QelGlider{}.toJson().jsonText(), "{}");
  EXPECT_EQ(read("{}"), QelGlider{});

  // The text is also compared as output further down, so its members must stand in field table
  // order.
  const char* example =
      R"({"toCall":"OGNSDR","isReceiver":true,"symbol":"I&","messageCounts":{"OGNSDR":3}})";
  QelGlider receiver;
  receiver.toCall = "OGNSDR";
  receiver.isReceiver = true;
  receiver.symbol = "I&";
  receiver.messageCounts = QelGlider::Counts{{"OGNSDR", 3}};
  EXPECT_EQ(read(example), receiver);
  EXPECT_EQ(receiver.toJson().jsonText(), example);

  // Unknown members are ignored and null reads as absent.
  EXPECT_EQ(read(R"({"status":null,"somethingNew":[1,2]})"), QelGlider{});

  // A present nested record without fields differs from an absent one and survives the trip.
  QelGlider emptyDavis;
  emptyDavis.davis = QelGlider::Davis{};
  EXPECT_EQ(emptyDavis.toJson().jsonText(), R"({"davis":{}})");
  EXPECT_EQ(read(R"({"davis":{}})"), emptyDavis);
  EXPECT_NE(emptyDavis, QelGlider{});
  // Presence alone has to change the hash here, since neither record holds a single value.
  EXPECT_NE(std::hash<QelGlider>{}(emptyDavis), std::hash<QelGlider>{}(QelGlider{}));

  // Nothing is converted: a number in quotes, a fraction for an integer or a string for a date is
  // refused, at the top level and inside nested records. One wrong element refuses the whole
  // record, and a null inside a list is refused although a null member reads as absent.
  for (const char* bad :
       {R"({"climbRate":"12"})", R"({"addressType":1.5})", R"({"isReceiver":"true"})",
        R"({"heard":["A1",2]})", R"({"heard":"A1"})", R"({"messageCounts":{"OGFLR":"1"}})",
        R"({"reported":"2025-01-01"})", R"({"status":{"cpuLoad":"0.3"}})",
        R"({"davis":{"other":[null]}})", R"({"weather":{"windSpeed":true}})",
        R"({"weather":{"storm":{"speedKnots":"5"}}})", R"([])"})
    EXPECT_THROW(read(bad), QelJsonDecodeError) << bad;
}

TEST(GliderRecord, NonFiniteRealsAreAbsentInJsonAndInTheMerge) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  QelGlider newer;
  // Later than the stored at(0), so the position group is taken from this record; its infinite
  // signal counts as absent and thereby clears the stored 12.5.
  newer.reported = at(10);
  newer.signal = std::numeric_limits<double>::infinity();
  newer.turnRate = 1.5;
  newer.davis = QelGlider::Davis{};
  newer.davis->windSpeed = nan;
  newer.davis->solar = 3;
  EXPECT_EQ(newer.toJson().jsonText(),
            R"({"reported":1765900010000,"turnRate":1.5,"davis":{"solar":3}})");

  QelGlider g = stored();
  g.merge(newer);
  EXPECT_FALSE(g.signal.has_value());
  EXPECT_EQ(g.turnRate, 1.5);
  ASSERT_TRUE(g.davis.has_value());
  EXPECT_FALSE(g.davis->windSpeed.has_value());
  EXPECT_EQ(g.davis->solar, 3);
  // The round trip below depends on this: JSON leaves non-finite values out, so a record still
  // holding one would not come back equal.
  EXPECT_FALSE(qelHasNonFinite(g));
  EXPECT_EQ(QelGlider::fromJson(g.toJson()), g);
}

TEST(GliderRecord, PositionReportGroupIsReplacedTogetherWhenNotOlder) {
  // A status beacon (no report time) leaves the position report alone.
  QelGlider beacon;
  // This value lies outside the position group, so it replaces the stored one although the beacon
  // has no report time.
  beacon.toCall = "OGNSDR";
  beacon.lastInformation = "status";
  beacon.received = at(30);
  beacon.messageCounts = QelGlider::Counts{{"OGNSDR", 1}};
  QelGlider g = stored();
  g.merge(beacon);
  EXPECT_EQ(g.climbRate, 120);
  EXPECT_EQ(g.heard, stored().heard);
  EXPECT_EQ(g.receiver, "Koenigsdf");
  EXPECT_EQ(g.reported, at(0));
  EXPECT_EQ(g.toCall, "OGNSDR");
  EXPECT_EQ(g.lastInformation, "status");
  EXPECT_EQ(g.received, at(30));
  // Counts merge key by key: keys found on one side only are kept, which gives the union of both
  // maps.
  EXPECT_EQ(g.messageCounts, (QelGlider::Counts{{"OGFLR", 5}, {"OGNSDR", 1}, {"OGNTRK", 1}}));

  // Same time: the whole group is taken, absent values clearing the stored ones.
  QelGlider same;
  // An equal time counts as not older, so a report with the same timestamp still replaces the
  // group.
  same.reported = at(0);
  same.climbRate = -40;
  same.receiver = "Other";
  g = stored();
  g.merge(same);
  EXPECT_EQ(g.climbRate, -40);
  EXPECT_EQ(g.receiver, "Other");
  EXPECT_FALSE(g.signal.has_value());
  EXPECT_FALSE(g.heard.has_value());
  EXPECT_FALSE(g.relay.has_value());
  EXPECT_FALSE(g.qConstruct.has_value());

  // Older: none of the group changes, but latest values are still taken.
  QelGlider older = same;
  // One second is enough to lose. The copy still carries -40 and "Other", so finding 120 and
  // "Koenigsdf" afterwards shows that the group was refused.
  older.reported = at(-1);
  older.squawk = "7000";
  g = stored();
  g.merge(older);
  EXPECT_EQ(g.climbRate, 120);
  EXPECT_EQ(g.receiver, "Koenigsdf");
  EXPECT_EQ(g.signal, 12.5);
  EXPECT_EQ(g.reported, at(0));
  EXPECT_EQ(g.squawk, "7000");
}

TEST(GliderRecord, IdentityAndReceiverMarkRules) {
  QelGlider hidden;
  // An explicit false wipes the identifying fields on both sides: the stored registration and
  // competition number go, and the newer record's own registration and pilot name are not taken
  // over. The aircraft type is still accepted.
  hidden.identified = false;
  hidden.registration = "D-NEW";
  hidden.pilotName = "Someone";
  hidden.aircraftType = 1;
  hidden.isReceiver = false;
  QelGlider g = stored();
  g.competitionNumber = "XY";
  // The receiver mark only moves towards true: a later false does not take it back.
  g.isReceiver = true;
  g.merge(hidden);
  EXPECT_FALSE(g.registration.has_value());
  EXPECT_FALSE(g.competitionNumber.has_value());
  EXPECT_FALSE(g.pilotName.has_value());
  EXPECT_EQ(g.identified, false);
  EXPECT_EQ(g.aircraftType, 1);
  EXPECT_EQ(g.address, "DDA5BA");  // not an identifying field
  EXPECT_EQ(g.isReceiver, true);
  EXPECT_FALSE(g.displayName().has_value());

  QelGlider plain;
  plain.merge(hidden);
  EXPECT_FALSE(plain.isReceiver.has_value());  // false never enters
}

TEST(GliderRecord, StatusIsReplacedTogetherWhenFreshAndNeverByDavisReports) {
  // Text but no parsed status, not older, without its own time: clears the parsed status,
  // replaces the text, keeps the time.
  QelGlider textOnly;
  textOnly.statusText = "unparsed text";
  QelGlider g = stored();
  g.merge(textOnly);
  EXPECT_FALSE(g.status.has_value());
  EXPECT_EQ(g.statusText, "unparsed text");
  EXPECT_EQ(g.statusTime, at(0));

  QelGlider earlier;
  // An empty status differs from the stored one, which has a version, so the comparisons show
  // which of the two survived.
  earlier.status = QelGlider::Status{};
  earlier.statusText = "old";
  earlier.statusTime = at(-5);
  g = stored();
  g.merge(earlier);
  EXPECT_EQ(g.status, stored().status);
  EXPECT_EQ(g.statusText, stored().statusText);
  EXPECT_EQ(g.statusTime, at(0));

  QelGlider later = earlier;
  later.statusTime = at(5);
  g = stored();
  g.merge(later);
  // The version 0.2.8 is not carried over, because the status is replaced whole and not field by
  // field.
  EXPECT_EQ(g.status, QelGlider::Status{});
  EXPECT_EQ(g.statusText, "old");
  EXPECT_EQ(g.statusTime, at(5));

  // A Davis report replaces `davis` whole and leaves the receiver status alone.
  QelGlider davisReport;
  davisReport.davis = QelGlider::Davis{};
  davisReport.davis->windSpeed = 4.5;
  // Newer than the stored time, yet not taken: without a status or a status text, the time has
  // nothing to belong to in the receiver status.
  davisReport.statusTime = at(9);
  g = stored();
  g.davis = QelGlider::Davis{};
  // Must be gone after the merge, since the incoming report has no temperature and the two are not
  // combined.
  g.davis->temperature = 60;
  g.merge(davisReport);
  EXPECT_EQ(g.davis, davisReport.davis);
  EXPECT_EQ(g.status, stored().status);
  EXPECT_EQ(g.statusText, stored().statusText);
  EXPECT_EQ(g.statusTime, at(0));
}

TEST(GliderRecord, CountsAreAddedAndSaturate) {
  QelGlider newer;
  newer.messageCounts = QelGlider::Counts{{"OGFLR", 1}};
  QelGlider g = stored();
  g.merge(newer);
  EXPECT_EQ(g.messageCounts, (QelGlider::Counts{{"OGFLR", 6}, {"OGNTRK", 1}}));
  QelGlider empty;
  empty.merge(newer);
  EXPECT_EQ(empty.messageCounts, newer.messageCounts);
  // A record without counts adds nothing and does not clear the ones already there.
  empty.merge(QelGlider{});
  EXPECT_EQ(empty.messageCounts, newer.messageCounts);

  QelGlider huge;
  // The stored count is 6 by now, so a plain addition would overflow a signed 64-bit integer; the
  // sum has to stop at the maximum instead.
  huge.messageCounts = QelGlider::Counts{{"OGFLR", std::numeric_limits<int64_t>::max()}};
  g.merge(huge);
  EXPECT_EQ(g.messageCounts->at("OGFLR"), std::numeric_limits<int64_t>::max());
}

TEST(GliderRecord, DisplayNameAndDetailTests) {
  QelGlider g;
  // Names are set from lower to higher rank, so each check shows the new value winning over those
  // before it: pilot name, then tracker registration, then registration.
  g.pilotName = "Pilot";
  EXPECT_EQ(g.displayName(), "Pilot");
  g.trackerRegistration = "";
  EXPECT_EQ(g.displayName(), "");  // an empty text counts as present
  g.competitionNumber = "CN";
  g.registration = "D-1234";
  EXPECT_EQ(g.displayName(), "D-1234");
  g.identified = true;
  EXPECT_EQ(g.displayName(), "D-1234");
  EXPECT_EQ(QelGlider{}.displayName(), std::nullopt);

  // A null pointer stands for no earlier record; even then an empty record has no details to call
  // new.
  EXPECT_FALSE(QelGlider{}.hasNewDetails(nullptr));
  EXPECT_FALSE(QelGlider{}.hasIdentityDetails());
  const QelGlider s = stored();
  EXPECT_TRUE(s.hasNewDetails(nullptr));
  EXPECT_FALSE(s.hasNewDetails(&s));
  EXPECT_TRUE(s.hasIdentityDetails());

  // The question has a direction: only values present in the asked record count, and they count
  // when the other record lacks them or holds different ones.
  QelGlider other = s;
  other.status->version = "0.3.0";
  EXPECT_TRUE(s.hasNewDetails(&other));  // the receiver software changed
  other = s;
  other.squawk = "7000";
  EXPECT_FALSE(s.hasNewDetails(&other));  // absent in the asked record: never counts
  EXPECT_TRUE(other.hasNewDetails(&s));
  other = s;
  other.climbRate = 5;
  EXPECT_FALSE(other.hasNewDetails(&s));  // not an identity field

  QelGlider receiverOnly;
  receiverOnly.isReceiver = true;
  EXPECT_TRUE(receiverOnly.hasIdentityDetails());
  QelGlider versionOnly;
  // A status that is merely present is no identity detail; its version is what counts.
  versionOnly.status = QelGlider::Status{};
  EXPECT_FALSE(versionOnly.hasIdentityDetails());
  versionOnly.status->version = "1";
  EXPECT_TRUE(versionOnly.hasIdentityDetails());
  // An empty optional is treated like the null pointer above: there is nothing to compare with, so
  // the version is new.
  EXPECT_TRUE(versionOnly.hasNewDetails(std::optional<QelGlider>()));
}

}  // namespace glider_test

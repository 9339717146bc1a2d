/*
 * Checks how a drone record is written as JSON, read back, merged with a newer message and
 * queried. Two tests start from a fully filled record; the others set just the fields they need,
 * so that has_value can tell a dropped field from a kept one. Where one held record serves several
 * merges it is copied first, because merge changes the record it is called on. JSON texts are
 * compared character by character, which makes field order and number format part of the stored
 * form.
 */
#include "model/records/drone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/model/gdt_record_fill.h"

namespace drone_test {

// The parse result is dereferenced unchecked, so text must be well-formed JSON. The errors that
// the tests expect from here are then decoding errors of fromJson, not syntax errors.
QelDrone read(const char* text) { return QelDrone::fromJson(*QelJsonValue::parse(text)); }

// The fill byte marks which page a byte came from once pages are joined or replaced. The tests
// give page 0 17 bytes and later pages 23, so sizes alone also tell which pages were used.
QelBytes page(uint8_t fill, size_t size) { return QelBytes{std::vector<uint8_t>(size, fill)}; }

TEST(DroneRecord, FullyPopulatedRecordHasItsGoldenJsonAndReadsBackEqual) {
  const auto full = gdt_record_fill::filled<QelDrone>();
  const std::string text = full.toJson().jsonText();
  // The filled values count upwards in field order, so two swapped or forgotten fields show up as
  // a wrong number. The fractions are quarters, eighths and halves, which a double holds exactly,
  // and times are whole milliseconds.
  EXPECT_EQ(text,
            R"({"idType":1,"uasId":"t2","serialNumber":"t3","registrationId":"t4","utmId":"t5",)"
            R"("sessionId":"t6","otherId":"t7","otherIdType":8,"uaType":9,"operatorIdType":10,)"
            R"("operatorId":"t11","status":12,"direction":13.25,"speedHorizontal":14.25,)"
            R"("speedVertical":15.25,"altitudeBaro":16.25,"altitudeGeo":17.25,"height":18.25,)"
            R"("heightType":19,"horizontalAccuracy":20,"verticalAccuracy":21,"baroAccuracy":22,)"
            R"("speedAccuracy":23,"timestampAccuracy":24,"positionTime":1765900025025,)"
            R"("positionSecondsAfterHour":26.25,"operatorLocationType":27,)"
            R"("operatorLocation":{"latitude":28.5,"longitude":-28.125},"operatorAltitude":29.25,)"
            R"("areaCount":30,"areaRadius":31.25,"areaCeiling":32.25,"areaFloor":33.25,)"
            R"("classificationType":34,"categoryEU":35,"classEU":36,"systemTime":1765900037037,)"
            R"("descriptionType":38,"selfDescription":"t39","authType":40,"authLastPage":41,)"
            R"("authLength":42,"authTime":1765900043043,"authPages":{"44":"Lf8A","46":"L/8A"},)"
            R"("transports":["bt4","bt5"],"lastTransport":"beacon","addresses":["t51","t52"],)"
            R"("rssi":53,"channel":54,"ssid":"t55","messageCounter":56,"protocolVersion":57,)"
            R"("lastMessageType":58,"messageCounts":{"59":60,"61":62},"heardBy":["t63","t64"],)"
            R"("lastHeardBy":"t65","receiverTime":1765900066066,"received":1765900067067})");
  const QelDrone back = QelDrone::fromJson(*QelJsonValue::parse(text));
  EXPECT_EQ(back, full);
  // Equal records must hash alike, or a hashed container would miss a record that had been stored
  // and read back.
  EXPECT_EQ(std::hash<QelDrone>{}(back), std::hash<QelDrone>{}(full));
  EXPECT_EQ(back.toJson().jsonText(), text);
}

// Transport texts match by exact case: "bt4" decodes while "BT4" gives no value. The enumerator
// nan is an ordinary transport with its own text and has nothing to do with the floating-point
// NaN.
TEST(DroneRecord, TransportsAreTheirRawTextsAndOtherTextsDoNotDecode) {
  for (const auto transport : QelDrone::allTransports) {
    const auto text = qelToString(transport);
    EXPECT_EQ(qelFromString<QelDrone::Transport>(text), transport);
  }
  EXPECT_EQ(qelToString(QelDrone::Transport::nan), "nan");
  EXPECT_FALSE(qelFromString<QelDrone::Transport>("BT4").has_value());

  QelDrone d;
  d.transports = std::set<QelDrone::Transport>{QelDrone::Transport::nan};
  d.lastTransport = QelDrone::Transport::bt5;
  // Assigned last but written first: the JSON order is that of the record's fields, not of the
  // assignments. The integer page number becomes an object key in text form, and the bytes become
  // base64.
  d.authPages = QelDrone::Pages{{0, QelBytes{{1, 2, 3}}}};
  EXPECT_EQ(d.toJson().jsonText(),
            R"({"authPages":{"0":"AQID"},"transports":["nan"],"lastTransport":"bt5"})");
  EXPECT_EQ(read(R"({"authPages":{"0":"AQID"},"transports":["nan"],"lastTransport":"bt5"})"), d);

  EXPECT_EQ(QelDrone{}.toJson().jsonText(), "{}");
  // A null counts as an absent field and an unknown key is skipped, so both leave an empty record.
  EXPECT_EQ(read(R"({"uasId":null,"future":true})"), QelDrone{});
  // One bad part refuses the whole record: an unknown transport even beside a valid one, a string
  // where a number or an array belongs, broken base64, a page key that is no integer, a fractional
  // count, and a location without its longitude.
  for (const char* bad :
       {R"({"lastTransport":"wifi"})", R"({"transports":["bt4","Bt5"]})", R"({"status":"2"})",
        R"({"authPages":{"0":"not base64!"}})", R"({"authPages":{"x":"AQID"}})",
        R"({"messageCounts":{"1":1.5}})", R"({"operatorLocation":{"latitude":1}})",
        R"({"addresses":"AA:BB"})", R"({"positionTime":"now"})"})
    EXPECT_THROW(read(bad), QelJsonDecodeError) << bad;
}

TEST(DroneRecord, MergeReplacesTheGroupOfTheNewerMessageWhole) {
  QelDrone held;
  held.serialNumber = "SN1";
  held.speedHorizontal = 5.5;
  held.status = 2;
  held.categoryEU = 1;
  held.classEU = 2;
  held.classificationType = 1;
  held.selfDescription = "survey";
  held.operatorId = "OP1";
  held.lastMessageType = 4;

  QelDrone unchanged = held;
  // An empty newer record has no message type and no fields, so the merge must leave everything as
  // it was, lastMessageType 4 included.
  unchanged.merge(QelDrone{});
  EXPECT_EQ(unchanged, held);

  // A true flag means that the held value survives although the newer record does not carry it. A
  // false one means that the message type replaces that group whole, so fields it leaves out are
  // cleared rather than kept as stale values.
  struct Case {
    int64_t type;
    bool speedKept, euKept, descriptionKept, operatorKept;
  };
  // Type 1 clears speed and status, 4 the two EU fields, 3 the description and 5 the operator.
  // Types 0 and 2 clear none of the fields checked here.
  for (const Case& c : {Case{0, true, true, true, true}, Case{1, false, true, true, true},
                        Case{4, true, false, true, true}, Case{3, true, true, false, true},
                        Case{5, true, true, true, false}, Case{2, true, true, true, true}}) {
    QelDrone newer;
    newer.lastMessageType = c.type;
    if (c.type == 4) newer.classificationType = 0;
    // A fresh copy per case, so that a group cleared by one type is there again for the next.
    QelDrone d = held;
    d.merge(newer);
    EXPECT_EQ(d.speedHorizontal.has_value(), c.speedKept) << c.type;
    EXPECT_EQ(d.status.has_value(), c.speedKept) << c.type;
    EXPECT_EQ(d.categoryEU.has_value(), c.euKept) << c.type;
    EXPECT_EQ(d.classEU.has_value(), c.euKept) << c.type;
    EXPECT_EQ(d.selfDescription.has_value(), c.descriptionKept) << c.type;
    EXPECT_EQ(d.operatorId.has_value(), c.operatorKept) << c.type;
    EXPECT_EQ(d.serialNumber, "SN1") << c.type;
    EXPECT_EQ(d.lastMessageType, c.type);
  }
}

// Counts add per key: {1: 5} with {0: 1, 1: 1} gives {0: 1, 1: 6}. Sets become their union, so
// "box1" stays single, and a field the held record lacks is taken from the newer one.
TEST(DroneRecord, MergeUnitesSetsAndAddsCounts) {
  QelDrone held;
  held.messageCounts = QelDrone::Counts{{1, 5}};
  held.transports = std::set<QelDrone::Transport>{QelDrone::Transport::bt4};
  held.heardBy = std::set<std::string>{"box1"};
  QelDrone newer;
  newer.messageCounts = QelDrone::Counts{{0, 1}, {1, 1}};
  newer.transports = std::set<QelDrone::Transport>{QelDrone::Transport::bt5};
  newer.addresses = std::set<std::string>{"AA:BB"};
  newer.heardBy = std::set<std::string>{"box1", "box2"};
  newer.lastHeardBy = "box2";
  held.merge(newer);
  EXPECT_EQ(held.messageCounts, (QelDrone::Counts{{0, 1}, {1, 6}}));
  EXPECT_EQ(held.transports,
            (std::set<QelDrone::Transport>{QelDrone::Transport::bt4, QelDrone::Transport::bt5}));
  EXPECT_EQ(held.addresses, newer.addresses);
  EXPECT_EQ(held.heardBy, (std::set<std::string>{"box1", "box2"}));
  EXPECT_EQ(held.lastHeardBy, "box2");

  QelDrone huge;
  // The held count for key 1 is 6 by now, so adding the largest int64_t would overflow, which is
  // undefined for signed integers. The sum has to stop at the maximum.
  huge.messageCounts = QelDrone::Counts{{1, std::numeric_limits<int64_t>::max()}};
  held.merge(huge);
  EXPECT_EQ(held.messageCounts->at(1), std::numeric_limits<int64_t>::max());
}

// Pages of two sessions must not be mixed, or the joined data would match neither. The held
// session has pages 0 and 1 at t1, and each merge below starts from a copy of it.
TEST(DroneRecord, AuthenticationPagesBelongToOneSession) {
  const QelDate t1 = QelDrone::remoteIdEpoch() + 100;
  const QelDate t2 = QelDrone::remoteIdEpoch() + 200;
  QelDrone held;
  held.authType = 1;
  held.authTime = t1;
  held.authLastPage = 1;
  held.authLength = 30;
  held.authPages = QelDrone::Pages{{0, page(0xA0, 17)}, {1, page(0xA1, 23)}};

  // A new page 0 of another time starts a new session.
  QelDrone newSession;
  newSession.authType = 1;
  newSession.authTime = t2;
  newSession.authLastPage = 1;
  newSession.authLength = 30;
  newSession.authPages = QelDrone::Pages{{0, page(0xB0, 17)}};
  QelDrone d = held;
  d.merge(newSession);
  EXPECT_EQ(d.authPages, newSession.authPages);
  EXPECT_EQ(d.authTime, t2);

  // The same page 0 again continues it.
  QelDrone samePageZero = newSession;
  // With type, time, last page and length equal, the session goes on even though the bytes of page
  // 0 differ. Page 0 is overwritten with the 0xB0 fill and page 1 stays, hence two pages.
  samePageZero.authTime = t1;
  d = held;
  d.merge(samePageZero);
  EXPECT_EQ(d.authPages->size(), 2u);
  EXPECT_EQ(d.authPages->at(0), page(0xB0, 17));

  // A later page of the same type adds to the session; of another type it starts afresh.
  QelDrone pageTwo;
  pageTwo.authType = 1;
  pageTwo.authPages = QelDrone::Pages{{2, page(0xA2, 23)}};
  d = held;
  d.merge(pageTwo);
  EXPECT_EQ(d.authPages->size(), 3u);
  EXPECT_EQ(d.authTime, t1);
  // Time and last page described the old session, so they must go together with its pages; the new
  // page brings neither.
  pageTwo.authType = 3;
  d = held;
  d.merge(pageTwo);
  EXPECT_EQ(d.authPages, pageTwo.authPages);
  EXPECT_EQ(d.authType, 3);
  EXPECT_FALSE(d.authTime.has_value());
  EXPECT_FALSE(d.authLastPage.has_value());

  // Without a stored type nothing continues, even for a page without page 0.
  pageTwo.authType = 1;
  d = held;
  d.authType.reset();
  d.merge(pageTwo);
  EXPECT_EQ(d.authPages, pageTwo.authPages);
}

// Joining starts at page 0 and stops at the first gap. No pages at all, or an empty map, gives no
// value, whereas pages without a page 0 give a value that is empty.
TEST(DroneRecord, AuthenticationDataJoinsTheRunFromPageZero) {
  QelDrone d;
  EXPECT_FALSE(d.authenticationData().has_value());
  d.authPages = QelDrone::Pages{};
  EXPECT_FALSE(d.authenticationData().has_value());

  d.authPages = QelDrone::Pages{{0, page(1, 17)}, {1, page(2, 23)}, {3, page(4, 23)}};
  d.authLastPage = 3;
  // Page 2 is missing, so page 3 is left out although authLastPage allows it: 17 + 23 = 40 bytes.
  EXPECT_EQ(d.authenticationData()->size(), 40u);
  d.authLength = 20;
  auto data = *d.authenticationData();
  EXPECT_EQ(data.size(), 20u);
  // Index 16 is the last byte of page 0 and 17 the first of page 1, so the pages join without
  // padding and the length cuts the end off.
  EXPECT_EQ(data[16], 1);
  EXPECT_EQ(data[17], 2);
  d.authLength = 100;
  EXPECT_EQ(d.authenticationData()->size(), 40u);
  d.authLength = -5;  // damaged stored data
  EXPECT_EQ(d.authenticationData()->size(), 0u);

  d.authLength.reset();
  d.authLastPage = 0;
  EXPECT_EQ(d.authenticationData()->size(), 17u);
  // A negative last page acts like 0, so page 0 is still returned.
  d.authLastPage = -2;
  EXPECT_EQ(d.authenticationData()->size(), 17u);
  d.authLastPage.reset();  // the highest page held
  EXPECT_EQ(d.authenticationData()->size(), 40u);
  d.authPages = QelDrone::Pages{{-1, page(9, 3)}, {1, page(2, 23)}};
  EXPECT_EQ(d.authenticationData(), std::vector<uint8_t>{});
}

TEST(DroneRecord, PositionTimeIsTheNearestCandidateEarlierOnATie) {
  const auto hms = [](int h, int m, int s) {
    return QelDate::fromUnixSeconds(1765843200.0 + h * 3600 + m * 60 + s);  // 2025-12-16
  };
  struct Case {
    double seconds;
    QelDate near, expected;
  };
  // Seconds count from a full hour, and the hour is the one that brings the result closest to
  // near. 5 s near 10:59:50 gives 11:00:05, 15 s away, not 10:00:05. 1800 s near 10:00:00 is 30
  // minutes from both 9:30 and 10:30, and the earlier wins. The last case shows that a result
  // after near is allowed.
  for (const Case& c :
       {Case{5, hms(10, 59, 50), hms(11, 0, 5)}, Case{3590, hms(10, 0, 10), hms(9, 59, 50)},
        Case{1800, hms(10, 0, 0), hms(9, 30, 0)},
        Case{1200.5, hms(10, 15, 0), hms(10, 20, 0) + 0.5}})
    EXPECT_EQ(QelDrone::resolvePositionTime(c.seconds, c.near), c.expected) << c.seconds;
}

TEST(DroneRecord, PositionPartKeepsOnlyTheTimedPositionFacts) {
  auto full = gdt_record_fill::filled<QelDrone>();
  full.lastMessageType = 0;
  EXPECT_FALSE(full.positionPart().has_value());
  full.lastMessageType.reset();
  EXPECT_FALSE(full.positionPart().has_value());

  full.lastMessageType = 1;
  const QelDrone part = *full.positionPart();
  const QelJsonValue json = part.toJson();
  // Unset fields are left out of the JSON, so the list of names also proves that identity,
  // operator and radio fields were not carried over.
  std::vector<std::string> names;
  for (const auto& member : json.members()) names.push_back(member.key);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "status", "direction", "speedHorizontal", "speedVertical", "altitudeBaro",
                       "altitudeGeo", "height", "heightType", "horizontalAccuracy",
                       "verticalAccuracy", "baroAccuracy", "speedAccuracy", "timestampAccuracy",
                       "positionTime", "lastMessageType"}));
  EXPECT_EQ(part.speedHorizontal, full.speedHorizontal);
  EXPECT_EQ(part.positionTime, full.positionTime);
}

TEST(DroneRecord, ChangePredicates) {
  QelDrone basic;
  basic.serialNumber = "SN1";
  basic.lastMessageType = 0;
  EXPECT_TRUE(basic.recordChanged(nullptr));
  EXPECT_FALSE(basic.recordChanged(&basic));
  QelDrone renamed = basic;
  renamed.serialNumber = "SN2";
  EXPECT_TRUE(renamed.recordChanged(&basic));
  // A record without a serial number says nothing about it, so that does not count as a change
  // against one that has it.
  QelDrone withoutSerial;
  EXPECT_FALSE(withoutSerial.recordChanged(&basic));

  QelDrone flying;
  flying.lastMessageType = 1;
  flying.status = 2;
  QelDrone emergency = flying;
  emergency.status = 3;
  EXPECT_TRUE(emergency.recordChanged(&flying));
  EXPECT_TRUE(flying.recordChanged(&emergency));
  EXPECT_FALSE(emergency.recordChanged(&emergency));
  emergency.lastMessageType = 0;
  EXPECT_FALSE(emergency.recordChanged(&flying));  // only a Location/Vector message toggles it

  EXPECT_TRUE(basic.hasRecordDetails());
  QelDrone identityOnly;
  identityOnly.idType = 1;
  identityOnly.uasId = "SN1";
  EXPECT_FALSE(identityOnly.hasRecordDetails());
  // Being set is what counts, not the value: authType 0 is already a detail, while idType and
  // uasId alone are not.
  identityOnly.authType = 0;
  EXPECT_TRUE(identityOnly.hasRecordDetails());
}

TEST(DroneRecord, NonFiniteValuesNeverEnterAndAreNeverWritten) {
  QelDrone held;
  held.altitudeGeo = 120;
  QelDrone newer;
  newer.lastMessageType = 1;
  newer.altitudeBaro = std::numeric_limits<double>::quiet_NaN();
  newer.operatorLocation = QelLocation{std::numeric_limits<double>::infinity(), 1};
  newer.height = 3;
  // JSON has no number for NaN or infinity, so such a field is omitted. One infinite coordinate
  // drops the whole location.
  EXPECT_EQ(newer.toJson().jsonText(), R"({"height":3,"lastMessageType":1})");
  held.merge(newer);
  EXPECT_FALSE(held.altitudeBaro.has_value());
  EXPECT_FALSE(held.altitudeGeo.has_value());  // replaced whole by the Location/Vector message
  EXPECT_FALSE(held.operatorLocation.has_value());
  EXPECT_EQ(held.height, 3);
  // NaN is unequal to itself, so this comparison would also fail if one had slipped into the held
  // record.
  EXPECT_EQ(QelDrone::fromJson(held.toJson()), held);
}

}  // namespace drone_test

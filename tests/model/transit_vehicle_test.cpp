/*
 * Pins the behaviour of the transit vehicle record through its JSON form, merge, reduced copy and
 * identity comparison. Small helpers build records from JSON text or from a fixed base time, and
 * each test then compares whole records or single fields. The merge tests rest on a split between
 * description fields, which are taken one by one, and a position group, which a timed report
 * replaces as a whole. A change of route or trip adds a third rule, because the names belonging to
 * the old trip must not survive it.
 */
#include "model/records/transit_vehicle.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/model/gdt_record_fill.h"

namespace transit_vehicle_test {

// The parse result is dereferenced unchecked, so the text must be well-formed JSON. Only the
// decoding step is under test here, and its exceptions reach the caller.
QelTransitVehicle read(const char* text) {
  return QelTransitVehicle::fromJson(*QelJsonValue::parse(text));
}

// Offsets count from one base second, so at(-1) is older than a stored record at at(0), and at(5)
// is written to JSON as 1765900005000 milliseconds.
QelDate at(int64_t seconds) { return QelDate::fromUnixSeconds(1765900000.0 + double(seconds)); }

// Holds ids, a route name, position fields and unknown fields together, so one merge shows which
// group was touched. Headsign and scheduleRelationship stay unset, and the identity test depends
// on that.
QelTransitVehicle stored() {
  QelTransitVehicle v;
  v.vehicleId = "V1";
  v.tripId = "T1";
  v.routeShortName = "12";
  v.reported = at(0);
  v.occupancyStatus = 2;
  v.speed = 8.5;
  v.stopId = "S1";
  v.carriages = std::vector<QelTransitVehicle::Carriage>{{"C1", "1", 1, 30, 1}};
  v.unknownFields = std::vector<std::string>{"field 99"};
  return v;
}

TEST(TransitVehicleRecord, FullyPopulatedRecordHasItsGoldenJsonAndReadsBackEqual) {
  // The filler numbers values in field order, so the golden text pins order as well as names. Text
  // 5 is "t5", real 13 is 13.25, and the two carriages use up 22 to 31. A field added in the
  // middle shifts every later number.
  const auto full = gdt_record_fill::filled<QelTransitVehicle>();
  const std::string text = full.toJson().jsonText();
  EXPECT_EQ(text,
            R"({"vehicleId":"t1","label":"t2","licensePlate":"t3","wheelchairAccessible":4,)"
            R"("tripId":"t5","routeId":"t6","directionId":7,"startTime":"t8","startDate":"t9",)"
            R"("scheduleRelationship":10,"modificationsId":"t11","affectedTripId":"t12",)"
            R"("bearing":13.25,"odometer":14.25,"speed":15.25,"currentStopSequence":16,)"
            R"("currentStatus":17,"stopId":"t18","congestionLevel":19,"occupancyStatus":20,)"
            R"("occupancyPercentage":21,"carriages":[{"id":"t22","label":"t23",)"
            R"("occupancyStatus":24,"occupancyPercentage":25,"sequence":26},{"id":"t27",)"
            R"("label":"t28","occupancyStatus":29,"occupancyPercentage":30,"sequence":31}],)"
            R"("reported":1765900032032,"feedTime":1765900033033,"realtimeVersion":"t34",)"
            R"("incrementality":35,"feedVersion":"t36","entityId":"t37","isDeleted":true,)"
            R"("unknownFields":["t39","t40"],"routeShortName":"t41","routeLongName":"t42",)"
            R"("routeColor":"t43","routeTextColor":"t44","routeType":45,"headsign":"t46",)"
            R"("tripShortName":"t47","agencyName":"t48"})");
  const QelTransitVehicle back = QelTransitVehicle::fromJson(*QelJsonValue::parse(text));
  EXPECT_EQ(back, full);
  EXPECT_EQ(std::hash<QelTransitVehicle>{}(back), std::hash<QelTransitVehicle>{}(full));
  // Writing the decoded record again must give the same text, which would expose a value that
  // changes form on the way through.
  EXPECT_EQ(back.toJson().jsonText(), text);
}

TEST(TransitVehicleRecord, JsonFormOfEmptyAndMalformedRecords) {
  EXPECT_EQ(QelTransitVehicle{}.toJson().jsonText(), "{}");
  // Null members and unknown members both read as absent, so neither makes a record differ from an
  // empty one.
  EXPECT_EQ(read("{}"), QelTransitVehicle{});
  EXPECT_EQ(read(R"({"headsign":null,"extra":{}})"), QelTransitVehicle{});
  // A known member of the wrong type fails the whole read, also inside a carriage. Numbers are not
  // taken from text, 0 is not a boolean, and a date must be a whole number of milliseconds.
  for (const char* bad : {R"({"directionId":"1"})", R"({"speed":"fast"})",
                          R"({"carriages":[{"sequence":"2"}]})", R"({"carriages":{}})",
                          R"({"unknownFields":[7]})", R"({"isDeleted":0})", R"({"reported":1.5})"})
    EXPECT_THROW(read(bad), QelJsonDecodeError) << bad;
}

TEST(TransitVehicleRecord, MergeIgnoresStaleReportsAndReplacesThePositionGroupWhole) {
  // One second older than the stored record, so nothing is taken from it, not even the headsign
  // the stored record lacks.
  QelTransitVehicle stale;
  stale.reported = at(-1);
  stale.headsign = "Airport";
  QelTransitVehicle v = stored();
  v.merge(stale);
  EXPECT_EQ(v, stored());

  // An equal time is not stale. The position group is replaced as a whole, so speed goes from 8.5
  // to 3 while fields this report leaves out are cleared instead of kept.
  QelTransitVehicle sameTime;
  sameTime.reported = at(0);
  sameTime.headsign = "Airport";
  sameTime.speed = 3;
  v = stored();
  v.merge(sameTime);
  EXPECT_EQ(v.headsign, "Airport");
  EXPECT_EQ(v.speed, 3);
  EXPECT_FALSE(v.occupancyStatus.has_value());  // a timed report without occupancy clears it
  EXPECT_FALSE(v.carriages.has_value());
  EXPECT_FALSE(v.stopId.has_value());
  EXPECT_FALSE(v.unknownFields.has_value());
  EXPECT_EQ(v.vehicleId, "V1");  // description fields absent in the newer record stay

  // Without a report time the description fields still merge, but the position group, which
  // includes unknownFields here, is ignored and the stored time stays.
  QelTransitVehicle untimed;
  untimed.routeLongName = "Ring line";
  untimed.speed = 20;
  untimed.unknownFields = std::vector<std::string>{"new"};
  v = stored();
  v.merge(untimed);
  EXPECT_EQ(v.routeLongName, "Ring line");
  EXPECT_EQ(v.speed, 8.5);
  EXPECT_EQ(v.unknownFields, stored().unknownFields);
  EXPECT_EQ(v.reported, at(0));

  QelTransitVehicle fromEmpty;
  fromEmpty.merge(stored());
  EXPECT_EQ(fromEmpty, stored());
  // The untimed rule holds even when there is nothing to protect, so speed 20 is not taken into an
  // empty record.
  QelTransitVehicle untimedFromEmpty;
  untimedFromEmpty.merge(untimed);
  EXPECT_EQ(untimedFromEmpty.routeLongName, "Ring line");
  EXPECT_FALSE(untimedFromEmpty.speed.has_value());
  EXPECT_FALSE(untimedFromEmpty.unknownFields.has_value());

  // Non-finite reals count as absent.
  QelTransitVehicle broken;
  broken.reported = at(5);
  broken.bearing = std::numeric_limits<double>::quiet_NaN();
  broken.odometer = 100;
  EXPECT_EQ(broken.toJson().jsonText(), R"({"odometer":100,"reported":1765900005000})");
  v = stored();
  // The stored 90 does not survive. NaN counts as absent, and an absent position field in a timed
  // report clears the old value.
  v.bearing = 90;
  v.merge(broken);
  EXPECT_FALSE(v.bearing.has_value());
  EXPECT_EQ(v.odometer, 100);
  // This equality would fail if the NaN were still held, since NaN is not equal to itself.
  EXPECT_EQ(QelTransitVehicle::fromJson(v.toJson()), v);
}

// The names a record has from the static feed, alone.
QelTransitVehicle namesOf(const QelTransitVehicle& v) {
  QelTransitVehicle names;
  // Fields are picked by their JSON names. The list has to cover every name that a trip change
  // clears, or the comparison below would miss one left behind.
  qelCopyFields(names, v,
                {"routeShortName", "routeLongName", "routeColor", "routeTextColor", "routeType",
                 "headsign", "tripShortName", "agencyName"});
  return names;
}

TEST(TransitVehicleRecord, AnotherRouteOrTripTakesItsStaticNamesOrNone) {
  // On route R1, trip T1, with every name the static feed has.
  const QelTransitVehicle named = read(
      R"({"tripId":"T1","routeId":"R1","reported":1765900000000,"routeShortName":"12",)"
      R"("routeLongName":"Harbour Line","routeColor":"FF0000","routeTextColor":"FFFFFF",)"
      R"("routeType":3,"headsign":"Airport","tripShortName":"12A","agencyName":"Harbour Buses"})");

  // Sets no names, so any name found after merging such a report came from the stored record.
  const auto report = [](std::optional<std::string> route, std::optional<std::string> trip,
                         std::optional<QelDate> reported) {
    QelTransitVehicle r;
    r.routeId = std::move(route);
    r.tripId = std::move(trip);
    r.reported = reported;
    return r;
  };
  // Names go only when an id that is present differs from the stored one, and an absent id is no
  // change. The check applies to untimed reports too, while a stale report is dropped before it
  // can clear anything.
  const struct {
    const char* what;
    QelTransitVehicle newer;
    bool keepsNames;
  } cases[] = {
      {"same route and trip", report("R1", "T1", at(1)), true},
      {"no trip descriptor", report(std::nullopt, std::nullopt, at(1)), true},
      {"same route, no trip id", report("R1", std::nullopt, at(1)), true},
      {"another trip", report("R1", "T2", at(1)), false},
      {"another route, no trip id", report("R2", std::nullopt, at(1)), false},
      {"another trip, untimed", report("R1", "T2", std::nullopt), false},
      {"another trip, stale", report("R1", "T2", at(-1)), true},
  };
  for (const auto& c : cases) {
    QelTransitVehicle v = named;
    v.merge(c.newer);
    // Only the names are compared, because ids and report time may rightly change in the merge.
    EXPECT_EQ(namesOf(v), c.keepsNames ? namesOf(named) : QelTransitVehicle{}) << c.what;
  }

  // The new trip's names, where it has them, come with it; the rest are gone.
  QelTransitVehicle onT2 = report("R1", "T2", at(1));
  onT2.routeShortName = "12";
  onT2.agencyName = "Harbour Buses";
  QelTransitVehicle v = named;
  v.merge(onT2);
  EXPECT_EQ(v.routeShortName, "12");
  EXPECT_EQ(v.agencyName, "Harbour Buses");
  EXPECT_FALSE(v.headsign.has_value());
  EXPECT_FALSE(v.routeLongName.has_value());
  EXPECT_EQ(v.tripId, "T2");
}

TEST(TransitVehicleRecord, ReducedCopyHoldsThePositionFieldsOnly) {
  EXPECT_EQ(QelTransitVehicle{}.reducedCopy(), QelTransitVehicle{});
  // Starting from a record with every field set means that a name missing from the result was
  // dropped by the copy. Ids, names, feedTime and unknownFields all go, while the report time
  // stays with the position it dates.
  const auto reduced = gdt_record_fill::filled<QelTransitVehicle>().reducedCopy();
  const QelJsonValue json = reduced.toJson();
  std::vector<std::string> names;
  for (const auto& member : json.members()) names.push_back(member.key);
  EXPECT_EQ(names, (std::vector<std::string>{"bearing", "odometer", "speed", "currentStopSequence",
                                             "currentStatus", "stopId", "congestionLevel",
                                             "occupancyStatus", "occupancyPercentage", "carriages",
                                             "reported"}));
}

TEST(TransitVehicleRecord, IdentityDiffersOnlyOnTheIdentityFields) {
  const QelTransitVehicle s = stored();
  // Against no stored record, identity fields that are present count as a difference. The record
  // further down has only position fields and a long route name, so it does not differ.
  EXPECT_TRUE(s.differsInIdentity(nullptr));
  EXPECT_FALSE(s.differsInIdentity(&s));

  QelTransitVehicle positionsAndNames;
  positionsAndNames.reported = at(3);
  positionsAndNames.speed = 1;
  positionsAndNames.routeLongName = "Ring line";
  EXPECT_FALSE(positionsAndNames.differsInIdentity(nullptr));

  QelTransitVehicle changed = s;
  changed.startTime = "10:00:00";
  changed.tripShortName = "X";
  EXPECT_FALSE(changed.differsInIdentity(&s));
  changed.headsign = "Airport";  // absent in the stored record
  EXPECT_TRUE(changed.differsInIdentity(&s));
  // Starting again from the stored record keeps the earlier headsign change from deciding this
  // case. The value 0 is present and therefore differs from an absent scheduleRelationship.
  changed = s;
  changed.scheduleRelationship = 0;
  EXPECT_TRUE(changed.differsInIdentity(std::optional<QelTransitVehicle>(s)));
  changed = s;
  changed.tripId = "T2";
  EXPECT_TRUE(changed.differsInIdentity(&s));
}

}  // namespace transit_vehicle_test

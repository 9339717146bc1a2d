// The GTFS-Realtime model and the waypoints of a document: one golden entity with every field read,
// the rejections and tolerances of the model, the unknown-field texts, and tables for the mapping's
// edges (identity, position, speed, heading, time, names).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feeds/transit/decoders/gtfs_realtime.h"
#include "feeds/transit/decoders/gtfs_realtime_mapping.h"
#include "feeds/transit/decoders/gtfs_realtime_vehicles.h"
#include "tests/support/protobuf_writer.h"

namespace gtfs_realtime_test {

using W = QelProtobufWriter;
using Error = QelProtobufMessage::DecodeError;
using namespace QelGtfsRealtime;

// Builds protobuf documents field by field, decodes them into a FeedMessage and compares the
// message, or the waypoints made from it, with values written by hand. The mapping tests pass kNow
// as the present moment; it lies ten seconds after the default header timestamp, so a waypoint
// dated by the header can be told from one dated by now. The last two tests give one
// QelGtfsRealtimeVehicles object a series of documents. There the order of the polls matters,
// because each result may reuse the one before, and the stateless mapping serves as the reference
// for the content.
const QelDate kNow = QelDate::fromUnixSeconds(1'700'000'000);

// Fields 1 to 3 are the version, the incrementality and the time of the feed. A timestamp of 0
// counts as no feed time in the mapping.
W header(uint64_t timestamp = 1'699'999'990) {
  W h;
  h.bytes(1, "2.0").varint(2, 0).varint(3, timestamp);
  return h;
}

// The header is field 1 and every entity a repeated field 2, so entities decode in the order of
// the vector. With no entities the document still decodes, because the header is there.
W document(const std::vector<W>& entities, const W& head = header()) {
  W d;
  d.message(1, head);
  for (const auto& e : entities) d.message(2, e);
  return d;
}

// An entity with a vehicle position at a place, with the ids given.
W vehicleEntity(std::string entityId, std::optional<std::string> vehicleId, float lat = 59.9f, float lon = 10.7f) {
  W position;
  position.float32(1, lat).float32(2, lon);
  W vehicle;
  // The descriptor is added to the vehicle position even when it holds no id, so the mapping has
  // to fall back to the entity id for the sender.
  if (vehicleId) vehicle.bytes(1, *vehicleId);
  W trip;
  trip.bytes(1, "T1").bytes(5, "R1");
  W vp;
  vp.message(1, trip).message(2, position).message(8, vehicle);
  W e;
  e.bytes(1, entityId).message(4, vp);
  return e;
}

FeedMessage decode(const W& w) { return FeedMessage(w.data()); }

// Returns nullopt when the data decodes. An exception of another type is not caught here and fails
// the calling test.
std::optional<Error> decodeError(const std::string& data) {
  try {
    // The braces matter: with parentheses this statement would declare a new variable named data
    // and decode nothing.
    FeedMessage{data};
  } catch (const Error& error) {
    return error;
  }
  return std::nullopt;
}

// An entity with every field of its record, and more.
W goldenEntity() {
  W carriage1, carriage2;
  // Field 6 of this carriage is an extra one, like field 9 of the modified trip below. The golden
  // test expects neither among the unknown fields of the record.
  carriage1.bytes(1, "C1").bytes(2, "front").varint(3, 2).signedVarint(4, -1).varint(5, 1).varint(6, 9);
  carriage2.bytes(1, "C2").varint(5, 2);
  W modified;
  modified.bytes(1, "MOD7").bytes(2, "T0").bytes(3, "08:00:00").bytes(4, "20231114").varint(9, 1);
  W trip;
  // The direction in field 6 is written as -1 on purpose, although the model holds it unsigned.
  trip.bytes(1, "T1").bytes(2, "08:15:00").bytes(3, "20231114").varint(4, 0).bytes(5, "R1").signedVarint(6, -1);
  trip.message(7, modified).bytes(15, "extra");
  W vehicle;
  vehicle.bytes(1, "V42").bytes(2, "Bus 42").bytes(3, "AB 12345").varint(4, 1).varint(20, 3);
  W position;
  position.float32(1, 59.91f).float32(2, 10.75f).float32(3, 271.4f).float64(4, 123456.5).float32(5, 10.0f);
  position.fixed32(9, 7);
  W vp;
  vp.message(1, trip).message(2, position).varint(3, 17).varint(4, 2).varint(5, 1'699'999'995).varint(6, 1);
  vp.bytes(7, "STOP9").message(8, vehicle).varint(9, 3).varint(10, 45).message(11, carriage1).message(11, carriage2);
  vp.fixed64(12, 5);
  W entity;
  // The alert in field 5 comes before two trip updates in field 3, yet otherContent is expected to
  // name each kind once, trip_update first. The payloads are plain text that would not parse as
  // messages, so the document decodes only if they are noted and not read.
  entity.bytes(1, "E1").varint(2, 0).message(4, vp).bytes(5, "alert").bytes(3, "tu").bytes(3, "tu2");
  W group;
  // One byte of tag and one of value, which is where the text "group of 2 bytes" in the expected
  // record comes from.
  group.varint(1, 1);
  entity.group(30, group);
  return entity;
}

// A header with every field, and one more.
W goldenHeader() {
  W head = header();
  head.bytes(4, "v9").varint(1000, 7);
  return head;
}

TEST(GtfsRealtime, AGoldenEntityFillsEveryFieldOfItsRecord) {
  const FeedMessage feed = decode(document({goldenEntity()}, goldenHeader()));

  EXPECT_EQ(feed.header.version, "2.0");
  EXPECT_EQ(feed.header.incrementality, 0);
  EXPECT_EQ(feed.header.feedVersion, "v9");
  EXPECT_EQ(feed.header.unknown, (std::vector<std::string>{"FeedHeader 1000: varint 7"}));
  ASSERT_EQ(feed.entities.size(), 1u);
  const FeedEntity& e = feed.entities[0];
  EXPECT_EQ(e.otherContent, (std::vector<std::string>{"trip_update", "alert"}));
  // The -1 of the writer, read as an unsigned 32-bit number, is 4294967295. It is neither rejected
  // nor dropped, and the record carries the same number.
  EXPECT_EQ(e.vehicle->trip->directionId, 4294967295u);
  EXPECT_EQ(e.vehicle->trip->modifiedTrip->startDate, "20231114");

  // Without static names the callsign can only come from the realtime route id, here R1.
  const auto waypoints = QelGtfsRealtimeMapping::waypoints(feed, nullptr, kNow);
  ASSERT_EQ(waypoints.size(), 1u);
  const QelWaypoint& w = waypoints[0];
  EXPECT_EQ(w.sender, "V42");
  // The id is random, so its length is all that can be compared: 36 characters, as a UUID has in
  // text form.
  EXPECT_EQ(w.id.size(), 36u);
  // The vehicle's own time wins over the header's, which is five seconds earlier.
  EXPECT_EQ(w.created, QelDate::fromUnixSeconds(1'699'999'995));
  EXPECT_EQ(w.callsign, "R1");
  // The feed gives metres per second and the waypoint holds whole knots: 10 * 3600 / 1852 = 19.4,
  // so 19. The record further down keeps the 10.0 as sent.
  EXPECT_EQ(w.speed, 19);
  EXPECT_EQ(w.heading, 271);
  EXPECT_EQ(w.location, (QelLocation{59.91f, 10.75f}));
  EXPECT_FALSE(w.altitude || w.aircraft || w.vessel || w.relayed || w.adsc);

  QelTransitVehicle expected;
  expected.vehicleId = "V42";
  expected.label = "Bus 42";
  expected.licensePlate = "AB 12345";
  expected.wheelchairAccessible = 1;
  expected.tripId = "T1";
  expected.routeId = "R1";
  expected.directionId = 4294967295;
  expected.startTime = "08:15:00";
  expected.startDate = "20231114";
  expected.scheduleRelationship = 0;
  expected.modificationsId = "MOD7";
  expected.affectedTripId = "T0";
  // The wire carries a 32-bit float, so the expected value is that float widened. The double 271.4
  // is a slightly different number and would not compare equal.
  expected.bearing = double(271.4f);
  expected.odometer = 123456.5;
  expected.speed = 10.0;
  expected.currentStopSequence = 17;
  expected.currentStatus = 2;
  expected.stopId = "STOP9";
  expected.congestionLevel = 1;
  expected.occupancyStatus = 3;
  expected.occupancyPercentage = 45;
  // The second carriage was sent with an id and a sequence alone; its other members must stay
  // absent and not turn into empty text or zero.
  expected.carriages = std::vector<QelTransitVehicle::Carriage>{{"C1", "front", 2, -1, 1}, {"C2", {}, {}, {}, 2}};
  expected.reported = QelDate::fromUnixSeconds(1'699'999'995);
  expected.feedTime = QelDate::fromUnixSeconds(1'699'999'990);
  expected.realtimeVersion = "2.0";
  expected.incrementality = 0;
  expected.feedVersion = "v9";
  expected.entityId = "E1";
  // The entity carries an explicit 0 in field 2, so this is false and not absent.
  expected.isDeleted = false;
  // Entity, vehicle position, trip, vehicle descriptor, position; nothing of the modified trip,
  // the carriages or the header.
  expected.unknownFields = std::vector<std::string>{"FeedEntity 30: group of 2 bytes", "VehiclePosition 12: fixed64 5",
                                                    "TripDescriptor 15: \"extra\"", "VehicleDescriptor 20: varint 3",
                                                    "Position 9: fixed32 7"};
  EXPECT_EQ(*w.transit, expected);
}

TEST(GtfsRealtime, TheModelRejectsDamageAndToleratesWrongWireTypes) {
  W onlyEntities;
  onlyEntities.message(2, vehicleEntity("E1", "V1"));
  // A document without a usable header counts as truncated. That covers entities alone, a header
  // field sent as a varint, and no bytes at all.
  EXPECT_EQ(decodeError(onlyEntities.data()), Error::truncated());
  EXPECT_EQ(decodeError(W().varint(1, 3).data()), Error::truncated());
  EXPECT_EQ(decodeError(""), Error::truncated());

  // Field 4 as a varint is no vehicle; as damaged bytes it rejects the whole document.
  W varintVehicle;
  varintVehicle.bytes(1, "E1").varint(4, 1);
  EXPECT_FALSE(decode(document({varintVehicle})).entities[0].vehicle);
  W damaged;
  // The byte 0x0F splits into field 1 and wire type 7, a type that does not exist, hence
  // badWireType(7) below. The good entity ahead of it does not save the document.
  damaged.bytes(1, "E2").bytes(4, "\x0F");
  EXPECT_EQ(decodeError(document({vehicleEntity("E1", "V1"), damaged}).data()), Error::badWireType(7));
  W damagedCarriage;
  // The byte 0x08 is the tag of field 1 as a varint with no value after it. The damage sits three
  // levels down, in a carriage of a vehicle position of an entity, and must still reach the
  // caller.
  damagedCarriage.message(11, W().raw("\x08"));
  EXPECT_EQ(decodeError(document({W().message(4, damagedCarriage)}).data()), Error::truncated());

  // A latitude sent as a varint is absent; of two vehicle positions only the last is read.
  W position;
  position.varint(1, 5).float32(2, 10.5f);
  W first, second;
  first.message(2, position).bytes(7, "S1");
  second.bytes(7, "S2");
  W entity;
  entity.message(4, first).message(4, second);
  // This copies the vehicle position out, because the decoded message is a temporary that is gone
  // at the end of the statement.
  const auto vp = *decode(document({entity})).entities[0].vehicle;
  EXPECT_EQ(vp.stopId, "S2");
  // Only the first of the two had a position, so a decoder that merged them would leave one here.
  EXPECT_FALSE(vp.position);
  // The position is decoded on its own, since the entity above drops the message that contained
  // it.
  const Position p(QelProtobufMessage(position.data()));
  EXPECT_EQ(p.latitude, std::nullopt);
  EXPECT_EQ(p.longitude, 10.5f);
}

TEST(GtfsRealtime, WhatADocumentMayCostToDecodeIsBounded) {
  // The hostile document: entity after entity with the identifier "1" and nothing else.
  std::string tiny = document({}).data();
  // Each pass adds five bytes: the tag of field 2, a length of 3, then field 1 with a length of 1
  // and the character itself. The whole document thus stays near 500,000 bytes, while its entities
  // reach the default limit exactly.
  for (int i = 0; i < 100'000; ++i) tiny += "\x12\x03\x0a\x01\x31";
  const FeedMessage atLimit(tiny);
  ASSERT_EQ(atLimit.entities.size(), 100'000u);
  EXPECT_EQ(decodeError(tiny + "\x12\x03\x0a\x01\x31"), Error::tooLarge()) << "one entity past the default limit";
  // Each costs what it carries, not the room of a vehicle position it does not have.
  EXPECT_LT(decodedBytes(atLimit.entities[0]), 160u);
  // The counterpart of the check above: an entity that does have a vehicle position must be
  // charged for it, so the small figure cannot come from a count that ignores the vehicle.
  EXPECT_GT(decodedBytes(decode(document({vehicleEntity("E1", "V1")})).entities[0]), 400u);

  W manyFields;
  // Nine fields, numbered 100 to 108, that the model does not know. They count towards the limit
  // per message all the same, which the limits of 9 and 8 below show from both sides.
  for (int i = 0; i < 9; ++i) manyFields.varint(100 + uint64_t(i), 1);
  const std::string crowded = document({W().message(4, manyFields)}).data();
  const std::string three = document({vehicleEntity("E1", "V1"), vehicleEntity("E2", "V2"), W().bytes(1, "E3")}).data();
  const struct {
    const char* name;
    const std::string& data;
    // Each case sets one limit by name and leaves the others at their defaults, so a rejection can
    // be put down to that limit.
    Limits limits;
    bool decodes;
  } cases[] = {
      {"entities at the limit", three, {.entities = 3}, true},
      {"one entity more", three, {.entities = 2}, false},
      {"fields of an embedded message at the limit", crowded, {.fieldsPerMessage = 9}, true},
      {"one field more", crowded, {.fieldsPerMessage = 8}, false},
      {"decoded bytes within the limit", three, {.decodedBytes = 10'000}, true},
      {"decoded bytes past the limit", three, {.decodedBytes = 1'000}, false},
  };
  for (const auto& c : cases) {
    try {
      // A document at its limit must decode to the same message as under the default limits, with
      // nothing cut off. Past the limit the constructor throws, so the next line is reached only
      // by documents that decoded.
      EXPECT_EQ(FeedMessage(c.data, c.limits), FeedMessage(c.data)) << c.name;
      EXPECT_TRUE(c.decodes) << c.name;
    } catch (const Error& error) {
      EXPECT_FALSE(c.decodes) << c.name;
      // The same error is expected whichever of the limits was passed.
      EXPECT_EQ(error, Error::tooLarge()) << c.name;
    }
  }
}

// What a document turns into is bounded: the vehicles past the limit are counted, not decoded.
TEST(GtfsRealtime, VehiclesPastTheLimitAreCountedNotDecoded) {
  const std::string doc =
      document({W().bytes(1, "A"), vehicleEntity("E1", "V1"), vehicleEntity("E2", "V2"), W().bytes(1, "B"),
                vehicleEntity("E3", "V3")})
          .data();
  const struct {
    size_t vehicles;
    // Once the limit is reached no later entity is kept, with or without a vehicle. At 2 the
    // entity B goes missing together with E3, and at 0 the limit is reached before A, so the list
    // is empty.
    std::vector<std::string> ids;
    // Counts vehicles alone: at 2 it is 1 for E3, and the dropped B does not add to it.
    size_t leftOut;
  } cases[] = {
      {3, {"A", "E1", "E2", "B", "E3"}, 0},
      {2, {"A", "E1", "E2"}, 1},
      {0, {}, 3},
  };
  for (const auto& c : cases) {
    const FeedMessage feed(doc, {.vehicles = c.vehicles});
    std::vector<std::string> ids;
    for (const auto& e : feed.entities) ids.push_back(e.id.value_or("-"));
    EXPECT_EQ(ids, c.ids) << c.vehicles;
    EXPECT_EQ(feed.vehiclesLeftOut, c.leftOut) << c.vehicles;
  }
}

// A message decoded again holds exactly the new document, whatever the one before left in it.
TEST(GtfsRealtime, DecodingAgainGivesWhatADecodeAfreshGives) {
  // The documents differ in how much they fill: the golden entity, entities without a vehicle or a
  // vehicle id, an empty vehicle position, an id with malformed UTF-8, and no entities at all. A
  // value left behind shows when a sparse document follows a full one.
  const std::string documents[] = {
      document({goldenEntity(), vehicleEntity("E2", "V2")}, goldenHeader()).data(),
      document({vehicleEntity("E1", std::nullopt), W().bytes(1, "E9")}).data(),
      document({vehicleEntity("E1", "V1"), vehicleEntity("E2", "V2"), goldenEntity(), W()}).data(),
      document({W().bytes(1, "E1").message(4, W()), vehicleEntity("E2", "V\xFF")}).data(),
      document({}).data(),
  };
  // Runs all 25 ordered pairs, a document after itself included, because what is left over depends
  // on which of the two came first.
  for (size_t a = 0; a < std::size(documents); ++a)
    for (size_t b = 0; b < std::size(documents); ++b) {
      FeedMessage feed(documents[a]);
      feed.decode(documents[b]);
      EXPECT_EQ(feed, FeedMessage(documents[b])) << a << " then " << b;
    }
  // A document that does not decode leaves no entities behind; the next decodes as afresh.
  FeedMessage feed(documents[0]);
  // The first entity is good and the damage is in the second, so the decoder has read something by
  // the time it throws.
  EXPECT_THROW(feed.decode(document({vehicleEntity("E1", "V1"), W().bytes(1, "E2").bytes(4, "\x0f")}).data()), Error);
  EXPECT_TRUE(feed.entities.empty());
  feed.decode(documents[2]);
  EXPECT_EQ(feed, FeedMessage(documents[2]));
}

TEST(GtfsRealtime, UnknownFieldsAreDescribedByTheirWireForm) {
  using Field = QelProtobufMessage::Field;
  using Value = QelProtobufMessage::Value;
  // Bytes are shown in quotes when they are plain text of the kind in these rows, and an inner
  // quotation mark is not escaped. A line feed, a plus or dollar sign, a byte outside ASCII or an
  // empty value gives the length instead. That length is in bytes: the two bytes C3 A9 are one
  // character but read "2 bytes".
  const struct {
    Value value;
    const char* text;
  } cases[] = {
      {Value::varint(UINT64_MAX), "T 9: varint 18446744073709551615"},
      {Value::fixed64(5), "T 9: fixed64 5"},
      {Value::fixed32(4294967295u), "T 9: fixed32 4294967295"},
      {Value::group("abc"), "T 9: group of 3 bytes"},
      {Value::bytes("ABC"), "T 9: \"ABC\""},
      {Value::bytes("a-b_c {x}: [\"@\"]!"), "T 9: \"a-b_c {x}: [\"@\"]!\""},
      {Value::bytes("ABC\n"), "T 9: 4 bytes"},
      {Value::bytes("1+1"), "T 9: 3 bytes"},
      {Value::bytes("$5"), "T 9: 2 bytes"},
      {Value::bytes("\xC3\xA9"), "T 9: 2 bytes"},
      {Value::bytes(""), "T 9: 0 bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(unknownFieldText(Field{9, c.value}, "T"), c.text);
}

TEST(GtfsRealtime, EntitiesWithoutALiveVehicleOrIdentityGiveNoWaypoint) {
  W deleted = vehicleEntity("E1", "V1");
  // Field 2 set to 1 marks the entity as deleted, which outweighs the complete vehicle it still
  // carries.
  deleted.varint(2, 1);
  W tripOnly;
  tripOnly.bytes(1, "E2").message(3, W().bytes(1, "x"));
  // A space, a tab and a no-break space count as a blank id, so the sender becomes the entity id
  // E3.
  W blankVehicleId = vehicleEntity("E3", " \t\xC2\xA0");
  // Neither an entity id nor a vehicle id: the place alone does not make a waypoint.
  W noIds = vehicleEntity("", std::nullopt);
  W lineBreakId = vehicleEntity("E5", "\n");
  const auto feed = decode(document({deleted, tripOnly, blankVehicleId, noIds, lineBreakId}));
  const auto waypoints = QelGtfsRealtimeMapping::waypoints(feed, nullptr, kNow);
  ASSERT_EQ(waypoints.size(), 2u);
  EXPECT_EQ(waypoints[0].sender, "E3");
  EXPECT_EQ(waypoints[1].sender, "\n");  // a line break is not white space here
}

TEST(GtfsRealtime, PositionsSpeedsAndHeadingsOutsideTheirRangesAreLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The bounds 90 and 180 themselves are places. The pair 0, 0 is refused as a pair, while 0, 1 is
  // accepted, so a single zero is a normal coordinate.
  const struct {
    float lat, lon;
    bool located;
  } places[] = {{0, 0, false}, {90, 10, true}, {90.5f, 10, false}, {10, 180, true}, {10, -180.5f, false},
                {nan, 10, false}, {0, 1, true}};
  for (const auto& p : places) {
    const auto w = QelGtfsRealtimeMapping::waypoints(decode(document({vehicleEntity("E", "V", p.lat, p.lon)})),
                                                     nullptr, kNow);
    // A bad place costs the vehicle its location and not its waypoint, since its identity is still
    // known.
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].location.has_value(), p.located) << p.lat << " " << p.lon;
  }

  const struct {
    float speed;
    // Knots are rounded to the nearest: 0.26 * 3600 / 1852 = 0.505 gives 1. The speed 3e38 would
    // be about 5.8e38 knots, too large for a 64-bit integer, so it has no value here.
    std::optional<int64_t> knots;
    // The record keeps the speed as sent as long as it is finite and not below zero. That is why
    // 3e38 stays in the record although its knots are left out, while -1 and infinity are missing
    // from both.
    std::optional<double> recorded;
  } speeds[] = {{10, 19, 10.0}, {0.26f, 1, double(0.26f)}, {-1, std::nullopt, std::nullopt},
                {-0.0f, 0, -0.0}, {std::numeric_limits<float>::infinity(), std::nullopt, std::nullopt},
                {3e38f, std::nullopt, double(3e38f)}};
  for (const auto& s : speeds) {
    W vp;
    vp.message(2, W().float32(1, 1).float32(2, 1).float32(5, s.speed));
    // There is no vehicle descriptor here, so the entity id E provides the identity. Without it
    // the list would be empty and w[0] would not exist.
    const auto w = QelGtfsRealtimeMapping::waypoints(decode(document({W().bytes(1, "E").message(4, vp)})), nullptr, kNow);
    EXPECT_EQ(w[0].speed, s.knots) << s.speed;
    EXPECT_EQ(w[0].transit->speed, s.recorded) << s.speed;
  }

  // Headings are brought into 0 to 359: -90 + 360 = 270 and 725 - 720 = 5. Rounding can reach 360,
  // as 359.6 does, and that must wrap to 0 as well. The half in 0.5 goes up to 1, where rounding
  // to even would give 0. NaN and 1e30 give no heading.
  const struct {
    float bearing;
    std::optional<int64_t> heading;
  } bearings[] = {{-90, 270}, {359.6f, 0}, {725, 5}, {-720.4f, 0}, {0.5f, 1}, {nan, std::nullopt}, {1e30f, std::nullopt}};
  for (const auto& b : bearings) {
    W vp;
    // Only the bearing is sent: a heading does not depend on having a place.
    vp.message(2, W().float32(3, b.bearing));
    const auto w = QelGtfsRealtimeMapping::waypoints(decode(document({W().bytes(1, "E").message(4, vp)})), nullptr, kNow);
    EXPECT_EQ(w[0].heading, b.heading) << b.bearing;
  }
}

TEST(GtfsRealtime, TheReportTimeFallsBackToTheFeedAndNeverLiesAhead) {
  const struct {
    uint64_t vehicleTime;
    uint64_t headerTime;
    // The first usable time wins: the vehicle's, then the header's, then now. A 0 counts as no
    // time in both fields. The vehicle time 1,700,003,600 is an hour after kNow, so the waypoint
    // is dated kNow.
    QelDate expected;
    // Tells whether the record keeps a time of the vehicle's own. A time ahead of now is still
    // kept there, although the waypoint is not dated by it.
    bool reported;
  } cases[] = {
      {1'699'999'000, 1'699'999'500, QelDate::fromUnixSeconds(1'699'999'000), true},
      {0, 1'699'999'500, QelDate::fromUnixSeconds(1'699'999'500), false},
      {0, 0, kNow, false},
      {1'700'003'600, 1'699'999'500, kNow, true},
      // Past any date the history stores: no time at all, and the record still reads back.
      {UINT64_MAX, 1'699'999'500, QelDate::fromUnixSeconds(1'699'999'500), false},
  };
  for (const auto& c : cases) {
    W vp;
    vp.varint(5, c.vehicleTime);
    const auto feed = decode(document({W().bytes(1, "E").message(4, vp)}, header(c.headerTime)));
    const auto w = QelGtfsRealtimeMapping::waypoints(feed, nullptr, kNow);
    EXPECT_EQ(w[0].created, c.expected) << c.vehicleTime;
    EXPECT_EQ(w[0].transit->reported.has_value(), c.reported);
    EXPECT_EQ(QelWaypoint::fromJson(w[0].toJson()), w[0]);
  }
}

TEST(GtfsRealtime, StaticNamesNameTheRouteTripAndAgency) {
  // R2 names an agency that is in neither table and R3 names nothing, for the checks on agency
  // names below.
  QelGtfsStaticNames::Routes routes{
      {"R1", {.agencyId = "A1", .shortName = "12", .longName = "Harbour", .description = "d", .type = 3,
              .color = "FF8800", .textColor = "FFFFFF"}},
      {"R2", {.agencyId = "nobody", .shortName = "M4"}},
      {"R3", {}}};
  QelGtfsStaticNames::Trips trips{{"T1", {.routeId = "R1", .headsign = "Airport", .shortName = "101"}},
                                  {"T3", {.routeId = "R3"}}};
  const QelGtfsStaticNames two("u", kNow, {}, {}, routes, trips, {{"A1", "Harbour Buses"}, {"A2", "Metro"}});
  // The one agency has an empty id, so no route can name it; being alone is what makes it apply.
  const QelGtfsStaticNames one("u", kNow, {}, {}, routes, trips, {{"", "Only Agency"}});

  const auto record = [&](std::optional<std::string> routeId, std::optional<std::string> tripId,
                          const QelGtfsStaticNames* names) {
    W trip;
    if (tripId) trip.bytes(1, *tripId);
    if (routeId) trip.bytes(5, *routeId);
    W vp;
    vp.message(1, trip);
    const auto feed = decode(document({W().bytes(1, "E").message(4, vp)}));
    // at(0) throws when the mapping gave no waypoint, which fails the test in place of reading
    // past the end.
    return QelGtfsRealtimeMapping::waypoints(feed, names, kNow).at(0);
  };

  const auto named = record("R1", "T1", &two);
  // The static short name takes the place of the realtime route id R1 as callsign.
  EXPECT_EQ(named.callsign, "12");
  EXPECT_EQ(named.transit->routeLongName, "Harbour");
  EXPECT_EQ(named.transit->routeColor, "FF8800");
  EXPECT_EQ(named.transit->routeTextColor, "FFFFFF");
  EXPECT_EQ(named.transit->routeType, 3);
  EXPECT_EQ(named.transit->headsign, "Airport");
  EXPECT_EQ(named.transit->tripShortName, "101");
  EXPECT_EQ(named.transit->agencyName, "Harbour Buses");

  // A realtime route id that is a static short name; a trip that names its route.
  EXPECT_EQ(record("M4", std::nullopt, &two).transit->routeShortName, "M4");
  // No route id was sent, so the route is found through the trip: T1 belongs to R1, whose short
  // name is 12.
  EXPECT_EQ(record(std::nullopt, "T1", &two).transit->routeShortName, "12");
  // The route of the realtime id wins over the trip's own.
  EXPECT_EQ(record("M4", "T1", &two).transit->routeShortName, "M4");
  // Two agencies and no match: none; a lone agency names every route.
  EXPECT_EQ(record("R2", std::nullopt, &two).transit->agencyName, std::nullopt);
  EXPECT_EQ(record("R3", "T3", &one).transit->agencyName, "Only Agency");
  // R9 is not among the static routes at all, and the lone agency is given even so.
  EXPECT_EQ(record("R9", std::nullopt, &one).transit->agencyName, "Only Agency");
  // Without names the callsign is the realtime route id and no name field is set.
  const auto bare = record("R1", "T1", nullptr);
  EXPECT_EQ(bare.callsign, "R1");
  EXPECT_FALSE(bare.transit->routeShortName || bare.transit->headsign || bare.transit->agencyName);
  // Names are present but do not know this route, so the callsign falls back to the realtime id as
  // if there were none.
  EXPECT_EQ(record("R9", std::nullopt, &two).callsign, "R9");
}

// The waypoints without their ids, which are random.
std::vector<QelWaypoint> withoutIds(std::vector<QelWaypoint> waypoints) {
  // The parameter is a copy, so the caller's waypoints keep their ids, which the reuse test still
  // has to compare.
  for (QelWaypoint& waypoint : waypoints) waypoint.id.clear();
  return waypoints;
}

TEST(GtfsRealtimeVehicles, ReuseTheWaypointsOfVehiclesUnchangedSinceTheDocumentBefore) {
  QelGtfsStaticNames::Routes routes{{"R1", {.agencyId = "A1", .shortName = "12"}}};
  const auto names = std::make_shared<const QelGtfsStaticNames>(
      "u", kNow, std::nullopt, std::nullopt, routes, QelGtfsStaticNames::Trips{},
      QelGtfsStaticNames::Agencies{{"A1", "Harbour Buses"}});
  // Equal in content but a different object. Reuse goes by the object, so the poll with these
  // names is expected to make every waypoint anew.
  const auto sameNames = std::make_shared<const QelGtfsStaticNames>(*names);
  W deleted = vehicleEntity("E4", "V4");
  deleted.varint(2, 1);
  // A report time after now: the waypoint's time is now, whatever the document.
  W ahead;
  ahead.bytes(1, "E7").message(4, W().varint(5, 1'700'000'100).message(8, W().bytes(1, "V7")));
  // Without an entity id there is nothing to match: made anew every time.
  W noEntityId;
  noEntityId.message(4, W().message(8, W().bytes(1, "V5")));
  const std::vector<W> first = {vehicleEntity("E1", "V1"), vehicleEntity("E2", "V2"), vehicleEntity("E3", std::nullopt),
                                deleted, noEntityId, ahead};
  // Against the first list E1 has moved, E6 is new, and the deleted entity and the one without an
  // id are gone. E2 appears twice: its first place can be reused, while the second is made anew in
  // each poll.
  const std::vector<W> moved = {vehicleEntity("E1", "V1", 60.0f), vehicleEntity("E2", "V2"),
                                vehicleEntity("E3", std::nullopt), vehicleEntity("E6", "V6"), ahead,
                                vehicleEntity("E2", "V2")};

  struct Poll {
    std::string what;
    W document;
    std::shared_ptr<const QelGtfsStaticNames> names;
    QelDate now;
    std::vector<std::string> reused;  // senders whose waypoint, id and all, is the one before
    size_t retimed = 0;                // and vehicles that keep their record with a new time
  };
  // Five seconds on, the report of E7 still lies ahead of now. Its waypoint must take the new
  // time, so it gets a new id but keeps its record.
  const QelDate later = kNow + 5;
  // The polls run in this order on one object, and each list of reused senders is relative to the
  // poll just before. A new header rules out all reuse, because the record of every vehicle
  // carries header values such as the feed time.
  const Poll polls[] = {
      {"first", document(first), names, kNow, {}},
      {"the same again", document(first), names, kNow, {"V1", "V2", "E3", "V7"}},
      {"one moved, one new, one twice", document(moved), names, kNow, {"V2", "E3", "V7"}},
      {"the same again", document(moved), names, kNow, {"V1", "V2", "E3", "V6", "V7"}},
      {"later, a report ahead of now", document(moved), names, later, {"V1", "V2", "E3", "V6"}, 1},
      {"new header", document(moved, header(1'699'999'999)), names, later, {}},
      {"equal names, another object", document(moved, header(1'699'999'999)), sameNames, later, {}},
      {"without names", document(moved, header(1'699'999'999)), nullptr, later, {}},
      {"the same again", document(moved, header(1'699'999'999)), nullptr, later, {"V1", "V2", "E3", "V6", "V7"}},
  };
  QelGtfsRealtimeVehicles vehicles;
  std::vector<QelWaypoint> before;
  for (const Poll& poll : polls) {
    const FeedMessage feed = decode(poll.document);
    const auto got = vehicles.waypoints(feed, poll.names, poll.now);
    // Reuse may save work but must not show: apart from the ids, the result has to equal that of
    // the stateless mapping for the same document, names and time.
    EXPECT_EQ(withoutIds(got), withoutIds(QelGtfsRealtimeMapping::waypoints(feed, poll.names.get(), poll.now)))
        << poll.what;
    std::vector<std::string> reused;
    size_t sharedRecords = 0;
    for (const QelWaypoint& waypoint : got) {
      for (const QelWaypoint& old : before) {
        // Ids are random, so an equal id means that the waypoint was carried over. It then has to
        // be equal in every other respect too.
        if (old.id == waypoint.id) {
          EXPECT_EQ(old, waypoint) << poll.what;
          reused.push_back(waypoint.sender);
        }
        // Compares the addresses of the two records and not their contents, so an equal record
        // that was built again does not count.
        if (old.transit.operator->() == waypoint.transit.operator->()) ++sharedRecords;
      }
    }
    EXPECT_EQ(reused, poll.reused) << poll.what;
    // The object's own count includes the retimed vehicles, which share a record under a new id.
    EXPECT_EQ(vehicles.reused(), sharedRecords) << poll.what;
    EXPECT_EQ(sharedRecords, poll.reused.size() + poll.retimed) << poll.what;
    // Keeping the old waypoints also keeps their records alive through the next poll, so a new
    // record cannot land at an old address and pass for a shared one.
    before = got;
  }
}

// A vehicle made anew is written over its waypoint of the poll before when no other waypoint
// shares its record: nothing of the report before may stay.
TEST(GtfsRealtimeVehicles, AVehicleMadeAnewKeepsNothingOfItsReportBefore) {
  const auto names = std::make_shared<const QelGtfsStaticNames>(
      "u", kNow, std::nullopt, std::nullopt, QelGtfsStaticNames::Routes{{"R1", {.agencyId = "A1", .shortName = "12"}}},
      QelGtfsStaticNames::Trips{{"T1", {.routeId = "R1", .headsign = "Airport"}}},
      QelGtfsStaticNames::Agencies{{"A1", "Harbour Buses"}});
  W bare;
  // Has the same entity id as the golden entity but no trip or descriptor, and the place 0, 0 that
  // the mapping refuses. Nearly everything the golden report set has to disappear.
  bare.bytes(1, "E1").message(4, W().message(2, W().float32(1, 0).float32(2, 0)));
  // Every entity here has the id E1, so each poll meets the vehicle of the one before. Full and
  // sparse reports take turns, and so do polls with and without names.
  const struct {
    W entity;
    std::shared_ptr<const QelGtfsStaticNames> names;
  } polls[] = {{goldenEntity(), names}, {bare, names}, {goldenEntity(), names}, {bare, nullptr},
               {vehicleEntity("E1", "V1"), names}, {goldenEntity(), names}, {goldenEntity(), nullptr},
               {vehicleEntity("E1", std::nullopt), names}};
  QelGtfsRealtimeVehicles vehicles;
  for (size_t i = 0; i < std::size(polls); ++i) {
    // The two headers alternate, so the header is new in each poll. That prevents plain reuse even
    // where two golden entities follow each other, and the vehicle has to be made anew.
    const std::string bytes = document({polls[i].entity}, i % 2 ? header() : goldenHeader()).data();
    // This fills the object's own message, which the waypoints call below then reads, so it has to
    // come first.
    vehicles.decode(bytes);
    // The waypoints are not kept beyond this statement. At the next poll no other waypoint shares
    // the record, which is the condition for writing over it.
    EXPECT_EQ(withoutIds(vehicles.waypoints(polls[i].names, kNow)),
              withoutIds(QelGtfsRealtimeMapping::waypoints(FeedMessage(bytes), polls[i].names.get(), kNow)))
        << i;
  }
}

}  // namespace gtfs_realtime_test

// A packed aircraft record reads back field for field: a walk over the field table sets each field
// of the record and of its nested records in turn, then all of them at once, and what unpacks must
// equal what was packed, to the sign of a zero, with the same JSON text.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "model/aprs/station.h"
#include "model/records/aircraft.h"
#include "model/records/drone.h"
#include "model/packed_record.h"
#include "tests/model/record_samples.h"

// g++ 12 reports the disengaged optionals of a large record as "maybe uninitialized" once its
// packing is inlined beside other tests; it is a known false positive.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace packed_record_test {

using record_samples::everyField;
using record_samples::sample;

bool same(const QelAircraft& a, const QelAircraft& b) { return record_delta_detail::same(a, b); }

QelAircraft readBack(const QelAircraft& record) {
  const QelPackedRecord<QelAircraft> packed(record);
  EXPECT_TRUE(packed.has_value());
  return packed.value();
}

// Every variant of one field of `R`, set alone in a record made by `wrap`.
template <QelRecord R, class Wrap>
void eachFieldAlone(const char* part, Wrap wrap) {
  qelForEachField<R>([&](const auto& field) {
    using T = typename std::remove_cvref_t<decltype(field)>::Type;
    for (int variant = 0; variant < 3; ++variant) {
      R alone{};
      alone.*(field.member) = sample<T>(variant);
      const QelAircraft record = wrap(alone);
      const QelAircraft read = readBack(record);
      EXPECT_TRUE(same(read, record)) << part << "." << field.name << " variant " << variant;
      EXPECT_EQ(read.toJson().jsonText(), record.toJson().jsonText()) << part << "." << field.name;
    }
  });
}

TEST(PackedRecord, EveryFieldOfAnAircraftReadsBackAloneAndTogether) {
  eachFieldAlone<QelAircraft>("aircraft", [](const QelAircraft& a) { return a; });
  // Each nested record's fields, the record alone in an aircraft's.
  const auto inAircraft = [](auto member) {
    return [member](const auto& part) {
      QelAircraft a;
      a.*member = part;
      return a;
    };
  };
  eachFieldAlone<QelAcasAdvisory>("acasAdvisory", inAircraft(&QelAircraft::acasAdvisory));
  eachFieldAlone<QelLastPosition>("lastPosition", inAircraft(&QelAircraft::lastPosition));
  eachFieldAlone<QelAircraftUat>("uat", inAircraft(&QelAircraft::uat));
  eachFieldAlone<QelDatalinkSummary>("datalink", inAircraft(&QelAircraft::datalink));

  const QelAircraft whole = everyField<QelAircraft>();
  const QelAircraft read = readBack(whole);
  EXPECT_TRUE(same(read, whole));
  EXPECT_EQ(read, whole);
  EXPECT_EQ(read.toJson().jsonText(), whole.toJson().jsonText());
  // The empty record packs too, and is present.
  EXPECT_TRUE(same(readBack(QelAircraft{}), QelAircraft{}));
}

TEST(PackedRecord, KeepsItsBlockWhenNothingChangedAndComparesAsTheRecord) {
  QelAircraft record;
  record.callsign = "TVL1";
  record.groundSpeed = 0.0;
  QelPackedRecord<QelAircraft> packed(record);
  const std::string_view before = packed.bytes();
  packed.pack(record);
  EXPECT_EQ(packed.bytes().data(), before.data());  // the same block
  const QelPackedRecord<QelAircraft> copy = packed;
  record.groundSpeed = -0.0;
  packed.pack(record);
  EXPECT_NE(packed.bytes().data(), before.data());
  EXPECT_TRUE(std::signbit(*packed->groundSpeed));
  EXPECT_EQ(packed, copy);  // -0.0 equals 0.0, as in the record
  record.callsign = "TVL2";
  EXPECT_NE(QelPackedRecord<QelAircraft>(record), copy);

  const QelPackedRecord<QelAircraft> absent;
  EXPECT_FALSE(absent.has_value());
  EXPECT_EQ(absent, std::nullopt);
  EXPECT_NE(absent, copy);
  EXPECT_THROW((void)absent.value(), std::bad_optional_access);
}

TEST(PackedRecord, ListsKeepAbsentElementsAndTheSignOfAZero) {
  QelStation station;
  station.telemetry.emplace().analog = {1.5, -0.0, std::nullopt};
  const QelStation read = QelPackedRecord<QelStation>(station).value();
  ASSERT_TRUE(read.telemetry && read.telemetry->analog.size() == 3);
  EXPECT_TRUE(std::signbit(read.telemetry->analog[1].value()));
  EXPECT_FALSE(read.telemetry->analog[2]);
  EXPECT_TRUE(record_delta_detail::same(read, station));
}

// A copy shares the block: packing anew into the other holder, to bytes of the same length that
// would fit the block's room, must leave the copy as it was.
TEST(PackedRecord, ARecordPackedAnewLeavesTheBlockItsCopySharesAsItWas) {
  QelAircraft record;
  record.callsign = "TVL1";
  QelPackedRecord<QelAircraft> packed(record);
  const QelPackedRecord<QelAircraft> copy = packed;
  record.callsign = "TVL2";
  packed.pack(record);
  EXPECT_EQ(copy->callsign, "TVL1");
  EXPECT_EQ(packed->callsign, "TVL2");

  // Held alone, the block is written anew in place.
  const uint8_t* block = reinterpret_cast<const uint8_t*>(packed.bytes().data());
  record.callsign = "TVL3";
  packed.pack(record);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(packed.bytes().data()), block);
  EXPECT_EQ(packed->callsign, "TVL3");
  EXPECT_EQ(copy->callsign, "TVL1");
}

// Reals compare as IEEE numbers: a NaN equals nothing, itself included, whether the two sides
// share the block, hold the same bytes or were packed apart; written over, the block compares
// by its bytes again.
TEST(PackedRecord, ANaNEqualsNothingEvenInTheSameBlockOrBytes) {
  QelAircraft record;
  record.callsign = "TVL1";
  for (const auto set : {+[](QelAircraft& r) { r.groundSpeed = std::nan(""); },
                         +[](QelAircraft& r) { r.gpsOkBefore = QelDate{std::nan("")}; },
                         +[](QelAircraft& r) { r.roughLocation = QelLocation{std::nan(""), 8.0}; }}) {
    QelAircraft odd = record;
    set(odd);
    ASSERT_FALSE(odd == odd);
    QelPackedRecord<QelAircraft> packed(odd);
    const QelPackedRecord<QelAircraft> shared = packed;
    const QelPackedRecord<QelAircraft> apart(odd);
    EXPECT_FALSE(packed == shared);
    EXPECT_FALSE(packed == apart);
    packed.pack(record);
    EXPECT_TRUE(packed == QelPackedRecord<QelAircraft>(record));
  }
}

// One field read alone is the field of the whole record, present or not, nested or not.
TEST(PackedRecord, OneFieldReadAloneIsTheFieldOfTheRecord) {
  QelAircraft record = everyField<QelAircraft>();
  const QelPackedRecord<QelAircraft> packed(record);
  EXPECT_TRUE(record_delta_detail::same(packed.field<&QelAircraft::positionAge>(), record.positionAge));
  EXPECT_TRUE(record_delta_detail::same(packed.field<&QelAircraft::callsign>(), record.callsign));
  EXPECT_TRUE(record_delta_detail::same(packed.field<&QelAircraft::datalink>(), record.datalink));
  record.positionAge.reset();
  EXPECT_FALSE(QelPackedRecord<QelAircraft>(record).field<&QelAircraft::positionAge>());
  EXPECT_FALSE(QelPackedRecord<QelAircraft>().field<&QelAircraft::positionAge>());
}

// Sets and lists of flags have forms of their own, reals in them read back bit for bit.
TEST(PackedRecord, SetsAndFlagsReadBackWhole) {
  QelDrone drone;
  drone.addresses = std::set<std::string>{"A1", "B2", ""};
  drone.transports = std::set<QelDrone::Transport>{};
  QelStation station;
  station.telemetry.emplace().digital = std::vector<bool>{true, false, true, true};
  EXPECT_TRUE(record_delta_detail::same(QelPackedRecord<QelDrone>(drone).value(), drone));
  EXPECT_TRUE(record_delta_detail::same(QelPackedRecord<QelStation>(station).value(), station));
}

}  // namespace packed_record_test

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

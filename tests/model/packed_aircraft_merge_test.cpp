// A report's aircraft record merged straight into a packed one gives what merging the unpacked
// record and packing it gives, byte for byte.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "model/packed_aircraft_merge.h"
#include "model/packed_record.h"
#include "model/records/aircraft.h"
#include "tests/model/record_samples.h"

namespace packed_merge_test {

using record_samples::everyField;
using record_samples::sample;

// The record as a track held it before merging into the packed form: unpacked, merged, packed.
QelPackedRecord<QelAircraft> mergedUnpacked(const QelPackedRecord<QelAircraft>& held,
                                            const QelAircraft& newer) {
  QelAircraft record = *held;
  record.merge(newer);
  return QelPackedRecord<QelAircraft>(record);
}

// Merging straight into the packed form gives the bytes of unpacking, merging and packing, for
// held records absent, empty, whole and of one field, and reports of one field or all of them,
// with no format or each format's rules (a readsb report clears its group, a UAT one keeps a
// 1090 format, counts and the UAT part and datalink summary merge), and reports of nothing.
TEST(PackedAircraftMerge, GivesTheBytesOfMergingTheUnpackedRecord) {
  using Format = QelAircraft::Format;
  std::vector<QelAircraft> newer;
  qelForEachField<QelAircraft>([&](const auto& field) {
    using T = typename std::remove_cvref_t<decltype(field)>::Type;
    for (int variant = 0; variant < 3; ++variant) {
      QelAircraft alone{};
      alone.*(field.member) = sample<T>(variant);
      newer.push_back(alone);
    }
  });
  newer.push_back(everyField<QelAircraft>());
  newer.push_back(QelAircraft{});
  QelAircraft uat;
  uat.uat.mutate().messageCounts = QelAircraftUat::MessageCounts{{"adsb_icao", 3}};
  uat.uat.mutate().rssi = -0.0;
  newer.push_back(uat);
  QelAircraft counts;
  counts.sbsCounts = {{3, INT64_MAX}, {-1, 2}};
  newer.push_back(counts);
  const size_t plain = newer.size();
  for (size_t i = 0; i < plain; ++i)
    for (const Format format : {Format::readsbJson, Format::readsbApi, Format::dump978Json, Format::sbs}) {
      QelAircraft formatted = newer[i];
      formatted.format = format;
      newer.push_back(formatted);
    }

  std::vector<QelPackedRecord<QelAircraft>> held = {QelPackedRecord<QelAircraft>(),
                                                    QelPackedRecord<QelAircraft>(QelAircraft{}),
                                                    QelPackedRecord<QelAircraft>(everyField<QelAircraft>())};
  for (size_t i = 0; i < plain; i += 4) held.emplace_back(newer[i]);

  for (size_t h = 0; h < held.size(); ++h)
    for (size_t n = 0; n < newer.size(); ++n) {
      const QelPackedRecord<QelAircraft> expected = mergedUnpacked(held[h], newer[n]);
      QelPackedRecord<QelAircraft> merged = held[h];
      qelMergePackedAircraft(merged, newer[n]);
      ASSERT_EQ(merged.bytes(), expected.bytes()) << "held " << h << ", report " << n;
      ASSERT_TRUE(record_delta_detail::same(*merged, *expected)) << "held " << h << ", report " << n;
    }
}

// The merge writes a block held alone in place and never one a copy shares; a NaN it copies over
// keeps the record unequal to itself.
TEST(PackedAircraftMerge, LeavesASharedBlockAndKeepsANaNCopiedOver) {
  QelAircraft record = everyField<QelAircraft>();
  record.groundSpeed = std::nan("");
  QelPackedRecord<QelAircraft> packed(record);
  const QelPackedRecord<QelAircraft> copy = packed;
  QelAircraft report;
  report.callsign.emplace("TVL2");
  qelMergePackedAircraft(packed, report);
  EXPECT_EQ(copy->callsign, record.callsign);
  EXPECT_EQ(packed->callsign, "TVL2");
  EXPECT_TRUE(std::isnan(*packed->groundSpeed));
  EXPECT_FALSE(packed == packed);

  const char* block = packed.bytes().data();
  report.callsign = "TVL3";
  qelMergePackedAircraft(packed, report);
  EXPECT_EQ(packed.bytes().data(), block);
  EXPECT_EQ(packed->callsign, "TVL3");
  EXPECT_EQ(copy->callsign, record.callsign);
}

}  // namespace packed_merge_test

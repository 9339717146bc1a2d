// A record written as its difference from another reads back field for field, the sign of a zero
// in a list among them: lists are told apart element by element, as fields are.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "model/aprs/station.h"
#include "model/record_delta.h"
#include "model/records/sonde.h"

namespace record_delta_test {

template <class R>
R readBack(const R& base, const R& record) {
  std::string bytes;
  qelWriteRecordDifference(base, record, bytes);
  R read = base;
  const uint8_t* end = qelApplyRecordDifference(read, reinterpret_cast<const uint8_t*>(bytes.data()));
  EXPECT_EQ(end, reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
  return read;
}

bool negative(double value) { return value == 0 && std::signbit(value); }

TEST(RecordDelta, ListsKeepTheSignOfAZeroFromOneRecordToTheNext) {
  const auto telemetry = [](double value) {
    QelStation s;
    s.telemetry.emplace().analog = {1.5, value, std::nullopt};
    return s;
  };
  for (const double from : {-0.0, 0.0}) {
    const double to = negative(from) ? 0.0 : -0.0;
    const QelStation read = readBack(telemetry(from), telemetry(to));
    ASSERT_TRUE(read.telemetry && read.telemetry->analog.size() == 3);
    EXPECT_EQ(negative(read.telemetry->analog[1].value()), negative(to)) << from;
    EXPECT_EQ(read.telemetry->analog[0], 1.5);
    EXPECT_FALSE(read.telemetry->analog[2]);
  }
  // A list of reals, its lengths different or the same, and one unchanged.
  QelSonde base, record;
  base.recentClimbs = std::vector<double>{0.0, 2.5};
  record.recentClimbs = std::vector<double>{-0.0, 2.5};
  EXPECT_TRUE(negative(readBack(base, record).recentClimbs->at(0)));
  record.recentClimbs = std::vector<double>{0.0};
  EXPECT_EQ(readBack(base, record).recentClimbs, record.recentClimbs);
  std::string unchanged;
  qelWriteRecordDifference(base, base, unchanged);
  EXPECT_EQ(unchanged.size(), 1u);  // the end mark alone
}

}  // namespace record_delta_test

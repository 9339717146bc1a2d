// The recorder's small decisions: keeping or dropping a position, seal times, the ordered merge
// and raw line cleaning.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/recorder_helpers.h"

namespace recorder_helpers_test_detail {

// Pins the exact edges of the recorder's small helper functions through tables of cases and single
// boundary values, with no file or recorder involved. Points carry time in ms and places in
// millionths of a degree, and at() builds them so that a case names only the fields it needs.
// Passing kNoStep, the largest 32-bit integer, as the altitude limit turns off both the step rule
// and the rule that keeps a point whose altitude has vanished.
constexpr int64_t kNoStep = 2147483647;

QelHistoryPoint at(int64_t t, int32_t lat, int32_t lon, std::optional<int32_t> alt = {},
                   std::optional<int32_t> speed = {}, std::optional<int32_t> heading = {}) {
  QelHistoryPoint p;
  p.t = t;
  p.lat = lat;
  p.lon = lon;
  p.alt = alt;
  p.speed = speed;
  p.heading = heading;
  return p;
}

TEST(HistoryRecorderHelpers, KeepTest) {
  // 100 kt due north for 10 s moves 514.444 m, 4626.41 millionths of a degree of latitude.
  const QelHistoryPoint last = at(0, 47000000, 8000000, 1000, 100, 0);
  const int32_t predicted = 47000000 + 4626;
  struct Case {
    const char* name;
    QelHistoryPoint point;
    const QelHistoryPoint* last;
    double threshold;
    // Their meaning follows the mode: in mode 0 limit is the altitude step and interval the
    // longest time between kept points in ms, in mode 1 limit is that time, and mode 2 is given
    // zeros.
    int64_t limit, interval;
    int mode;
    bool keep;
  };
  const QelHistoryPoint noHeading = at(0, 47000000, 8000000, 1000, 100);
  const QelHistoryPoint stationLast = at(0, 47000000, 8000000);
  // One millionth of a degree of latitude is about 0.111 m. In mode 0, 234 of them are 26 m and
  // pass the 25 m threshold, 180 are 20 m and do not; in mode 1, 54 are 6 m and 36 are 4 m against
  // a threshold of 5 m.
  const std::vector<Case> cases = {
      {"no last kept point", at(0, 0, 0), nullptr, 25, 100, 30000, 0, true},
      {"same time", at(0, 1000000, 0, 1000, 100, 0), &last, 25, 100, 30000, 0, false},
      {"older", at(-5, 1000000, 0), &last, 25, 100, 30000, 0, false},
      {"interval passed", at(30000, 47000000, 8000000, 1000, 100, 0), &last, 25, 100, 30000, 0, true},
      {"altitude step 100", at(10000, predicted, 8000000, 1100, 100, 0), &last, 25, 100, 30000, 0, true},
      {"altitude step 99, as predicted", at(10000, predicted, 8000000, 1099, 100, 0), &last, 25, 100, 30000, 0, false},
      {"altitude gone", at(10000, predicted, 8000000, {}, 100, 0), &last, 25, 100, 30000, 0, true},
      {"altitude gone, no step rule", at(10000, predicted, 8000000, {}, 100, 0), &last, 25, kNoStep, 600000, 0, false},
      {"last without heading", at(10000, predicted, 8000000, 1000, 100, 0), &noHeading, 25, 100, 30000, 0, true},
      {"26 m off the prediction", at(10000, predicted + 234, 8000000, 1000), &last, 25, 100, 30000, 0, true},
      {"20 m off the prediction", at(10000, predicted + 180, 8000000, 1000), &last, 25, 100, 30000, 0, false},
      {"mode 1: 6 m moved", at(1000, 47000054, 8000000), &stationLast, 5, 1800000, 0, 1, true},
      {"mode 1: 4 m moved", at(1000, 47000036, 8000000), &stationLast, 5, 1800000, 0, 1, false},
      {"mode 1: time limit", at(1800000, 47000000, 8000000), &stationLast, 5, 1800000, 0, 1, true},
      {"mode 1: older takes the distance test", at(-1000, 47000000, 8000000), &stationLast, 5, 1800000, 0, 1, false},
      {"mode 2: duplicate", at(0, 47000000, 8000000), &stationLast, 0, 0, 0, 2, false},
      {"mode 2: later at the same place", at(1, 47000000, 8000000), &stationLast, 0, 0, 0, 2, true},
      {"mode 2: same time elsewhere", at(0, 47000001, 8000000), &stationLast, 0, 0, 0, 2, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keepsPoint(c.point, c.last, c.threshold, c.limit, c.interval, c.mode), c.keep) << c.name;

  // Near the pole the longitude prediction divides by 0.01 × 111195 m: 100 kt east for 10 s
  // predicts 514.444 / 1111.95 degrees of longitude.
  const QelHistoryPoint polar = at(0, 89999990, 0, {}, 100, 90);
  // About 462650 millionths. The true cosine this near the pole is about 0.00000017, and dividing
  // by it would throw the prediction far off; the floor of 0.01 prevents that.
  const int32_t eastwards = static_cast<int32_t>(514.444 / 1111.95 * 1000000.0);
  EXPECT_FALSE(keepsPoint(at(10000, 89999990, eastwards), &polar, 25, kNoStep, 600000, 0));
  EXPECT_EQ(keepTest(at(10000, 89999990, eastwards), &polar, 25, kNoStep, 600000, 0), false);
}

TEST(HistoryRecorderHelpers, SealTimes) {
  EXPECT_EQ(nextBoundary(-1, 60000), 0);
  EXPECT_EQ(nextBoundary(0, 60000), 60000);
  EXPECT_EQ(nextBoundary(60000, 60000), 120000);
  EXPECT_EQ(nextBoundary(59999, 60000), 60000);
  EXPECT_EQ(nextBoundary(-60000, 60000), 0);
  // Needs floor division: -60001 / 60000 gives -2, and the next boundary is -1 × 60000. Truncating
  // would give -1 and so 0.
  EXPECT_EQ(nextBoundary(-60001, 60000), -60000);
  EXPECT_EQ(sealTime(1700000000123, 600000), 1700000400000);
  // Near the end of the range the result stops at the largest value instead of overflowing.
  EXPECT_EQ(nextBoundary(INT64_MAX - 5, 600000), INT64_MAX);
}

TEST(HistoryRecorderHelpers, OrderedMerge) {
  std::vector<QelHistoryPoint> list;
  appendInTimeOrder(std::vector{at(5, 1, 0), at(3, 2, 0)}, list);  // into an empty list: as given
  EXPECT_EQ(list[0].t, 5);
  appendInTimeOrder(std::vector<QelHistoryPoint>{}, list);
  EXPECT_EQ(list.size(), 2u);
  appendInTimeOrder(std::vector{at(7, 3, 0)}, list);  // later: appended, no sort
  EXPECT_EQ(list[0].t, 5);
  appendInTimeOrder(std::vector{at(4, 4, 0), at(3, 5, 0)}, list);  // earlier: stable sort
  // The latitude doubles as a mark of arrival order, so that the two points at time 3 can be told
  // apart: 2 came before 5 and must stay before it.
  std::vector<std::pair<int64_t, int32_t>> order;
  for (const auto& p : list) order.emplace_back(p.t, p.lat);
  EXPECT_EQ(order, (std::vector<std::pair<int64_t, int32_t>>{{3, 2}, {3, 5}, {4, 4}, {5, 1}, {7, 3}}));
}

TEST(HistoryRecorderHelpers, RawLines) {
  struct Case {
    std::string line, stored;
  };
  // Line ends are cut from the tail however many there are, while inner ones are escaped. The NUL
  // case passes its length, since a plain C string would stop at the NUL.
  const std::vector<Case> cases = {
      {"ABC\r\n", "ABC"},
      {"A\nB\r\n", "A<0x0a>B"},
      {"A\rB", "A<0x0d>B"},
      {"\r\n\r\n", ""},
      {"", ""},
      {"plain", "plain"},
      {std::string("N\0L\n", 4), std::string("N\0L", 3)},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> line(c.line.begin(), c.line.end());
    const auto stored = rawLineBytes(line);
    EXPECT_EQ(std::string(stored.begin(), stored.end()), c.stored) << c.line;
    EXPECT_EQ(escapeRawLine(line), stored);
  }
}

}  // namespace recorder_helpers_test_detail

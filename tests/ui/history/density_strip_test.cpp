// The activity strip of the timeline: one bucket per column (the busiest it covers, the earliest
// among equals), the fixed stacking order scaled to the peak, seeking clamped to the span, the
// marker only inside the span, and bars that are not repainted when only the time moves.

#include "ui/history/density_strip.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

namespace density_strip_test {

using K = QelTrackKind;
constexpr int64_t kMinute = 60000;
constexpr int64_t kDay = 1440 * kMinute;

QelHistoryActivity dayOfMinutes(std::map<K, std::vector<int64_t>> active) {
  QelHistoryActivity activity;
  activity.from = 0;
  activity.bucket = kMinute;
  activity.buckets = 1440;
  for (auto& [kind, counts] : active) counts.resize(1440, 0);
  activity.active = std::move(active);
  return activity;
}

TEST(HistoryDensityStrip, EachColumnShowsTheBusiestBucketItCovers) {
  // 720 columns over 1440 minutes: column 0 covers minutes 0 and 1, column 1 minutes 2 and 3.
  std::vector<int64_t> aircraft(4);
  aircraft = {1, 3, 2, 2};
  std::vector<int64_t> gliders = {0, 0, 1, 1};
  const auto activity = dayOfMinutes({{K::aircraft, aircraft}, {K::glider, gliders}});
  const auto segments = QelHistoryStripCanvas{activity, 0, kDay}.segments(QSizeF(720, 30));
  ASSERT_EQ(segments.size(), 3u);
  // Column 0: minute 1 (3 aircraft), not the sum 4 nor the average.
  EXPECT_EQ(segments[0].column, 0);
  EXPECT_DOUBLE_EQ(segments[0].rect.height(), 30.0 * 3 / 3);
  // Column 1: minutes 2 and 3 tie at 3; the earlier is shown, aircraft below gliders.
  EXPECT_EQ(segments[1].column, 1);
  EXPECT_EQ(segments[1].kind, K::aircraft);
  EXPECT_EQ(segments[2].kind, K::glider);
  EXPECT_DOUBLE_EQ(segments[1].rect.bottom(), 30);
  EXPECT_DOUBLE_EQ(segments[2].rect.bottom(), segments[1].rect.top());
}

TEST(HistoryDensityStrip, StacksKindsInAFixedOrderScaledToThePeak) {
  // 3 aircraft and 1 glider under a peak of 8, 30 high: 11.25 at the bottom, 3.75 above it.
  QelHistoryActivity activity;
  activity.from = 0;
  activity.bucket = kMinute;
  activity.buckets = 2;
  activity.active = {{K::gps, {0, 0}}, {K::glider, {1, 0}}, {K::aircraft, {3, 0}}, {K::vessel, {0, 8}}};
  const auto segments = QelHistoryStripCanvas{activity, 0, kMinute}.segments(QSizeF(1, 30));
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].kind, K::aircraft);
  EXPECT_DOUBLE_EQ(segments[0].rect.top(), 30 - 11.25);
  EXPECT_DOUBLE_EQ(segments[0].rect.height(), 11.25);
  EXPECT_EQ(segments[1].kind, K::glider);
  EXPECT_DOUBLE_EQ(segments[1].rect.height(), 3.75);
  EXPECT_DOUBLE_EQ(segments[1].rect.bottom(), segments[0].rect.top());

  const std::vector<K> order{K::aircraft, K::glider, K::station, K::vessel, K::transit, K::drone, K::balloon, K::gps};
  EXPECT_EQ(QelHistoryStripCanvas::stackOrder(), order);
}

TEST(HistoryDensityStrip, ColumnsBeforeTheStartShowTheFirstBucketAndPastTheEndStayEmpty) {
  QelHistoryActivity activity;
  activity.from = 10 * kMinute;
  activity.bucket = kMinute;
  activity.buckets = 2;
  activity.active = {{K::station, {2, 4}}};
  // 40 minutes on 40 columns: columns 0-9 before the start, 10 and 11 the buckets, the rest past.
  const auto segments = QelHistoryStripCanvas{activity, 0, 40 * kMinute}.segments(QSizeF(40, 20));
  ASSERT_EQ(segments.size(), 12u);
  EXPECT_DOUBLE_EQ(segments[0].rect.height(), 10);  // first bucket: 2 of a peak of 4
  EXPECT_EQ(segments[11].column, 11);
  EXPECT_DOUBLE_EQ(segments[11].rect.height(), 20);

  activity.active = {{K::station, {0, 0}}};  // all zero: only the background
  const QelHistoryStripCanvas zeros{activity, 0, 40 * kMinute};
  EXPECT_TRUE(zeros.segments(QSizeF(40, 20)).empty());
  EXPECT_EQ(QelHistoryDensityStrip::helpText(activity), QStringLiteral("Busiest: 0 at once"));
  EXPECT_EQ(QelHistoryDensityStrip::helpText(std::nullopt), QStringLiteral("Loading"));
  const QelHistoryStripCanvas loading{std::nullopt, 0, 40 * kMinute};
  EXPECT_TRUE(loading.segments(QSizeF(40, 20)).empty());
}

TEST(HistoryDensityStrip, SeeksWithinTheSpan) {
  const struct {
    double x, width;
    int64_t expected;
  } cases[] = {
      {0, 200, 1000},     {200, 200, 2000}, {250, 200, 2000},  // beyond the right end
      {-5, 200, 1000},    {50, 200, 1250},  {0.5, 1, 1500},    // width ≤ 1: x is the fraction
      {0.333, 0, 1333},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QelHistoryDensityStrip::seekTime(c.x, c.width, 1000, 2000), c.expected) << c.x << " " << c.width;
}

TEST(HistoryDensityStrip, PressingAndDraggingSeekAndMovingTheTimeKeepsTheBars) {
  QelHistoryDensityStrip strip;
  strip.resize(200, 30);
  strip.setSpan(0, 200000);
  strip.setActivity(dayOfMinutes({{K::aircraft, {1, 2, 3}}}));
  std::vector<int64_t> seeks;
  strip.onSeek = [&](int64_t t) { seeks.push_back(t); };
  strip.show();
  QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(50, 10));
  QTest::mouseMove(&strip, QPoint(300, 10));  // dragged past the end
  QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(300, 10));
  ASSERT_GE(seeks.size(), 1u);
  EXPECT_EQ(seeks.front(), 50000);

  strip.setTime(100000);
  (void)strip.grab();
  const int paints = strip.barPaints();
  ASSERT_TRUE(strip.markerX());
  EXPECT_DOUBLE_EQ(*strip.markerX(), 99);  // centred on the time
  for (int64_t t : {110000, 120000, 130000}) {
    strip.setTime(t);
    (void)strip.grab();
  }
  EXPECT_EQ(strip.barPaints(), paints);
  strip.setTime(250000);  // outside the span: no marker
  EXPECT_FALSE(strip.markerX());
  strip.setActivity(dayOfMinutes({{K::drone, {5}}}));
  (void)strip.grab();
  EXPECT_EQ(strip.barPaints(), paints + 1);
}

}  // namespace density_strip_test

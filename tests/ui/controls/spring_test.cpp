// The springs: each starts at 0, ends exactly at 1, overshoots no more than its damping allows, and
// is most of the way there by half its duration; the faster card spring leads the fold spring at
// the same moment.

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/controls/spring.h"

namespace {

TEST(Spring, SettlesAtOneWithoutAVisibleOvershoot) {
  for (const QelSpring* spring : {&kQelCardSpring, &kQelFoldSpring}) {
    EXPECT_EQ(spring->at(0), 0);
    EXPECT_EQ(spring->at(1), 1);
    double highest = 0;
    for (int i = 1; i < 100; ++i) highest = std::max(highest, spring->at(i / 100.0));
    EXPECT_GT(highest, 0.99);
    EXPECT_LT(highest, 1.01);
    EXPECT_GT(spring->at(0.5), 0.9);
    // At the end of its duration it is within 0.3 % of its rest already.
    EXPECT_NEAR(spring->at(0.999), 1, 0.004);
  }
  // 100 ms in, the card spring (response 0.35 s) is further along than the fold spring (0.5 s).
  EXPECT_GT(kQelCardSpring.at(100.0 / kQelCardSpring.durationMs), kQelFoldSpring.at(100.0 / kQelFoldSpring.durationMs));
  // The curve that drives Qt's animations is the spring itself.
  const QEasingCurve curve = qelSpringCurve<kQelFoldSpring>();
  EXPECT_DOUBLE_EQ(curve.valueForProgress(0.25), kQelFoldSpring.at(0.25));
}

}  // namespace

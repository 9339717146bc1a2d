// What a BaseStation feed's velocity lines leave for its position lines: the bound on aircraft
// remembered, what it forgets to make room, and what a flood of new addresses costs a line.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "feeds/adsb/basestation_velocities.h"

namespace basestation_velocities_test {

const QelDate kStart = QelDate::fromUnixSeconds(1714564800);

std::string address(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", i);
  return text;
}

QelAdsbReport velocity(const std::string& address, double speed = 320) {
  QelAdsbReport report;
  report.address = address;
  report.aircraft.groundSpeed = speed;
  return report;
}

// The speed a position line of `address` takes.
std::optional<double> carried(QelBaseStationVelocities& velocities, const std::string& address, QelDate now) {
  QelAdsbReport report;
  report.address = address;
  report.location = QelLocation{51.5, -0.5};
  velocities.apply(report, now);
  return report.aircraft.groundSpeed;
}

TEST(BaseStationVelocities, AFloodOfNewAddressesCostsALineAboutWhatARepeatedOneDoes) {
  constexpr int kLines = 20'000;  // twice the bound, all within the window
  const auto at = [](int line) { return kStart + 10.0 * line / kLines; };
  QelBaseStationVelocities repeated, flood;
  for (int i = 0; i < kLines; ++i) {
    QelAdsbReport r = velocity(address(i % 100));
    repeated.apply(r, at(i));
    QelAdsbReport n = velocity(address(i));
    flood.apply(n, at(i));
  }
  EXPECT_EQ(repeated.size(), 100u);
  EXPECT_EQ(flood.size(), QelBaseStationVelocities::kMaxAircraft);
  // A walk of every entry remembered for each line past the bound would visit 10⁸.
  EXPECT_LE(flood.entriesVisited(), 3 * repeated.entriesVisited());
  // None was old enough to go: the first ones are kept, the later ones were turned away.
  EXPECT_EQ(carried(flood, address(0), at(kLines)), 320);
  EXPECT_EQ(carried(flood, address(kLines - 1), at(kLines)), std::nullopt);
}

TEST(BaseStationVelocities, AtTheBoundTheLeastLatelyHeardGoOnceOlderThanTheWindow) {
  QelBaseStationVelocities velocities;
  constexpr int kMost = int(QelBaseStationVelocities::kMaxAircraft);
  for (int i = 0; i < kMost; ++i) {
    QelAdsbReport r = velocity(address(i));
    velocities.apply(r, kStart + 0.0001 * i);
  }
  // The first aircraft is heard again later: it stays while the others of its time go.
  QelAdsbReport again = velocity(address(0), 200);
  velocities.apply(again, kStart + 5);
  const QelDate later = kStart + QelBaseStationVelocities::kWindow + 0.5;
  QelAdsbReport newcomer = velocity("ABCDEF", 150);
  velocities.apply(newcomer, later);
  EXPECT_EQ(carried(velocities, "ABCDEF", later), 150);
  EXPECT_EQ(carried(velocities, address(0), later), 200);
  // Those heard before `later − window` are gone (only as many as needed, up to the first current).
  EXPECT_EQ(carried(velocities, address(1), later), std::nullopt);
  EXPECT_LE(velocities.size(), size_t(kMost));

  // A velocity from later than the line (a clock set back) is forgotten when found.
  QelBaseStationVelocities set;
  QelAdsbReport v = velocity("A1B2C3");
  set.apply(v, kStart + 5);
  EXPECT_EQ(carried(set, "A1B2C3", kStart), std::nullopt);
  EXPECT_EQ(set.size(), 0u);
  set.clear();
  EXPECT_EQ(carried(set, "A1B2C3", kStart + 5), std::nullopt);
}

}  // namespace basestation_velocities_test

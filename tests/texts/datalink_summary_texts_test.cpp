/*
 * Checks how four-digit clock strings gain a colon, and which field of a summary stands for its
 * latest event.
 */
#include "texts/datalink_summary_texts.h"

#include <gtest/gtest.h>

namespace {

TEST(DatalinkSummaryTexts, GateAndRunwayTimesAndTheLatestEvent) {
  EXPECT_EQ(oooiClockText("1234"), "12:34");
  for (const char* unchanged : {"12345", "12:3", "12a4", "", "12:34"}) EXPECT_EQ(oooiClockText(unchanged), unchanged);

  QelDatalinkSummary summary;
  EXPECT_EQ(qelLatestEventText(summary), std::nullopt);
  summary.currentLink = "VDL2";
  EXPECT_EQ(qelLatestEventText(summary), "VDL2");
  summary.gateOut = "0815";
  summary.wheelsOff = "0830";
  EXPECT_EQ(qelLatestEventText(summary), "OFF 08:30");
  // IN is chosen although OUT is also set, so the later stage of the flight wins.
  QelDatalinkSummary arrived;
  arrived.gateIn = "1102";
  arrived.gateOut = "0700";
  EXPECT_EQ(qelLatestEventText(arrived), "IN 11:02");
}

}  // namespace

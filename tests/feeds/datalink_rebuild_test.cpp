// Rebuilding a stored datalink message from its raw line, its stored time, source and address:
// decoded again, the way it was matched worked out without the live world.

#include <gtest/gtest.h>

#include "feeds/datalink/decoders/datalink_rebuild.h"
#include "tests/feeds/datalink_lines.h"

namespace datalink_rebuild_test {

using Match = QelDatalinkMessage::Match;

const QelDate kStored = QelDate::fromUnixSeconds(datalink_lines::kHeardUnix + 3);
const QelUuid kSource = QelUuid::random();

TEST(DatalinkRebuild, DecodesTheLineAgainAndExplainsItsMatch) {
  // A line without an address of its own, filed by the callsign of the aircraft flying it.
  const std::string flight = R"({"timestamp":1700000003,"label":"H1","mode":"2","block_id":"5","flight":"BA0012"})";
  auto rebuilt = qelRebuildDatalinkMessage(flight, kStored, kSource, std::string("400ABC"), std::string(" baw12 "));
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->configId, kSource);
  EXPECT_EQ(rebuilt->aircraftAddress, "400ABC");
  EXPECT_EQ(rebuilt->matchedBy, Match::flightCallsign);
  EXPECT_EQ(rebuilt->received, kStored);
  EXPECT_EQ(rebuilt->line, flight);

  // The aircraft had another callsign then: the store must have known the registration.
  rebuilt = qelRebuildDatalinkMessage(flight, kStored, kSource, std::string("400ABC"), std::string("SHT1"));
  EXPECT_EQ(rebuilt->matchedBy, Match::registrationLearned);
  // The frame's own address explains itself; another address stored wins over it but reads
  // "registration learned".
  rebuilt = qelRebuildDatalinkMessage(datalink_lines::kVdl2AcarsDownlink, kStored, kSource, std::string("4CA7B5"),
                                      std::nullopt);
  EXPECT_EQ(rebuilt->matchedBy, Match::avlcAddress);
  rebuilt = qelRebuildDatalinkMessage(datalink_lines::kVdl2AcarsDownlink, kStored, kSource, std::string("400000"),
                                      std::nullopt);
  EXPECT_EQ(rebuilt->aircraftAddress, "400000");
  EXPECT_EQ(rebuilt->matchedBy, Match::registrationLearned);

  // Unmatched messages stay unmatched; a stored line that reads as nothing gives nothing.
  rebuilt = qelRebuildDatalinkMessage(flight, kStored, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(rebuilt->aircraftAddress || rebuilt->matchedBy || rebuilt->configId);
  EXPECT_FALSE(qelRebuildDatalinkMessage("{\"x\":1}", kStored, kSource, std::string("400ABC"), std::nullopt));
}

// The message the history rebuilds carries the time it was filed under: a box an hour behind was
// corrected when the line was read, and is corrected the same way when it is read again.
TEST(DatalinkRebuild, AStoredTimeCorrectedForTheBoxClockStaysCorrected) {
  const std::string behind = R"({"timestamp":1699996400,"label":"H1","mode":"2"})";
  const auto rebuilt = qelRebuildDatalinkMessage(behind, kStored, kSource, std::nullopt, std::nullopt);
  EXPECT_EQ(rebuilt->received, kStored);
}

}  // namespace datalink_rebuild_test

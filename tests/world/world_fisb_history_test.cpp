// A NOTAM heard on a real FIS-B port is recorded with the weather list's own title and summary,
// and its words are found by a History search of the file the world wrote, once the application's
// rendering of FIS-B products is installed as it is at start-up.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "feeds/weather/fisb_history_events.h"
#include "tests/support/fisb_uplink_encoder.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/world_fixtures.h"

namespace {

class WorldFisbHistory : public ::testing::Test, public QelWorldFixture {
 protected:
  WorldFisbHistory() { QelHistoryEventRendering::install(qelFisbHistoryEventRendering()); }
  ~WorldFisbHistory() override { QelHistoryEventRendering::install({}); }
};

TEST_F(WorldFisbHistory, ARecordedNotamIsFoundByAWordOfItsText) {
  namespace enc = qel_fisb_encoder;
  const auto notam =
      enc::twgo(2, 1, "SEA", enc::twgoTextRecord(7, 24, true, "NOTAM-D SEA 121530Z !SEA RWY 16L/34R CLSD"));
  QelLoopbackTcpServer server;
  server.setScript(enc::line(enc::message(enc::stationHeader(), {enc::frame(0, enc::apdu(8, notam))})) + "\n");
  makeWorld(/*fakeTcp=*/false);
  const QelNetworkConfig fisb = source(QelNetworkConfigType::fisbTcp, "FIS-B", server.port());
  world->setNetworkConfigs({fisb});
  setUp();
  ASSERT_TRUE(qelRunEventsUntil([&] { return world->fisbFeed().storage().products->size() == 1; }));
  const QelFisbProduct heard = *world->fisbFeed().storage().products->begin()->second;
  ASSERT_EQ(heard.kind, QelFisbKind::notamD);

  // Quit: the last batch goes into the file. The next run searches it.
  server.refuse();
  bool done = false;
  world->terminate([&] { done = true; });
  ASSERT_TRUE(qelRunEventsUntil([&] { return done; }));
  world.reset();
  reopenHistory();
  history->open({fisb}, true);
  std::optional<QelHistorySearchResult> found;
  history->search({"clsd", {}, 20}, [&](std::optional<QelHistorySearchResult> result) { found = std::move(result); });
  ASSERT_TRUE(qelRunEventsUntil([&] { return found.has_value(); }));
  ASSERT_EQ(found->messages.size(), 1u);
  const QelHistoryMessage& message = found->messages.front();
  EXPECT_EQ(message.type, QelHistoryEventType::fisbProduct);
  EXPECT_EQ(message.summary, qelFisbHistorySummary(heard));
  EXPECT_NE(message.summary, "FIS-B product");
}

}  // namespace

// The FIS-B reader: which lines become uplinks, which are skipped and which are reported, in
// arrival order; start and stop.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "feeds/uat/fisb_reader.h"
#include "tests/support/fake_data_reader.h"
#include "tests/support/fisb_uplink_encoder.h"

namespace fisb_reader_test {

namespace enc = qel_fisb_encoder;
// The manual clock is never moved on, so each uplink must carry exactly this time as received.
const QelDate kNow = QelDate::fromUnixSeconds(1700000000);

class FisbReaderTest : public ::testing::Test {
 protected:
  // Without the flag the reader gets an empty handler, which it must not call. The handlers
  // capture the fixture, so a reader may not outlive it.
  std::unique_ptr<QelFisbReader> makeReader(bool withInvalid = true) {
    QelFisbReader::InvalidLineHandler invalid;
    if (withInvalid) invalid = [this](const std::string& text) { events.push_back("invalid " + text); };
    return std::make_unique<QelFisbReader>(
        [this](const QelUatUplink& u) {
          uplinks.push_back(u);
          events.push_back("uplink " + std::to_string(u.header.slotId));
        },
        invalid, source, clock, callbacks);
  }

  std::string uplinkLine(int slot) {
    // The slot number is the only thing that tells the lines apart; it comes back in the event
    // text.
    return enc::line(enc::message(enc::header(100, 200, true, true, true, slot), {}));
  }

  std::shared_ptr<QelFakeDataReader> source = std::make_shared<QelFakeDataReader>();
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(kNow);
  std::shared_ptr<QelManualExecutor> callbacks = std::make_shared<QelManualExecutor>();
  // Both handlers write to this one list, so the order between uplinks and bad lines can be
  // checked too.
  std::vector<std::string> events;
  std::vector<QelUatUplink> uplinks;
};

TEST_F(FisbReaderTest, LinesInOrder) {
  auto reader = makeReader();
  reader->start();
  // A second start while running must not start the source again.
  reader->start();
  EXPECT_EQ(source->starts, 1);
  const std::string short431 = "+" + std::string(862, '0');
  // Blank lines and lines opening with "-" or "!" vanish silently. Blanks around a good line are
  // tolerated, but a bad line is reported with its blanks intact. The 862 digits make 431 bytes,
  // one too few for an uplink.
  source->feed(" \t" + uplinkLine(1) + " \t\n   \n-" + std::string(10, '0') + "\n!status\n hello \n" + short431 +
               "\n7abc\n" + uplinkLine(2) + ";rs=2\r\n");
  callbacks->runAll();
  EXPECT_EQ(events, (std::vector<std::string>{"uplink 1", "invalid  hello ", "invalid " + short431, "invalid 7abc",
                                              "uplink 2"}));
  ASSERT_EQ(uplinks.size(), 2u);
  EXPECT_EQ(uplinks[0].received, kNow);
  EXPECT_EQ(uplinks[1].correctedErrors, 2);
  reader->stop();
}

TEST_F(FisbReaderTest, WithoutAnInvalidHandlerBadLinesVanish) {
  auto reader = makeReader(false);
  reader->start();
  source->feed("+" + std::string(862, '0') + "\nhello\n" + uplinkLine(3) + "\n");
  callbacks->runAll();
  EXPECT_EQ(events, (std::vector<std::string>{"uplink 3"}));
}

TEST_F(FisbReaderTest, NothingAfterStopAndReadsAgainAfterStart) {
  auto reader = makeReader();
  reader->start();
  source->feed(uplinkLine(4) + "\n");
  // The line has been fed but its callback has not run yet. Stopping must also silence what is
  // already queued.
  reader->stop();
  callbacks->runAll();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(source->running);
  reader->start();
  source->feed(uplinkLine(5) + "\n");
  callbacks->runAll();
  EXPECT_EQ(events, (std::vector<std::string>{"uplink 5"}));
  EXPECT_EQ(source->starts, 2);
}

}  // namespace fisb_reader_test

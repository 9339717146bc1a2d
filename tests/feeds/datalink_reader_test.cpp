// The datalink reader: blank, valid and invalid lines in order, the first-invalid flag across
// runs, and a VDL2 and an ACARS feed end to end over loopback TCP connections.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "common/qt/main_queue.h"
#include "feeds/datalink/datalink_reader.h"
#include "sources/tcp_reader.h"
#include "tests/feeds/datalink_lines.h"
#include "tests/support/fake_data_reader.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"

namespace datalink_reader_test {

using namespace datalink_lines;

// Drives the reader first with a fake source, a manual clock and a manual executor, so that
// nothing is delivered until a test asks for it, and then once over a real loopback socket. The
// fixture logs messages and invalid lines into one shared list, which is how their order relative
// to each other is checked. In the fixture tests, callbacks wait in the executor, so runAll has to
// come before any look at that list.
const QelDate kNow = QelDate::fromUnixSeconds(kHeardUnix);

class DatalinkReaderTest : public ::testing::Test {
 protected:
  // The handlers capture the fixture, so the reader must not outlive it. With false, the invalid
  // handler is passed as an empty std::function.
  std::unique_ptr<QelDatalinkReader> makeReader(bool withInvalidHandler = true) {
    QelDatalinkReader::InvalidLineHandler invalid;
    if (withInvalidHandler)
      invalid = [this](const std::string& text, bool first) {
        events.push_back(std::string(first ? "first invalid [" : "invalid [") + text + "]");
      };
    return std::make_unique<QelDatalinkReader>(
        [this](const QelDatalinkMessage& m) {
          messages.push_back(m);
          events.push_back("message " + std::string(qelToString(m.link)));
        },
        invalid, source, clock, callbacks);
  }

  std::shared_ptr<QelFakeDataReader> source = std::make_shared<QelFakeDataReader>();
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(kNow);
  std::shared_ptr<QelManualExecutor> callbacks = std::make_shared<QelManualExecutor>();
  std::vector<std::string> events;
  std::vector<QelDatalinkMessage> messages;
};

TEST_F(DatalinkReaderTest, LinesInOrderBlankIgnoredInvalidReportedUntrimmed) {
  auto reader = makeReader();
  reader->start();
  // A second start while running must leave the source alone, so the count below stays at 1.
  reader->start();
  EXPECT_EQ(source->starts, 1);
  // One chunk holds two blank lines, a padded line ending in CRLF, two lines of valid JSON that
  // are no messages, a VDL2 line and a tail without its newline, which must not be reported.
  source->feed(" \t \n\n  " + kAcarsFreeText + "\t\r\n  {}\n[1,2]\n" + kVdl2AcarsDownlink + "\n{\"vdl2\":{\"t\"");
  callbacks->runAll();
  EXPECT_EQ(events, (std::vector<std::string>{"message acars", "first invalid [  {}]", "invalid [[1,2]]",
                                              "message vdl2"}));
  ASSERT_EQ(messages.size(), 2u);
  // The line as decoded, without its padding; the reader's time where the line has none close by.
  EXPECT_EQ(messages[0].line, kAcarsFreeText);
  EXPECT_EQ(messages[0].received, QelDate::fromUnixSeconds(1700000003));
  EXPECT_FALSE(messages[0].configId);
  EXPECT_EQ(reader->invalidLines(), 2);

  // The first invalid line is the reader's first, not the run's; a line cut off at stop is gone.
  reader->stop();
  reader->start();
  const size_t before = events.size();
  // Had the tail survived the stop, it would be glued to the front of this text and the event
  // would not read exactly "hello".
  source->feed("hello\n");
  callbacks->runAll();
  EXPECT_EQ(events.size(), before + 1);
  EXPECT_EQ(events.back(), "invalid [hello]");
  EXPECT_EQ(reader->invalidLines(), 3);
  reader->stop();
}

TEST_F(DatalinkReaderTest, CountsWithoutAnInvalidLineHandlerAndNothingAfterStop) {
  auto reader = makeReader(false);
  reader->stop();  // never started: nothing to stop
  reader->start();
  source->feed("junk\n" + kVdl2Xid + "\n");
  // Both results are still queued here, and running them afterwards must deliver nothing. The
  // count is 1 all the same, so it does not depend on a callback having run.
  reader->stop();
  callbacks->runAll();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(reader->invalidLines(), 1);
}

TEST(DatalinkReaderEndToEnd, FeedsOverTcpReachTheMainThreadInOrder) {
  qelEnsureTestApplication();
  const std::vector<std::string> lines = {kVdl2AcarsDownlink, kVdl2ReceiveReady, kVdl2Xid, kVdl2AtnCpdlc,
                                          kVdl2Squitter, kVdl2OooiReport, kAcarsAdsc, kAcarsCpdlcUplink,
                                          kAcarsMediaAdvisory, kAcarsFreeText};
  std::string script;
  for (int round = 0; round < 20; ++round)
    for (const auto& line : lines) script += line + "\r\n";
  // Serves as the end marker: delivery is in order, so once this line is reported, all 200
  // messages before it have arrived.
  script += "not json\n";
  QelLoopbackTcpServer server;
  server.setScript(script);

  // Declared before the reader, whose handlers refer to these locals, so that they are destroyed
  // after it.
  std::vector<std::string> received;
  std::vector<bool> firsts;
  bool offMainThread = false;
  QelDatalinkReader reader(
      [&](const QelDatalinkMessage& m) {
        offMainThread |= !qelIsMainThread();
        received.push_back(m.line);
      },
      [&](const std::string&, bool first) { firsts.push_back(first); },
      std::make_shared<QelTcpReader>("127.0.0.1", server.port()));
  reader.start();
  ASSERT_TRUE(qelRunEventsUntil([&] { return !firsts.empty(); }));
  reader.stop();
  ASSERT_EQ(received.size(), 20 * lines.size());
  for (size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], lines[i % lines.size()]) << i;
  EXPECT_EQ(firsts, std::vector<bool>{true});
  EXPECT_FALSE(offMainThread);
}

}  // namespace datalink_reader_test

// The KISS reader: frames split anywhere (also inside an escape), several frames per chunk, bytes
// outside frames, ports and non-data frames, the bound on an unfinished frame, a restart, and a KISS
// feed over a loopback TCP connection that reaches the main thread.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "common/qt/main_queue.h"
#include "feeds/aprs/decoders/kiss_frame_cutter.h"
#include "feeds/aprs/kiss_waypoint_reader.h"
#include "sources/tcp_reader.h"
#include "tests/support/fake_data_reader.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"

namespace kiss_reader_test {

const QelDate kNow = QelDate::fromUnixSeconds(1700000000);

// Appends one 7-byte AX.25 address: six characters padded with spaces, each shifted left by one
// bit, then the SSID byte. WIDE1 with SSID 1 as the last address ends in 0x60 | 0x02 | 0x01 =
// 0x63; the low bit tells the decoder that no further address follows.
void address(std::string& out, const std::string& call, int ssid, bool last) {
  for (size_t i = 0; i < 6; ++i) out.push_back(char((i < call.size() ? call[i] : ' ') << 1));
  out.push_back(char(0x60 | (ssid << 1) | (last ? 1 : 0)));
}

// An AX.25 UI frame from source to destination via one digipeater, in a KISS data frame of
// `port`, escaped.
std::string kissFrame(const std::string& source, const std::string& info, int port = 0,
                      int type = 0) {
  std::string raw;
  // The command byte has the port in its high four bits and the type in the low four, 0 being
  // data. It goes through the escaping below like the rest: port 12 with type 0 gives 0xC0, which
  // would otherwise read as a frame end.
  raw.push_back(char((port << 4) | type));
  // AX.25 sends the destination before the source, the reverse of the text form N0CALL>APRS.
  address(raw, "APRS", 0, false);
  address(raw, source, 0, false);
  address(raw, "WIDE1", 1, true);
  raw += "\x03\xF0";
  raw += info;
  std::string out = "\xC0";
  for (char c : raw) {
    // The cast matters where char is signed: there a plain c is negative and would not equal 0xC0.
    if (uint8_t(c) == 0xC0) out += "\xDB\xDC";
    else if (uint8_t(c) == 0xDB) out += "\xDB\xDD";
    else out.push_back(c);
  }
  return out + "\xC0";
}

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class KissReaderTest : public ::testing::Test {
 protected:
  std::unique_ptr<QelKissWaypointReader> makeReader() {
    return std::make_unique<QelKissWaypointReader>(
        [this](const QelAprsPacket& p) { events.push_back("packet " + text(p.line.value())); },
        [this](const std::vector<uint8_t>& bytes) { events.push_back("invalid " + text(bytes)); },
        source, clock,
        std::make_shared<QelMainThreadHandoff>(QelMainThreadHandoff::kDefaultBound, callbacks));
  }

  // Gives the events of these chunks alone. The callbacks run after the last chunk has been fed,
  // so the list also shows the order in which the handoff kept them.
  std::vector<std::string> run(const std::vector<std::string>& chunks) {
    events.clear();
    for (const auto& chunk : chunks) source->feed(chunk);
    callbacks->runAll();
    return events;
  }

  std::shared_ptr<QelFakeDataReader> source = std::make_shared<QelFakeDataReader>();
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(kNow);
  std::shared_ptr<QelManualExecutor> callbacks = std::make_shared<QelManualExecutor>();
  std::vector<std::string> events;
};

// Holds a raw FEND and FESC, so the frame contains both escape pairs and some cuts fall inside
// them.
const std::string kPosition = "!4903.50N/07201.75W-Test \xC0\xDB end";
const std::string kLine = "N0CALL>APRS,WIDE1-1:" + kPosition;

TEST_F(KissReaderTest, AFrameSplitAnywhereDecodesAsWhole) {
  auto reader = makeReader();
  reader->start();
  const std::string frame = kissFrame("N0CALL", kPosition);
  const std::vector<std::string> whole = {"packet " + kLine};
  ASSERT_EQ(run({frame}), whole);
  // Every cut, so also each one between FESC and its second byte.
  for (size_t cut = 1; cut < frame.size(); ++cut)
    EXPECT_EQ(run({frame.substr(0, cut), frame.substr(cut)}), whole) << cut;
  // The extreme case: each byte arrives as a chunk of its own.
  std::vector<std::string> bytes;
  for (char c : frame) bytes.emplace_back(1, c);
  EXPECT_EQ(run(bytes), whole);
  reader->stop();
}

TEST_F(KissReaderTest, FramesPortsAndWhatIsInvalid) {
  auto reader = makeReader();
  reader->start();
  // Type 1 makes this something other than a data frame. None of its bytes needs escaping, so the
  // slice without its two FENDs is what the reader must report.
  const std::string notData = kissFrame("N0CALL", ">status", 0, 1);
  // The doubled FEND yields no event, and port 1 decodes like port 0. The last frame has a data
  // command byte but is too short for AX.25; its explicit length of 5 is needed because of the NUL
  // inside.
  EXPECT_EQ(run({"half frame" + kissFrame("N1ONE", ">one") + "\xC0\xC0" +
                 kissFrame("N2TWO", ">two", 1) + notData + std::string("\xC0\x00\x01\x02\xC0", 5)}),
            (std::vector<std::string>{
                "invalid half frame", "packet N1ONE>APRS,WIDE1-1:>one",
                "packet N2TWO>APRS,WIDE1-1:>two", "invalid " + notData.substr(1, notData.size() - 2),
                std::string("invalid \x00\x01\x02", 11)}));
  // FESC before any other byte keeps both.
  std::string fescOther = kissFrame("N4YY", ">b");
  // Drops the closing FEND so that the frame is still open for the bytes added next.
  fescOther.pop_back();
  EXPECT_EQ(run({fescOther + "\xDB\x41\xC0"}),
            (std::vector<std::string>{"packet N4YY>APRS,WIDE1-1:>b\xDB\x41"}));
  reader->stop();
}

TEST_F(KissReaderTest, AnEndlessFrameIsCutAtTheBoundAndTheStreamResynchronises) {
  auto reader = makeReader();
  reader->start();
  // Exactly the bound after the FEND is not yet cut; the next chunk crosses it and is reported
  // with the frame, hence the "yy" in the first event.
  const std::string endless = "\xC0" + std::string(QelKissFrameCutter::kMaxUnfinishedBytes, 'x');
  const auto result = run({endless, "yy", "zz" + kissFrame("N1ONE", ">one")});
  ASSERT_EQ(result.size(), 3u);
  // The bound reports the frame once; what follows up to the next FEND is outside any frame.
  EXPECT_EQ(result[0], "invalid " + std::string(QelKissFrameCutter::kMaxUnfinishedBytes, 'x') + "yy");
  EXPECT_EQ(result[1], "invalid zz");
  EXPECT_EQ(result[2], "packet N1ONE>APRS,WIDE1-1:>one");
  reader->stop();
}

TEST_F(KissReaderTest, AFrameUnfinishedAtStopDoesNotReappear) {
  auto reader = makeReader();
  reader->start();
  reader->start();
  EXPECT_EQ(source->starts, 1);
  const std::string frame = kissFrame("N1ONE", ">one");
  // Leaves the opening FEND and nine bytes pending when the reader stops.
  run({frame.substr(0, 10)});
  reader->stop();
  reader->start();
  // A fresh stream: a chunk without FEND is dropped whole, and the rest of the old frame is
  // outside any frame.
  EXPECT_EQ(run({"no fend", frame.substr(10), frame}),
            (std::vector<std::string>{"invalid no fend", "invalid " + frame.substr(10, frame.size() - 11),
                                      "packet N1ONE>APRS,WIDE1-1:>one"}));
  reader->stop();
}

TEST(KissReaderEndToEnd, FramesOverTcpInRandomChunksReachTheMainThreadInOrder) {
  qelEnsureTestApplication();
  std::string stream;
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    const std::string call = "N" + std::to_string(i);
    const std::string info = "!4903.50N/07201.75W-#" + std::to_string(i) + "\xC0\xDB";
    // Cycling through all 16 ports includes port 12, whose command byte must be escaped.
    stream += kissFrame(call, info, i % 16);
    expected.push_back(call + ">APRS,WIDE1-1:" + info);
  }
  QelLoopbackTcpServer server;
  std::vector<std::string> lines;
  bool offMainThread = false;
  auto tcp = std::make_shared<QelTcpReader>("127.0.0.1", server.port());
  QelKissWaypointReader reader(
      [&](const QelAprsPacket& p) {
        offMainThread |= !qelIsMainThread();
        lines.push_back(text(p.line.value()));
      },
      nullptr, tcp);
  reader.start();
  // Sending waits for the accepted connection, so that sendToAll has a receiver from the first
  // byte.
  ASSERT_TRUE(qelRunEventsUntil([&] { return server.acceptedCount() > 0; }));
  std::mt19937 random(7);
  for (size_t at = 0; at < stream.size();) {
    // Chunks of 1 to 40 bytes, the last one clipped to what is left; the fixed seed repeats the
    // same sizes.
    const size_t size = std::min<size_t>(stream.size() - at, 1 + random() % 40);
    server.sendToAll(stream.substr(at, size));
    at += size;
  }
  ASSERT_TRUE(qelRunEventsUntil([&] { return lines.size() >= expected.size(); }));
  reader.stop();
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(offMainThread);
}

}  // namespace kiss_reader_test

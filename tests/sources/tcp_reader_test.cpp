// The TCP reader over real sockets on 127.0.0.1: states and back-off, the fallback port, the
// greeting and send(), stop(), flow control through a lagging main thread; the connection watch with
// an injected clock.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "sources/connection_watch.h"
#include "sources/line_reader.h"
#include "sources/main_thread_handoff.h"
#include "sources/tcp_reader.h"
#include "tests/support/loopback_tcp_server.h"

// Readable states in failure messages.
void PrintTo(const QelTcpReader::State& state, std::ostream* out) { *out << state.description(); }

namespace tcp_reader_test {

using State = QelTcpReader::State;
using Kind = State::Kind;
using namespace std::chrono_literals;

// What a reader reports, collected from its thread.
class Recorder {
 public:
  // The returned handler keeps a pointer to this recorder and runs on the reader's thread, so the
  // recorder must outlive the reader. The tests declare it first, which destroys it last.
  QelTcpReader::StateHandler stateHandler() {
    return [this](const State& state) {
      std::lock_guard lock(mutex_);
      states_.push_back(state);
    };
  }
  // Chunks are joined without a mark between them, since TCP does not keep the sender's
  // boundaries; checks on data() therefore see only the byte stream.
  QelDataReader::DataHandler dataHandler() {
    return [this](std::string_view chunk) {
      std::lock_guard lock(mutex_);
      data_ += chunk;
    };
  }
  // Returns a copy made under the lock, so a test can walk through it while the reader's thread
  // goes on adding states.
  std::vector<State> states() const {
    std::lock_guard lock(mutex_);
    return states_;
  }
  std::string data() const {
    std::lock_guard lock(mutex_);
    return data_;
  }
  // Takes the lock only through states(). Locking here as well would deadlock, because std::mutex
  // is not recursive.
  int count(Kind kind) const {
    int n = 0;
    for (const State& state : states())
      if (state.kind == kind) ++n;
    return n;
  }
  // Counts since the recorder was made, not from the call: a state already reported satisfies it
  // at once, and waiting for a second connection needs `times` = 2.
  bool waitFor(Kind kind, int times = 1) {
    return qelRunEventsUntil([&] { return count(kind) >= times; });
  }

 private:
  mutable std::mutex mutex_;
  std::vector<State> states_;
  std::string data_;
};

// Joins the states into one line for SCOPED_TRACE, so that a failed check on one index shows the
// whole sequence.
std::string describe(const std::vector<State>& states) {
  std::string text;
  for (const State& state : states) text += state.description() + "; ";
  return text;
}

// Waits in tests are shortened a thousandfold; the reported seconds are the real ones.
constexpr double kFastRetries = 0.001;

// Attempts 0 and 1 both wait 0.5 s, then the pause doubles up to the limit: attempt 5 gives 8,
// attempt 6 would give 16 and is held at 10. Attempt 1000 checks that a large count stays at the
// limit too.
TEST(TcpReader, BackoffGrowsToTenSeconds) {
  const std::vector<std::pair<int64_t, double>> table = {
      {0, 0.5}, {1, 0.5}, {2, 1}, {3, 2}, {4, 4}, {5, 8}, {6, 10}, {7, 10}, {1000, 10}};
  for (const auto& [attempt, delay] : table) EXPECT_EQ(QelTcpReader::backoffDelay(attempt), delay);
}

TEST(TcpReader, RefusedConnectionsAreRetriedWithGrowingPauses) {
  QelLoopbackTcpServer server;
  server.refuse();
  Recorder recorder;
  QelTcpReader reader("127.0.0.1", server.port(), std::nullopt, {}, recorder.stateHandler());
  reader.setRetryDelayScale(kFastRetries);
  reader.start();
  ASSERT_TRUE(recorder.waitFor(Kind::waitingToRetry, 7));
  reader.stop();

  const std::vector<State> states = recorder.states();
  SCOPED_TRACE(describe(states));
  // One idle, three states for each of the seven attempts and the final closed make 23. More are
  // allowed, as the reader may begin another attempt before stop() takes hold.
  ASSERT_GE(states.size(), 2u + 3 * 7);
  EXPECT_EQ(states[0], State::idle());
  const double delays[] = {0.5, 1, 2, 4, 8, 10, 10};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(states[size_t(1 + 3 * i)], State::connecting());
    EXPECT_EQ(states[size_t(2 + 3 * i)].kind, Kind::failed);
    EXPECT_FALSE(states[size_t(2 + 3 * i)].message.empty());
    // Attempt i fills the indices 1 + 3i to 3 + 3i: for i = 5, index 18 must be a wait of 10 s
    // with attempt number 6. The seconds are the unscaled ones, although the real pause is a
    // thousandth of that.
    EXPECT_EQ(states[size_t(3 + 3 * i)], State::waitingToRetry(delays[i], i + 1));
  }
  EXPECT_EQ(states.back(), State::closed());
  EXPECT_THROW(reader.send("x"), QelTcpReader::SendError);
}

TEST(TcpReader, PeerClosingAfterDataIsNoFailureAndIsRetriedSoon) {
  QelLoopbackTcpServer server;
  server.setScript("hello\nworld\n");
  server.setDropAfterScript(true);
  Recorder recorder;
  QelTcpReader reader("127.0.0.1", server.port(), std::nullopt, {}, recorder.stateHandler());
  reader.setRetryDelayScale(kFastRetries);
  reader.setOnData(recorder.dataHandler());
  reader.start();
  // A second accept means that the reader has been through one whole round: connected, dropped,
  // waited and connecting again.
  ASSERT_TRUE(server.waitForAccepted(2));
  reader.stop();

  const std::vector<State> states = recorder.states();
  SCOPED_TRACE(describe(states));
  ASSERT_GE(states.size(), 5u);
  EXPECT_EQ(states[0], State::idle());
  EXPECT_EQ(states[1], State::connecting());
  EXPECT_EQ(states[2], State::connected());
  EXPECT_EQ(states[3], State::waitingToRetry(0.5, 0));
  EXPECT_EQ(states[4], State::connecting());
  EXPECT_EQ(recorder.count(Kind::failed), 0);
  // Only the first 12 bytes, one copy of the script, are compared, because the second connection
  // may have delivered its own copy before stop().
  EXPECT_EQ(recorder.data().substr(0, 12), "hello\nworld\n");
  EXPECT_EQ(states.back(), State::closed());
}

// A line cut off by a closed connection must not run on into the next connection's bytes: the
// reader says where each connection's stream ended, after its last chunk; attempts that never
// connected end nothing.
TEST(TcpReader, EachConnectionsStreamEndsAfterItsLastChunk) {
  QelLoopbackTcpServer server;
  server.setScript("one\ntw");
  server.setDropAfterScript(true);
  Recorder recorder;
  QelTcpReader reader("127.0.0.1", server.port(), std::nullopt, {}, recorder.stateHandler());
  reader.setRetryDelayScale(kFastRetries);
  std::mutex mutex;
  std::string stream;
  // Chunks and end marks go into the same string, which makes their order visible.
  reader.setOnData([&](std::string_view chunk) {
    std::lock_guard lock(mutex);
    stream += chunk;
  });
  reader.setOnStreamEnd([&] {
    std::lock_guard lock(mutex);
    stream += '|';
  });
  reader.start();
  ASSERT_TRUE(server.waitForAccepted(2));
  // From here on new attempts fail. They must add no third '|' to the stream, since they never had
  // a connection to end.
  server.refuse();
  ASSERT_TRUE(recorder.waitFor(Kind::failed));
  reader.stop();
  // Read without the mutex, which relies on no handler running any more once stop() has returned.
  EXPECT_EQ(stream, "one\ntw|one\ntw|");
}

TEST(TcpReader, KeepsTryingUntilTheServerIsBackAndThenCountsAttemptsAfresh) {
  QelLoopbackTcpServer server;
  // Noted before the server refuses, because it must later listen on the very port the reader
  // keeps trying.
  const uint16_t port = server.port();
  server.refuse();
  Recorder recorder;
  QelTcpReader reader("127.0.0.1", port, std::nullopt, {}, recorder.stateHandler());
  reader.setRetryDelayScale(kFastRetries);
  reader.start();
  ASSERT_TRUE(recorder.waitFor(Kind::failed, 3));
  ASSERT_TRUE(server.listen(port));
  ASSERT_TRUE(recorder.waitFor(Kind::connected));
  // The kernel can complete a connection before the server accepts it, so the reader's connected
  // state is not enough: abortAll() needs an accepted connection to break.
  ASSERT_TRUE(server.waitForAccepted(1));
  server.abortAll();
  ASSERT_TRUE(server.waitForAccepted(2)) << describe(recorder.states());
  reader.stop();

  const std::vector<State> states = recorder.states();
  SCOPED_TRACE(describe(states));
  // The search needs no bound, as waitFor() above has already seen a connected state.
  size_t connected = 0;
  while (states[connected].kind != Kind::connected) ++connected;
  ASSERT_LT(connected + 2, states.size());
  EXPECT_EQ(states[connected - 2].kind, Kind::waitingToRetry);
  // Two places before connected stands the last wait, after at least three failures. The wait
  // after the broken connection is back at attempt 0 and 0.5 s.
  EXPECT_GE(states[connected - 2].attempt, 3);
  EXPECT_EQ(states[connected + 1], State::waitingToRetry(0.5, 0));
  EXPECT_EQ(states[connected + 2], State::connecting());
}

TEST(TcpReader, FailedAttemptsAlternateWithTheFallbackPortAndAWorkingOneReturnsToThePort) {
  QelLoopbackTcpServer primary;
  primary.refuse();
  QelLoopbackTcpServer fallback;
  // With no script set, the fallback server drops each connection without sending anything, which
  // sends the reader into its next attempt.
  fallback.setDropAfterScript(true);
  Recorder recorder;
  QelTcpReader reader("127.0.0.1", primary.port(), fallback.port(), {}, recorder.stateHandler());
  reader.setRetryDelayScale(kFastRetries);
  reader.start();
  // The expected list ends with the second connection. A third accept can only come after the
  // reader has left that one, so all twelve states are recorded by then.
  ASSERT_TRUE(fallback.waitForAccepted(3));
  reader.stop();

  // P fails, F works, the next attempt goes to P again and fails, then F ...
  const std::vector<State> states = recorder.states();
  SCOPED_TRACE(describe(states));
  const std::vector<Kind> expected = {
      Kind::idle,       Kind::connecting, Kind::failed,     Kind::waitingToRetry,
      Kind::connecting, Kind::connected,  Kind::waitingToRetry, Kind::connecting,
      Kind::failed,     Kind::waitingToRetry, Kind::connecting, Kind::connected};
  ASSERT_GE(states.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(states[i].kind, expected[i]) << i;
  // The failure on the port counts as attempt 1; the connection through the fallback port sets the
  // count back to 0. Both wait 0.5 s, so only the attempt number tells them apart.
  EXPECT_EQ(states[3], State::waitingToRetry(0.5, 1));
  EXPECT_EQ(states[6], State::waitingToRetry(0.5, 0));

  // Without a fallback port every attempt goes to the port.
  QelLoopbackTcpServer unused;
  Recorder alone;
  QelTcpReader single("127.0.0.1", primary.port(), std::nullopt, {}, alone.stateHandler());
  single.setRetryDelayScale(kFastRetries);
  single.start();
  ASSERT_TRUE(alone.waitFor(Kind::failed, 4));
  single.stop();
  EXPECT_EQ(alone.count(Kind::connected), 0);
  EXPECT_EQ(unused.acceptedCount(), 0);
}

TEST(TcpReader, GreetingComesFirstThenSentBytesInOrder) {
  QelLoopbackTcpServer server;
  Recorder recorder;
  QelTcpReader reader(
      "127.0.0.1", server.port(), std::nullopt,
      [] { return std::optional<std::string>("user N0CALL pass -1\r\n"); },
      recorder.stateHandler());
  EXPECT_THROW(reader.send("too early"), QelTcpReader::SendError);
  reader.start();
  ASSERT_TRUE(recorder.waitFor(Kind::connected));
  reader.send("#filter r/1/2/3\r\n");
  reader.send("#second\r\n");
  // The server sees one byte stream, so comparing it whole checks both that the greeting comes
  // first and that the two sends keep their order.
  EXPECT_TRUE(qelRunEventsUntil([&] {
    return server.received(0) == "user N0CALL pass -1\r\n#filter r/1/2/3\r\n#second\r\n";
  })) << server.received(0);

  // The peer's bytes reach the handler; a stopped reader has none and refuses to send.
  reader.setOnData(recorder.dataHandler());
  // The handler is in place before the server sends its first bytes, so none can arrive without
  // one.
  server.sendToAll("# logresp N0CALL unverified\r\n");
  EXPECT_TRUE(qelRunEventsUntil([&] { return !recorder.data().empty(); }));
  reader.stop();
  EXPECT_EQ(recorder.states().back(), State::closed());
  EXPECT_THROW(reader.send("late"), QelTcpReader::SendError);
  server.sendToAll("after stop\n");
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder.data(), "# logresp N0CALL unverified\r\n");
}

TEST(TcpReader, StartTwiceKeepsOneLoopAndARestartAfterStopWorks) {
  QelLoopbackTcpServer server;
  Recorder recorder;
  QelTcpReader reader("127.0.0.1", server.port(), std::nullopt, {}, recorder.stateHandler());
  reader.start();
  reader.start();
  ASSERT_TRUE(recorder.waitFor(Kind::connected));
  reader.send("ping\n");
  // The ping's arrival proves that the server has accepted the connection, so the count below is
  // not read too early.
  ASSERT_TRUE(qelRunEventsUntil([&] { return server.received(0) == "ping\n"; }));
  EXPECT_EQ(server.acceptedCount(), 1);
  // Each loop reports idle as it begins, so a second loop from the second start() would show here
  // as well as in the accepted count.
  EXPECT_EQ(recorder.count(Kind::idle), 1);

  reader.stop();
  EXPECT_EQ(recorder.states().back(), State::closed());
  reader.start();
  ASSERT_TRUE(recorder.waitFor(Kind::connected, 2));
  reader.stop();
  EXPECT_EQ(recorder.states().back(), State::closed());
  EXPECT_EQ(recorder.count(Kind::idle), 2);
}

// How far the attempt gets before stop() is left open; what must hold either way is that closed
// comes last and exactly once.
TEST(TcpReader, StopWhileConnectingEndsWithClosed) {
  Recorder recorder;
  // A name that never resolves quickly is not needed: stopping right after start races the attempt.
  QelLoopbackTcpServer server;
  QelTcpReader reader("127.0.0.1", server.port(), std::nullopt, {}, recorder.stateHandler());
  reader.start();
  reader.stop();
  const std::vector<State> states = recorder.states();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), State::closed());
  EXPECT_EQ(recorder.count(Kind::closed), 1);
}

TEST(TcpReader, ItsOwnCallbacksMaySendAndStop) {
  QelLoopbackTcpServer server;
  server.setScript("question\nignored after stop\n");
  Recorder recorder;
  auto reader = std::make_shared<QelTcpReader>("127.0.0.1", server.port(), std::nullopt,
                                               QelTcpReader::Greeting{}, recorder.stateHandler());
  std::vector<std::string> lines;  // on the reader's thread until it has ended
  // The callback needs the line reader that is being constructed with it. The pointer is set
  // before start(), so it is not null when a line arrives.
  QelLineReader* self = nullptr;
  QelLineReader lineReader(reader, 1000, QelLineBuffer::Decoding::utf8, [&](std::string_view line) {
    lines.emplace_back(line);
    reader->send("answer\n");  // written at once from the reader's own thread
    self->stop();               // returns at once; the thread ends after this callback
  });
  self = &lineReader;
  lineReader.start();
  // stop() called from the callback does not wait for the thread, so the test waits for closed
  // before it looks at `lines`.
  ASSERT_TRUE(recorder.waitFor(Kind::closed));
  EXPECT_TRUE(qelRunEventsUntil([&] { return server.received(0) == "answer\n"; }));
  // The script's second line may well arrive in the same chunk as the first; it must still not be
  // delivered after stop().
  EXPECT_EQ(lines, (std::vector<std::string>{"question"}));
  EXPECT_EQ(recorder.count(Kind::closed), 1);

  // Started again from outside, it connects anew.
  lineReader.start();
  ASSERT_TRUE(recorder.waitFor(Kind::closed, 2));
  EXPECT_EQ(server.acceptedCount(), 2);
  // The new connection sends the script again and its first line stops the reader again, which
  // adds one line to the earlier one.
  EXPECT_EQ(lines.size(), 2u);
}

// A main thread that lags holds the peer back: the hand-over blocks the reader's thread, the
// reader stops reading its socket, and the server's bytes wait on its side. Nothing is lost.
TEST(TcpReader, ALaggingMainThreadHoldsThePeerBackAndLosesNothing) {
  // 64 MiB, well above the 24 MiB allowed below for everything the buffers on the way may take.
  constexpr size_t kTotal = 64u << 20;
  QelLoopbackTcpServer server;
  // Runs posted work only when runAll() is called, which plays the part of a main thread that
  // lags.
  auto mainThread = std::make_shared<QelManualExecutor>();
  auto handoff = std::make_shared<QelMainThreadHandoff>(16, mainThread);
  auto reader = std::make_shared<QelTcpReader>("127.0.0.1", server.port());
  std::string received;  // on the "main thread" only
  std::atomic<size_t> receivedSize{0};
  reader->setOnData([&](std::string_view chunk) {
    // The work runs long after the handler has returned, so it carries its own copy of the bytes;
    // the string_view would no longer be valid.
    handoff->post([&, bytes = std::string(chunk)] {
      received += bytes;
      receivedSize = received.size();
    });
  });
  reader->start();
  ASSERT_TRUE(server.waitForAccepted(1));

  std::string payload(kTotal, 0);
  // Each byte moves on by 15 letters (7919 mod 26), and every 4099 bytes the pattern shifts by one
  // more: byte 4099 is 'w' where the plain pattern has 'v'. Blocks in the wrong order therefore do
  // not pass unnoticed.
  for (size_t i = 0; i < kTotal; ++i) payload[i] = char('a' + (i * 7919 + i / 4099) % 26);
  server.sendTo(0, payload);

  // Let the server push until the kernel's buffers are full and nothing moves any more.
  int64_t unsent = server.unsentBytes(0);
  // Ends after 100 equal readings in a row; a single change sets the count back to 0, so a short
  // pause in the transfer is not taken for a standstill.
  for (int still = 0; still < 100;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int64_t now = server.unsentBytes(0);
    still = now == unsent ? still + 1 : 0;
    unsent = now;
  }
  // The reader took no more than the kernel's buffers and its own bounded ones can hold.
  EXPECT_GT(unsent, int64_t(kTotal) - (24 << 20));
  // Sixteen chunks fit the hand-over, and one more may belong to the post() that is waiting for
  // room.
  EXPECT_LE(handoff->pendingCount(), 17u);

  // The main thread catches up: everything arrives, in order.
  ASSERT_TRUE(qelRunEventsUntil([&] {
    // Must be repeated: each run makes room, which lets the blocked reader go on, read its socket
    // and post more.
    mainThread->runAll();
    return receivedSize.load() == kTotal;
  }, 60000));
  // Compared inside EXPECT_TRUE, so a failure does not print two strings of 64 MiB.
  EXPECT_TRUE(received == payload);

  // Stopping while the reader waits on the hand-over: the hand-over first, and nothing hangs.
  server.sendTo(0, payload.substr(0, 8u << 20));
  // More than 16 pending means that the reader's thread is now held inside post(), the situation
  // the next two lines must get out of.
  ASSERT_TRUE(qelRunEventsUntil([&] { return handoff->pendingCount() > 16; }));
  // Releases the thread held in post(). With reader->stop() first, that call could wait for a
  // thread which nothing lets go, as the main executor is not running.
  handoff->stop();
  reader->stop();
  // Runs what may still be queued while `received`, which that work refers to, exists.
  mainThread->runAll();
}

TEST(TcpReader, KeepAliveIsSetOnTheSocket) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(qelEnableTcpKeepAlive(fd));
  // Starts from -1, so an option that cannot be read fails the comparison instead of passing by
  // chance.
  const auto option = [&](int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    ::getsockopt(fd, level, name, &value, &length);
    return value;
  };
  EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
  // Probes start after 30 s of silence and follow 10 s apart; three without an answer end the
  // connection, so a vanished peer is noticed after about 30 + 3 × 10 = 60 s.
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 30);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 10);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
  ::close(fd);
  EXPECT_FALSE(qelEnableTcpKeepAlive(-1));
}

// The connection watch, driven by an injected clock.
struct WatchFixture {
  // Declared before the watch, which takes the clock in its initializer; members are initialized
  // in the order of declaration.
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
  int cancels = 0;
  // The callback holds this fixture's address, so a copy of the fixture would go on counting in
  // the original.
  QelTcpConnectionWatch watch{clock, 10, [this] { ++cancels; }};
};

TEST(TcpConnectionWatch, ANotViablePathIsGivenTenSecondsFromTheLatestReport) {
  struct Step {
    // Must not decrease within a case, because the clock is advanced by the difference from the
    // step before.
    double at;        // seconds since ready
    const char* what; // "viable", "notViable", "better", "check"
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool ended;
  };
  // The limit itself counts as expired: 9.9 s is still fine, 10 s ends it. With reports at 0 and 5
  // the limit moves from 10 to 15, so the checks at 10 and 14.9 pass. A better path ends the
  // connection only together with a path that is not viable, whichever is reported first.
  const std::vector<Case> cases = {
      {"stays not viable", {{0, "notViable"}, {9.9, "check"}, {10, "check"}}, true},
      {"recovers", {{0, "notViable"}, {5, "viable"}, {10, "check"}, {30, "check"}}, false},
      {"a further report restarts the wait",
       {{0, "notViable"}, {5, "notViable"}, {10, "check"}, {14.9, "check"}}, false},
      {"... and ends it ten seconds after that report",
       {{0, "notViable"}, {5, "notViable"}, {15, "check"}}, true},
      {"a better path ends it at once", {{0, "better"}, {1, "notViable"}}, true},
      {"not viable then a better path", {{0, "notViable"}, {1, "better"}}, true},
      {"a better path alone is no reason", {{0, "better"}, {20, "check"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchFixture f;
    f.watch.markReady();
    QelClock::Duration elapsed{0};
    for (const Step& step : c.steps) {
      // Times such as 9.9 have no exact binary form. Rounding the time since ready, not each
      // difference, keeps errors from adding up: steps at 0, 9.9 and 10 advance the clock by 0,
      // 9.9 and 0.1 s.
      const auto at = std::chrono::round<QelClock::Duration>(std::chrono::duration<double>(step.at));
      f.clock->advance(at - elapsed);
      elapsed = at;
      // A std::string, since == between two const char* would compare addresses, not text.
      const std::string what = step.what;
      if (what == "viable") f.watch.reportViability(true);
      if (what == "notViable") f.watch.reportViability(false);
      if (what == "better") f.watch.reportBetterPath(true);
      if (what == "check") f.watch.checkViability();
    }
    // Exactly one cancel is expected, so a watch that cancelled again for the same loss would fail
    // too.
    EXPECT_EQ(f.cancels, c.ended ? 1 : 0);
    EXPECT_EQ(f.watch.endReason(), c.ended ? std::optional<std::string>(
                                                 QelTcpConnectionWatch::kConnectionLost)
                                           : std::nullopt);
  }
}

TEST(TcpConnectionWatch, ReportsBeforeReadyChangeNothingAndTheFirstReasonStays) {
  WatchFixture f;
  f.watch.reportBetterPath(true);
  f.watch.reportViability(false);
  // Far beyond the ten seconds, so the check that follows would end a watch that was ready.
  f.clock->advance(60s);
  f.watch.checkViability();
  f.watch.end("early");
  EXPECT_EQ(f.cancels, 0);
  EXPECT_FALSE(f.watch.endReason());

  f.watch.markReady();
  f.watch.end("first");
  f.watch.end("second");
  EXPECT_EQ(f.cancels, 1);
  // Also shows that markReady() did not act on the earlier reports, which would have left a
  // different reason in place.
  EXPECT_EQ(f.watch.endReason(), "first");
}

}  // namespace tcp_reader_test

// The world's bounds end to end over a real loopback readsb port: a recorder that cannot keep up
// holds the peer back through the reader's hand-over instead of letting the history's inbox grow,
// and a peer that names a new sender on every line fills the track table only up to its limit.
// What is checked are the sizes that hold memory (inbox items and bytes, hand-over queue, tracks),
// never memory or time themselves.

#include <gtest/gtest.h>

#include <QtCore/QLocale>

#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/world_fixtures.h"
#include "tests/support/history_finish.h"
#include "world/track_table.h"

namespace {

// A readsb line of the aircraft numbered `n`, with `more` members before the position.
std::string aircraftLine(int n, const std::string& more = "") {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%06x", 0x100000 + n);
  return std::string("{\"hex\":\"") + hex + "\"" + more +
         ",\"lat\":50.1,\"lon\":8.6,\"alt_baro\":12000,\"seen_pos\":0.1,\"seen\":0.1}\n";
}

std::string aircraftLines(int from, int count, const std::string& more = "") {
  std::string lines;
  for (int n = from; n < from + count; ++n) lines += aircraftLine(n, more);
  return lines;
}

// Keeps the history's recorder busy (its queue blocked) until released, at the latest when it
// goes, so that a failed check never leaves the history unable to finish.
class BusyRecorder {
 public:
  explicit BusyRecorder(QelHistory& history) {
    history.writeQueue().async([released = released_.get_future().share()] { released.wait(); });
  }
  ~BusyRecorder() { release(); }
  void release() {
    if (done_) return;
    done_ = true;
    released_.set_value();
  }

 private:
  std::promise<void> released_;
  bool done_ = false;
};

class WorldBounds : public ::testing::Test, public QelWorldFixture {
 protected:
  // The status texts group thousands as the user's locale does.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // A world reading one readsb box at `server`, set up and running.
  QelNetworkConfig startReading(QelLoopbackTcpServer& server) {
    makeWorld(/*fakeTcp=*/false);
    auto box = source(QelNetworkConfigType::adsbTcp, "Box", server.port());
    world->setNetworkConfigs({box});
    setUp();
    return box;
  }

  std::shared_ptr<QelReaderCallbacks> callbacksOf(const QelUuid& id) const {
    const auto found = world->readers().find(id);
    return found == world->readers().end() ? nullptr : found->second.callbacks;
  }

  void holdsThePeerBack(size_t itemLimit, size_t byteLimit, int lines, const std::string& more);
};

// A busy recorder holds the peer back instead of letting the inbox grow: while it is busy the
// inbox stays at its limit, the world takes nothing more from the reader, whose hand-over fills
// to its bound and then holds the reader's thread; once the recorder takes the inbox the reader
// goes on, and every line arrives.
void WorldBounds::holdsThePeerBack(size_t itemLimit, size_t byteLimit, int lines, const std::string& more) {
  // The largest report of these lines, record and track copy included.
  constexpr size_t kLargestReport = 256 << 10;
  qelFinishHistory(*history);
  history = makeHistory(/*batchInterval=*/86400, itemLimit, byteLimit);
  QelLoopbackTcpServer readsb;
  auto box = startReading(readsb);
  const auto callbacks = callbacksOf(box.id);
  ASSERT_TRUE(callbacks);
  const auto& handoff = *callbacks->handoff();
  const auto readerIsHeld = [&] {
    return handoff.pendingCount() > handoff.bound() || handoff.pendingBytes() > handoff.byteBound();
  };
  ASSERT_TRUE(readsb.waitForAccepted(1));

  BusyRecorder recorder(*history);
  readsb.sendToAll(aircraftLines(0, lines, more));
  ASSERT_TRUE(qelRunEventsUntil(readerIsHeld, 30000));
  // Let the main thread run a while longer: nothing more may come through.
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();

  const auto& inbox = *history->inbox();
  EXPECT_TRUE(history->isInboxFull());
  EXPECT_FALSE(world->sourceSupervisor().intake()->isOpen());
  EXPECT_LE(inbox.count(), itemLimit);
  EXPECT_LE(inbox.bytes(), byteLimit + kLargestReport);
  EXPECT_TRUE(readerIsHeld());
  EXPECT_LE(world->tracksStorage().size(), inbox.count());  // each new track's report waits there
  EXPECT_LT(world->tracksStorage().size(), size_t(lines));

  recorder.release();
  ASSERT_TRUE(qelRunEventsUntil(
      [&] { return world->tracksStorage().size() == size_t(lines) && !history->isInboxFull(); }, 60000));
  EXPECT_TRUE(world->sourceSupervisor().intake()->isOpen());
  EXPECT_EQ(handoff.pendingCount(), 0u);
}

// Many small lines: the item limit holds.
TEST_F(WorldBounds, ABusyRecorderHoldsAPeerOfManySmallLinesBack) {
  holdsThePeerBack(/*itemLimit=*/200, QelHistoryInbox::kByteLimit, 9000, "");
}

// Lines of 64 KiB, each kept in its aircraft's record: the byte limit holds, and the hand-over's
// own byte bound holds the reader long before its item bound would.
TEST_F(WorldBounds, ABusyRecorderHoldsAPeerOfLargeLinesBack) {
  holdsThePeerBack(QelHistoryInbox::kItemLimit, /*byteLimit=*/size_t(2) << 20, 400,
                   ",\"ownOp\":\"" + std::string(64 << 10, 'x') + "\"");
}

// Quitting while the recorder is busy and the reader held: the reader's build stops (which wakes
// its thread), and the history's last batch waits only for the recorder, never for a reader.
TEST_F(WorldBounds, QuittingWhileTheReaderIsHeldStillFinishes) {
  qelFinishHistory(*history);
  history = makeHistory(/*batchInterval=*/86400, /*inboxItemLimit=*/100);
  QelLoopbackTcpServer readsb;
  auto box = startReading(readsb);
  const auto callbacks = callbacksOf(box.id);
  ASSERT_TRUE(callbacks);
  ASSERT_TRUE(readsb.waitForAccepted(1));
  auto recorder = std::make_shared<BusyRecorder>(*history);
  readsb.sendToAll(aircraftLines(0, 9000));
  ASSERT_TRUE(qelRunEventsUntil([&] { return callbacks->pendingCount() > callbacks->handoff()->bound(); }, 30000));

  // The recorder goes on once the build has let go of what waited in its hand-over.
  std::thread recorderWork([&] {
    while (callbacks->pendingCount() > 0) std::this_thread::yield();
    recorder->release();
  });
  bool done = false;
  world->terminate([&] { done = true; });
  EXPECT_TRUE(qelRunEventsUntil([&] { return done; }, 30000));
  recorderWork.join();
  EXPECT_TRUE(history->isFinished());
  EXPECT_TRUE(world->readers().empty());
}

TEST_F(WorldBounds, APeerNamingANewSenderOnEveryLineFillsTheTracksOnlyToTheLimit) {
  trackLimit = 50;
  QelLoopbackTcpServer readsb;
  auto box = startReading(readsb);
  ASSERT_TRUE(qelRunEventsUntil([&] {
    const auto found = world->sourceStatus().find(box.id);
    return found != world->sourceStatus().end() &&
           found->second.statusCase() == QelSourceStatus::Case::connected;
  }));

  // 50 senders heard twice fill the table; then 1,200 new ones, and one more report of the first:
  // it is tracked, so it still merges.
  readsb.sendToAll(aircraftLines(0, 50));
  readsb.sendToAll(aircraftLines(0, 50));
  readsb.sendToAll(aircraftLines(50, 1200));
  clock->advance(std::chrono::seconds(1));
  readsb.sendToAll(aircraftLine(0, ",\"flight\":\"DLH4AB\""));
  ASSERT_TRUE(qelRunEventsUntil([&] {
    const auto found = world->tracksStorage().find("100000");
    return found != world->tracksStorage().end() && found->second->callsign == "DLH4AB";
  }));
  EXPECT_EQ(world->tracksStorage().size(), 50u);
  EXPECT_EQ(world->trackStore().trackCap().leftOut().at(box.id), 1200);

  // The source stays connected and says, once its note is due, what was left out.
  advance(1);
  const QelSourceStatus capped = world->sourceStatus().at(box.id);
  EXPECT_EQ(capped.statusCase(), QelSourceStatus::Case::connected);
  EXPECT_EQ(capped.text(),
            std::optional<std::string>("Tracking the most Tolvane can hold: 1,200 reports from new senders were left out."));

  // Once the silent tracks are gone, new senders are tracked again and the note goes.
  clock->advance(std::chrono::seconds(120));
  world->expireTracks();
  clock->advance(std::chrono::seconds(3700));
  world->expireTracks();
  EXPECT_EQ(world->tracksStorage().size(), 0u);
  EXPECT_TRUE(world->trackStore().trackCap().leftOut().empty());
  EXPECT_EQ(world->sourceStatus().at(box.id), QelSourceStatus::connected());
  readsb.sendToAll(aircraftLine(2000));
  ASSERT_TRUE(qelRunEventsUntil([&] { return world->tracksStorage().size() == 1; }));
}

// A flood of senders heard once fills the table, but a receiver whose aircraft are heard again
// and again still gets every one of them in: each new sender takes the place of the oldest track
// heard only once, and nothing is left out.
TEST_F(WorldBounds, AFloodOfSendersHeardOnceCannotKeepAReceiversAircraftOut) {
  trackLimit = 50;
  QelLoopbackTcpServer flood, receiver;
  makeWorld(/*fakeTcp=*/false);
  const auto floodBox = source(QelNetworkConfigType::adsbTcp, "Flood", flood.port());
  const auto receiverBox = source(QelNetworkConfigType::adsbTcp, "Receiver", receiver.port());
  world->setNetworkConfigs({floodBox, receiverBox});
  setUp();
  ASSERT_TRUE(flood.waitForAccepted(1));
  ASSERT_TRUE(receiver.waitForAccepted(1));

  const auto tracked = [&](int n) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%06X", 0x100000 + n);
    return world->tracksStorage().count(hex) == 1;
  };
  const auto callsignOf = [&](int n) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%06X", 0x100000 + n);
    const QelTrack* track = qelFindTrack(world->tracksStorage(), hex);
    return track ? track->callsign.value_or("") : std::string();
  };
  // The flood fills the table; the receiver's 20 aircraft get in at once, and the flood's next
  // senders take the places of its own older ones.
  flood.sendToAll(aircraftLines(0, 500));
  ASSERT_TRUE(qelRunEventsUntil([&] { return tracked(499); }));
  receiver.sendToAll(aircraftLines(1000, 20));
  ASSERT_TRUE(qelRunEventsUntil([&] { return tracked(1019); }));
  flood.sendToAll(aircraftLines(500, 30));
  ASSERT_TRUE(qelRunEventsUntil([&] { return tracked(529); }));
  // Heard again, the receiver's aircraft stay through a flood four times the limit.
  clock->advance(std::chrono::seconds(1));
  receiver.sendToAll(aircraftLines(1000, 20, ",\"flight\":\"AGAIN\""));
  ASSERT_TRUE(qelRunEventsUntil([&] { return callsignOf(1019) == "AGAIN"; }));
  flood.sendToAll(aircraftLines(530, 200));
  ASSERT_TRUE(qelRunEventsUntil([&] { return tracked(729); }));
  for (int n = 1000; n < 1020; ++n) EXPECT_TRUE(tracked(n)) << n;
  EXPECT_EQ(world->tracksStorage().size(), 50u);
  EXPECT_TRUE(world->trackStore().trackCap().leftOut().empty());
}

}  // namespace

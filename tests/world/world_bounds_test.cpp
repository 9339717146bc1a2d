// The world's bounds end to end over a real loopback port: a recorder that cannot keep up holds the
// peer back through the reader's hand-over instead of letting the history's inbox grow (readsb
// reports, and what no track shows: the raw lines of an AIS source, the events of a datalink
// source), and a peer that names a new sender on every line fills the track table only up to its
// limit.
// What is checked are the sizes that hold memory (inbox items and bytes, hand-over queue, tracks),
// never memory or time themselves.

#include <gtest/gtest.h>

#include <QtCore/QLocale>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "feeds/datalink/decoders/datalink_decoder.h"
#include "tests/feeds/ais/ais_sentences.h"
#include "tests/support/busy_recorder.h"
#include "tests/support/history_finish.h"
#include "tests/support/history_fixtures.h"
#include "tests/support/world_fixtures.h"
#include "world/track_table.h"

namespace {

using history_fixtures::count;
using history_fixtures::openCheck;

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

class WorldBounds : public ::testing::Test, public QelWorldFixture {
 protected:
  // The status texts group thousands as the user's locale does.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // A world reading one box of `type` at `server`, set up and running.
  QelNetworkConfig startReading(QelLoopbackTcpServer& server,
                                QelNetworkConfigType type = QelNetworkConfigType::adsbTcp) {
    makeWorld(/*fakeTcp=*/false);
    auto box = source(type, "Box", server.port());
    world->setNetworkConfigs({box});
    setUp();
    return box;
  }

  std::shared_ptr<QelReaderCallbacks> callbacksOf(const QelUuid& id) const {
    const auto found = world->sourceSupervisor().readers().find(id);
    return found == world->sourceSupervisor().readers().end() ? nullptr : found->second.callbacks;
  }

  // See below; `whileHeld` adds its checks while the reader is held, `afterRelease` waits for
  // what the peer sent to arrive (it may send more first).
  void holdsThePeerBack(QelNetworkConfigType type, const std::string& flood, size_t itemLimit,
                        size_t byteLimit, const std::function<void()>& whileHeld,
                        const std::function<void(QelLoopbackTcpServer&)>& afterRelease);
  void holdsAReadsbPeerBack(size_t itemLimit, size_t byteLimit, int lines, const std::string& more);
};

// A busy recorder holds the peer back instead of letting the inbox grow: while it is busy the
// inbox stays at its limit, the world takes nothing more from the reader, whose hand-over fills
// to its bound and then holds the reader's thread; once the recorder takes the inbox the reader
// goes on, and every line arrives.
void WorldBounds::holdsThePeerBack(QelNetworkConfigType type, const std::string& flood, size_t itemLimit,
                                   size_t byteLimit, const std::function<void()>& whileHeld,
                                   const std::function<void(QelLoopbackTcpServer&)>& afterRelease) {
  // The largest item of these floods: a report with its record and track copy, or an event with
  // its message.
  constexpr size_t kLargestItem = 256 << 10;
  qelFinishHistory(*history);
  history = makeHistory(/*batchInterval=*/86400, itemLimit, byteLimit);
  QelLoopbackTcpServer peer;
  auto box = startReading(peer, type);
  const auto callbacks = callbacksOf(box.id);
  ASSERT_TRUE(callbacks);
  const auto& handoff = *callbacks->handoff();
  // Held by the closed gate, not by a main thread that merely lags: a lagging main thread can
  // fill the hand-over past its bound before the inbox is full, and then takes some of it.
  const auto readerIsHeld = [&] {
    return !world->sourceSupervisor().intake()->isOpen() && handoff.holdsAPoster();
  };
  ASSERT_TRUE(peer.waitForAccepted(1));

  QelBusyRecorder recorder(*history);
  peer.sendToAll(flood);
  ASSERT_TRUE(qelRunEventsUntil(readerIsHeld, 30000));
  // Let the main thread run a while longer: nothing more may come through.
  const size_t heldCount = handoff.pendingCount();
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();

  const auto& inbox = *history->inbox();
  EXPECT_TRUE(history->isInboxFull());
  EXPECT_LE(inbox.count(), itemLimit);
  EXPECT_LE(inbox.bytes(), byteLimit + kLargestItem);
  EXPECT_TRUE(readerIsHeld());
  EXPECT_EQ(handoff.pendingCount(), heldCount);
  // A held reader waits for the hand-over to fall below half of its bounds.
  EXPECT_TRUE(handoff.pendingCount() >= handoff.bound() / 2 || handoff.pendingBytes() >= handoff.byteBound() / 2);
  whileHeld();

  recorder.release();
  afterRelease(peer);
  EXPECT_TRUE(world->sourceSupervisor().intake()->isOpen());
  EXPECT_TRUE(qelRunEventsUntil([&] { return handoff.pendingCount() == 0; }, 30000));
}

void WorldBounds::holdsAReadsbPeerBack(size_t itemLimit, size_t byteLimit, int lines, const std::string& more) {
  holdsThePeerBack(
      QelNetworkConfigType::adsbTcp, aircraftLines(0, lines, more), itemLimit, byteLimit,
      [&] {
        EXPECT_LE(world->trackStore().tracks().size(), history->inbox()->count());  // each new track's report waits there
        EXPECT_LT(world->trackStore().tracks().size(), size_t(lines));
      },
      [&](QelLoopbackTcpServer&) {
        ASSERT_TRUE(qelRunEventsUntil(
            [&] { return world->trackStore().tracks().size() == size_t(lines) && !history->isInboxFull(); }, 60000));
      });
}

// Many small lines: the item limit holds.
TEST_F(WorldBounds, ABusyRecorderHoldsAPeerOfManySmallLinesBack) {
  holdsAReadsbPeerBack(/*itemLimit=*/200, QelHistoryInbox::kByteLimit, 9000, "");
}

// Lines of 64 KiB, each kept in its aircraft's record: the byte limit holds, and the hand-over's
// own byte bound holds the reader long before its item bound would.
TEST_F(WorldBounds, ABusyRecorderHoldsAPeerOfLargeLinesBack) {
  holdsAReadsbPeerBack(QelHistoryInbox::kItemLimit, /*byteLimit=*/size_t(2) << 20, 400,
                       ",\"ownOp\":\"" + std::string(64 << 10, 'x') + "\"");
}

// First parts of messages whose second part never comes: no report, only raw lines, and they wait
// in the reader's hand-over once the inbox is full. A complete message after them shows that all
// went through; the history then holds every line.
TEST_F(WorldBounds, ABusyRecorderHoldsAnAisPeerOfRawLinesBack) {
  const int lines = 9000;
  std::string flood;
  for (int n = 0; n < lines; ++n)
    flood += ais_test::sentence("55P5TL01VIaAL@7WKO@mBplU@<PDhh000000001S;AJ::4A80?4i@E53", 0, 2, 1,
                                std::to_string(n % 10)) + "\n";
  holdsThePeerBack(QelNetworkConfigType::aisTcp, flood, /*itemLimit=*/200, QelHistoryInbox::kByteLimit, [] {},
                   [&](QelLoopbackTcpServer& peer) {
                     peer.sendToAll("!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24\n");
                     ASSERT_TRUE(qelRunEventsUntil([&] { return !world->trackStore().tracks().empty(); }, 60000));
                     ASSERT_TRUE(qelFinishHistory(*history));
                     EXPECT_EQ(count(*openCheck(history->directory()), "SELECT sum(lines) FROM raw_block"),
                               lines + 1);
                   });
}

// Messages of 12 kB of text: each event counts its message, line and all, so the byte limit holds.
TEST_F(WorldBounds, ABusyRecorderHoldsADatalinkPeerOfLargeMessagesBack) {
  const std::string line =
      R"({"timestamp":1,"mode":"2","label":"H1","block_id":"1","text":")" + std::string(12000, 'a') + "\"}\n";
  ASSERT_LT(line.size(), QelDatalinkDecoder::kLineLimit);
  const int lines = 2000;
  std::string flood;
  for (int n = 0; n < lines; ++n) flood += line;
  holdsThePeerBack(
      QelNetworkConfigType::acarsTcp, flood, QelHistoryInbox::kItemLimit, /*byteLimit=*/size_t(2) << 20, [] {},
      [&](QelLoopbackTcpServer& peer) {
        peer.sendToAll(R"({"vdl2":{"avlc":{"src":{"addr":"ABCDEF","type":"Aircraft"},"acars":{"msg_text":"last"}}}})"
                       "\n");
        ASSERT_TRUE(qelRunEventsUntil([&] { return world->datalinkFeed().store().byAircraft.contains("ABCDEF"); }, 60000));
        ASSERT_TRUE(qelFinishHistory(*history));
        EXPECT_EQ(count(*openCheck(history->directory()), "SELECT count(*) FROM event"), lines + 1);
      });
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
  auto recorder = std::make_shared<QelBusyRecorder>(*history);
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
  EXPECT_TRUE(world->sourceSupervisor().readers().empty());
}

TEST_F(WorldBounds, APeerNamingANewSenderOnEveryLineFillsTheTracksOnlyToTheLimit) {
  trackLimit = 50;
  QelLoopbackTcpServer readsb;
  auto box = startReading(readsb);
  ASSERT_TRUE(qelRunEventsUntil([&] {
    const auto found = world->sourceStatuses().status().find(box.id);
    return found != world->sourceStatuses().status().end() &&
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
    const auto found = world->trackStore().tracks().find("100000");
    return found != world->trackStore().tracks().end() && found->second->callsign == "DLH4AB";
  }));
  EXPECT_EQ(world->trackStore().tracks().size(), 50u);
  EXPECT_EQ(world->trackStore().trackCap().leftOut().at(box.id), 1200);

  // The source stays connected and says, once its note is due, what was left out.
  advance(1);
  const QelSourceStatus capped = world->sourceStatuses().status().at(box.id);
  EXPECT_EQ(capped.statusCase(), QelSourceStatus::Case::connected);
  EXPECT_EQ(capped.text(),
            std::optional<std::string>("Tracking the most Tolvane can hold: 1,200 reports from new senders were left out."));

  // Once the silent tracks are gone, new senders are tracked again and the note goes.
  clock->advance(std::chrono::seconds(120));
  world->upkeep().expireTracks();
  clock->advance(std::chrono::seconds(3700));
  world->upkeep().expireTracks();
  EXPECT_EQ(world->trackStore().tracks().size(), 0u);
  EXPECT_TRUE(world->trackStore().trackCap().leftOut().empty());
  EXPECT_EQ(world->sourceStatuses().status().at(box.id), QelSourceStatus::connected());
  readsb.sendToAll(aircraftLine(2000));
  ASSERT_TRUE(qelRunEventsUntil([&] { return world->trackStore().tracks().size() == 1; }));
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
    return world->trackStore().tracks().count(hex) == 1;
  };
  const auto callsignOf = [&](int n) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%06X", 0x100000 + n);
    const QelTrack* track = qelFindTrack(world->trackStore().tracks(), hex);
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
  EXPECT_EQ(world->trackStore().tracks().size(), 50u);
  EXPECT_TRUE(world->trackStore().trackCap().leftOut().empty());
}

}  // namespace

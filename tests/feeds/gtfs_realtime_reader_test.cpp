// The GTFS-Realtime reader: one chunk is one document, its counts before its waypoints, one text
// for a chunk that does not decode, the static names asked once per document, nothing after stop,
// and a polled document end to end from a loopback HTTP server to the main thread.

#include <gtest/gtest.h>

#include <QtCore/QUrl>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/executor.h"
#include "common/internet_conditions.h"
#include "common/qt/main_queue.h"
#include "feeds/transit/gtfs_realtime_waypoint_reader.h"
#include "sources/counting_reader.h"
#include "sources/http_poll_reader.h"
#include "tests/support/fake_data_reader.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/protobuf_writer.h"
#include "tests/support/qt_application.h"

namespace gtfs_realtime_reader_test {

using W = QelProtobufWriter;
// The test document's header time is ten seconds earlier, so a waypoint's time shows whether it
// came from the document or from the clock.
const QelDate kNow = QelDate::fromUnixSeconds(1'700'000'000);

// A document of three entities: one deleted, one with a trip update only, one live vehicle.
std::string threeEntities() {
  // The numbers passed to the writer are protobuf field numbers of GTFS-Realtime; in the header, 1
  // is the version and 3 the timestamp.
  W head;
  head.bytes(1, "2.0").varint(3, 1'699'999'990);
  W trip;
  trip.bytes(1, "T1").bytes(5, "R1");
  W position;
  position.float32(1, 59.9f).float32(2, 10.7f);
  W vp;
  vp.message(1, trip).message(2, position).message(8, W().bytes(1, "V1"));
  W deleted;
  // The deleted entity carries the same vehicle as the live one. A reader that overlooked the
  // deletion would therefore give two waypoints instead of one.
  deleted.bytes(1, "E0").varint(2, 1).message(4, vp);
  W tripOnly;
  tripOnly.bytes(1, "E1").message(3, W().message(1, trip));
  W live;
  live.bytes(1, "E2").message(4, vp);
  W doc;
  doc.message(1, head).message(2, deleted).message(2, tripOnly).message(2, live);
  return doc.data();
}

class GtfsRealtimeReaderTest : public ::testing::Test {
 protected:
  // Each callback appends to one list of events, so a test can check the order across different
  // callbacks. The names are looked up when asked for, but handoffBound is read here and must be
  // set before this call.
  std::unique_ptr<QelGtfsRealtimeWaypointReader> makeReader() {
    return std::make_unique<QelGtfsRealtimeWaypointReader>(
        source,
        [this] {
          ++namesAsked;
          return names;
        },
        [this](const QelWaypoint& w) {
          waypoints.push_back(w);
          events.push_back("waypoint " + w.sender + " " + w.callsign.value_or("-"));
        },
        [this](const QelGtfsRealtime::FeedHeader& header, int64_t entities, int64_t count, int64_t leftOut) {
          events.push_back("feed " + header.version.value_or("-") + " " + std::to_string(entities) + " " +
                           std::to_string(count) + (leftOut > 0 ? " " + std::to_string(leftOut) + " left out" : ""));
        },
        [this](const std::string& text) { events.push_back(text); }, clock,
        std::make_shared<QelMainThreadHandoff>(handoffBound, callbacks));
  }

  std::shared_ptr<QelFakeDataReader> source = std::make_shared<QelFakeDataReader>();
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(kNow);
  // Work handed over waits here until a test calls runAll, which stands in for the main thread
  // taking its turn.
  std::shared_ptr<QelManualExecutor> callbacks = std::make_shared<QelManualExecutor>();
  std::shared_ptr<const QelGtfsStaticNames> names;
  // Items the hand-over holds before the reader waits for the main thread (here: the test).
  size_t handoffBound = QelMainThreadHandoff::kDefaultBound;
  int namesAsked = 0;
  std::vector<std::string> events;
  std::vector<QelWaypoint> waypoints;
};

TEST_F(GtfsRealtimeReaderTest, DocumentsGiveTheirCountsThenTheirWaypoints) {
  // Gives route R1 the short name 12, which then appears as the callsign. Without static names, as
  // in the later tests, the callsign is R1 itself.
  names = std::make_shared<const QelGtfsStaticNames>(
      "u", kNow, std::nullopt, std::nullopt, QelGtfsStaticNames::Routes{{"R1", {.shortName = "12"}}},
      QelGtfsStaticNames::Trips{}, QelGtfsStaticNames::Agencies{});
  auto reader = makeReader();
  reader->start();
  // A second start must not start the source again.
  reader->start();
  EXPECT_EQ(source->starts, 1);
  source->feed("");
  source->feed(threeEntities());
  // A lone field tag with its value missing, so the document ends too early, just like the empty
  // chunk.
  source->feed("\x08");
  // The chunks have been read, but nothing may reach the callbacks before the executor runs.
  EXPECT_TRUE(events.empty());
  callbacks->runAll();
  EXPECT_EQ(events, (std::vector<std::string>{"Not a GTFS-realtime feed (0 bytes): truncated", "feed 2.0 3 1",
                                              "waypoint V1 12", "Not a GTFS-realtime feed (1 bytes): truncated"}));
  EXPECT_EQ(namesAsked, 1);  // only for the document that decoded
  ASSERT_EQ(waypoints.size(), 1u);
  // This is the header's timestamp, used because the vehicle carries none of its own.
  EXPECT_EQ(waypoints[0].created, QelDate::fromUnixSeconds(1'699'999'990));
  EXPECT_EQ(waypoints[0].transit->entityId, "E2");

  // Handed over but not yet run when the reader stops: dropped; a later start reads again.
  source->feed(threeEntities());
  // The order matters: the document has been handed over but not run. The count of four events
  // below shows that stopping also cancels work already queued.
  reader->stop();
  EXPECT_FALSE(source->hasHandler());
  callbacks->runAll();
  EXPECT_EQ(events.size(), 4u);
  reader->start();
  source->feed(threeEntities());
  callbacks->runAll();
  EXPECT_EQ(events.back(), "waypoint V1 12");
  reader->stop();
}

TEST_F(GtfsRealtimeReaderTest, ADocumentPastTheDecodingBoundIsReportedAndChangesNothing) {
  auto reader = makeReader();
  reader->start();
  // Starts with a valid header, so the refusal comes from what follows it.
  std::string flood = W().message(1, W().bytes(1, "2.0")).data();
  // Each round adds a five-byte entity that holds only the id "1", which makes about five million
  // bytes of well-formed data.
  for (int i = 0; i < 1'000'000; ++i) flood += "\x12\x03\x0a\x01\x31";
  source->feed(flood);
  // A normal document straight afterwards shows that a refused one neither stops the reader nor
  // leaves anything behind.
  source->feed(threeEntities());
  callbacks->runAll();
  EXPECT_EQ(events, (std::vector<std::string>{"Not a GTFS-realtime feed (" + std::to_string(flood.size()) +
                                                  " bytes): tooLarge",
                                              "feed 2.0 3 1", "waypoint V1 R1"}));
  // Names were asked for the second document only; the refused one never got that far.
  EXPECT_EQ(namesAsked, 1);
  reader->stop();
}

// A fleet larger than a source takes: its first vehicles become waypoints, the rest are counted.
TEST_F(GtfsRealtimeReaderTest, AFleetPastTheVehicleLimitIsCutAndCounted) {
  // Taken from the default limits, so the test follows when the limit changes.
  const size_t limit = QelGtfsRealtime::Limits{}.vehicles;
  W doc;
  doc.message(1, W().bytes(1, "2.0"));
  W position;
  position.float32(1, 59.9f).float32(2, 10.7f);
  // Two vehicles more than the limit, which is where the "2 left out" below comes from.
  for (size_t i = 0; i < limit + 2; ++i) {
    W vp;
    vp.message(2, position).message(8, W().bytes(1, "V" + std::to_string(i)));
    doc.message(2, W().bytes(1, "E" + std::to_string(i)).message(4, vp));
  }
  doc.message(2, W().bytes(1, "T").message(3, W()));  // no vehicle: not counted
  // The source is fed on the test's own thread, and runAll comes only after feed returns. If the
  // hand-over filled up in between, feed would wait for a run that can't come. One feed event and
  // limit waypoints fit within twice the limit.
  handoffBound = 2 * limit;  // the whole document waits for the test to run it
  auto reader = makeReader();
  reader->start();
  source->feed(doc.data());
  callbacks->runAll();
  ASSERT_EQ(waypoints.size(), limit);
  // The vehicles are kept in document order: the last one kept is number limit - 1, counting from
  // 0.
  EXPECT_EQ(waypoints.back().transit->entityId, "E" + std::to_string(limit - 1));
  EXPECT_EQ(events.front(), "feed 2.0 " + std::to_string(limit + 2) + " " + std::to_string(limit) + " 2 left out");
  reader->stop();
}

// Keeps the poll state in memory, beginning with a default one. The mutex lets load and save be
// called from different threads, and load returns a copy, so no caller holds a reference into the
// guarded state.
class MemoryPollStore final : public QelPollStateStore {
 public:
  QelPollState load() override {
    std::lock_guard lock(mutex_);
    return state_;
  }
  void save(const QelPollState& state) override {
    std::lock_guard lock(mutex_);
    state_ = state;
  }

 private:
  std::mutex mutex_;
  QelPollState state_;
};

class AlwaysOnline final : public QelNetworkPathProviding {
 public:
  QelNetworkPathSnapshot snapshot() const override { return {}; }
};

TEST(GtfsRealtimeReaderEndToEnd, APolledFeedReachesTheMainThread) {
  // Comes first because the callbacks reach the main thread through the Qt event loop, which needs
  // an application.
  qelEnsureTestApplication();
  QelHttpTestServer server;
  server.enqueue({.status = 200, .headers = {{"Content-Type", "application/x-protobuf"}}, .body = threeEntities()});
  // Once the single queued document is used up, any further poll gets 304 Not Modified. No second
  // document can add events and upset the exact comparison at the end.
  server.setFallback({.status = 304});

  QelHttpPollReader::Setup setup;
  const std::string url = server.url("/vehiclepositions.pb");
  // The address is captured by value, so the request can be built whenever a poll falls due.
  setup.makeRequest = [url] {
    return QelHttpPollReader::Request::ready(QNetworkRequest(QUrl(QString::fromStdString(url))));
  };
  setup.schedule = QelPollSchedule::gtfsRealtime();
  setup.path = std::make_shared<AlwaysOnline>();
  setup.conditions = std::make_shared<QelInternetConditions>();
  setup.store = std::make_shared<MemoryPollStore>();
  auto poll = std::make_shared<QelHttpPollReader>(std::move(setup));
  // Chunks pass from the poll reader through the counting reader to the waypoint reader, as each
  // wraps the one before.
  auto counting = std::make_shared<QelCountingReader>(poll, QelCountingReader::kInterval, nullptr);

  // Declared before the reader, and so destroyed after it, because the callbacks hold references
  // to both variables.
  std::vector<std::string> events;
  bool offMainThread = false;
  QelGtfsRealtimeWaypointReader reader(
      counting, nullptr,
      [&](const QelWaypoint& w) {
        // Or-ing keeps the flag set once any callback has run on the wrong thread, even if later
        // ones run on the right one.
        offMainThread |= !qelIsMainThread();
        events.push_back("waypoint " + w.sender + " " + w.callsign.value_or("-"));
      },
      [&](const QelGtfsRealtime::FeedHeader&, int64_t entities, int64_t count, int64_t) {
        offMainThread |= !qelIsMainThread();
        events.push_back("feed " + std::to_string(entities) + " " + std::to_string(count));
      },
      nullptr);
  reader.start();
  // Runs the event loop until both callbacks have come. Blocking the main thread instead would
  // keep the handed-over work from ever running.
  ASSERT_TRUE(qelRunEventsUntil([&] { return events.size() >= 2; }));
  reader.stop();
  EXPECT_EQ(events, (std::vector<std::string>{"feed 3 1", "waypoint V1 R1"}));
  EXPECT_FALSE(offMainThread);
}

}  // namespace gtfs_realtime_reader_test

// The internet aircraft API reader: one chunk is one document, its summary before its waypoints,
// one text for a chunk that is not a document, nothing after stop, and a polled document end to
// end from a loopback HTTP server.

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
#include "feeds/adsb/adsb_json_waypoint_reader.h"
#include "sources/counting_reader.h"
#include "sources/http_poll_reader.h"
#include "tests/support/fake_data_reader.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"

namespace aircraft_api_reader_test {

// Feeds JSON chunks to the waypoint reader and checks what its document, waypoint and error
// callbacks receive, and in which order. The fixture swaps source, clock and callback executor for
// hand-driven fakes, so a fed chunk shows up in the shared event list only after runAll(). The
// last test runs the reader over a real HTTP poll reader and a local server instead, and pumps the
// Qt event loop until the expected events have arrived.
const QelDate kNow = QelDate::fromUnixSeconds(1700000000);

class AircraftApiReaderTest : public ::testing::Test {
 protected:
  // The three callbacks write to one list, which is what lets a test compare their order with each
  // other. They capture the fixture, so the reader must not outlive it.
  std::unique_ptr<QelAdsbJsonWaypointReader> makeReader() {
    return std::make_unique<QelAdsbJsonWaypointReader>(
        [this](const QelWaypoint& w) {
          waypoints.push_back(w);
          events.push_back("waypoint " + w.sender);
        },
        [this](const QelAdsbJsonWaypointReader::Document& d) {
          documents.push_back(d);
          events.push_back("document " + std::to_string(d.aircraft));
        },
        [this](const std::string& text) { events.push_back(text); }, source, clock, callbacks);
  }

  std::shared_ptr<QelFakeDataReader> source = std::make_shared<QelFakeDataReader>();
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(kNow);
  std::shared_ptr<QelManualExecutor> callbacks = std::make_shared<QelManualExecutor>();
  std::vector<std::string> events;
  std::vector<QelWaypoint> waypoints;
  std::vector<QelAdsbJsonDocument> documents;
};

TEST_F(AircraftApiReaderTest, DocumentsThenTheirWaypoints) {
  auto reader = makeReader();
  reader->start();
  // A second start while running changes nothing: the source is still started once.
  reader->start();
  EXPECT_EQ(source->starts, 1);
  source->feed(R"({"now":1699999999000,"ac":[{"hex":"a1b2c3","seen":2},7,)"
               R"({"hex":"b1b2c3","lat":1,"lon":2,"seen_pos":0.5,"extra_key":1}]})");
  // The clock moves after the chunk arrived but before its callbacks run. The created times below,
  // kNow - 2 and kNow - 0.5, therefore show that ages are counted back from arrival, not from
  // delivery.
  clock->advance(std::chrono::seconds(10));
  source->feed("[]");
  source->feed(R"({"aircraft":[]})");
  EXPECT_TRUE(events.empty());
  callbacks->runAll();
  // The count of 3 includes the bare 7, which yields no waypoint. The chunk that is not a document
  // produces its text in sequence and does not keep the next chunk from being read.
  EXPECT_EQ(events, (std::vector<std::string>{"document 3", "waypoint A1B2C3", "waypoint B1B2C3",
                                              "Not a readsb aircraft document (2 bytes)",
                                              "document 0"}));
  ASSERT_EQ(waypoints.size(), 2u);
  EXPECT_EQ(waypoints[0].created, kNow - 2);
  EXPECT_EQ(waypoints[1].created, kNow - 0.5);
  EXPECT_EQ(waypoints[1].aircraft->format, QelAircraft::Format::readsbApi);
  EXPECT_EQ(waypoints[1].aircraft->received, QelDate::fromUnixSeconds(1699999999));
  EXPECT_EQ(documents[0].time, QelDate::fromUnixSeconds(1699999999));

  // Handed over but not yet run when the reader stops: dropped.
  source->feed(R"({"ac":[{"hex":"c1b2c3"}]})");
  reader->stop();
  // Stopping also detaches the reader from its source, so later chunks have nowhere to go.
  EXPECT_FALSE(source->hasHandler());
  callbacks->runAll();
  EXPECT_EQ(events.size(), 5u);

  // A stopped reader can be started again, and this time the source really is started anew.
  reader->start();
  EXPECT_EQ(source->starts, 2);
  source->feed(R"({"ac":[{"hex":"d1b2c3"}]})");
  callbacks->runAll();
  EXPECT_EQ(events.back(), "waypoint D1B2C3");
  reader->stop();
}

// Keeps the poll state in memory only, so a run begins with a default state and leaves nothing
// behind. The lock allows load and save to come from different threads.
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

TEST(AircraftApiReaderEndToEnd, PolledDocumentReachesTheMainThread) {
  qelEnsureTestApplication();
  QelHttpTestServer server;
  server.enqueue({.status = 200,
                  .headers = {{"Content-Type", "application/json"}},
                  .body = R"({"now":1700000000.5,"total":2,"msg":"No error","ptime":1,)"
                          R"("ac":[{"hex":"a1b2c3","flight":"UAL1 ","alt_baro":35000},)"
                          R"({"hex":"~b1b2c3","type":"tisb_other"}]})"});
  // Later polls get 304 without a body, so no second document can add events and upset the exact
  // comparison below.
  server.setFallback({.status = 304});

  QelHttpPollReader::Setup setup;
  const std::string url = server.url("/v2/point/51.5/-0.1/25");
  setup.makeRequest = [url] {
    return QelHttpPollReader::Request::ready(QNetworkRequest(QUrl(QString::fromStdString(url))));
  };
  setup.schedule = QelPollSchedule::adsbJson();
  setup.path = std::make_shared<AlwaysOnline>();
  setup.conditions = std::make_shared<QelInternetConditions>();
  setup.store = std::make_shared<MemoryPollStore>();
  auto poll = std::make_shared<QelHttpPollReader>(std::move(setup));
  auto counting = std::make_shared<QelCountingReader>(poll, QelCountingReader::kInterval, nullptr);

  std::vector<std::string> events;
  bool offMainThread = false;
  // The callbacks refer to the locals above by reference. Declaring the reader after them means it
  // is destroyed first.
  QelAdsbJsonWaypointReader reader(
      [&](const QelWaypoint& w) {
        offMainThread |= !qelIsMainThread();
        events.push_back("waypoint " + w.sender + " " + w.callsign.value_or("-") + " " +
                         (w.relayed ? "relayed" : "direct"));
      },
      [&](const QelAdsbJsonDocument& d) {
        offMainThread |= !qelIsMainThread();
        events.push_back("document " + std::to_string(d.aircraft) + " " +
                         d.message.value_or("-"));
      },
      nullptr, counting);
  reader.start();
  // Three events are one document and its two waypoints.
  ASSERT_TRUE(qelRunEventsUntil([&] { return events.size() >= 3; }));
  reader.stop();
  // The callsign loses its trailing blank, a missing one prints as "-", and the "~" address of
  // type tisb_other comes out as relayed.
  EXPECT_EQ(events, (std::vector<std::string>{"document 2 No error", "waypoint A1B2C3 UAL1 direct",
                                              "waypoint ~B1B2C3 - relayed"}));
  EXPECT_FALSE(offMainThread);
  // At least one, not exactly one, since the reader may have polled again before it stopped.
  ASSERT_GE(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path(), "/v2/point/51.5/-0.1/25");
}

}  // namespace aircraft_api_reader_test

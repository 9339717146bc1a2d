// The OGN device database's HTTPS transport against a scripted HTTP server on 127.0.0.1, asked
// from a thread of its own as the database's refresh asks it: the answer's status, body and
// Retry-After, a refused connection and a bad URL as failures, a whole download into the database,
// the time-outs, a download cut short and one cancelled at quit against a saved database, and the
// service's host from the settings.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <QtCore/QTemporaryDir>

#include "common/qt/settings.h"
#include "feeds/ogn/ogn_device_fetch.h"
#include "feeds/ogn/ogn_shared_devices.h"
#include "tests/support/http_test_server.h"
#include "tests/support/qt_application.h"

namespace ogn_device_fetch_test {

using Response = QelOgnDeviceDatabase::Response;

Response fetchOffThread(const std::string& url) {
  return std::async(std::launch::async, [url] {
           return qelOgnDeviceFetch({url, {{"Accept", "application/json"}}, 10, false, nullptr});
         }).get();
}

TEST(OgnDeviceFetch, AnswersFailuresAndAWholeDownload) {
  qelEnsureTestApplication();
  QelHttpTestServer server;
  server.enqueue({.status = 200, .body = "[]"});
  server.enqueue({.status = 503, .headers = {{"Retry-After", "120"}}});

  const Response ok = fetchOffThread(server.url("/download/?j=1"));
  EXPECT_EQ(ok.outcome, Response::Outcome::answered);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "[]");
  ASSERT_TRUE(server.waitForRequests(1));
  EXPECT_EQ(server.requests()[0].target, "/download/?j=1");
  EXPECT_EQ(server.requests()[0].header("Accept"), "application/json");

  const Response busy = fetchOffThread(server.url());
  EXPECT_EQ(busy.outcome, Response::Outcome::answered);
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.retryAfter, "120");

  std::string closed;
  {
    QelHttpTestServer gone;
    closed = gone.url();
  }
  const Response refused = fetchOffThread(closed);
  EXPECT_EQ(refused.outcome, Response::Outcome::failed);
  EXPECT_FALSE(refused.failure.empty());
  EXPECT_EQ(fetchOffThread("not a url at all::").outcome, Response::Outcome::failed);

  server.enqueue({.status = 200, .body = R"([{"device_type":"F","device_id":"DD1234","registration":"D-1234"}])"});
  QelOgnDeviceDatabase devices("", server.url("/download/"), qelOgnDeviceFetch);
  std::async(std::launch::async, [&] { devices.refresh(true, QelDate::fromUnixSeconds(1717243200)); }).get();
  ASSERT_TRUE(devices.isLoaded());
  ASSERT_TRUE(devices.device("F", "DD1234"));
  EXPECT_EQ(devices.device("F", "DD1234")->registration, "D-1234");
}

// A reader that stops aborts a download in flight instead of waiting for its answer.
TEST(OgnDeviceFetch, ACancelledRequestEndsAsCancelled) {
  qelEnsureTestApplication();
  QelHttpTestServer server;
  server.enqueue({.status = 200, .body = "[]", .hold = true});
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  const QelOgnDeviceDatabase::Request request{server.url(), {}, 60, false, cancelled};
  auto answer = std::async(std::launch::async, [request] { return qelOgnDeviceFetch(request); });
  ASSERT_TRUE(server.waitForRequests(1));
  cancelled->store(true);
  EXPECT_EQ(answer.get().outcome, Response::Outcome::cancelled);
  server.releaseHeld();
}

// A database trickled a byte at a time fails once the time-out has passed, though never idle that
// long; one that comes steadily (96 KiB at 64 KiB/s, five times the time-out) is read whole.
TEST(OgnDeviceFetch, ATrickledAnswerTimesOutASteadyOneIsRead) {
  qelEnsureTestApplication();
  QelHttpTestServer server;
  // Ten seconds of bytes, far past the time-out.
  server.enqueue({.status = 200, .streamBytes = 500, .trickleEvery = std::chrono::milliseconds(20)});
  const QelOgnDeviceDatabase::Request request{server.url(), {}, 0.3, false, nullptr};
  const Response response = std::async(std::launch::async, [request] { return qelOgnDeviceFetch(request); }).get();
  EXPECT_EQ(response.outcome, Response::Outcome::failed);
  EXPECT_EQ(response.failure, "Timed out");

  const std::string body(98'304, 'b');
  server.enqueue({.status = 200, .body = body, .trickleEvery = std::chrono::milliseconds(100), .trickleBytes = 6'554});
  const Response steady = std::async(std::launch::async, [request] { return qelOgnDeviceFetch(request); }).get();
  EXPECT_EQ(steady.outcome, Response::Outcome::answered);
  EXPECT_EQ(steady.body.size(), body.size());
  EXPECT_TRUE(steady.body == body);
}

// A database saved by a good download two days before `kLater`, in `folder`; the server is asked
// for it through the real transport, on a thread of the refresh's own.
class SavedDatabase {
 public:
  static constexpr std::string_view kSaved = R"([{"device_type":"F","device_id":"DD1234","registration":"D-1234"}])";
  static inline const QelDate kSavedAt = QelDate::fromUnixSeconds(1717243200);
  static inline const QelDate kLater = kSavedAt + 2 * 86400;

  explicit SavedDatabase(QelHttpTestServer& server) : server_(server) {
    server_.enqueue({.status = 200, .body = std::string(kSaved)});
    QelOgnDeviceDatabase first(folder(), server_.url("/download/"), qelOgnDeviceFetch);
    std::async(std::launch::async, [&] { first.refresh(true, kSavedAt); }).get();
  }

  std::filesystem::path folder() const { return std::filesystem::path(temporary_.path().toStdString()); }
  std::unique_ptr<QelOgnDeviceDatabase> open() const {
    return std::make_unique<QelOgnDeviceDatabase>(folder(), server_.url("/download/"), qelOgnDeviceFetch);
  }
  std::string savedList() const {
    std::ifstream in(folder() / "ddb.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The saved list is in use, alone, as it was saved.
  void expectKept(const QelOgnDeviceDatabase& devices) const {
    EXPECT_TRUE(devices.device("F", "DD1234"));
    EXPECT_FALSE(devices.device("F", "DD0001"));
    EXPECT_EQ(savedList(), kSaved);
    EXPECT_EQ(devices.state().downloaded, kSavedAt);
    EXPECT_EQ(devices.state().count, 1);
    EXPECT_EQ(open()->state().downloaded, kSavedAt);
  }

 private:
  QelHttpTestServer& server_;
  QTemporaryDir temporary_;
};

// The service announces 164,000 bytes, sends the header and three devices, and closes: that is a
// failed download, not a list of three.
TEST(OgnDeviceFetch, ADownloadCutShortKeepsTheSavedDatabase) {
  qelEnsureTestApplication();
  QelHttpTestServer server;
  const SavedDatabase saved(server);
  const QelHttpTestServer::Response cutShort{
      .status = 200,
      .headers = {{"Content-Length", "164000"}},
      .body = "#DEVICE_TYPE,DEVICE_ID,AIRCRAFT_MODEL,REGISTRATION,CN,TRACKED,IDENTIFIED\n"
              "'F','DD0001','Duo','D-0001','','Y','Y'\n"
              "'F','DD0002','Duo','D-0002','','Y','Y'\n"
              "'F','DD0003','Duo','D-0003','','Y','Y'\n"};
  // Qt's HTTP layer may send a GET again on its own when the connection closes early; every
  // attempt it can make is cut short the same way.
  for (int attempt = 0; attempt < 3; ++attempt) server.enqueue(cutShort);
  const auto devices = saved.open();
  std::async(std::launch::async, [&] { devices->refresh(true, SavedDatabase::kLater); }).get();
  ASSERT_GE(server.requestCount(), 2u);
  saved.expectKept(*devices);
  // A failure like any other: named, and the next try an hour away.
  EXPECT_TRUE(devices->state().lastError);
  EXPECT_NE(devices->state().lastError, "Unreadable");
  EXPECT_EQ(devices->state().notBefore, SavedDatabase::kLater + QelOgnDeviceDatabase::kFailureDelay);
}

// The reader stops (the application quits) while the list is half in: nothing is installed,
// nothing recorded, and the next start downloads at once.
TEST(OgnDeviceFetch, ADownloadCancelledAtQuitIsNoFailure) {
  qelEnsureTestApplication();
  QelHttpTestServer server;
  const SavedDatabase saved(server);
  const std::string head = R"({"devices":[{"device_type":"F","device_id":"DD0001"},)";
  // The beginning of the list at once, then more every 100 ms.
  server.enqueue({.status = 200,
                  .headers = {{"Content-Length", "164000"}},
                  .body = head,
                  .streamBytes = 164'000 - head.size(),
                  .trickleEvery = std::chrono::milliseconds(100),
                  .trickleBytes = head.size()});
  const auto devices = saved.open();
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  auto refresh = std::async(std::launch::async, [&] { devices->refresh(true, SavedDatabase::kLater, cancelled); });
  // Some of the list is out (and, as it goes, in the transport's hands) before the reader stops.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.bytesStreamed() < 3 * head.size() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  cancelled->store(true);
  refresh.get();
  saved.expectKept(*devices);
  EXPECT_EQ(devices->state().lastError, std::nullopt);
  EXPECT_EQ(devices->state().notBefore, std::nullopt);
  EXPECT_TRUE(devices->isDownloadDue(SavedDatabase::kLater));
  EXPECT_TRUE(saved.open()->isDownloadDue(SavedDatabase::kLater));
}

// The service's host is a setting: a bare host name, else the default.
TEST(OgnDeviceFetch, TheServiceHostComesFromTheSettings) {
  qelEnsureTestApplication();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QelSettings settings(folder.filePath(QStringLiteral("settings.ini")));
  EXPECT_EQ(qelOgnDeviceDatabaseHost(settings), "ddb.glidernet.org");
  EXPECT_EQ(QelOgnDeviceDatabase::downloadUrl(qelOgnDeviceDatabaseHost(settings)),
            "https://ddb.glidernet.org/download/?j=1&t=1");
  struct Case {
    const char* stored;
    const char* host;
  };
  const Case cases[] = {
      {"ddb.example.org", "ddb.example.org"},
      {" DDB.Example.org ", "ddb.example.org"},
      {"bücher.example", "xn--bcher-kva.example"},
      {"", "ddb.glidernet.org"},
      {"https://ddb.example.org", "ddb.glidernet.org"},
      {"ddb.example.org/download", "ddb.glidernet.org"},
      {"ddb.example.org:8443", "ddb.glidernet.org"},
      {"user@ddb.example.org", "ddb.glidernet.org"},
      {"ddb example", "ddb.glidernet.org"},
  };
  for (const Case& c : cases) {
    settings.setString(QStringLiteral("ognDeviceDatabaseHost"), QString::fromUtf8(c.stored));
    EXPECT_EQ(qelOgnDeviceDatabaseHost(settings), c.host) << c.stored;
  }
}

}  // namespace ogn_device_fetch_test

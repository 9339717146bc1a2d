// The promotion model against a loopback server, with the manual clock: the cache it starts from
// and writes, the ETag it sends, 304 and failures keeping the list, overlapping refreshes sharing
// one request, notifications only on real changes, the hidden own project, and tap reports.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

#include "common/qt/settings.h"
#include "nembrel/network_transport.h"
#include "nembrel/promo_model.h"
#include "tests/nembrel/nembrel_fixtures.h"
#include "tests/support/http_test_server.h"
#include "tests/support/qt_application.h"

namespace {

using namespace std::chrono_literals;
using nembrel_fixtures::json;
using nembrel_fixtures::LogCapture;
using nembrel_fixtures::waitFor;

// Drives PromoModel through a real client and transport against a local HTTP server, checking the
// list it shows, what it stores in settings and what it sends. Answers are queued before the call
// that uses them, and the tests then pump the event loop, since completions arrive on this thread.
// Models made within one test share the fixture's settings file, server and manual clock, so
// building a second model stands for relaunching the app.
constexpr char kKey[] = "Nembrel.otherApps";

// Each character of names becomes one app with that character as its id. T belongs to the client's
// own project, tolvane, and the others to another project, so "ATB" gives three apps of which the
// middle one can be hidden.
std::string appsBody(const std::string& names) {
  std::string apps;
  for (char name : names) {
    if (!apps.empty()) apps += ",";
    const std::string project = name == 'T' ? "tolvane" : "other";
    apps += R"({"id":")" + std::string(1, name) + R"(","project":")" + project + R"(","name":"App )" +
            std::string(1, name) + R"(","shortDescription":"","platforms":["macos"]})";
  }
  return R"({"apps":[)" + apps + "]}";
}

// Runs the test thread's event loop (where the client sends) until the server has seen `count`.
bool waitForRequests(const QelHttpTestServer& server, size_t count) {
  QElapsedTimer timer;
  timer.start();
  // Polls in turns of at most 20 ms instead of blocking, because the client sends from this same
  // loop and a blocked thread would never produce the request.
  while (server.requestCount() < count && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return server.requestCount() >= count;
}

class PromoModelTest : public ::testing::Test {
 protected:
  PromoModelTest() : settings(std::make_unique<QelSettings>(dir.filePath("settings.ini"))) {}

  // Every client gets the fixture's clock pointer, so advancing the clock moves the time for
  // models that already exist as well as for later ones.
  NembrelClient client() const {
    NembrelClient c;
    c.configuration = {"tolvane", QUrl(QString::fromStdString(server.url(""))), "com.vomri.tolvane"};
    c.identity = {"com.vomri.tolvane", "1.2", "1", DistributionChannel("direct"), ClientPlatform::macos};
    c.transport = std::make_shared<NetworkTransport>();
    c.clock = clock;
    return c;
  }
  std::unique_ptr<PromoModel> model(bool hidesThisProject = false) {
    return std::make_unique<PromoModel>(client(), *settings, kKey, hidesThisProject);
  }
  // Loading is checked before the event loop runs, so refresh() has to set it synchronously. Both
  // flags must be off again once the completion has been delivered.
  static void refresh(PromoModel& m) {
    std::optional<bool> done;
    m.refresh([&] { done = true; });
    EXPECT_TRUE(m.isLoading());
    ASSERT_TRUE(waitFor(done));
    EXPECT_FALSE(m.isLoading());
    EXPECT_FALSE(m.isRefreshing());
  }
  // Reads the settings directly, not through a model, so tests can tell what was written from what
  // a model merely holds in memory. Missing bytes and text that is not JSON both give nullopt.
  std::optional<PromoModel::Cache> storedCache() const {
    const auto bytes = settings->bytes(kKey);
    if (!bytes) return std::nullopt;
    const auto parsed = QelJsonValue::parse(bytes->toStdString());
    return parsed ? PromoModel::Cache::fromJson(*parsed) : std::nullopt;
  }
  static std::vector<QString> ids(const std::vector<PromotedApp>& apps) {
    std::vector<QString> out;
    for (const auto& app : apps) out.push_back(app.id);
    return out;
  }

  // Declared first because members are built in declaration order: the Qt application then exists
  // before the directory, settings and server. The comma expression makes the call and stores
  // true.
  bool application = (qelEnsureTestApplication(), true);
  QTemporaryDir dir;
  // Must stay after dir, since the constructor takes the file path from it.
  std::unique_ptr<QelSettings> settings;
  QelHttpTestServer server;
  // Expected times in the tests are offsets from this start: after 60 seconds a confirmed list is
  // dated 1060.
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(QelDate{1000});
};

TEST_F(PromoModelTest, ListsAreCachedAndConfirmedWithTheirETag) {
  auto promo = model();
  EXPECT_TRUE(promo->apps().empty());
  EXPECT_EQ(promo->loadedAt(), std::nullopt);

  server.enqueue({.status = 200, .headers = {{"ETag", "\"v1\""}}, .body = appsBody("AB")});
  refresh(*promo);
  EXPECT_EQ(ids(promo->apps()), (std::vector<QString>{"A", "B"}));
  EXPECT_EQ(promo->etag(), "\"v1\"");
  EXPECT_EQ(promo->loadedAt(), QelDate{1000});
  // Nothing was cached at the start, so there was no ETag to send.
  EXPECT_EQ(server.requests().back().header("If-None-Match"), std::nullopt);
  ASSERT_TRUE(storedCache());
  EXPECT_EQ(*storedCache(), (PromoModel::Cache{"\"v1\"", promo->apps(), QelDate{1000}}));

  // The next launch starts from the cache, and asks with its ETag; a 304 only confirms the list.
  clock->advance(60s);
  auto relaunched = model();
  EXPECT_EQ(relaunched->apps(), promo->apps());
  EXPECT_EQ(relaunched->loadedAt(), QelDate{1000});
  int appsChanged = 0;
  // Connected after construction, so the count covers refreshes only and not the loading of the
  // cache.
  QObject::connect(relaunched.get(), &PromoModel::appsChanged, [&] { ++appsChanged; });
  server.enqueue({.status = 304});
  {
    // A new capture clears earlier lines, so the last message is sure to come from this refresh.
    LogCapture capture;
    refresh(*relaunched);
    EXPECT_EQ(LogCapture::messages().back(), "Our Apps unchanged");
  }
  EXPECT_EQ(server.requests().back().header("If-None-Match"), "\"v1\"");
  // The confirmation moves only the time held in memory, from 1000 to 1060.
  EXPECT_EQ(relaunched->loadedAt(), QelDate{1060});
  EXPECT_EQ(relaunched->etag(), "\"v1\"");
  EXPECT_EQ(appsChanged, 0);
  EXPECT_EQ(storedCache()->loadedAt, QelDate{1000});  // the cache is not rewritten

  // The same list again notifies nobody of the apps but is stored with its new time; without an
  // ETag the held one is cleared and the next request carries none.
  clock->advance(60s);
  server.enqueue({.status = 200, .body = appsBody("AB")});
  {
    LogCapture capture;
    refresh(*relaunched);
    EXPECT_EQ(LogCapture::messages().back(), "Our Apps loaded: 2");
  }
  EXPECT_EQ(appsChanged, 0);
  EXPECT_EQ(relaunched->etag(), std::nullopt);
  // Two advances of 60 seconds from 1000 give 1120. An equal list is still written, unlike a 304.
  EXPECT_EQ(storedCache()->loadedAt, QelDate{1120});
  EXPECT_EQ(storedCache()->etag, std::nullopt);
  // A missing ETag is left out of the stored JSON altogether, not written as null.
  EXPECT_EQ(settings->bytes(kKey)->indexOf("etag"), -1);
  server.enqueue({.status = 304});
  refresh(*relaunched);
  EXPECT_EQ(server.requests().back().header("If-None-Match"), std::nullopt);
}

TEST_F(PromoModelTest, FailuresKeepTheListUntilAnAnswerClearsThem) {
  server.enqueue({.status = 200, .headers = {{"ETag", "\"v1\""}}, .body = appsBody("A")});
  // This temporary model only fills the cache and is gone at the end of the statement; the model
  // made next has to read its list and ETag back from settings.
  refresh(*model());
  auto promo = model();
  // A refusal, a list that does not read and a network failure all keep the cached list and time.
  for (QelHttpTestServer::Response failure :
       {QelHttpTestServer::Response{.status = 503, .body = "{}"},
        QelHttpTestServer::Response{.status = 200, .body = R"({"apps":[{"id":"A"}]})"},
        QelHttpTestServer::Response{.dropConnection = true}}) {
    // The second failure arrives with status 200, but its record lacks required fields. That fails
    // the whole list, so a partial one never replaces the cached apps.
    server.enqueue(failure);
    LogCapture capture;
    refresh(*promo);
    EXPECT_TRUE(promo->loadFailed());
    EXPECT_EQ(ids(promo->apps()), std::vector<QString>{"A"});
    EXPECT_EQ(promo->loadedAt(), QelDate{1000});
    EXPECT_EQ(promo->etag(), "\"v1\"");
    EXPECT_EQ(LogCapture::messages().back(), "Our Apps unavailable; the cached list stands");
  }
  clock->advance(5s);
  server.enqueue({.status = 304});
  refresh(*promo);
  // A 304 counts as an answer too: it clears the failure left by the loop and moves the time from
  // 1000 to 1005.
  EXPECT_FALSE(promo->loadFailed());
  EXPECT_EQ(promo->loadedAt(), QelDate{1005});
}

TEST_F(PromoModelTest, AnUnreadableCacheIsIgnoredAndOverwritten) {
  for (const char* stored : {"not json", R"({"loadedAt":5})", R"({"apps":[],"loadedAt":"x"})"}) {
    // Three ways to be unreadable: not JSON at all, no apps, and a time that is text. In the last
    // case the valid apps array is not used on its own either.
    settings->setBytes(kKey, stored);
    auto promo = model();
    EXPECT_TRUE(promo->apps().empty()) << stored;
    EXPECT_EQ(promo->loadedAt(), std::nullopt) << stored;
    EXPECT_EQ(promo->etag(), std::nullopt) << stored;
  }
  server.enqueue({.status = 200, .body = appsBody("C")});
  refresh(*model());
  EXPECT_EQ(ids(storedCache()->apps), std::vector<QString>{"C"});
}

TEST_F(PromoModelTest, OverlappingRefreshesShareOneRequest) {
  auto promo = model();
  int loading = 0;
  QObject::connect(promo.get(), &PromoModel::isLoadingChanged, [&] { ++loading; });
  // The held answer keeps the first load open, so the later calls are certain to overlap it.
  server.enqueue({.status = 200, .body = appsBody("A"), .hold = true});
  int done = 0;
  promo->refresh([&] { ++done; });
  promo->refresh([&] { ++done; });
  ASSERT_TRUE(waitForRequests(server, 1));
  EXPECT_EQ(done, 0);
  // The answer can reach the model only when this thread's event loop runs, so the third refresh
  // below still finds the load in progress.
  server.releaseHeld();
  std::optional<bool> finished;
  promo->refresh([&] { finished = true; });  // still the same load
  ASSERT_TRUE(waitFor(finished));
  // By the time the last caller is told, both earlier ones have been told too, once each.
  EXPECT_EQ(done, 2);
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(loading, 2);  // on, then off
}

TEST_F(PromoModelTest, ARefreshOutlivedByItsModelEndsWithoutEffect) {
  auto promo = model();
  server.enqueue({.status = 200, .body = appsBody("A"), .hold = true});
  bool called = false;
  promo->refresh([&] { called = true; });
  ASSERT_TRUE(waitForRequests(server, 1));
  // The model goes away while its request is still open at the server. The late answer must
  // neither run the caller's completion nor write the cache.
  promo.reset();
  server.releaseHeld();
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_FALSE(called);
  EXPECT_FALSE(settings->contains(kKey));
}

TEST_F(PromoModelTest, TheOwnProjectCanBeHidden) {
  server.enqueue({.status = 200, .body = appsBody("ATB")});
  auto hiding = model(true);
  refresh(*hiding);
  EXPECT_EQ(ids(hiding->visibleApps()), (std::vector<QString>{"A", "B"}));
  // Hiding filters only visibleApps(); apps() keeps the full list in the server's order.
  EXPECT_EQ(ids(hiding->apps()), (std::vector<QString>{"A", "T", "B"}));
  // This model starts from what the hiding one stored and still shows T, so the cache holds the
  // unfiltered list.
  EXPECT_EQ(ids(model(false)->visibleApps()), (std::vector<QString>{"A", "T", "B"}));
}

TEST_F(PromoModelTest, TapsAreReportedAndAFailedOneOnlyLogged) {
  auto promo = model();
  // The space in the id shows that it is percent-encoded as one path segment: "app 1" is sent as
  // app%201.
  const PromotedApp app{"app 1", "other", "App", "", {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  server.enqueue({.status = 201, .body = "{}"});
  promo->recordTap(app, OurAppDestination::testFlight);
  ASSERT_TRUE(waitForRequests(server, 1));
  EXPECT_EQ(server.requests()[0].method, "POST");
  EXPECT_EQ(server.requests()[0].target, "/tolvane/v1/apps/app%201/clicks");
  EXPECT_EQ(server.requests()[0].body, R"({"destination":"testflight"})");

  LogCapture capture;
  server.enqueue({.status = 500, .body = "{}"});
  promo->recordTap(app, OurAppDestination::website);
  ASSERT_TRUE(waitForRequests(server, 2));
  bool logged = false;
  QElapsedTimer timer;
  timer.start();
  // recordTap takes no completion, so the log line is the only sign that the failure has been
  // handled, and the test polls for it.
  while (!logged && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (const QString& line : LogCapture::messages())
      if (line == "Our Apps tap not recorded: " + errorSummary(NembrelError::status(500))) logged = true;
  }
  EXPECT_TRUE(logged);
  // A failed tap leaves the list's own state alone: no loading, no failure flag, no apps.
  EXPECT_FALSE(promo->isLoading());
  EXPECT_FALSE(promo->loadFailed());
  EXPECT_TRUE(promo->apps().empty());
}

}  // namespace

// The GTFS static store against a real HTTP server on 127.0.0.1 and a real cache folder: the
// download and its conditional requests, the 304 renewal, the refusals that send nothing, the
// failures that keep what was stored, and the cache files read back by a new store.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "common/clock.h"
#include "feeds/transit/decoders/zip_reader.h"
#include "feeds/transit/gtfs_static_store.h"
#include "tests/support/http_test_server.h"
#include "tests/support/qt_application.h"
#include "tests/support/zip_writer.h"

namespace gtfs_static_store_test {

using Store = QelGtfsStaticStore;
using namespace std::chrono_literals;

class FixedPath final : public QelNetworkPathProviding {
 public:
  explicit FixedPath(QelNetworkPathSnapshot snapshot) : snapshot_(snapshot) {}
  QelNetworkPathSnapshot snapshot() const override { return snapshot_; }

 private:
  QelNetworkPathSnapshot snapshot_;
};

std::string feedZip(const std::string& shortName) {
  QelZipWriter zip;
  zip.add("gtfs/routes.txt", "route_id,route_short_name\nR1," + shortName + "\n");
  zip.add("gtfs/agency.txt", "agency_name\nHarbour Buses\n");
  return zip.finish();
}

class GtfsStaticStoreTest : public ::testing::Test {
 protected:
  GtfsStaticStoreTest() { qelEnsureTestApplication(); }

  std::unique_ptr<Store> makeStore(QelNetworkPathSnapshot path = {}, bool loopbackHttp = true,
                                   int timeoutMs = Store::kTimeoutMs) {
    Store::Options options;
    options.timeoutMs = timeoutMs;
    options.folder = folder.filePath(QStringLiteral("caches/GTFS")).toStdString();
    options.path = std::make_shared<FixedPath>(path);
    options.clock = clock;
    options.allowsLoopbackHttp = loopbackHttp;
    return std::make_unique<Store>(std::move(options));
  }

  // Runs one download to its end.
  static Store::Outcome download(Store& store, const std::string& url, bool allowsExpensive = true) {
    std::promise<Store::Outcome> promise;
    auto future = promise.get_future();
    store.download(url, allowsExpensive, [&](const Store::Outcome& outcome) { promise.set_value(outcome); });
    if (future.wait_for(20s) != std::future_status::ready) ADD_FAILURE() << "no outcome";
    return future.get();
  }

  template <class E>
  static E errorOf(const Store::Outcome& outcome) {
    try {
      if (outcome.error) std::rethrow_exception(outcome.error);
    } catch (const E& error) {
      return error;
    }
    throw std::runtime_error("not the expected error: " + outcome.errorDescription());
  }

  QTemporaryDir folder;
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(QelDate::fromUnixSeconds(1'700'000'000));
  QelHttpTestServer server;
};

TEST_F(GtfsStaticStoreTest, FileNamesAreTheUrlsFnvHash) {
  EXPECT_EQ(Store::fileName(""), "cbf29ce484222325.json");
  EXPECT_EQ(Store::fileName("abc"), "e71fa2190541574b.json");
  auto store = makeStore();
  EXPECT_EQ(*store->filePath("abc"), *store->folder() + "/e71fa2190541574b.json");
  EXPECT_FALSE(Store(Store::Options{.folder = ""}).filePath("abc"));
}

TEST_F(GtfsStaticStoreTest, DownloadsStoreNamesAndAskConditionallyAfterwards) {
  auto store = makeStore();
  const std::string url = server.url("/feed.zip");
  server.enqueue({.status = 200,
                  .headers = {{"ETag", "\"v1\""}, {"last-modified", "Tue, 14 Nov 2023 22:13:20 GMT"}},
                  .body = feedZip("12")});
  const auto first = download(*store, url);
  ASSERT_TRUE(first.names) << first.errorDescription();
  EXPECT_EQ(first.names->routes().at("R1").shortName, "12");
  EXPECT_EQ(first.names->agencies().at(""), "Harbour Buses");
  EXPECT_EQ(first.names->etag, "\"v1\"");
  EXPECT_EQ(first.names->lastModified, "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_EQ(first.names->downloaded, clock->now());
  EXPECT_EQ(store->names(url), first.names);
  EXPECT_EQ(server.requests()[0].header("If-None-Match"), std::nullopt);
  ASSERT_TRUE(QFile::exists(QString::fromStdString(*store->filePath(url))));

  // A 304 renews `downloaded` only, in memory and on disk; the validators went out as stored.
  clock->advance(3600s);
  server.enqueue({.status = 304});
  const auto renewed = download(*store, url);
  ASSERT_TRUE(renewed.names) << renewed.errorDescription();
  EXPECT_EQ(server.requests()[1].header("If-None-Match"), "\"v1\"");
  EXPECT_EQ(server.requests()[1].header("If-Modified-Since"), "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_EQ(renewed.names->downloaded, clock->now());
  EXPECT_EQ(renewed.names->routes(), first.names->routes());
  EXPECT_EQ(renewed.names->etag, "\"v1\"");
  const auto fresh = makeStore()->names(url);  // a new store reads the file
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, *renewed.names);

  // A failed download keeps what was stored.
  server.enqueue({.status = 500});
  EXPECT_EQ(errorOf<QelGtfsStaticError>(download(*store, url)), QelGtfsStaticError::http(500));
  server.enqueue({.status = 200, .body = "not a zip"});
  EXPECT_EQ(errorOf<QelZipReader::ZipError>(download(*store, url)), QelZipReader::ZipError::notAZip());
  QelZipWriter noRoutes;
  noRoutes.add("trips.txt", "trip_id\n");
  server.enqueue({.status = 200, .body = noRoutes.finish()});
  const auto missing = download(*store, url);
  EXPECT_EQ(errorOf<QelGtfsStaticError>(missing), QelGtfsStaticError::missingFile("routes.txt"));
  EXPECT_EQ(missing.errorDescription(), "The static feed has no routes.txt");
  EXPECT_EQ(*makeStore()->names(url), *renewed.names);

  // A full download replaces the validators; absent headers give none.
  server.enqueue({.status = 200, .body = feedZip("13")});
  const auto replaced = download(*store, url);
  ASSERT_TRUE(replaced.names);
  EXPECT_EQ(replaced.names->routes().at("R1").shortName, "13");
  EXPECT_EQ(replaced.names->etag, std::nullopt);
  EXPECT_EQ(store->names(url)->routes().at("R1").shortName, "13");
}

TEST_F(GtfsStaticStoreTest, RefusalsSendNothing) {
  auto store = makeStore();
  server.enqueue({.status = 304});
  EXPECT_EQ(errorOf<QelGtfsStaticError>(download(*store, server.url("/new.zip"))), QelGtfsStaticError::http(304));
  EXPECT_EQ(server.requestCount(), 1u);

  auto httpsOnly = makeStore({}, /*loopbackHttp=*/false);
  for (const std::string& url : {server.url("/feed.zip"), std::string("ftp://example.org/x.zip"),
                                std::string("no scheme"), std::string("")})
    EXPECT_EQ(errorOf<QelUrlError>(download(*httpsOnly, url)).code(), QelUrlError::Code::badURL) << url;
  auto metered = makeStore({.isExpensive = true});
  EXPECT_EQ(errorOf<QelUrlError>(download(*metered, server.url("/feed.zip"), false)).code(),
            QelUrlError::Code::notConnectedToInternet);
  auto lowData = makeStore({.isConstrained = true});
  EXPECT_EQ(errorOf<QelUrlError>(download(*lowData, server.url("/feed.zip"), false)).code(),
            QelUrlError::Code::notConnectedToInternet);
  EXPECT_EQ(server.requestCount(), 1u);

  // A scheme in capitals is https all the same: it goes out (to a port where nobody listens).
  const auto capitals = download(*httpsOnly, "HTTPS://127.0.0.1:1/feed.zip");
  EXPECT_NE(errorOf<QelUrlError>(capitals).code(), QelUrlError::Code::badURL);
}

// An archive that comes steadily is read however long it takes: 96 KiB stored in the ZIP, sent at
// 64 KiB/s (6,554 bytes every 100 ms), about five times the time-out.
TEST_F(GtfsStaticStoreTest, AnArchiveThatComesSteadilyIsReadHoweverLongItTakes) {
  auto store = makeStore({}, true, 300);
  const std::string url = server.url("/feed.zip");
  QelZipWriter zip;
  zip.add("routes.txt", "route_id,route_short_name\nR1,12\n");
  zip.add("shapes.txt", std::string(98'304, 's'), QelZipWriter::Entry{.method = 0});
  server.enqueue({.status = 200, .body = zip.finish(), .trickleEvery = 100ms, .trickleBytes = 6'554});
  const auto outcome = download(*store, url);
  ASSERT_TRUE(outcome.names) << outcome.errorDescription();
  EXPECT_EQ(outcome.names->routes().at("R1").shortName, "12");
}

// An archive trickled a byte at a time is never idle for the time-out, but runs into it all the
// same, and what was stored stays.
TEST_F(GtfsStaticStoreTest, ATrickledArchiveTimesOutAndKeepsWhatWasStored) {
  auto store = makeStore({}, true, 300);
  const std::string url = server.url("/feed.zip");
  server.enqueue({.status = 200, .body = feedZip("12")});
  ASSERT_TRUE(download(*store, url).names);
  server.enqueue({.status = 200,
                  .headers = {{"Content-Length", "500"}},
                  .streamBytes = 500,
                  .trickleEvery = 20ms});
  const auto slow = download(*store, url);
  EXPECT_EQ(errorOf<QelUrlError>(slow).code(), QelUrlError::Code::timedOut);
  EXPECT_EQ(store->names(url)->routes().at("R1").shortName, "12");
}

TEST_F(GtfsStaticStoreTest, UnreadableCacheFilesGiveNothingAndStay) {
  auto store = makeStore();
  const std::string url = "https://example.org/gtfs.zip";
  EXPECT_EQ(store->names(url), nullptr);
  QelGtfsStaticNames names(url, clock->now(), "\"x\"", {}, {{"R1", {}}}, {}, {});
  store->save(std::make_shared<const QelGtfsStaticNames>(names));
  EXPECT_EQ(*makeStore()->names(url), names);

  const QString path = QString::fromStdString(*store->filePath(url));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(R"({"url":"u","routes":{}})");
  file.close();
  EXPECT_EQ(makeStore()->names(url), nullptr);
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(*store->names(url), names);  // the memory cache is not read from disk again
}

}  // namespace gtfs_static_store_test

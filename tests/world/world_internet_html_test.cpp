// Every internet source type against a server that answers with a web page where its feed should
// be (a wrong address): the standard stacks run against real loopback servers, and the source's
// status ends up retrying, never "connected"; a polled feed's status says what its decoder made of
// the page.

#include <gtest/gtest.h>

#include <string>

#include "feeds/ogn/decoders/ogn_device_database.h"
#include "tests/support/http_test_server.h"
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/world_fixtures.h"

namespace world_internet_html_test {

const std::string kPage = "<!DOCTYPE html>\n<html><head><title>Welcome</title></head><body>It works!</body></html>\n";

// The machine's own network path may come and go under a test; this one is always there.
class AlwaysOnline final : public QelNetworkPathProviding {
 public:
  QelNetworkPathSnapshot snapshot() const override { return {}; }
};

class WorldInternetHtml : public ::testing::Test, public QelWorldFixture {
 protected:
  WorldInternetHtml() {
    allowsLoopbackHttp = true;
    networkPath = std::make_shared<AlwaysOnline>();
    // The OGN reader's device database, never fetched from the network here.
    ognDevices = std::make_shared<QelOgnDeviceDatabase>("", "https://ddb.example/", [](const auto&) {
      using Response = QelOgnDeviceDatabase::Response;
      return Response{Response::Outcome::answered, 503, {}, {}, {}};
    });
    makeWorld();
    world->setSetting(QelWorldSettings::Key::internetSourcesEnabled, true);
  }

  // Runs `config` with the standard stack of its feed until its status is retrying (with a text
  // when `withText`).
  QelSourceStatus retryingStatus(const QelNetworkConfig& config, QelInternetFeed feed, bool withText) {
    world->sourceSupervisor().factory().table().internet[feed] = QelReaderFactory::Table::standard().internet.at(feed);
    world->setNetworkConfigs({config});
    world->updateConnections();
    settle();
    EXPECT_TRUE(world->sourceSupervisor().readers().contains(config.id));
    EXPECT_TRUE(qelRunEventsUntil([&] {
      const auto status = world->sourceStatuses().status().find(config.id);
      return status != world->sourceStatuses().status().end() &&
             status->second.statusCase() == QelSourceStatus::Case::retrying &&
             (!withText || status->second.text().has_value());
    })) << qelToString(config.type) << ": " << int(world->sourceStatuses().status().at(config.id).statusCase()) << " "
        << world->sourceStatuses().status().at(config.id).text().value_or("");
    return world->sourceStatuses().status().at(config.id);
  }

  static QelInternetOptions fixedCentre(QelInternetFeed feed) {
    QelInternetOptions options = QelInternetOptions::defaults(feed);
    options.centre = QelInternetOptions::Centre::fixed(52, 5);
    return options;
  }

  QelHttpTestServer web;
};

TEST_F(WorldInternetHtml, PolledFeedsShowTheDecodersText) {
  web.setFallback({.status = 200, .headers = {{"Content-Type", "text/html; charset=utf-8"}}, .body = kPage});
  const std::string size = std::to_string(kPage.size());

  auto aircraft = source(QelNetworkConfigType::adsbJson, "Aircraft API", 443);
  QelInternetOptions api = fixedCentre(QelInternetFeed::adsbJson);
  api.service = std::string(QelInternetOptions::kCustomService);
  api.url = web.url("/v2/point/{lat}/{lon}/{radius}");
  aircraft.internet = api;
  // A custom API's failures name the host asked, not the built-in service the source may be named after.
  EXPECT_EQ(retryingStatus(aircraft, QelInternetFeed::adsbJson, true),
            QelSourceStatus::retrying("127.0.0.1: Not a readsb aircraft document (" + size + " bytes)"));

  auto transit = source(QelNetworkConfigType::gtfsRealtime, "Transit", 443);
  QelInternetOptions feed;
  feed.url = web.url("/vehiclepositions.pb");
  transit.internet = feed;
  const QelSourceStatus status = retryingStatus(transit, QelInternetFeed::gtfsRealtime, true);
  EXPECT_EQ(status.text().value_or("").rfind("Not a GTFS-realtime feed (" + size + " bytes): ", 0), 0u)
      << status.text().value_or("");
  EXPECT_GE(web.requestCount(), 2u);
}

TEST_F(WorldInternetHtml, StreamedFeedsAreNotConnectedToAWebServer) {
  // A web server answers what it cannot read as a request with an error page and hangs up.
  QelLoopbackTcpServer page;
  page.setScript("HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: " +
                std::to_string(kPage.size()) + "\r\nConnection: close\r\n\r\n" + kPage);
  page.setDropAfterScript(true);
  const struct {
    QelNetworkConfigType type;
    QelInternetFeed feed;
  } cases[] = {
      {QelNetworkConfigType::aprsIs, QelInternetFeed::aprsIs},
      {QelNetworkConfigType::ognAprs, QelInternetFeed::ogn},
      {QelNetworkConfigType::aisInternet, QelInternetFeed::aisStream},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(qelToString(c.type)));
    auto config = source(c.type, "Web", page.port());
    config.internet = fixedCentre(c.feed);
    const int accepted = page.acceptedCount();
    // The readers of a stream judge it line by line (an undecodable line is ordinary traffic), so
    // the status gives no reason; it is the hang-up that shows.
    retryingStatus(config, c.feed, false);
    EXPECT_GT(page.acceptedCount(), accepted);
  }
}

}  // namespace world_internet_html_test

// A GTFS-Realtime source in the world: its reader is built (no "can't read" status), its static
// feed is downloaded only when the store's copy is missing or more than a day old, and a document
// puts a named transit vehicle on the map with the source's summary.

#include <gtest/gtest.h>

#include "feeds/transit/gtfs_realtime_waypoint_reader.h"
#include "feeds/transit/gtfs_static_store.h"
#include "tests/support/http_test_server.h"
#include "tests/support/protobuf_writer.h"
#include "tests/support/world_fixtures.h"
#include "tests/support/zip_writer.h"

namespace world_transit_test {

using W = QelProtobufWriter;

class AlwaysOnline final : public QelNetworkPathProviding {
 public:
  QelNetworkPathSnapshot snapshot() const override { return {}; }
};

class WorldTransit : public ::testing::Test, public QelWorldFixture {
 protected:
  WorldTransit() {
    QelGtfsStaticStore::Options options;
    options.folder = folder.filePath(QStringLiteral("GTFS")).toStdString();
    options.path = std::make_shared<AlwaysOnline>();
    options.clock = clock;
    options.allowsLoopbackHttp = true;
    gtfsStaticStore = std::make_shared<QelGtfsStaticStore>(std::move(options));
  }

  QelNetworkConfig transitSource(const std::string& staticPath) {
    auto config = source(QelNetworkConfigType::gtfsRealtime, "Transit " + staticPath, 443);
    QelInternetOptions options;
    options.url = "https://127.0.0.1:1/vehiclepositions.pb";
    options.staticUrl = " " + server.url(staticPath) + "\t";  // trimmed by the reader's factory
    config.internet = options;
    return config;
  }

  // Names of `url` downloaded `age` seconds ago.
  void storeNames(const std::string& url, double age) {
    gtfsStaticStore->save(std::make_shared<const QelGtfsStaticNames>(
        url, clock->now() - age, std::nullopt, std::nullopt, QelGtfsStaticNames::Routes{{"R1", {.shortName = "old"}}},
        QelGtfsStaticNames::Trips{}, QelGtfsStaticNames::Agencies{}));
  }

  QelHttpTestServer server;
};

TEST_F(WorldTransit, AStaleStaticFeedIsFetchedAndNamesTheVehicles) {
  makeWorld();
  // The standard GTFS stack, not the fixture's stand-in.
  world->sourceSupervisor().factory().table().internet[QelInternetFeed::gtfsRealtime] =
      QelReaderFactory::Table::standard().internet.at(QelInternetFeed::gtfsRealtime);
  QelZipWriter zip;
  zip.add("routes.txt", "route_id,route_short_name,route_long_name\nR1,12,Harbour Line\n");
  zip.add("trips.txt", "trip_id,route_id,trip_headsign\nT1,R1,Airport\n");
  zip.add("agency.txt", "agency_name\nHarbour Buses\n");
  server.setHandler([body = zip.finish()](const QelHttpTestServer::Request&) {
    return QelHttpTestServer::Response{.status = 200, .body = body};
  });

  // Exactly a day old is fresh; a second more is not. Downloads run one after another in the
  // order asked, so the first request tells which one asked.
  const auto fresh = transitSource("/fresh.zip");
  const auto stale = transitSource("/stale.zip");
  storeNames(server.url("/fresh.zip"), 86'400);
  storeNames(server.url("/stale.zip"), 86'401);
  world->setNetworkConfigs({fresh, stale});
  world->updateConnections();
  settle();
  ASSERT_TRUE(server.waitForRequests(1));
  EXPECT_EQ(server.requests()[0].path(), "/stale.zip");
  for (const auto* config : {&fresh, &stale}) {
    ASSERT_TRUE(world->sourceSupervisor().readers().contains(config->id));
    EXPECT_NE(world->sourceStatuses().status().at(config->id).statusCase(), QelSourceStatus::Case::unavailable);
  }
  const std::string staleUrl = server.url("/stale.zip");
  ASSERT_TRUE(qelRunEventsUntil([&] { return gtfsStaticStore->names(staleUrl)->downloaded == clock->now(); }));
  ASSERT_EQ(gtfsStaticStore->names(staleUrl)->routes().at("R1").shortName, "12");
  EXPECT_EQ(server.requestCount(), 1u);

  W trip;
  trip.bytes(1, "T1").bytes(5, "R1");
  W vp;
  vp.message(1, trip).message(2, W().float32(1, 59.9f).float32(2, 10.7f)).message(8, W().bytes(1, "bus@7"));
  W doc;
  doc.message(1, W().bytes(1, "2.0")).message(2, W().bytes(1, "E1").message(4, vp));
  auto reader = std::dynamic_pointer_cast<QelGtfsRealtimeWaypointReader>(world->sourceSupervisor().readers().at(stale.id).reader);
  ASSERT_TRUE(reader);
  reader->handleDocument(doc.data());
  settle();

  ASSERT_TRUE(world->trackStore().tracks().contains("bus%40" "7@net"));
  const QelTrack& track = *world->trackStore().tracks().at("bus%40" "7@net");
  EXPECT_EQ(track.callsign, "12");
  EXPECT_EQ(track.source, "transit");
  EXPECT_EQ(track.transit->routeLongName, "Harbour Line");
  EXPECT_EQ(track.transit->headsign, "Airport");
  EXPECT_EQ(track.transit->agencyName, "Harbour Buses");
  EXPECT_EQ(world->sourceStatuses().internetSources().at(stale.id).summary, "1 vehicle");
  advance(1);
  EXPECT_EQ(world->publication().currentTracks()->size(), 1u);
}

}  // namespace world_transit_test

// A GTFS-Realtime source in the world: its reader is built (no "can't read" status), its static
// feed is downloaded only when the store's copy is missing or more than a day old, and a document
// puts a named transit vehicle on the map with the source's summary. Polled over loopback HTTP, a
// vehicle that changes trip or route takes that trip's names, or none, live and in the History.

#include <gtest/gtest.h>

#include "feeds/transit/gtfs_realtime_waypoint_reader.h"
#include "feeds/transit/gtfs_static_store.h"
#include "tests/support/history_finish.h"
#include "tests/support/history_fixtures.h"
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

  // A document with one vehicle, "bus@7", on `route` and `trip`, measured at `reported`.
  static std::string vehicleDocument(const std::string& route, const std::string& trip, QelDate reported) {
    W tripDescriptor;
    tripDescriptor.bytes(1, trip).bytes(5, route);
    W vp;
    vp.message(1, tripDescriptor)
        .message(2, W().float32(1, 59.9f).float32(2, 10.7f))
        .varint(5, uint64_t(reported.unixSeconds()))
        .message(8, W().bytes(1, "bus@7"));
    W doc;
    doc.message(1, W().bytes(1, "2.0")).message(2, W().bytes(1, "E1").message(4, vp));
    return doc.data();
  }

  const QelTrack* track(const std::string& key) const {
    const auto found = world->trackStore().tracks().find(key);
    return found == world->trackStore().tracks().end() ? nullptr : found->second.get();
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

TEST_F(WorldTransit, AVehicleOnAnotherTripOrRouteTakesItsNamesOrNoneLiveAndInTheHistory) {
  allowsLoopbackHttp = true;
  networkPath = std::make_shared<AlwaysOnline>();
  makeWorld();
  world->sourceSupervisor().factory().table().internet[QelInternetFeed::gtfsRealtime] =
      QelReaderFactory::Table::standard().internet.at(QelInternetFeed::gtfsRealtime);
  // Route R1 of agency A with every name, trip T1 with its headsign and short name; trip T2 of R1
  // has neither (a bus still showing the last trip's destination), and route R2 has only a type
  // and no agency, of which there are two.
  QelGtfsStaticNames::Routes routes{
      {"R1", {.agencyId = "A", .shortName = "12", .longName = "Harbour Line", .type = 3, .color = "FF0000",
              .textColor = "FFFFFF"}},
      {"R2", {.type = 3}}};
  QelGtfsStaticNames::Trips trips{{"T1", {.routeId = "R1", .headsign = "Airport", .shortName = "12A"}},
                                  {"T2", {.routeId = "R1"}}};
  const std::string staticUrl = server.url("/static.zip");
  gtfsStaticStore->save(std::make_shared<const QelGtfsStaticNames>(
      staticUrl, clock->now(), std::nullopt, std::nullopt, routes, trips,
      QelGtfsStaticNames::Agencies{{"A", "Harbour Buses"}, {"B", "Hill Buses"}}));

  // The polls that follow one another: T1, then T2, then route R2 on a trip the static feed lacks.
  const std::pair<const char*, const char*> polls[] = {{"R1", "T1"}, {"R1", "T2"}, {"R2", "T3"}};
  for (size_t i = 0; i < std::size(polls); ++i)
    server.enqueue({.status = 200, .body = vehicleDocument(polls[i].first, polls[i].second,
                                                           clock->now() + 30.0 * double(i))});
  auto config = source(QelNetworkConfigType::gtfsRealtime, "Transit", 443);
  QelInternetOptions options;
  options.url = server.url("/vehiclepositions.pb");
  options.staticUrl = staticUrl;
  config.internet = options;
  world->setNetworkConfigs({config});
  setUp();

  const std::string key = "bus%40" "7@net";
  std::vector<QelTransitVehicle> seen;
  for (size_t i = 0; i < std::size(polls); ++i) {
    SCOPED_TRACE(polls[i].second);
    if (i > 0) {
      // The next poll falls due within the poll interval.
      while (server.requestCount() <= i) {
        advance(30);
        qelRunEventsUntil([&] { return server.requestCount() > i; }, 1000);
      }
    }
    ASSERT_TRUE(qelRunEventsUntil([&] {
      const QelTrack* bus = track(key);
      return bus && bus->transit && bus->transit->tripId == polls[i].second;
    }));
    seen.push_back(*track(key)->transit);
  }
  EXPECT_EQ(server.requestCount(), std::size(polls));
  EXPECT_EQ(seen[0].headsign, "Airport");
  EXPECT_EQ(seen[0].tripShortName, "12A");
  EXPECT_EQ(seen[0].agencyName, "Harbour Buses");
  // The same route: its names stay; the trip's are gone with the trip.
  EXPECT_EQ(seen[1].routeShortName, "12");
  EXPECT_EQ(seen[1].routeColor, "FF0000");
  EXPECT_EQ(seen[1].agencyName, "Harbour Buses");
  EXPECT_EQ(seen[1].headsign, std::nullopt);
  EXPECT_EQ(seen[1].tripShortName, std::nullopt);
  // Another route: only what the static feed says of it.
  for (const auto* name : {&seen[2].routeShortName, &seen[2].routeLongName, &seen[2].routeColor,
                           &seen[2].routeTextColor, &seen[2].headsign, &seen[2].tripShortName,
                           &seen[2].agencyName})
    EXPECT_EQ(*name, std::nullopt);
  EXPECT_EQ(seen[2].routeType, 3);
  EXPECT_EQ(track(key)->callsign, "R2");

  // What the History keeps of the sighting: the record as it is live, and no detail left over
  // from an earlier trip.
  bool done = false;
  world->terminate([&] { done = true; });
  ASSERT_TRUE(qelRunEventsUntil([&] { return done; }));
  world.reset();
  qelFinishHistory(*history);
  auto check = history_fixtures::openCheck(folder.filePath(QStringLiteral("History")).toStdString());
  const auto statement = check->prepareUncached(
      "SELECT s.name, s.detail, r.record FROM sighting s JOIN sighting_record r ON r.sighting_id = s.id "
      "JOIN vehicle v ON v.id = s.vehicle_id WHERE v.sender = ?1");
  auto& row = statement->bind(key);
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.optionalText(0), "R2");
  EXPECT_EQ(row.optionalText(1), std::nullopt);
  const std::vector<uint8_t> bytes = row.blob(2).value_or(std::vector<uint8_t>{});
  const QelTrack recorded =
      qelRecordFromJsonText<QelTrack>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(recorded.transit);
  EXPECT_EQ(recorded.transit->tripId, "T3");
  EXPECT_EQ(*recorded.transit, seen[2]);
  EXPECT_FALSE(row.step());  // one sighting: the vehicle kept going
}

}  // namespace world_transit_test

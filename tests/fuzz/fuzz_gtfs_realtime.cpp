// Decodes arbitrary bytes as a GTFS-Realtime document and maps it to waypoints with a small set of
// static names, as the transit reader does. A fault must be a DecodeError; every waypoint must
// have an identity, a time no later than the handling time, a heading within 0...359, integers
// within their stored width and a stored form that reads back to itself. Polled twice, first at a
// time before the document's and then at the document's time, the reader's mapping gives the same
// waypoints as a mapping of its own, but for their ids, and so do they polled after the document
// of the bytes' second half.
// Decoded into a message that held a document before (that second half), it gives what a fresh
// decode gives, and after a fault it holds no entities.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/json_value.h"
#include "feeds/transit/decoders/gtfs_realtime.h"
#include "feeds/transit/decoders/gtfs_realtime_mapping.h"
#include "feeds/transit/decoders/gtfs_realtime_vehicles.h"
#include "tests/fuzz/waypoint_checks.h"

namespace fuzz_gtfs_realtime_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

const QelGtfsStaticNames& names() {
  static const QelGtfsStaticNames names(
      "u", QelDate{}, std::nullopt, std::nullopt,
      QelGtfsStaticNames::Routes{{"R1", {.agencyId = "A", .shortName = "12"}}, {"1", {.shortName = "A"}}},
      QelGtfsStaticNames::Trips{{"T1", {.routeId = "R1", .headsign = "Airport"}}},
      QelGtfsStaticNames::Agencies{{"A", "Harbour Buses"}});
  return names;
}

// The bytes decoded into a message that held the document of their second half.
void checkDecodedAgain(std::string_view bytes) {
  QelGtfsRealtime::FeedMessage reused;
  try {
    reused.decode(bytes.substr(bytes.size() / 2));
  } catch (const QelProtobufMessage::DecodeError&) {
  }
  std::optional<QelGtfsRealtime::FeedMessage> fresh;
  try {
    fresh.emplace(bytes);
  } catch (const QelProtobufMessage::DecodeError&) {
  }
  try {
    reused.decode(bytes);
    check(fresh.has_value());
    // A document with a NaN among its numbers is not equal even to a second decode of itself.
    if (QelGtfsRealtime::FeedMessage(bytes) == *fresh) check(reused == *fresh);
  } catch (const QelProtobufMessage::DecodeError&) {
    check(!fresh && reused.entities.empty());
  }
}

}  // namespace fuzz_gtfs_realtime_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_gtfs_realtime_detail;
  const QelDate now = QelDate::fromUnixSeconds(1'700'000'000);
  checkDecodedAgain(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    const QelGtfsRealtime::FeedMessage feed(std::string_view(reinterpret_cast<const char*>(data), size));
    check(feed.entities.size() <= size);
    for (const auto* table : {&names(), static_cast<const QelGtfsStaticNames*>(nullptr)}) {
      for (const auto& waypoint : QelGtfsRealtimeMapping::waypoints(feed, table, now)) {
        check(!waypoint.sender.empty() && waypoint.transit);
        check(waypoint.created <= now);
        if (waypoint.heading) check(*waypoint.heading >= 0 && *waypoint.heading < 360);
        check(waypoint_checks::integersFit(waypoint));
        if (waypoint.location)
          check(std::abs(waypoint.location->latitude) <= 90 && std::abs(waypoint.location->longitude) <= 180);
        const std::string stored = waypoint.toJson().jsonText();
        const auto parsed = QelJsonValue::parse(stored);
        check(parsed.has_value());
        check(QelWaypoint::fromJson(*parsed).toJson().jsonText() == stored);
      }
    }
    const auto shared = std::make_shared<const QelGtfsStaticNames>(names());
    const auto checkPolled = [&](std::vector<QelWaypoint> polled, QelDate at) {
      std::vector<QelWaypoint> alone = QelGtfsRealtimeMapping::waypoints(feed, shared.get(), at);
      check(polled.size() == alone.size());
      for (size_t i = 0; i < polled.size(); ++i) {
        polled[i].id = alone[i].id;
        check(polled[i] == alone[i]);
      }
    };
    QelGtfsRealtimeVehicles vehicles;
    for (const QelDate at : {now - 600, now, now}) checkPolled(vehicles.waypoints(feed, shared, at), at);
    // Polled after the document of the bytes' second half, whose vehicles' waypoints, dropped
    // meanwhile, it writes over.
    QelGtfsRealtimeVehicles after;
    try {
      after.decode(std::string_view(reinterpret_cast<const char*>(data), size).substr(size / 2));
      after.waypoints(shared, now);
    } catch (const QelProtobufMessage::DecodeError&) {
    }
    after.decode(std::string_view(reinterpret_cast<const char*>(data), size));
    checkPolled(after.waypoints(shared, now), now);
  } catch (const QelProtobufMessage::DecodeError&) {
  }
  return 0;
}

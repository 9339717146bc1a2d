// The reader of a GTFS-Realtime source: the vehicle positions polled over https, named from the
// feed's static GTFS file through the static store, whose copy is fetched again when it is missing
// or more than a day old.

#include <utility>

#include "feeds/transit/gtfs_realtime_waypoint_reader.h"
#include "feeds/transit/gtfs_static_store.h"
#include "sources/counting_reader.h"
#include "sources/poll_state_store.h"
#include "world/reader_factory.h"

namespace world_transit_detail {

// A static feed downloaded longer ago than this is fetched again when the reader is built.
constexpr double kStaticMaxAge = 86'400;

}  // namespace world_transit_detail

std::shared_ptr<QelWaypointReader> QelReaderFactory::makeGtfsRealtimeReader(const QelNetworkConfig& config,
                                                                    QelReaderCallbacks& callbacks) {
  const auto options = config.internetOptions();
  const auto store = environment_.gtfsStaticStore ? environment_.gtfsStaticStore : QelGtfsStaticStore::shared();
  const auto staticUrl = options.trimmedStaticUrl();
  if (staticUrl) {
    const auto names = store->names(*staticUrl);
    // Its outcome is not awaited: a failure leaves the cache as it was, and the reader asks the
    // store for every document, so new names are taken up when they arrive.
    if (!names || environment_.clock->now() - names->downloaded > world_transit_detail::kStaticMaxAge)
      store->download(*staticUrl, /*allowsExpensiveNetworkAccess=*/false);
  }

  QelHttpPollReader::Setup setup;
  setup.makeRequest = [url = options.trimmedUrl().value_or(std::string()), loopback = environment_.allowsLoopbackHttp] {
    return gtfsRealtimeRequest(url, loopback);
  };
  setup.schedule = QelPollSchedule::gtfsRealtime();
  setup.configId = config.id;
  setup.conditions = environment_.conditions;
  setup.path = environment_.networkPath;
  setup.store = std::make_shared<QelUserDefaultsPollStateStore>(QelUserDefaultsPollStateStore::keyFor(config.id),
                                                                *environment_.settings);
  setup.onState = callbacks.pollState();
  setup.onBudget = callbacks.pollBudget();
  setup.clock = environment_.clock;
  auto poll = std::make_shared<QelHttpPollReader>(std::move(setup));
  auto counting = std::make_shared<QelCountingReader>(std::move(poll), QelCountingReader::kInterval,
                                                      callbacks.byteCount(), environment_.clock);
  QelGtfsRealtimeWaypointReader::NamesProvider names;
  if (staticUrl) names = [store, url = *staticUrl] { return store->names(url); };
  return std::make_shared<QelGtfsRealtimeWaypointReader>(
      std::move(counting), std::move(names), callbacks.waypoint(QelWorldSourceName::transit), callbacks.gtfsFeed(),
      callbacks.invalidDocument(), environment_.clock, callbacks.handoff());
}

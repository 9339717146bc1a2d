/*
 * Wraps the datalink store and passes what it returns on to the world through callbacks. A filed
 * message can yield summaries for aircraft tracks, an ADS-C position and history entries; messages
 * claimed later by callsign take the same summary and history routes. Callbacks other than the
 * aircraft lookup are tested before use, so an unset one skips its step. Filing, claiming and
 * pruning request a deferred publication, while clearing publishes at once.
 */
#include "world/datalink_feed_store.h"

#include <utility>

#include "common/icao_address.h"
#include "history/history_event_builders_messages.h"
#include "model/datalink_waypoint.h"
#include "model/feed.h"
#include "world/report_waypoints.h"

namespace datalink_feed_store_detail {

// The track source of a datalink source's ADS-C positions: its feed's source name, when that is
// one the world files tracks under.
std::optional<QelWorldSourceName> adscSourceName(const QelNetworkConfig& config) {
  // Matches by feed, not by name, and the first match in the list wins. Without one the position
  // is not ingested, though the message is still filed.
  const auto feed = qelNetworkConfigTypeFeed(config.type);
  if (!feed) return std::nullopt;
  for (const QelWorldSourceName name : kQelWorldSourceNameAllCases)
    if (qelFeedFromSource(qelWorldSourceNameRawValue(name)) == feed) return name;
  return std::nullopt;
}

}  // namespace datalink_feed_store_detail

QelDatalinkFeedStore::QelDatalinkFeedStore(Environment environment,
                                           const std::optional<QelLearnedRegistrations>& learned)
    : environment_(std::move(environment)) {
  store_.restoreLearnedRegistrations(learned);
}

void QelDatalinkFeedStore::file(const QelDatalinkMessage& message, const QelNetworkConfig& config) {
  QelDatalinkMessage tagged = message;
  // Set before filing, so the store receives the message with its source. The steps below use
  // filed.message, what the store returned, not the parameter.
  tagged.configId = config.id;
  auto filed = store_.file(std::move(tagged), environment_.aircraftSender);
  if (filed.learnedSomething && environment_.scheduleSave) environment_.scheduleSave();

  if (environment_.applySummary) {
    if (filed.message.aircraftAddress)
      environment_.applySummary(QelDatalinkSummary(filed.message),
                                *filed.message.aircraftAddress);
    // Filing one message can attach others to an aircraft, so their summaries must reach the
    // tracks too.
    for (const auto& [address, messages] : filed.attached)
      for (const auto& attached : messages)
        environment_.applySummary(QelDatalinkSummary(attached), address);
  }

  if (const auto waypoint = qelDatalinkAdscWaypoint(filed.message))
    if (const auto source = datalink_feed_store_detail::adscSourceName(config))
      if (environment_.ingest) environment_.ingest(*waypoint, *source, config);

  if (environment_.addEvent)
    environment_.addEvent(qelHistoryDatalinkEvent(
        qelDatalinkHistoryFacts(filed.message),
        std::make_shared<const QelDatalinkMessage>(filed.message), config.id));
  if (environment_.attach)
    for (const auto& [address, messages] : filed.attached) {
      // One call per address: three messages for one aircraft and one for another make two calls.
      std::vector<QelUuid> ids;
      ids.reserve(messages.size());
      for (const auto& attached : messages) ids.push_back(attached.id);
      environment_.attach(std::move(ids), address);
    }
  request();
}

void QelDatalinkFeedStore::countUnreadable(const QelUuid& source) {
  store_.countUnreadable(source);
  request();
}

void QelDatalinkFeedStore::takeWaitingSummary(const std::string& key, QelTrack& track) const {
  if (track.kind() != QelTrackKind::aircraft) return;
  const auto summary = store_.summaries.find(key);
  if (summary == store_.summaries.end()) return;
  QelAircraft aircraft = track.aircraft ? *track.aircraft : QelAircraft{};
  // Replaces the track's summary rather than merging, and leaves the store's entry in place.
  aircraft.datalink = summary->second;
  track.aircraft = std::move(aircraft);
}

void QelDatalinkFeedStore::claimByCallsign(const std::string& key, const QelTrack& track,
                                           const std::optional<QelTrack>& previous) {
  if (!track.callsign || track.kind() != QelTrackKind::aircraft) return;
  // A track without a predecessor counts as a change. An unchanged callsign stops here, so the
  // search for waiting messages is not repeated with every report.
  if (previous && previous->callsign == track.callsign) return;
  if (std::string_view(key).ends_with("@net") || !QelIcaoAddress::fromHex(key)) return;
  const auto claimed = store_.attachUnmatchedByCallsign(*track.callsign, key);
  if (claimed.empty()) return;
  std::vector<QelUuid> ids;
  ids.reserve(claimed.size());
  for (const auto& message : claimed) {
    if (environment_.applySummary) environment_.applySummary(QelDatalinkSummary(message), key);
    ids.push_back(message.id);
  }
  if (environment_.attach) environment_.attach(std::move(ids), key);
  request();
}

void QelDatalinkFeedStore::prune(QelDate now) {
  if (store_.prune(now)) request();
}

void QelDatalinkFeedStore::publish() {
  ++revision_;
  if (environment_.changed) environment_.changed();
}

void QelDatalinkFeedStore::clear() {
  store_.clear();
  publish();
}

std::vector<std::shared_ptr<const QelDatalinkMessage>> QelDatalinkFeedStore::messages(
    const std::string& aircraft) const {
  std::vector<std::shared_ptr<const QelDatalinkMessage>> messages;
  const auto found = store_.byAircraft.find(aircraft);
  if (found == store_.byAircraft.end()) return messages;
  // The result holds its own shared pointers, so a later prune() or clear() does not invalidate
  // it.
  messages.assign(found->second.begin(), found->second.end());
  return messages;
}

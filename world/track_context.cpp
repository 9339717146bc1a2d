/*
 * Answers a view's questions about a live track by asking the callbacks and tables in `sources_`
 * anew on each call. Each of them may be absent, and the answer is then empty, zero or false, or
 * the request does nothing. Source name and attribution both go through `config`, which finds the
 * track's source among those configured at that moment.
 */
#include "world/track_context.h"

#include "common/text.h"
#include "texts/internet_texts.h"
#include "world/world_queries.h"

std::optional<std::string> qelSourceAttribution(const QelNetworkConfig& config) {
  const auto feed = qelNetworkConfigTypeInternetFeed(config.type);
  if (!feed) return std::nullopt;
  return dataAttributionText(config.internetOptions(), *feed);
}

std::optional<QelNetworkConfig> QelWorldTrackContext::config(const QelTrack& track) const {
  if (!sources_.configs) return std::nullopt;
  return QelWorldQueries::configFor(track, sources_.configs());
}

std::optional<QelLocation> QelWorldTrackContext::myLocation() const {
  return sources_.myLocation ? sources_.myLocation() : std::nullopt;
}

uint64_t QelWorldTrackContext::datalinkRevision() const {
  // Without a store the revision stays 0, so a view comparing revisions sees no change.
  return sources_.datalinkRevision ? sources_.datalinkRevision() : 0;
}

std::vector<std::shared_ptr<const QelDatalinkMessage>> QelWorldTrackContext::datalinkMessages(
    const std::string& aircraft) const {
  if (!sources_.datalinkMessages) return {};
  // The key is upper-cased to match how messages are filed, and the copy is reversed: stored as
  // m1, m2, m3, they come back as m3, m2, m1.
  auto messages = sources_.datalinkMessages(qelAsciiUpper(aircraft));
  return {messages.rbegin(), messages.rend()};
}

uint64_t QelWorldTrackContext::aprsMessagesRevision() const {
  return sources_.aprsMessages ? sources_.aprsMessages->revision() : 0;
}

std::vector<QelAprsMessage> QelWorldTrackContext::aprsMessages(const std::string& callsign) const {
  return sources_.aprsMessages ? sources_.aprsMessages->messages(callsign) : std::vector<QelAprsMessage>{};
}

uint64_t QelWorldTrackContext::currentTracksRevision() const {
  return sources_.publication ? sources_.publication->currentTracksRevision() : 0;
}

std::vector<QelTrackRef> QelWorldTrackContext::relatedTracks(const QelTrack& track) const {
  if (!sources_.tracks) return {};
  // An empty table that outlives the call, so the query can be handed a reference when no sender
  // table is set.
  static const QelOgnSendersByAddress none;
  return QelWorldQueries::relatedTracks(
      track, *sources_.tracks, sources_.ognSendersByAddress ? *sources_.ognSendersByAddress : none);
}

bool QelWorldTrackContext::hasPublishedTrack(const QelTrack& track) const {
  // The publication is tested first, as the right side dereferences it.
  return sources_.publication && QelWorldQueries::isShown(track, *sources_.publication->tracksBySender());
}

std::optional<std::string> QelWorldTrackContext::sourceName(const QelTrack& track) const {
  const auto found = config(track);
  if (!found) return std::nullopt;
  return found->name;
}

std::optional<std::string> QelWorldTrackContext::internetServer(const QelTrack& track) const {
  // Asks by the track's own source id, not through `config`, so the source need not be found among
  // the configured ones; a track without an id has no server to ask for.
  if (!track.configId || !sources_.internetServer) return std::nullopt;
  return sources_.internetServer(*track.configId);
}

std::optional<std::string> QelWorldTrackContext::attribution(const QelTrack& track) const {
  const auto found = config(track);
  // Nothing comes back in two cases: the source is not found, or its type has no internet feed.
  if (!found) return std::nullopt;
  return qelSourceAttribution(*found);
}

void QelWorldTrackContext::checkDeviceDatabase(const std::string& trackKey) {
  if (sources_.gliderLookup) sources_.gliderLookup->checkDeviceDatabase(trackKey);
}

// The world's answers to views (read only; the track questions answered by the track store), the
// filing of APRS messages, the datalink summaries handed to the track store and the OGN device
// look-up the track inspector asks for.

#include "world/world.h"
#include "world/world_queries.h"

bool QelWorld::hasSources() const { return QelWorldQueries::hasSources(networkConfigs()); }

bool QelWorld::hasDatalinkSources() const { return QelWorldQueries::hasDatalinkSources(networkConfigs()); }

bool QelWorld::hasInternetSources() const { return QelWorldQueries::hasInternetSources(networkConfigs()); }

int64_t QelWorld::unreadableDatalinkLines() const {
  return QelWorldQueries::unreadableDatalinkLines(datalink_->store().unreadable);
}

QelTrackRef QelWorld::trackForKey(const std::string& key) const { return tracks_->trackForKey(key); }

std::optional<QelNetworkConfig> QelWorld::configFor(const QelTrack& track) const {
  if (!track.configId) return std::nullopt;
  return QelWorldQueries::configFor(track, networkConfigs());
}

std::vector<QelTrackRef> QelWorld::relatedTracks(const QelTrack& track) const {
  return tracks_->relatedTracks(track);
}

bool QelWorld::isShown(const QelTrack& track) const { return tracks_->isShown(track); }

std::optional<std::string> QelWorld::aircraftSender(const std::string& flight, QelDate at) const {
  return tracks_->aircraftSender(flight, at);
}

void QelWorld::checkDeviceDatabase(const std::string& trackKey) { tracks_->checkDeviceDatabase(trackKey); }

bool QelWorld::addAprsMessage(const QelAprsMessage& message) { return aprsMessages_.file(message); }

void QelWorld::applyDatalinkSummary(const QelDatalinkSummary& summary, const std::string& sender) {
  tracks_->applyDatalinkSummary(summary, sender, clock_->now());
}


// The world's answers to views about the configured sources (read only; the track questions are
// the track store's).

#include "world/world.h"
#include "world/world_queries.h"

bool QelWorld::hasSources() const { return QelWorldQueries::hasSources(networkConfigs()); }

bool QelWorld::hasDatalinkSources() const { return QelWorldQueries::hasDatalinkSources(networkConfigs()); }

bool QelWorld::hasInternetSources() const { return QelWorldQueries::hasInternetSources(networkConfigs()); }

int64_t QelWorld::unreadableDatalinkLines() const {
  return QelWorldQueries::unreadableDatalinkLines(datalink_->store().unreadable);
}

std::optional<QelNetworkConfig> QelWorld::configFor(const QelTrack& track) const {
  if (!track.configId) return std::nullopt;
  return QelWorldQueries::configFor(track, networkConfigs());
}

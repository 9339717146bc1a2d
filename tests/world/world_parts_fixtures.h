/*
 * Builds source configurations and tracks with ready defaults, so a test states only the values it
 * depends on, and files tracks in a table under their sender.
 */
#pragma once
// Small builders shared by the world component tests.

#include <optional>
#include <string>

#include "common/date.h"
#include "common/uuid.h"
#include "model/source_config.h"
#include "model/track.h"
#include "world/track_table.h"

namespace world_parts_fixtures {

// Each call draws a new random id, so a track must take its config id from the returned object to
// belong to this source.
inline QelNetworkConfig source(QelNetworkConfigType type, std::optional<bool> visible = std::nullopt,
                               bool enabled = true) {
  QelNetworkConfig config;
  config.id = QelUuid::random();
  config.type = type;
  config.enabled = enabled;
  config.visible = visible;
  config.name = std::string(qelToString(type)) + " source";
  config.host = "receiver.local";
  config.port = 30005;
  return config;
}

inline QelTrack track(std::string sender, std::string source, std::optional<QelUuid> configId,
                      double created, std::optional<QelTrackOrigin> origin = QelTrackOrigin::radio) {
  return QelTrack::make(std::move(sender), std::move(source), configId, origin,
                        QelDate::fromReferenceSeconds(created));
}

inline void put(QelTrackTable& table, QelTrack track) {
  // The key is copied before the track is moved from. A second track with the same sender replaces
  // the first.
  std::string key = track.sender;
  table.insert_or_assign(key, qelMakeTrackRef(std::move(track)));
}

}  // namespace world_parts_fixtures

#include "world/source_bookkeeping.h"

namespace QelSourceBookkeeping {

std::unordered_set<QelUuid> configuredIds(const std::vector<QelNetworkConfig>& configs) {
  std::unordered_set<QelUuid> ids;
  ids.reserve(configs.size());
  for (const QelNetworkConfig& config : configs) ids.insert(config.id);
  return ids;
}

bool isSourceActive(const QelNetworkConfig& config, bool internetSourcesEnabled) {
  return config.enabled && (!config.isInternet() || internetSourcesEnabled);
}

std::unordered_set<QelUuid> activeIds(const std::vector<QelNetworkConfig>& configs,
                                      bool internetSourcesEnabled) {
  std::unordered_set<QelUuid> ids;
  for (const QelNetworkConfig& config : configs)
    if (isSourceActive(config, internetSourcesEnabled)) ids.insert(config.id);
  return ids;
}

std::string unavailableReason(const QelNetworkConfig& config) {
  if (config.type == QelNetworkConfigType::ognAprs && config.port == kOgnFullFeedPort)
    return "Port " + std::to_string(kOgnFullFeedPort) +
           " is OGN's unfiltered full feed; Tolvane reads the filtered port, " +
           std::to_string(kOgnFilteredPort) + ".";
  // Any other source without a reader hears the one thing a user can still be missing: the
  // Bluetooth device of a source read through the box's bridge.
  return "Choose a Bluetooth device for this source.";
}

}  // namespace QelSourceBookkeeping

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
  if (qelIsBluetoothType(config.type) && !config.peripheralId)
    return "Choose a Bluetooth device for this source.";
  // Not a missing choice of the user's: this build has no reader for the source's feed yet, and
  // asking for a Bluetooth device would send the user looking for the wrong thing.
  return "Tolvane can't read " + qelNetworkConfigTypeTitle(config.type) + " sources yet.";
}

}  // namespace QelSourceBookkeeping

/*
 * Filters the configured source list by its recording and enabled flags, each function in a single
 * pass that keeps no state.
 */
#include "history/history_unattended.h"

std::unordered_set<QelUuid> QelHistoryUnattended::recordedSourceIds(const std::vector<QelNetworkConfig>& configs,
                                                                   bool recording) {
  std::unordered_set<QelUuid> ids;
  if (!recording) return ids;
  for (const auto& config : configs)
    if (config.isRecorded()) ids.insert(config.id);
  return ids;
}

bool QelHistoryUnattended::anyRecordedSourceOn(const std::vector<QelNetworkConfig>& configs, bool internetSourcesOn) {
  // One source that fails the test settles nothing, as a later one may pass; an empty list gives
  // false.
  for (const auto& config : configs)
    if (config.enabled && config.isRecorded() && (!config.isInternet() || internetSourcesOn)) return true;
  return false;
}

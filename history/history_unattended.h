#pragma once
// What unattended recording reads from the configured sources: which sources are recorded (the
// internet poll readers skip the rest), and whether a recorded source is on (which keeps the
// recording activity, history/qt/recording_activity.h, alive). A source whose recordsHistory is
// absent counts as recorded.

#include <unordered_set>
#include <vector>

#include "common/uuid.h"
#include "model/source_config.h"

struct QelHistoryUnattended {
  QelHistoryUnattended() = delete;

  // The ids of the recorded sources, enabled or not; none at all when history is not recorded.
  static std::unordered_set<QelUuid> recordedSourceIds(const std::vector<QelNetworkConfig>& configs, bool recording);
  // Whether at least one source is enabled, recorded and either a receiver source or an internet
  // source while internet sources are on.
  static bool anyRecordedSourceOn(const std::vector<QelNetworkConfig>& configs, bool internetSourcesOn);
};

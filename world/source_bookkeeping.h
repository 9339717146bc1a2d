#pragma once
// The per-source tables of the world (status, last heard, format, Remote ID receiver, internet
// figures) are pruned at every reconciliation, so nothing of a removed or switched-off source
// stays on screen; and a source that is to run but gets no reader is told why.
//
// Which entries survive: status, last heard and format those of any configured source (enabled or
// not); the Remote ID receiver and the internet figures those of a source that is to run.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/uuid.h"
#include "model/source_config.h"

namespace QelSourceBookkeeping {

// The identifiers of every configured source.
std::unordered_set<QelUuid> configuredIds(const std::vector<QelNetworkConfig>& configs);
// The identifiers of the sources that are to run: enabled and, for the internet types, with
// "internetSourcesEnabled" on.
std::unordered_set<QelUuid> activeIds(const std::vector<QelNetworkConfig>& configs,
                                      bool internetSourcesEnabled);
bool isSourceActive(const QelNetworkConfig& config, bool internetSourcesEnabled);

// The entries of `table` whose key is in `keep`, values unchanged. When every entry survives the
// table is returned as it is (moved, not rebuilt).
template <class Value, class Keep>
std::unordered_map<QelUuid, Value> pruned(std::unordered_map<QelUuid, Value> table, const Keep& keep) {
  bool all = true;
  for (const auto& entry : table)
    if (!keep.contains(entry.first)) {
      all = false;
      break;
    }
  if (all) return table;
  std::unordered_map<QelUuid, Value> kept;
  for (auto& entry : table)
    if (keep.contains(entry.first)) kept.emplace(entry.first, std::move(entry.second));
  return kept;
}

// OGN's unfiltered full feed, which Tolvane never reads, and the filtered port it reads instead.
inline constexpr int64_t kOgnFullFeedPort = 10152;
inline constexpr int64_t kOgnFilteredPort = 14580;

// Why the reader factory built no reader for a source that is to run.
std::string unavailableReason(const QelNetworkConfig& config);

}  // namespace QelSourceBookkeeping

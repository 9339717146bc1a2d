#include "sources/source_list_merge.h"

#include "sources/decoders/source_config_json.h"

namespace source_list_merge_detail {

const QelNetworkConfig* find(const std::vector<QelNetworkConfig>& list, const QelUuid& id) {
  for (const auto& config : list)
    if (config.id == id) return &config;
  return nullptr;
}

// Two records say the same when they store the same text.
bool same(const QelNetworkConfig& a, const QelNetworkConfig& b) {
  return qelNetworkConfigToJson(a).jsonText() == qelNetworkConfigToJson(b).jsonText();
}

}  // namespace source_list_merge_detail

std::vector<QelNetworkConfig> qelMergeSourceLists(const std::vector<QelNetworkConfig>& seen,
                                                  const std::vector<QelNetworkConfig>& mine,
                                                  const std::vector<QelNetworkConfig>& current) {
  using source_list_merge_detail::find;
  std::vector<QelNetworkConfig> merged;
  merged.reserve(mine.size() + current.size());
  for (const auto& config : mine) {
    const QelNetworkConfig* before = find(seen, config.id);
    if (!before || !source_list_merge_detail::same(*before, config)) {
      merged.push_back(config);  // this copy's own change
      continue;
    }
    // Untouched here: as the other copy left it, or gone when it removed it.
    if (const QelNetworkConfig* now = find(current, config.id)) merged.push_back(*now);
  }
  for (const auto& config : current)
    if (!find(seen, config.id) && !find(mine, config.id)) merged.push_back(config);
  return merged;
}

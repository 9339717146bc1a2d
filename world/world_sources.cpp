// The edits of the configured sources that the Sources window, the source pages and the set-up
// guide make, each ending in one commit, and the summary texts and colours of the Sources window.

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "common/text.h"
#include "world/source_bookkeeping.h"
#include "world/world.h"

std::string QelReceiver::key(const QelNetworkConfig& config) {
  if (qelIsBluetoothType(config.type))
    return "ble:" + (config.peripheralId ? config.peripheralId->text() : std::string("none"));
  if (config.type == QelNetworkConfigType::remoteIdLocal) return "local";
  return "tcp:" + qelAsciiLower(config.host);
}

QelReceiverDraft::Entry QelReceiverDraft::defaultEntry(QelFeed feed) {
  switch (feed) {
    case QelFeed::adsb: return {true, 30047};
    case QelFeed::uat: return {false, 30979};
    case QelFeed::fisb: return {false, 30978};
    case QelFeed::remoteId: return {true, 3411};
    case QelFeed::aprs: return {true, 8001};
    case QelFeed::ais: return {false, 5010};
    case QelFeed::acars: return {false, 15550};
    case QelFeed::vdl2: return {false, 15555};
    case QelFeed::sonde: return {false, 4030};
    case QelFeed::gps: return {true, 10110};
  }
  return {};
}

void QelWorld::commit(const std::vector<QelNetworkConfig>& configs) {
  setNetworkConfigs(configs);
  updateConnections();
  schedulePublishTracks();
}

void QelWorld::setSourceEnabled(const QelUuid& id, bool enabled) {
  auto configs = networkConfigs();
  bool matched = false;
  for (auto& config : configs) {
    if (config.id != id) continue;
    config.enabled = enabled;
    matched = true;
  }
  if (matched) commit(configs);
}

void QelWorld::setRecordsHistory(bool records, const std::vector<QelUuid>& ids) {
  const std::unordered_set<QelUuid> chosen(ids.begin(), ids.end());
  auto configs = networkConfigs();
  bool matched = false;
  for (auto& config : configs) {
    if (!chosen.contains(config.id)) continue;
    config.recordsHistory = records ? std::nullopt : std::optional(false);
    matched = true;
  }
  if (matched) commit(configs);
}

void QelWorld::saveSource(const QelNetworkConfig& config) {
  auto configs = networkConfigs();
  const auto found = std::find_if(configs.begin(), configs.end(),
                                  [&](const QelNetworkConfig& stored) { return stored.id == config.id; });
  if (found != configs.end()) *found = config;
  else configs.push_back(config);
  commit(configs);
}

void QelWorld::removeSources(const std::vector<QelUuid>& ids) {
  const std::unordered_set<QelUuid> removing(ids.begin(), ids.end());
  auto configs = networkConfigs();
  std::erase_if(configs, [&](const QelNetworkConfig& config) { return removing.contains(config.id); });
  commit(configs);
}

std::optional<std::string> QelWorld::applyReceiverDraft(const QelReceiverDraft& draft,
                                                        const std::optional<QelReceiver>& receiver) {
  constexpr std::array<QelFeed, 10> order = {QelFeed::adsb, QelFeed::uat,   QelFeed::fisb,
                                             QelFeed::remoteId, QelFeed::aprs, QelFeed::ais,
                                             QelFeed::acars, QelFeed::vdl2, QelFeed::sonde,
                                             QelFeed::gps};
  // Spaces and tabs go; line breaks stay (the host is checked when it is used).
  const std::string host = draft.isBluetooth ? std::string("localhost")
                                             : std::string(qelTrimSpacesAndTabs(draft.host));
  auto configs = networkConfigs();
  std::unordered_set<QelUuid> remembered;

  const auto fill = [&](QelNetworkConfig& config, const QelReceiverDraft::Entry& entry) {
    config.name = draft.name;
    config.host = host;
    config.port = entry.port;
    config.peripheralId = draft.isBluetooth ? draft.peripheralId : std::nullopt;
    config.enabled = entry.isOn;
    config.recordsHistory = draft.recordsHistory ? std::nullopt : std::optional(false);
    config.adminPort = draft.isBluetooth ? std::nullopt : draft.adminPort;
  };

  for (const QelFeed feed : order) {
    const auto listed = draft.feeds.find(feed);
    const auto entry = listed != draft.feeds.end() ? listed->second : QelReceiverDraft::defaultEntry(feed);
    QelNetworkConfig* existing = nullptr;
    if (receiver) {
      const auto own = std::find_if(receiver->configs.begin(), receiver->configs.end(),
                                    [&](const QelNetworkConfig& config) {
                                      return qelNetworkConfigTypeFeed(config.type) == feed;
                                    });
      if (own != receiver->configs.end()) {
        const auto stored = std::find_if(configs.begin(), configs.end(),
                                         [&](const QelNetworkConfig& config) { return config.id == own->id; });
        if (stored != configs.end()) existing = &*stored;
      }
    }
    if (existing) {
      fill(*existing, entry);
      remembered.insert(existing->id);
    } else if (entry.isOn) {
      QelNetworkConfig config;
      config.id = QelUuid::random();
      config.type = qelNetworkConfigType(feed, draft.isBluetooth);
      fill(config, entry);
      config.enabled = true;
      remembered.insert(config.id);
      configs.push_back(std::move(config));
    }
  }
  commit(configs);
  for (const auto& config : configs)
    if (remembered.contains(config.id)) return QelReceiver::key(config);
  return std::nullopt;
}

std::vector<QelFeed> QelWorld::enableReceiverFeeds(const std::vector<std::pair<QelFeed, int64_t>>& feeds,
                                                   const QelReceiver& receiver) {
  std::vector<QelFeed> result;
  if (receiver.configs.empty() || receiver.isLocal) return result;
  const bool anyUnrecorded = std::any_of(receiver.configs.begin(), receiver.configs.end(),
                                         [](const QelNetworkConfig& config) {
                                           return config.recordsHistory == false;
                                         });
  const QelNetworkConfig& first = receiver.configs.front();
  auto configs = networkConfigs();
  for (const auto& [feed, port] : feeds) {
    if (std::find(result.begin(), result.end(), feed) != result.end()) continue;
    const auto own = std::find_if(receiver.configs.begin(), receiver.configs.end(),
                                  [&](const QelNetworkConfig& config) {
                                    return qelNetworkConfigTypeFeed(config.type) == feed;
                                  });
    if (own != receiver.configs.end()) {
      if (own->enabled) continue;
      const auto stored = std::find_if(configs.begin(), configs.end(),
                                       [&](const QelNetworkConfig& config) { return config.id == own->id; });
      if (stored == configs.end()) continue;
      stored->enabled = true;
      result.push_back(feed);
      continue;
    }
    QelNetworkConfig config;
    config.id = QelUuid::random();
    config.type = qelNetworkConfigType(feed, receiver.isBluetooth);
    config.enabled = true;
    config.port = port;
    config.recordsHistory = anyUnrecorded ? std::optional(false) : std::nullopt;
    config.name = first.name;
    config.host = first.host;
    config.peripheralId = first.peripheralId;
    config.adminPort = first.adminPort;
    configs.push_back(std::move(config));
    result.push_back(feed);
  }
  if (!result.empty()) commit(configs);
  return result;
}

std::set<QelInternetFeed> QelWorld::takenInternetFeeds(const std::optional<QelNetworkConfig>& editing) const {
  std::set<QelInternetFeed> taken;
  for (const auto& config : networkConfigs()) {
    if (editing && config.id == editing->id) continue;
    if (config.type == QelNetworkConfigType::adsbJson) taken.insert(QelInternetFeed::adsbJson);
  }
  return taken;
}

// ---------------------------------------------------------------------------------------------
// Summary texts and colours

namespace world_sources_detail {

int64_t total(const QelSourceCounts& counts) {
  return counts.connected + counts.connecting + counts.notConnected + counts.paused;
}

}  // namespace world_sources_detail

std::string qelConnectionCountText(const QelSourceCounts& counts) {
  const int64_t total = world_sources_detail::total(counts);
  if (total == 0) return "Off";
  if (counts.connected == total) return "Connected";
  if (counts.connected > 0)
    return std::to_string(counts.connected) + " of " + std::to_string(total) + " connected";
  if (counts.notConnected >= 1) return "Not connected";
  if (counts.connecting >= 1) return "Connecting\u2026";
  return "Paused";
}

std::string qelSourcesSummaryTitle(const QelSourceCounts& counts) {
  const int64_t total = world_sources_detail::total(counts);
  if (total == 0) return "No Sources On";
  if (counts.connected == total) return "All Sources Connected";
  if (counts.connected == 0 && counts.notConnected >= 1) return "Nothing Connected";
  if (counts.notConnected >= 1) return "Some Sources Need Attention";
  if (counts.connected == 0 && counts.connecting >= 1) return "Connecting\u2026";
  if (counts.connecting >= 1) return "Some Sources Connecting";
  return "Some Sources Paused";
}

std::string qelSourcesSummaryDetail(const QelSourceCounts& counts) {
  const std::pair<int64_t, const char*> parts[] = {{counts.connected, " connected"},
                                                   {counts.connecting, " connecting"},
                                                   {counts.notConnected, " not connected"},
                                                   {counts.paused, " paused"},
                                                   {counts.off, " off"}};
  std::string detail;
  for (const auto& [count, label] : parts) {
    if (count < 1) continue;
    if (!detail.empty()) detail += " \u00B7 ";
    detail += std::to_string(count) + label;
  }
  return detail;
}

QelAppearanceColor qelSourcesSummaryColor(const QelSourceCounts& counts) {
  const int64_t total = world_sources_detail::total(counts);
  if (total == 0) return {"#8B96A6", "#8A94A1"};
  if (counts.connected == total) return {"#45D483", "#1F9D55"};
  if (counts.connected == 0 && counts.notConnected >= 1) return {"#FF6B6B", "#D93636"};
  return {"#FF9F43", "#E0700B"};
}

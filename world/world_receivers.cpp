// Receivers formed from the configured sources, and the receiver editor's drafts. QelReceiver::key
// and the feeds' defaults live with the world's source edits (world_sources.cpp).

#include <algorithm>
#include <unordered_map>

#include "common/text.h"
#include "world/world_receivers.h"

namespace world_receivers_detail {

// Groups the configured sources under their receiver keys and turns one such group into the draft
// the editor changes. receivers() does the grouping, find() repeats it over the whole list to pick
// one group by id, and of() reads a group back into a draft. Feed order ties these together: the
// position in kQelFeedAllCases ranks a receiver's sources, and the one ranked first supplies the
// name, kind and host. A source type without a feed ranks behind all listed feeds.
size_t feedRank(const QelNetworkConfig& config) {
  const auto feed = qelNetworkConfigTypeFeed(config.type);
  if (!feed) return kQelFeedAllCases.size();
  return size_t(std::find(kQelFeedAllCases.begin(), kQelFeedAllCases.end(), *feed) - kQelFeedAllCases.begin());
}

}  // namespace world_receivers_detail

std::vector<QelReceiver> QelReceiver::receivers(const std::vector<QelNetworkConfig>& configs) {
  std::vector<std::string> keys;
  std::unordered_map<std::string, std::vector<QelNetworkConfig>> groups;
  for (const auto& config : configs) {
    if (config.isInternet()) continue;
    std::string key = QelReceiver::key(config);
    // An existing group is left as it is and isNew is false, so keys holds each key once, in order
    // of first occurrence, which the unordered map alone would lose. Sources with keys A, B, A
    // give keys A, B and groups of two and one.
    auto [group, isNew] = groups.try_emplace(key);
    if (isNew) keys.push_back(key);
    group->second.push_back(config);
  }
  std::vector<QelReceiver> result;
  result.reserve(keys.size());
  for (auto& key : keys) {
    QelReceiver receiver;
    // Moving the group out is possible because its key comes up only once here. The group is not
    // empty, since a key is recorded together with its first source; front() below relies on that.
    receiver.configs = std::move(groups[key]);
    std::stable_sort(receiver.configs.begin(), receiver.configs.end(),
                     [](const QelNetworkConfig& a, const QelNetworkConfig& b) {
                       return world_receivers_detail::feedRank(a) < world_receivers_detail::feedRank(b);
                     });
    // Refers into receiver.configs, so it is taken after the sort and last used before the
    // receiver is moved into the result.
    const QelNetworkConfig& first = receiver.configs.front();
    receiver.isBluetooth = qelIsBluetoothType(first.type);
    receiver.isLocal = first.type == QelNetworkConfigType::remoteIdLocal;
    if (!first.name.empty()) receiver.name = first.name;
    else if (receiver.isBluetooth) receiver.name = "Bluetooth Receiver";
    else if (receiver.isLocal) receiver.name = "This Device";
    else receiver.name = first.host;
    receiver.id = std::move(key);
    result.push_back(std::move(receiver));
  }
  return result;
}

std::optional<QelReceiver> QelReceiver::find(const std::vector<QelNetworkConfig>& configs,
                                             const std::string& id) {
  for (auto& receiver : receivers(configs))
    if (receiver.id == id) return std::move(receiver);
  return std::nullopt;
}

const QelReceiver& QelReceiver::placeholder() {
  // The values are positional (id, name, isBluetooth, configs, isLocal), so reordering the
  // struct's fields means reordering them here too.
  static const QelReceiver blank{std::string(kPlaceholderId), std::string(), false, {}, false};
  return blank;
}

int64_t QelReceiver::adminPort() const {
  for (const auto& config : configs)
    if (config.adminPort) return *config.adminPort;
  return QelNetworkConfig::kDefaultAdminPort;
}

QelReceiverDraft QelReceiverDraft::initial() {
  QelReceiverDraft draft;
  for (const QelFeed feed : kQelFeedAllCases) draft.feeds[feed] = defaultEntry(feed);
  return draft;
}

QelReceiverDraft QelReceiverDraft::of(const QelReceiver& receiver,
                                      const std::function<std::optional<std::string>(const QelUuid&)>& deviceName) {
  QelReceiverDraft draft;
  draft.name = receiver.name;
  draft.isBluetooth = receiver.isBluetooth;
  if (!receiver.configs.empty()) {
    draft.host = receiver.configs.front().host;
    draft.peripheralId = receiver.configs.front().peripheralId;
  }
  if (draft.peripheralId && deviceName) draft.peripheralName = deviceName(*draft.peripheralId);
  // One source with recording switched off turns it off for the whole draft; a receiver without
  // sources counts as recording.
  draft.recordsHistory = std::none_of(receiver.configs.begin(), receiver.configs.end(),
                                      [](const QelNetworkConfig& config) { return config.recordsHistory == false; });
  // Stays empty when no source records a port, where QelReceiver::adminPort() would answer the
  // default, so the draft keeps "not set" apart from a chosen number.
  for (const auto& config : receiver.configs)
    if (config.adminPort) {
      draft.adminPort = config.adminPort;
      break;
    }
  for (const QelFeed feed : kQelFeedAllCases) {
    const auto own = std::find_if(receiver.configs.begin(), receiver.configs.end(), [&](const QelNetworkConfig& config) {
      return qelNetworkConfigTypeFeed(config.type) == feed;
    });
    // A draft has one entry per feed, so of two sources with the same feed only the first is
    // shown. A feed the receiver lacks starts off, even one that a new receiver would have on.
    draft.feeds[feed] = own != receiver.configs.end() ? Entry{own->enabled, own->port}
                                                      : Entry{false, standardPort(feed)};
  }
  return draft;
}

bool QelReceiverDraft::canSave() const {
  const bool anyOn = std::any_of(feeds.begin(), feeds.end(), [](const auto& entry) { return entry.second.isOn; });
  if (!anyOn) return false;
  if (isBluetooth) return peripheralId.has_value();
  return !qelTrimSpacesAndTabs(host).empty();
}

std::vector<std::string> QelReceiverDraft::portProblems() const {
  std::vector<std::string> problems;
  for (const QelFeed feed : kQelFeedAllCases) {
    const auto entry = feeds.find(feed);
    // Ports of feeds that are off or not listed are ignored: port 0 on such a feed is no problem,
    // while on a switched-on feed it yields a sentence.
    if (entry == feeds.end() || !entry->second.isOn) continue;
    if (isPortInRange(entry->second.port)) continue;
    problems.push_back(portProblem(feed));
  }
  return problems;
}

std::string QelReceiverDraft::portProblem(QelFeed feed) {
  return "The " + std::string(qelFeedTitle(feed)) + " port must be from 1 to 65535.";
}

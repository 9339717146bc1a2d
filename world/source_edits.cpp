// The edits of the configured sources, each ending in one commit, and the two start-up steps
// that edit the stored list.

#include "world/source_edits.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "common/qt/settings.h"
#include "common/text.h"
#include "history/qt/history.h"
#include "sources/source_store.h"
#include "world/world_settings.h"

std::vector<QelNetworkConfig> QelSourceEdits::networkConfigs() const {
  return environment_.settings->networkConfigs();
}

// Hands the same list to the settings and the history, so both work from the same sources.
// Connections are left alone, which is why the start-up steps call this and not commit().
void QelSourceEdits::setNetworkConfigs(const std::vector<QelNetworkConfig>& configs) {
  environment_.settings->setNetworkConfigs(configs);
  environment_.history->setSources(configs);
}

// The list is stored first because updateConnections() is handed none.
void QelSourceEdits::commit(const std::vector<QelNetworkConfig>& configs) {
  setNetworkConfigs(configs);
  environment_.updateConnections();
  environment_.schedulePublishTracks();
}

void QelSourceEdits::setSourceEnabled(const QelUuid& id, bool enabled) {
  auto configs = networkConfigs();
  bool matched = false;
  for (auto& config : configs) {
    if (config.id != id) continue;
    config.enabled = enabled;
    matched = true;
  }
  // An unknown identifier changes nothing and commits nothing; a match commits even if the flag
  // already had this value.
  if (matched) commit(configs);
}

void QelSourceEdits::setRecordsHistory(bool records, const std::vector<QelUuid>& ids) {
  const std::unordered_set<QelUuid> chosen(ids.begin(), ids.end());
  auto configs = networkConfigs();
  bool matched = false;
  for (auto& config : configs) {
    if (!chosen.contains(config.id)) continue;
    // Recording is the unset state and only a refusal is stored, as `false`. Readers of the field
    // therefore have to treat unset as recording.
    config.recordsHistory = records ? std::nullopt : std::optional(false);
    matched = true;
  }
  if (matched) commit(configs);
}

void QelSourceEdits::saveSource(const QelNetworkConfig& config) {
  auto configs = networkConfigs();
  const auto found = std::find_if(configs.begin(), configs.end(),
                                  [&](const QelNetworkConfig& stored) { return stored.id == config.id; });
  // A known source is replaced where it stands, keeping its place in the list; a new one goes to
  // the end.
  if (found != configs.end()) *found = config;
  else configs.push_back(config);
  commit(configs);
}

void QelSourceEdits::removeSources(const std::vector<QelUuid>& ids) {
  const std::unordered_set<QelUuid> removing(ids.begin(), ids.end());
  auto configs = networkConfigs();
  std::erase_if(configs, [&](const QelNetworkConfig& config) { return removing.contains(config.id); });
  commit(configs);
}

// Goes through the ten feeds in a fixed order, rewriting the receiver's stored sources and adding
// one for each feed that is on but has none. Returns the receiver key of a source it touched, or
// none when there was no source to touch.
std::optional<std::string> QelSourceEdits::applyReceiverDraft(const QelReceiverDraft& draft,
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

  // Writes what the draft decides and leaves identifier and type alone, so an existing source
  // keeps both.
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
    // A feed the draft does not list is treated by its default entry, which also decides whether
    // it is on.
    const auto entry = listed != draft.feeds.end() ? listed->second : QelReceiverDraft::defaultEntry(feed);
    QelNetworkConfig* existing = nullptr;
    if (receiver) {
      const auto own = std::find_if(receiver->configs.begin(), receiver->configs.end(),
                                    [&](const QelNetworkConfig& config) {
                                      return qelNetworkConfigTypeFeed(config.type) == feed;
                                    });
      if (own != receiver->configs.end()) {
        // `receiver` holds copies, so the edit has to reach the stored source with the same
        // identifier. If that one is gone, the feed is handled as new.
        const auto stored = std::find_if(configs.begin(), configs.end(),
                                         [&](const QelNetworkConfig& config) { return config.id == own->id; });
        if (stored != configs.end()) existing = &*stored;
      }
    }
    // The pointer into `configs` is used before any push_back could move the elements, and is
    // looked up afresh for each feed.
    if (existing) {
      // A feed switched off stays in the list, disabled, with its port and name updated.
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
  // The first touched source in list order counts, not in feed order: with AIS already stored and
  // ADS-B just appended, the key is that of the AIS source. It is computed from the edited values.
  for (const auto& config : configs)
    if (remembered.contains(config.id)) return QelReceiver::key(config);
  return std::nullopt;
}

// Switches on the given feeds of a receiver, adding sources where it has none, and returns the
// feeds that were really changed. Feeds already on are left out of the answer.
std::vector<QelFeed> QelSourceEdits::enableReceiverFeeds(const std::vector<std::pair<QelFeed, int64_t>>& feeds,
                                                   const QelReceiver& receiver) {
  std::vector<QelFeed> result;
  // The first source serves as the pattern for new ones, so an empty receiver has nothing to
  // offer; a local one is not extended.
  if (receiver.configs.empty() || receiver.isLocal) return result;
  // One source that refuses recording is enough for the added ones to refuse it too. An unset
  // value does not compare equal to `false`.
  const bool anyUnrecorded = std::any_of(receiver.configs.begin(), receiver.configs.end(),
                                         [](const QelNetworkConfig& config) {
                                           return config.recordsHistory == false;
                                         });
  const QelNetworkConfig& first = receiver.configs.front();
  auto configs = networkConfigs();
  for (const auto& [feed, port] : feeds) {
    // A feed listed twice acts once: given AIS on port 1000 and again on 2000, a new source gets
    // 1000.
    if (std::find(result.begin(), result.end(), feed) != result.end()) continue;
    const auto own = std::find_if(receiver.configs.begin(), receiver.configs.end(),
                                  [&](const QelNetworkConfig& config) {
                                    return qelNetworkConfigTypeFeed(config.type) == feed;
                                  });
    if (own != receiver.configs.end()) {
      // A source that exists keeps its stored port; the port passed in serves new sources only.
      if (own->enabled) continue;
      const auto stored = std::find_if(configs.begin(), configs.end(),
                                       [&](const QelNetworkConfig& config) { return config.id == own->id; });
      // Unlike in applyReceiverDraft(), a source no longer stored is skipped and not created
      // again.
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
  // Nothing is stored and no connection is touched when no feed changed.
  if (!result.empty()) commit(configs);
  return result;
}

std::set<QelInternetFeed> QelSourceEdits::takenInternetFeeds(const std::optional<QelNetworkConfig>& editing) const {
  std::set<QelInternetFeed> taken;
  for (const auto& config : networkConfigs()) {
    // The source being edited does not count against itself, so its own feed stays available to
    // it.
    if (editing && config.id == editing->id) continue;
    // Only the aircraft API feed is ever reported as taken, and a disabled source takes it as
    // well.
    if (config.type == QelNetworkConfigType::adsbJson) taken.insert(QelInternetFeed::adsbJson);
  }
  return taken;
}

// Moves ADS-B sources from port 30003 to 30047, once per installation. Sources of other types on
// 30003 keep their port.
void QelSourceEdits::migrateAdsbJsonPort() {
  QelSettings& stored = environment_.settings->settings();
  if (stored.boolValue(QString::fromLatin1(kAdsbJsonPortMigratedKey))) return;
  auto configs = networkConfigs();
  bool changed = false;
  for (auto& config : configs) {
    if ((config.type == QelNetworkConfigType::adsbTcp || config.type == QelNetworkConfigType::adsbBle) &&
        config.port == 30003) {
      config.port = 30047;
      changed = true;
    }
  }
  if (changed) setNetworkConfigs(configs);
  // Set even when no source was changed, so a port 30003 chosen later stays. It follows the stored
  // list: a run broken off in between is simply repeated, and sources already moved no longer
  // match.
  stored.setBool(QString::fromLatin1(kAdsbJsonPortMigratedKey), true);
}

void QelSourceEdits::addLocalSource() {
  // A stored value that is not a list at all reads as empty; adding to it would write over data
  // that another version may still read, so it is left alone.
  const auto stored = QelSourceStore(environment_.settings->settings()).read();
  if (!stored.readable) return;
  // The list is written only when addingLocalSource() returns one.
  if (auto added = QelNetworkConfig::addingLocalSource(stored.configs, std::string(kLocalSourceName)))
    setNetworkConfigs(*added);
}

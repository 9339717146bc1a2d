#pragma once
// One configured source: what it reads, how it is reached and the user's choices for it. The list
// of these records is the stored set of sources ("networkConfigs", see sources/source_store.h);
// its JSON form is in sources/decoders/source_config_json.h. Plain C++, header only, so that plain
// code (the history among others) can hold and read it.
//
// Deliberately not equality-comparable: whether a running reader may go on is sameConnection().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uuid.h"
#include "model/internet_options.h"
#include "model/source_type.h"

struct QelNetworkConfig {
  // The receiver box's administration port when none was recorded for a source.
  static constexpr int64_t kDefaultAdminPort = 30100;

  QelUuid id;  // identity for the source's whole life
  QelNetworkConfigType type = QelNetworkConfigType::adsbTcp;
  bool enabled = false;
  std::optional<bool> visible;  // false hides the source's tracks; absent shows them
  std::optional<QelUuid> peripheralId;  // the bridge through which the "Ble" types are read
  std::string name;
  std::string host;  // empty for the local Remote ID scanner
  int64_t port = 0;  // 0 for the local Remote ID scanner
  std::optional<QelInternetOptions> internet;  // stored options of an internet source
  std::optional<bool> recordsHistory;  // false keeps the source out of the history
  std::optional<int64_t> adminPort;

  bool isInternet() const { return qelIsInternetType(type); }
  bool isVisible() const { return visible.value_or(true); }
  bool isRecorded() const { return recordsHistory.value_or(true); }
  int64_t effectiveAdminPort() const { return adminPort.value_or(kDefaultAdminPort); }

  // The options the source runs with: the stored ones; else its internet feed's defaults; else
  // (a receiver source) options with every field absent.
  QelInternetOptions internetOptions() const {
    if (internet) return *internet;
    if (const auto feed = qelNetworkConfigTypeInternetFeed(type))
      return QelInternetOptions::defaults(*feed);
    return {};
  }

  // Whether a running reader built for `other` may go on for this record: same type, host, port,
  // peripheral, name and stored options. id, enabled, visible, recordsHistory and adminPort take
  // no part.
  bool sameConnection(const QelNetworkConfig& other) const {
    return type == other.type && host == other.host && port == other.port &&
           peripheralId == other.peripheralId && name == other.name && internet == other.internet;
  }

  // A new, disabled record for this computer's own Remote ID scanner.
  static QelNetworkConfig localSource(std::string name) {
    QelNetworkConfig config;
    config.id = QelUuid::random();
    config.type = QelNetworkConfigType::remoteIdLocal;
    config.enabled = false;
    config.name = std::move(name);
    return config;
  }

  // The list with a local Remote ID source appended, or nothing when it already holds one (of
  // any name or state).
  static std::optional<std::vector<QelNetworkConfig>> addingLocalSource(
      std::vector<QelNetworkConfig> configs, std::string name) {
    for (const auto& config : configs)
      if (config.type == QelNetworkConfigType::remoteIdLocal) return std::nullopt;
    configs.push_back(localSource(std::move(name)));
    return configs;
  }
};

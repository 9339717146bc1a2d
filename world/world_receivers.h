#pragma once
// How the Sources window groups and counts the configured sources, as far as the world's source
// edits take them as arguments: a receiver (the sources one box or this computer serves), the
// receiver editor's draft, and the counts of sources by state. Plain values.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/uuid.h"
#include "model/feed.h"
#include "model/source_config.h"

struct QelReceiver {
  std::string id;  // the receiver key, see key()
  std::string name;
  bool isBluetooth = false;
  std::vector<QelNetworkConfig> configs;  // in the order of the configured list
  bool isLocal = false;                   // this computer's own Remote ID scanner

  // "ble:" and the peripheral's UUID text ("none" without one) for the Bluetooth types; "local"
  // for the local Remote ID scanner; otherwise "tcp:" and the host in lower case.
  static std::string key(const QelNetworkConfig& config);
};

struct QelReceiverDraft {
  struct Entry {
    bool isOn = false;
    int64_t port = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  std::string name;
  bool isBluetooth = false;
  std::string host;
  std::optional<QelUuid> peripheralId;
  std::optional<std::string> peripheralName;
  std::map<QelFeed, Entry> feeds;
  bool recordsHistory = true;
  std::optional<int64_t> adminPort;

  // What a feed the draft does not list starts as.
  static Entry defaultEntry(QelFeed feed);
};

// Sources counted by their state, in the order the summary lists them.
struct QelSourceCounts {
  int64_t connected = 0;
  int64_t connecting = 0;
  int64_t notConnected = 0;  // needs attention
  int64_t paused = 0;
  int64_t off = 0;
  friend bool operator==(const QelSourceCounts&, const QelSourceCounts&) = default;
};

// A colour for the dark and for the light appearance, as "#RRGGBB".
struct QelAppearanceColor {
  std::string dark;
  std::string light;
  friend bool operator==(const QelAppearanceColor&, const QelAppearanceColor&) = default;
};

// The connection line of one receiver: "Off", "Connected", "2 of 3 connected", ...
std::string qelConnectionCountText(const QelSourceCounts& counts);
// The headline of the Sources window: "All Sources Connected", "Nothing Connected", ...
std::string qelSourcesSummaryTitle(const QelSourceCounts& counts);
// "1 connected · 1 not connected"; empty when every count is 0.
std::string qelSourcesSummaryDetail(const QelSourceCounts& counts);
// Grey with nothing on, green when all are connected, red when nothing is and some need
// attention, orange otherwise.
QelAppearanceColor qelSourcesSummaryColor(const QelSourceCounts& counts);

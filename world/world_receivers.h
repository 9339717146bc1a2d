#pragma once
// How the Sources window groups and counts the configured sources, as far as the world's source
// edits take them as arguments: a receiver (the sources one box or this computer serves), the
// receiver editor's draft, and the counts of sources by state. Plain values; receivers are formed
// anew from the configured list whenever a view reads them, never stored.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

  // The receivers of a configured list, in the order each key first occurs; internet sources
  // belong to none. Each receiver's sources are sorted by feed (stable), and its name is its
  // first source's, else "Bluetooth Receiver", "This Device" or the host.
  static std::vector<QelReceiver> receivers(const std::vector<QelNetworkConfig>& configs);
  // The first receiver of `configs` with that id, or nothing.
  static std::optional<QelReceiver> find(const std::vector<QelNetworkConfig>& configs, const std::string& id);

  // The id of the blank receiver that stands for "a new receiver" wherever one is handed on.
  static constexpr std::string_view kPlaceholderId = "new";
  // The blank receiver: id "new", no name, not Bluetooth, no sources, not local.
  static const QelReceiver& placeholder();
  bool isPlaceholder() const { return id == kPlaceholderId; }

  // The administration port of the first source that records one; 30100 otherwise.
  int64_t adminPort() const;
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

  // What a feed the draft does not list starts as: on or off as a new receiver has it, on its
  // standard port.
  static Entry defaultEntry(QelFeed feed);
  static int64_t standardPort(QelFeed feed) { return defaultEntry(feed).port; }
  static bool isOnByDefault(QelFeed feed) { return defaultEntry(feed).isOn; }

  // The draft of a new receiver: every feed at its default, recorded, no administration port.
  static QelReceiverDraft initial();
  // The draft of an existing receiver. `deviceName` names a Bluetooth peripheral found nearby
  // (nothing when it is not in range); it is asked only for the receiver's peripheral.
  static QelReceiverDraft of(const QelReceiver& receiver,
                             const std::function<std::optional<std::string>(const QelUuid&)>& deviceName = {});

  // At least one feed is on, and the receiver can be reached: a peripheral for a Bluetooth
  // draft, a host that is not blank for a network draft. The name and the ports play no part.
  bool canSave() const;
  // A port is a TCP port, 1 to 65535; a switched-on feed on any other number is not saved (it
  // would wrap or be clamped into another port). One sentence per such feed, in feed order:
  // "The ADS-B port must be from 1 to 65535."
  std::vector<std::string> portProblems() const;
  static bool isPortInRange(int64_t port) { return port >= 1 && port <= 65535; }
  // The sentence of one feed's port out of range.
  static std::string portProblem(QelFeed feed);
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

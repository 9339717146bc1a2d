#pragma once
// What the history player replays: one recorded sighting with its drawing rules (an entry), a
// loaded window of entries, and the map filter of the replayed map.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "common/uuid.h"
#include "history/history_replay.h"

// One replayable sighting. The rules come from its stored track: how long after a point it is
// drawn as current (`live`), how long after its last point it is drawn at all (`keep`) and the
// longest gap between two points that the scene bridges (`maxGap`); all in ms.
struct QelHistoryPlayerEntry {
  QelHistoryReplaySighting sighting;
  int64_t live = 0;
  int64_t keep = 0;
  int64_t maxGap = 0;
  int64_t firstT = 0;
  int64_t lastT = 0;
  bool isInternet = false;
  bool isObject = false;
  std::optional<QelUuid> configId;
  // Some point carries extra bytes (most sightings have none, and need no look for them).
  bool hasExtras = false;

  // Nothing for a sighting without points (or without its stored track).
  static std::optional<QelHistoryPlayerEntry> make(QelHistoryReplaySighting sighting);
};

// One loaded window: the request read, its entries in the read's order and the newest recorded
// time the read saw.
struct QelHistoryPlayerWindow {
  QelHistoryReplayRequest request;
  std::vector<QelHistoryPlayerEntry> entries;
  int64_t newest = 0;

  static QelHistoryPlayerWindow make(QelHistoryReplayWindow window);
};

// Which entries the replayed map shows.
struct QelHistoryMapFilter {
  bool showsInternet = true;
  bool showsObjects = true;
  std::set<QelUuid> hiddenConfigs;

  friend bool operator==(const QelHistoryMapFilter&, const QelHistoryMapFilter&) = default;
};

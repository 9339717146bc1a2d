#pragma once
// A sighting of the same vehicle under another identity (the other origin's form of its sender,
// its ICAO address, its glider-network sender) that overlaps a sighting in time.

#include <optional>
#include <string>

#include "history/history_sighting.h"
#include "model/track.h"

struct QelHistoryCounterpart {
  QelHistorySighting sighting;
  // Its stored record or the fallback track; updated at the sighting's last time, expired.
  QelTrack track;
  // The recording source's name (+ " (removed)"), or nothing when the source is unknown.
  std::optional<std::string> sourceName;
};

#pragma once
// At start-up, while the readers start, the world's tracks are filled from what the history
// recorded in the last hour: filed by sender (a later track of the same sender wins), their points
// kept as live tracks keep them, reloaded gliders checked again against the OGN device database's
// privacy choices (when its cached contents load), silent tracks marked expired, and radiosondes
// that were descending when last heard landed. The result goes into the world's track table and
// OGN sender index beneath what the readers delivered meanwhile.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/date.h"
#include "common/executor.h"
#include "model/source_config.h"
#include "model/track.h"
#include "world/glider_device_lookup.h"
#include "world/track_table.h"
#include "world/world_background.h"
#include "world/world_effects.h"

class QelRecentTracksReload {
 public:
  struct Result {
    QelTrackTable tracks;
    QelOgnSendersByAddress ognSendersByAddress;
  };

  struct Environment {
    // The history's tracks of the last hour (QelHistory::recentTracks); `done` on the main thread.
    std::function<void(QelDate now, std::function<void(std::vector<QelTrack>)> done)> recentTracks;
    // What the world keeps of each track's points, at `now` (QelTrackStore::keepReloadedPoints),
    // run on the background queue; null: the points as the history gave them.
    std::function<void(std::vector<QelTrack>& tracks, QelDate now)> keepPoints;
    // Null: no privacy pass.
    std::shared_ptr<QelGliderDevices> devices;
    std::function<std::vector<QelNetworkConfig>()> configs;
    std::function<bool()> isTerminating;
    // Landing records and events, forgetting of hidden gliders. The record of a landed sonde goes
    // through addRecord, which the history takes only while it accepts items.
    QelWorldEffects effects;
    // Where the device database's loading returns to; null: the Qt main thread.
    std::shared_ptr<QelExecutor> mainThread;
    // Where the device database's cache is loaded and the points kept; required when `devices`
    // or `keepPoints` is set.
    std::shared_ptr<QelWorldBackground> background;
  };

  // Whether a track is an OGN track: its source names no receiver feed and names the OGN feed.
  static bool isOgnTrack(const QelTrack& track);

  // Asks the history, keeps the points the world keeps and loads the device database (when an
  // OGN track came back) on the background queue, then hands the result to `done` on the main
  // thread. Quitting during either wait ends
  // the run without calling `done`: nothing is written.
  static void run(Environment environment, QelDate now, std::function<void(Result)> done);

  // The synchronous part over the history's answer; `devicesLoaded` says whether the privacy pass
  // runs (the device database's contents are loaded).
  static Result reload(std::vector<QelTrack> tracks, QelDate now, bool devicesLoaded,
                       const Environment& environment);
};

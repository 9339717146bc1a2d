#pragma once
// The history as the browsing objects (session, search model, player) see it: asynchronous reads
// that answer once on the main thread, the clock and a queue of delayed main-thread work.
//
// A read answers later (never inside the call with the real history); its callback gets nothing
// when the read failed or the history refused it (closing, deleting its files). Callers check
// after each answer that what they asked for is still wanted: the interface neither cancels nor
// drops answers. The application uses QelHistoryFacadeAccess over QelHistory; tests put a fake
// store behind it and drive a manual clock and the delay queue's runDue().
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "common/clock.h"
#include "history/history_activity.h"
#include "history/history_area.h"
#include "history/history_card_data.h"
#include "history/history_point.h"
#include "history/history_replay.h"
#include "history/qt/replay/history_player_entry.h"
#include "history/history_search.h"
#include "history/history_sighting.h"
#include "model/track_kind.h"
#include "world/deferred_task.h"

class QelHistoryAccess {
 public:
  template <class T>
  using Done = std::function<void(std::optional<T>)>;

  virtual ~QelHistoryAccess() = default;

  // Wall and monotonic time of the history.
  virtual const std::shared_ptr<QelClock>& clock() const = 0;
  // Work delayed on the clock (debounces, the play loop, the retry of a failed read).
  virtual QelDelayQueue& delays() = 0;

  // The clock's wall time in ms since 1970, truncated toward zero.
  int64_t nowMillis() const;

  // The sightings recorded in the request's range and area, as seen at `now`, made into the
  // player's entries where the read runs (QelHistoryPlayerWindow::make), off the main thread.
  virtual void replayWindow(const QelHistoryReplayRequest& request, int64_t now,
                            Done<QelHistoryPlayerWindow> done) = 0;
  // The newest recorded time not after `now` (`now` while nothing is recorded); nothing when the
  // history cannot be read.
  virtual void newest(int64_t now, Done<int64_t> done) = 0;
  virtual void activity(int64_t from, int64_t to, const std::set<QelTrackKind>& kinds,
                        std::optional<int64_t> sourceId, Done<QelHistoryActivity> done) = 0;
  // Nothing also when a newer search overtook this one.
  virtual void search(const QelHistorySearchRequest& request, Done<QelHistorySearchResult> done) = 0;
  // Nothing also when there is no such sighting.
  virtual void card(int64_t sightingId, Done<QelHistoryCardData> done) = 0;
  virtual void sighting(int64_t sightingId, Done<QelHistorySighting> done) = 0;
  // The whole stored path, position tail included; empty when the read failed.
  virtual void path(int64_t sightingId, std::function<void(std::vector<QelHistoryPoint>)> done) = 0;
  // The time of the sighting's first position inside the area.
  virtual void timeInView(int64_t sightingId, const QelHistoryArea& area, Done<int64_t> done) = 0;
};

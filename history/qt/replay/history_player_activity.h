#pragma once
// The history player's activity counts: the recorded activity of the day the timeline shows, for
// the kinds and the source the search selects. A part of QelHistoryPlayer (it emits the player's
// change signals); main thread only.

#include <cstdint>
#include <optional>
#include <set>

#include "history/history_activity.h"
#include "history/qt/replay/history_access.h"

class QelHistoryPlayer;

class QelHistoryPlayerActivity {
 public:
  QelHistoryPlayerActivity(QelHistoryPlayer& player, QelHistoryAccess& access);

  const std::optional<QelHistoryActivity>& activity() const { return activity_; }
  const std::set<QelTrackKind>& kinds() const { return kinds_; }
  void setKinds(std::set<QelTrackKind> kinds);
  const std::optional<int64_t>& source() const { return source_; }
  void setSource(std::optional<int64_t> source);

  // Reads the counts of the clock's span; nothing while the player is stopped.
  void load();
  // Drops the answer still under way.
  void stop() { ++generation_; }

 private:
  QelHistoryPlayer& player_;
  QelHistoryAccess& access_;
  std::optional<QelHistoryActivity> activity_;
  std::set<QelTrackKind> kinds_;
  std::optional<int64_t> source_;
  uint64_t generation_ = 0;
};

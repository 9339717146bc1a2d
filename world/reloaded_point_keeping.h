#pragma once
// What the world keeps of the reloaded hour's points, track by track: each track's bound, and all of
// them within the budget of kept points as an expiry pass would hold them to its share, the share
// measured once from every track's count before the first is kept. The history's reading keeps each
// track so as it builds it (QelHistoryReader::ReloadKeeping), so that the hour is never held whole.
//
// One thread at a time (the reader's); touches nothing of a store.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/date.h"
#include "model/track.h"
#include "model/track_point_bound.h"
#include "world/track_point_budget.h"

class QelReloadedPointKeeping {
 public:
  // `budget`: the points all tracks keep together at most; `now`: the reload's time, from which a
  // track's silence counts.
  QelReloadedPointKeeping(const QelTrackPointBound& bound, size_t budget, QelDate now);

  // The point count of every track to come (as the live rule keeps its reports).
  void counted(std::vector<uint32_t> counts);
  // Keeps of `track`'s points what its bound and the budget's share keep.
  void keep(QelTrack& track);

 private:
  QelTrackPointBound bound_;
  QelTrackPointBudget budget_;
  QelDate now_;
  size_t tracks_ = 0;
};

#include "world/track_point_budget.h"

#include <algorithm>

QelTrackPointBudget::QelTrackPointBudget(size_t points, const QelTrackPointBound& bound)
    : points_(points), bound_(bound) {
  bound_.fullDetailSeconds = std::min(bound_.fullDetailSeconds, kUntouchedSeconds);
}

void QelTrackPointBudget::reset(size_t kept) {
  kept_ = kept;
  share_.reset();
}

bool QelTrackPointBudget::apply(QelTrackPoints& list, size_t tracks) {
  // Past the budget before the first measure: an even share of it for now.
  if (!share_ && kept_ > points_)
    share_ = std::max(kSmallestShare, points_ / std::max<size_t>(tracks, 1));
  if (!share_ || list.size() <= *share_) return false;
  // Down to four fifths of the share, so that a track is thinned once per fifth of it.
  QelTrackPointBound bound = bound_;
  bound.slack = *share_ / 5;
  bound.points = *share_ - bound.slack;
  const size_t before = list.size();
  const bool thinned = bound.apply(list);
  changed(before, list.size());
  return thinned;
}

void QelTrackPointBudget::measure(std::vector<uint32_t> counts) {
  uint64_t total = 0;
  for (const uint32_t count : counts) total += count;
  if (!share_ && total <= points_) return;
  // Tracks held at the share would keep more without it: each is taken to want the level.
  const uint64_t held = share_ ? *share_ - *share_ / 5 : UINT64_MAX;
  std::sort(counts.begin(), counts.end());
  uint64_t room = points_;
  for (size_t i = 0; i < counts.size(); ++i) {
    const uint64_t left = counts.size() - i;
    if (counts[i] >= held || counts[i] * left > room) {
      share_ = std::max<uint64_t>(kSmallestShare, room / left);
      return;
    }
    room -= counts[i];
  }
  // Every track keeps what it has within the budget.
  share_.reset();
}

#include "world/track_point_budget.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

namespace track_point_budget_detail {

// The seconds before the newest point of `list` that a thinning to `target` points leaves as they
// are: the untouched minutes as far as they fit, never less than the shortest (none when not even
// those fit).
double untouchedSeconds(const QelTrackPoints& list, size_t target, double longest) {
  if (list.size() <= target || target == 0) return longest;
  const double newest = list.back().created().sinceReference;
  const double span = newest - list[list.size() - target].created().sinceReference;
  const double seconds = std::min(longest, span);
  return seconds >= QelTrackPointBudget::kShortestUntouchedSeconds ? seconds : 0.0;
}

// A number in [0, 1) drawn from `key` and `newest`, alike for alike and apart for the least
// difference of either.
double spread(std::string_view key, double newest) {
  uint64_t h = std::hash<std::string_view>{}(key) ^ std::bit_cast<uint64_t>(newest);
  // Mixed (murmur's finaliser): std::hash of a string may be weak in some of its bits.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return double(h >> 11) * 0x1.0p-53;
}

}  // namespace track_point_budget_detail

QelTrackPointBudget::QelTrackPointBudget(size_t points, const QelTrackPointBound& bound)
    : points_(points), bound_(bound) {
  bound_.fullDetailSeconds = std::min(bound_.fullDetailSeconds, kUntouchedSeconds);
}

void QelTrackPointBudget::reset(size_t kept) {
  kept_ = kept;
  share_.reset();
}

bool QelTrackPointBudget::isDue(const QelTrackPoints& list, size_t tracks) {
  // Past the budget before the first measure: an even share of it for now.
  if (!share_ && kept_ > points_)
    share_ = std::max(kSmallestShare, points_ / std::max<size_t>(tracks, 1));
  return isPast(list);
}

bool QelTrackPointBudget::apply(QelTrackPoints& list, size_t tracks, bool silent,
                                std::string_view key) {
  if (!isDue(list, tracks)) return false;
  // Down by a part of the share drawn for this thinning (see above).
  const double spread = track_point_budget_detail::spread(key, list.back().created().sinceReference);
  const double part = kLeastThinning + spread * (kMostThinning - kLeastThinning);
  QelTrackPointBound bound = bound_;
  bound.slack = std::max<size_t>(1, size_t(double(*share_) * part));
  bound.points = *share_ - bound.slack;
  bound.fullDetailSeconds =
      silent ? 0.0
             : track_point_budget_detail::untouchedSeconds(list, bound.points, bound_.fullDetailSeconds);
  const size_t before = list.size();
  bool thinned = bound.apply(list);
  // Points closer together than one a second (or stamped alike) can still fill the share: then
  // nothing but the newest stays untouched.
  if (list.size() > *share_ && bound.fullDetailSeconds > 0) {
    bound.fullDetailSeconds = 0;
    thinned = bound.apply(list) || thinned;
  }
  changed(before, list.size());
  return thinned;
}

std::optional<size_t> QelTrackPointBudget::level(std::vector<uint32_t>& counts,
                                                 uint64_t held) const {
  std::sort(counts.begin(), counts.end());
  uint64_t room = points_;
  for (size_t i = 0; i < counts.size(); ++i) {
    const uint64_t left = counts.size() - i;
    if (counts[i] >= held || counts[i] * left > room)
      return std::max<uint64_t>(kSmallestShare, room / left);
    room -= counts[i];
  }
  return std::nullopt;
}

void QelTrackPointBudget::measure(std::vector<uint32_t> counts) {
  uint64_t total = 0;
  for (const uint32_t count : counts) total += count;
  if (!share_ && total <= points_) return;
  // Tracks held at the share would keep more without it: each is taken to want the level.
  const uint64_t held =
      share_ ? *share_ - size_t(double(*share_) * kMostThinning) : UINT64_MAX;
  const std::optional<size_t> target = level(counts, held);
  if (!share_) {
    share_ = target;
    return;
  }
  const double share = double(*share_);
  const size_t stepUp = size_t(std::ceil(share * (1 + kShareStep)));
  if (!target) {
    // Every track keeps what it has within the budget: the share goes once there is room to spare.
    if (double(total) <= double(points_) * (1 - kShareMargin))
      share_.reset();
    else
      share_ = stepUp;
  } else if (*target < *share_) {
    // Past the budget now, or by what the heard tracks add before the next measure: at once.
    share_ = std::max<uint64_t>(kept_, total) > points_
                 ? *target
                 : std::max(*target, std::max(kSmallestShare, size_t(share * (1 - kShareStep))));
  } else if (double(*target) > share * (1 + kShareMargin)) {
    share_ = std::min(*target, stepUp);
  }
}

void QelTrackPointBudget::holdToBudget() {
  if (!share_ || kept_ <= points_) return;
  share_ = std::max(kSmallestShare, size_t(double(*share_) * double(points_) / double(kept_)));
}

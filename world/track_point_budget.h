#pragma once
// The one budget of kept points that all live tracks share, so that no feed, however many targets
// it reports however often, holds more points than the budget: each track's own bound follows its
// report rate only up to one point a second of its last hour, and a busy sky of thousands of such
// tracks would still hold millions of points an hour.
//
// The store counts the points its tracks keep as they change. While the count is past the budget,
// or was at the last measure, every track keeps at most a share of it: the level at which the
// tracks' points, each track counted up to the level, fill the budget (measured from every track's
// count at each expiry pass, a track still heard counted with what it adds before the next; until
// the first measure the budget over the live tracks). A track past the share is thinned as its own
// bound thins it (QelTrackPointBound): its oldest points and those that add least to its trail's
// shape go first, and the last kUntouchedSeconds stay as they are, as far as they fit in what the
// thinning leaves. Where they do not, the untouched part is what fits, never less than the last
// kShortestUntouchedSeconds, and where not even those fit, only the newest point; a silent track's
// is only its newest point. So every track holds at most the share whatever the feed, the long
// trails give up their oldest, least visible points, and short trails keep theirs.
//
// A thinning takes away between a twenty-fifth and three twenty-fifths of the share, the part drawn
// from the track's key and the time of its newest point: thousands of tracks heard alike reach the
// share together, and thinned by the same part they would all reach it again together, each time
// at once; by a fixed part of their own, those whose parts have a common multiple would still meet.
// Thinned by parts drawn afresh each time, they take turns, and the thinning's cost and the copies
// it makes are spread over time. The parts are small so that the first time, when they do thin
// together, the count falls by less than a tenth of the budget.
//
// The share moves in steps (a few percent of itself a measure), and up only once the level is a
// margin above it, so that the tracks are not thinned again and again as it swings; only a count
// past the budget (now, or with what the heard tracks add before the next measure) takes it down
// to the level at once.
//
// Main thread only, as the store.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/track_point_bound.h"
#include "model/track_points.h"

class QelTrackPointBudget {
 public:
  // Points all live tracks keep together at most. With what follows each kept point in the
  // application (trail entries, published lists, allocator gaps: about 140 bytes in all) the
  // budget is some 560 MB, so 5,000 aircraft heard ten times a second level under 1.5 GB and heard
  // once a second under 1 GB. An ordinary receiver's mix (1,000 aircraft, 2,000 vessels and 300
  // APRS stations) keeps about a tenth of it after an hour and about a third after days, so its
  // tracks never meet it.
  static constexpr size_t kPoints = 4'000'000;
  // The newest part of every trail that the budget leaves as it is while it fits: the last minutes
  // by which a user follows a target on the map (the History's shortest trail is as long). At one
  // point a second that is 300 points a track: what the deepest thinning leaves of the share holds
  // them for up to about 11,700 targets heard every second; beyond, the untouched part is shorter.
  static constexpr double kUntouchedSeconds = 300.0;
  // The least untouched part, where it fits: a target's last minute.
  static constexpr double kShortestUntouchedSeconds = 60.0;
  // The smallest share: a track keeps at least its last few points, whatever the count of tracks.
  static constexpr size_t kSmallestShare = 10;
  // A measure moves the share by at most this part of it, and raises it only once the level is
  // this part above it (or the count this part below the budget, to drop it).
  static constexpr double kShareStep = 1.0 / 16;
  static constexpr double kShareMargin = 1.0 / 8;
  // The part of the share that a thinning takes away, at least and at most (see above).
  static constexpr double kLeastThinning = 1.0 / 25;
  static constexpr double kMostThinning = 3.0 / 25;

  // `points`: the budget; `bound`: the tracks' own bound, whose thinning the share uses.
  explicit QelTrackPointBudget(size_t points = kPoints, const QelTrackPointBound& bound = {});

  size_t points() const { return points_; }
  // Points the live tracks keep now, as counted.
  size_t kept() const { return kept_; }
  // The most points a track keeps while the budget is reached; none while it is not.
  std::optional<size_t> share() const { return share_; }
  // Whether `list` holds more than the share.
  bool isPast(const QelTrackPoints& list) const { return share_ && list.size() > *share_; }
  // The same for a live track's points, `tracks` the live tracks: past the budget before the
  // first measure, an even share of it holds until then.
  bool isDue(const QelTrackPoints& list, size_t tracks);

  // A track's points went from `before` to `after` (0 for a track made or removed).
  void changed(size_t before, size_t after) { kept_ = kept_ + after - before; }
  // The count taken again, when the tracks were replaced wholesale; the share goes.
  void reset(size_t kept);
  // Thins `list`, a live track's points, when it holds more than the share (and counts the
  // change); `tracks`: the live tracks, for the first share; `silent`: the track is no longer
  // heard, and keeps no untouched part but its newest point; `key`: the track's, which with its
  // newest point draws the part the thinning takes. Returns whether it changed the list.
  bool apply(QelTrackPoints& list, size_t tracks, bool silent = false, std::string_view key = {});
  // The share again from the point counts of every live track (each still heard counted with what
  // it adds before the next measure): the level at which they fill the budget, a track held at
  // the share (at least what the deepest thinning leaves) counted as wanting more, reached in
  // steps (see above);
  // none once they fit without one with the margin to spare.
  void measure(std::vector<uint32_t> counts);
  // At a pass that finds the count past the budget (new tracks grew into a full one): the share
  // comes down in proportion at once, and the pass's measure refines it.
  void holdToBudget();

 private:
  // The level at which `counts` fill the budget (none when they fit), `held` and above counted
  // as wanting more.
  std::optional<size_t> level(std::vector<uint32_t>& counts, uint64_t held) const;

  size_t points_;
  QelTrackPointBound bound_;
  size_t kept_ = 0;
  std::optional<size_t> share_;
};

/*
 * Wires the track table to its helpers, takes in reloaded tracks slice by slice, and empties the
 * store. The publication and the device look-up are given pointers to members of the store, so
 * they work on the same table. A reload flattens its table into rows and merges them a slice per
 * turn; each slice reports point counts to the budget and requests a publication, and the last one
 * measures the budget's share over the whole table. The view questions go to free-standing
 * queries, which are handed the store's state.
 */
#include "world/track_store.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "common/free_memory.h"
#include "world/reloaded_point_keeping.h"
#include "world/datalink_summaries.h"
#include "world/world_queries.h"

QelTrackStore::QelTrackStore(Environment environment, Hooks hooks)
    : environment_(std::move(environment)),
      hooks_(std::move(hooks)),
      effects_(environment_.history),
      budget_(environment_.pointBudget, environment_.pointBound) {
  // Set before effects_ is assigned to the look-up below, so that the look-up's effects can
  // request a publication too.
  effects_.schedulePublishTracks = [this] { schedulePublish(); };
  const auto isTerminating = [this] { return this->isTerminating(); };

  QelTrackPublication::Environment publication;
  publication.delays = environment_.delays;
  publication.isTerminating = isTerminating;
  publication.table = &tracks_;
  publication.filter = environment_.filter;
  publication.currentTracksChanged = environment_.tracksChanged;
  publication.expiredTracksChanged = environment_.tracksChanged;
  publication_ = std::make_unique<QelTrackPublication>(std::move(publication));

  cap_ = std::make_unique<QelTrackCap>(environment_.trackLimit, *environment_.delays, isTerminating,
                                       [this] {
                                         // Tested when the cap calls, since the environment may
                                         // leave this hook empty.
                                         if (environment_.leftOutChanged)
                                           environment_.leftOutChanged();
                                       });

  QelGliderDeviceLookup::Environment lookup;
  lookup.devices = environment_.gliderDevices;
  lookup.tracks = &tracks_;
  lookup.trackWritten = &written_;
  lookup.pointBudget = &budget_;
  lookup.historyEvents = &historyEvents_;
  lookup.ognSendersByAddress = &ognSendersByAddress_;
  lookup.configs = environment_.configs;
  lookup.isTerminating = isTerminating;
  lookup.clock = environment_.clock;
  lookup.effects = effects_;
  gliderLookup_ = std::make_unique<QelGliderDeviceLookup>(std::move(lookup));
}

// A waiting slice holds a bare pointer to the store, so it must not outlive it.
QelTrackStore::~QelTrackStore() {
  if (removal_) environment_.delays->cancel(*removal_);
  if (reloading_) environment_.delays->cancel(*reloading_);
  if (thinning_) environment_.delays->cancel(*thinning_);
}

void QelTrackStore::schedulePublish() {
  if (isTerminating()) return;
  publication_->schedule();
}

void QelTrackStore::keepReloadedPoints(std::vector<QelTrack>& tracks, const QelTrackPointBound& bound,
                                       size_t budget, QelDate now) {
  QelReloadedPointKeeping keeping(bound, budget, now);
  std::vector<uint32_t> counts;
  counts.reserve(tracks.size());
  for (const QelTrack& track : tracks)
    counts.push_back(uint32_t(std::min<size_t>(track.waypoints.size(), UINT32_MAX)));
  // Every track's count goes in before the first track is thinned, so the shares rest on the
  // untouched totals.
  keeping.counted(std::move(counts));
  for (QelTrack& track : tracks) keeping.keep(track);
}

void QelTrackStore::reload(QelTrackTable tracks, QelOgnSendersByAddress ognSendersByAddress) {
  if (reloading_) environment_.delays->cancel(*reloading_);
  reloading_.reset();
  for (auto& [address, senders] : ognSendersByAddress)
    ognSendersByAddress_[address].insert(senders.begin(), senders.end());
  // Rows in a vector let a later turn resume at an index. They are shared so that the waiting
  // slice keeps them alive between turns.
  auto rows = std::make_shared<std::vector<std::pair<std::string, QelTrackRef>>>();
  rows->reserve(tracks.size());
  for (const auto& [key, track] : tracks)
    if (track) rows->emplace_back(key, track);
  // Drops the table's references, so that a row let go in a slice can free its track.
  tracks = QelTrackTable{};
  reloadSlice(std::move(rows), 0);
}

void QelTrackStore::reloadSlice(std::shared_ptr<std::vector<std::pair<std::string, QelTrackRef>>> rows,
                                size_t from) {
  // The token that led here is spent; it is set again only if another slice follows.
  reloading_.reset();
  if (isTerminating()) return;
  // With 1200 rows the slices cover 0 to 499, 500 to 999 and 1000 to 1199.
  const size_t end = std::min(rows->size(), from + kReloadSlice);
  for (size_t i = from; i < end; ++i) {
    auto& [key, reloaded] = (*rows)[i];
    auto found = tracks_.find(key);
    // A key whose row holds no track counts as absent and is filled.
    if (found == tracks_.end() || !found->second) {
      budget_.changed(0, reloaded->waypoints.size());
      tracks_.insert_or_assign(key, std::move(reloaded));
      continue;
    }
    // Heard since the start: the live track stays as it is, its reloaded points before its own.
    QelTrack& live = tracks_.change(found);
    // Read before the points are replaced, because the budget is told the change from the old
    // count to the new.
    const size_t before = live.waypoints.size();
    QelTrackPoints merged = reloaded->waypoints;
    reloaded.reset();
    if (!live.waypoints.empty() && !merged.empty()) {
      // Reloaded points from the live track's first creation time on are dropped, so the joined
      // points do not overlap in time. If that index is 7 of 10 points, the overlap is 3 and the
      // last three go.
      const size_t overlap = merged.size() - merged.firstCreatedFrom(live.waypoints.front().created().sinceReference);
      if (overlap > 0) {
        std::vector<bool> keep(merged.size(), true);
        std::fill(keep.end() - std::ptrdiff_t(overlap), keep.end(), false);
        merged.retain(keep);
      }
    }
    for (const QelTrackPoint& point : live.waypoints) merged.push_back(point.waypoint());
    live.waypoints = std::move(merged);
    ++live.revision;
    // The joined points can exceed what one track may keep, so the bound comes before the budget
    // is told the final count.
    environment_.pointBound.apply(live.waypoints);
    budget_.changed(before, live.waypoints.size());
  }
  publication_->bumpRevisions();
  schedulePublish();
  if (end < rows->size()) {
    reloading_ = environment_.delays->schedule(
        kRemovalPause, [this, rows = std::move(rows), end]() mutable { reloadSlice(std::move(rows), end); });
    // The rows were moved into the waiting slice, so nothing below may touch them.
    return;
  }
  // The share at once: the tracks past it are thinned at their next report, or by the next pass.
  std::vector<uint32_t> counts;
  counts.reserve(tracks_.size());
  for (const auto& [key, track] : tracks_)
    if (track) counts.push_back(uint32_t(std::min<size_t>(track->waypoints.size(), UINT32_MAX)));
  budget_.measure(std::move(counts));
  // What the reading and the keeping of the hour held goes back.
  if (!rows->empty()) qelReleaseFreeMemorySoon();
}

std::vector<QelUuid> QelTrackStore::clear() {
  tracks_.clear();
  thinningQueue_.clear();
  thinningQueued_.clear();
  budget_.reset(0);
  cap_->clearHeardOnce();
  // Comes after the table is emptied, since the left-out counts are forgotten only while fewer
  // tracks than the limit are held.
  auto released = releaseCap();
  ognSendersByAddress_.clear();
  written_.clear();
  historyEvents_.clear();
  // Empty lists, and both revisions one further even when the lists were empty already.
  publication_->clear();
  schedulePublish();
  return released;
}

void QelTrackStore::applyDatalinkSummary(const QelDatalinkSummary& summary,
                                         const std::string& sender, QelDate now) {
  QelDatalinkSummaries::merge(summary, sender, tracks_, written_, now, effects_);
}

QelTrackRef QelTrackStore::trackForKey(const std::string& key) const {
  return QelWorldQueries::trackForKey(tracks_, key);
}

std::vector<QelTrackRef> QelTrackStore::relatedTracks(const QelTrack& track) const {
  return QelWorldQueries::relatedTracks(track, tracks_, ognSendersByAddress_);
}

bool QelTrackStore::isShown(const QelTrack& track) const {
  // Answers from the published tracks rather than the live table, so a change still waiting for
  // its publication does not count yet.
  return QelWorldQueries::isShown(track, *publication_->tracksBySender());
}

std::optional<std::string> QelTrackStore::aircraftSender(const std::string& flight,
                                                         QelDate at) const {
  return QelWorldQueries::aircraftSender(flight, at, tracks_);
}

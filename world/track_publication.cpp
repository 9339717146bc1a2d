#include "world/track_publication.h"

#include <algorithm>
#include <utility>

#include "common/serial_queue.h"
#include "model/aprs/station.h"

namespace track_publication_detail {

// Where replaced lists are let go of. Never destroyed: lists may still be handed to it while
// the process ends.
QelSerialQueue& releaseQueue() {
  static QelSerialQueue* const queue = new QelSerialQueue("QelTrackPublication.release");
  return *queue;
}

QelTrackPublication::Lists emptyLists() {
  auto empty = std::make_shared<const QelTrackList>();
  return {empty, empty, empty, std::make_shared<const QelTrackSenderMap>()};
}

// Sorts the admitted tracks and makes the four lists. The creation times are read once, beside
// the references, so the sort reads a track only for equal times.
QelTrackPublication::Lists finish(QelTrackList admitted) {
  std::vector<std::pair<QelDate, QelTrackRef*>> order;
  order.reserve(admitted.size());
  for (QelTrackRef& track : admitted) order.emplace_back(track->created, &track);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return QelTrackPublication::drawsBefore(**a.second, **b.second);
  });
  QelTrackList sorted;
  sorted.reserve(admitted.size());
  for (const auto& [created, track] : order) sorted.push_back(std::move(*track));
  auto bySender = std::make_shared<QelTrackSenderMap>();
  bySender->reserve(sorted.size());
  auto current = std::make_shared<QelTrackList>();
  auto expired = std::make_shared<QelTrackList>();
  current->reserve(sorted.size());
  for (const QelTrackRef& track : sorted) {
    // A later track of the same sender replaces an earlier one.
    bySender->put(track);
    (track->expired ? *expired : *current).push_back(track);
  }
  auto selecting = std::make_shared<QelTrackList>(sorted.rbegin(), sorted.rend());
  return {std::move(current), std::move(expired), std::move(selecting), std::move(bySender)};
}

}  // namespace track_publication_detail

QelTrackPublication::Filter QelTrackPublication::Filter::make(
    const std::vector<QelNetworkConfig>& configs, bool showObjects, bool showInternet) {
  Filter filter;
  filter.showObjects = showObjects;
  filter.showInternet = showInternet;
  for (const QelNetworkConfig& config : configs)
    if (config.isVisible()) filter.visibleSources.insert(config.id);
  return filter;
}

bool QelTrackPublication::Filter::admits(const QelTrack& track) const {
  if (!track.configId || !visibleSources.contains(*track.configId)) return false;
  if (!showObjects && track.station && track.station->kind &&
      (*track.station->kind == QelStation::Kind::object ||
       *track.station->kind == QelStation::Kind::item))
    return false;
  if (!showInternet &&
      (track.origin == QelTrackOrigin::internet || track.sender.ends_with(kQelInternetSenderSuffix)))
    return false;
  return true;
}

QelTrackPublication::Lists QelTrackPublication::build(const QelTrackTable& tracks,
                                                      const Filter& filter) {
  QelTrackList admitted;
  admitted.reserve(tracks.size());
  for (const auto& [key, track] : tracks)
    if (track && filter.admits(*track)) admitted.push_back(track);
  return track_publication_detail::finish(std::move(admitted));
}

QelTrackPublication::Lists QelTrackPublication::build(
    const std::unordered_map<std::string, QelTrack>& tracks, const Filter& filter) {
  QelTrackList admitted;
  admitted.reserve(tracks.size());
  for (const auto& [key, track] : tracks)
    if (filter.admits(track)) admitted.push_back(qelMakeTrackRef(track));
  return track_publication_detail::finish(std::move(admitted));
}

bool QelTrackPublication::drawsBefore(const QelTrack& a, const QelTrack& b) {
  if (a.created != b.created) return a.created < b.created;
  if (a.sender != b.sender) return a.sender < b.sender;
  return a.id < b.id;
}

bool QelTrackPublication::sameTracks(const QelTrackList& a, const QelTrackList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && !(a[i] && b[i] && *a[i] == *b[i])) return false;
  return true;
}

QelTrackPublication::QelTrackPublication(Environment environment)
    : environment_(std::move(environment)), lists_(track_publication_detail::emptyLists()) {}

QelTrackPublication::~QelTrackPublication() { cancel(); }

void QelTrackPublication::schedule() {
  if (environment_.isTerminating && environment_.isTerminating()) return;
  dirty_ = true;
  if (token_) return;
  // The task begins on the main thread's next turn, so every request of this turn is in its
  // first rebuild.
  token_ = environment_.delays->schedule(0, [this] {
    token_.reset();
    if (dirty_) startWait();
  });
}

void QelTrackPublication::cancel() {
  if (token_ && environment_.delays) environment_.delays->cancel(*token_);
  token_.reset();
}

void QelTrackPublication::startWait() {
  // The flag is cleared before the wait and the table read after it, so every request made
  // before the wake-up is in the rebuild.
  dirty_ = false;
  token_ = environment_.delays->schedule(kDelay, [this] { wake(); });
}

void QelTrackPublication::wake() {
  token_.reset();
  if (environment_.isTerminating && environment_.isTerminating()) return;
  if (environment_.table)
    publish(*environment_.table, environment_.filter ? environment_.filter() : Filter{});
  else if (environment_.rebuild)
    apply(environment_.rebuild());
  if (dirty_) startWait();
}

bool QelTrackPublication::apply(Lists lists) {
  const auto fallback = track_publication_detail::emptyLists();
  if (!lists.current) lists.current = fallback.current;
  if (!lists.expired) lists.expired = fallback.expired;
  if (!lists.selecting) lists.selecting = fallback.selecting;
  if (!lists.bySender) lists.bySender = fallback.bySender;

  // What this publication replaces may hold the last references to the versions of the tracks
  // that changed since the one before: with thousands of tracks their release costs more than
  // the rebuild, so it happens off the main thread.
  Lists replaced;
  replaced.selecting = std::exchange(lists_.selecting, std::move(lists.selecting));
  replaced.bySender = std::exchange(lists_.bySender, std::move(lists.bySender));
  bool currentChanged = false;
  bool expiredChanged = false;
  if (!sameTracks(*lists_.current, *lists.current)) {
    replaced.current = std::exchange(lists_.current, std::move(lists.current));
    ++currentRevision_;
    currentChanged = true;
  }
  if (!sameTracks(*lists_.expired, *lists.expired)) {
    replaced.expired = std::exchange(lists_.expired, std::move(lists.expired));
    ++expiredRevision_;
    expiredChanged = true;
  }
  release(std::move(replaced));
  if (currentChanged && environment_.currentTracksChanged) environment_.currentTracksChanged();
  if (expiredChanged && environment_.expiredTracksChanged) environment_.expiredTracksChanged();
  return currentChanged || expiredChanged;
}

void QelTrackPublication::bumpRevisions() {
  rebuildWhole_ = true;
  ++currentRevision_;
  ++expiredRevision_;
  if (environment_.currentTracksChanged) environment_.currentTracksChanged();
  if (environment_.expiredTracksChanged) environment_.expiredTracksChanged();
}

void QelTrackPublication::clear() {
  release(std::move(lists_));
  lists_ = track_publication_detail::emptyLists();
  release(std::exchange(bySlot_, {}));
  placed_.clear();
  order_.clear();
  bumpRevisions();
}

void QelTrackPublication::release(Lists lists) {
  track_publication_detail::releaseQueue().async(
      [lists = std::move(lists)]() mutable { lists = Lists{}; });
}

void QelTrackPublication::release(std::vector<QelTrackRef> versions) {
  if (versions.empty()) return;
  track_publication_detail::releaseQueue().async(
      [versions = std::move(versions)]() mutable { versions = {}; });
}

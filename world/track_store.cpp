#include "world/track_store.h"

#include <utility>

#include "world/datalink_summaries.h"
#include "world/world_queries.h"

QelTrackStore::QelTrackStore(Environment environment, Hooks hooks)
    : environment_(std::move(environment)),
      hooks_(std::move(hooks)),
      effects_(environment_.history),
      budget_(environment_.pointBudget, environment_.pointBound) {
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

QelTrackStore::~QelTrackStore() {
  if (removal_) environment_.delays->cancel(*removal_);
}

void QelTrackStore::schedulePublish() {
  if (isTerminating()) return;
  publication_->schedule();
}

void QelTrackStore::replace(QelTrackTable tracks, QelOgnSendersByAddress ognSendersByAddress) {
  tracks_ = std::move(tracks);
  size_t kept = 0;
  for (const auto& [key, track] : tracks_)
    if (track) kept += track->waypoints.size();
  budget_.reset(kept);
  cap_->clearHeardOnce();
  ognSendersByAddress_ = std::move(ognSendersByAddress);
  publication_->bumpRevisions();
  schedulePublish();
}

std::vector<QelUuid> QelTrackStore::clear() {
  tracks_.clear();
  budget_.reset(0);
  cap_->clearHeardOnce();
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
  return QelWorldQueries::isShown(track, *publication_->tracksBySender());
}

std::optional<std::string> QelTrackStore::aircraftSender(const std::string& flight,
                                                         QelDate at) const {
  return QelWorldQueries::aircraftSender(flight, at, tracks_);
}

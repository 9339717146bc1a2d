// Every decoded report ends here: it is filed under its track key, merged into its track, counted
// for its source and handed to the history; a GPS fix also moves the user's own position. At the
// track cap a report of a sender without a track is only counted.

#include <algorithm>
#include <utility>

#include "history/qt/history.h"
#include "world/world.h"

namespace world_ingest_detail {

// The track as it was before a merge, without its points: what the record decision and the
// history events compare against, at the cost of a few shared records instead of the point list.
QelTrack headerOf(const QelTrack& track) {
  QelTrack header;
  header.id = track.id;
  header.sender = track.sender;
  header.source = track.source;
  header.configId = track.configId;
  header.origin = track.origin;
  header.created = track.created;
  header.callsign = track.callsign;
  header.altitude = track.altitude;
  header.speed = track.speed;
  header.heading = track.heading;
  header.vessel = track.vessel;
  header.aircraft = track.aircraft;
  header.station = track.station;
  header.drone = track.drone;
  header.sonde = track.sonde;
  header.transit = track.transit;
  header.glider = track.glider;
  header.updated = track.updated;
  header.expired = track.expired;
  header.revision = track.revision;
  return header;
}

template <class T>
const T* recordOf(const std::optional<QelTrack>& track, const QelRecordBox<T> QelTrack::*member) {
  if (!track) return nullptr;
  const auto& box = (*track).*member;
  return box ? &*box : nullptr;
}

// Whether a drone record names the drone or its operator.
bool droneHasIdentity(const QelDrone& drone) {
  return drone.uasId || drone.serialNumber || drone.registrationId || drone.utmId ||
         drone.sessionId || drone.otherId || drone.operatorId;
}

}  // namespace world_ingest_detail

void QelWorld::ingest(const QelWaypoint& waypoint, QelWorldSourceName source,
                      const QelNetworkConfig& config) {
  using namespace world_ingest_detail;
  if (isTerminating_) return;

  // An internet report is filed under the escaped sender with "@net": it never meets the
  // receiver track of the same target.
  const bool internet = config.isInternet();
  std::optional<QelWaypoint> escaped;
  if (internet) {
    escaped = waypoint;
    escaped->sender = QelTrack::internetSender(waypoint.sender);
  }
  const QelWaypoint& report = escaped ? *escaped : waypoint;
  const std::string& key = report.sender;

  if (source == QelWorldSourceName::nmea && report.location) setMyLocation(report.location);

  const QelDate now = clock_->now();
  noteLastHeard(config.id, now);

  const bool isOgn = source == QelWorldSourceName::ogn;
  auto found = tracksStorage_.find(key);
  std::optional<QelTrack> previous;
  if (found != tracksStorage_.end() && found->second) {
    if ((found->second->source == "ogn") != isOgn) return;
    previous = headerOf(*found->second);
  } else {
    if (found == tracksStorage_.end() && !trackCap_->admits(tracksStorage_.size(), config.id)) return;
    auto made = QelTrack::make(key, std::string(qelWorldSourceNameRawValue(source)), config.id,
                               internet ? std::optional(QelTrackOrigin::internet) : std::nullopt, now);
    found = tracksStorage_.insert_or_assign(key, qelMakeTrackRef(std::move(made))).first;
  }
  QelTrack& track = qelMutableTrack(found->second);
  const bool isNew = !previous;

  bool added = false;
  if (track.origin == QelTrackOrigin::internet || std::string_view(track.sender).ends_with("@net")) {
    if (isNew) track.updated = 0;
    added = track.add(report, &map_, now);
    const double reported = std::min(report.created, now).sinceReference;
    track.updated = std::max(track.updated, reported);
    track.expired = track.updated < now.sinceReference - track.expiryInterval();
  } else {
    track.updated = now.sinceReference;
    track.expired = false;
    added = track.add(report, &map_, now);
  }
  // A new aircraft track starts with the datalink traffic already heard for its address.
  if (isNew) takeWaitingDatalinkSummary(key, track);

  const auto written = trackWritten_.find(track.id);
  bool timeElapsed = true;
  if (written != trackWritten_.end()) {
    const double threshold = track.glider && track.glider->isReceiver.value_or(false)
                                 ? kReceiverStationRecordInterval
                                 : kRecordInterval;
    timeElapsed = now - written->second >= threshold;
  }

  bool recordChanged = false;
  if (track.callsign && (!previous || previous->callsign != track.callsign)) {
    recordChanged = true;
  } else if (report.vessel && report.vessel->hasStaticData()) {
    recordChanged = true;
  } else if (report.station) {
    recordChanged = report.station->hasInformation() && timeElapsed;
  }
  if (report.aircraft) {
    recordChanged = report.aircraft->changesIdentity(recordOf(previous, &QelTrack::aircraft)) || timeElapsed;
    if (const auto& format = report.aircraft->format) {
      const auto stored = sourceFormat_.find(config.id);
      if (stored == sourceFormat_.end() || stored->second != *format) {
        sourceFormat_[config.id] = *format;
        Q_EMIT sourceFormatChanged();
      }
    }
  }
  if (report.drone) {
    recordChanged = report.drone->recordChanged(recordOf(previous, &QelTrack::drone)) ||
                    (droneHasIdentity(*report.drone) && timeElapsed);
  }
  if (report.sonde) {
    recordChanged = track.sonde
                        ? track.sonde->hasNewDetails(recordOf(previous, &QelTrack::sonde)) || timeElapsed
                        : timeElapsed;
  }
  if (report.transit) {
    recordChanged = report.transit->differsInIdentity(recordOf(previous, &QelTrack::transit)) || timeElapsed;
  }
  if (report.glider) {
    recordChanged = report.glider->hasNewDetails(recordOf(previous, &QelTrack::glider)) ||
                    (track.glider && track.glider->hasIdentityDetails() && timeElapsed);
    if (const auto address = track.icaoAddress()) ognSendersByAddress_[*address].insert(key);
  }

  const bool withRecord = isNew || recordChanged;
  if (withRecord) trackWritten_[track.id] = now;

  if (history_->isAccepting())
    history_->addReport(QelHistoryReport::make(report, track, config.id, added, withRecord));

  historyEvents_.addTrackEvents(track, previous ? &*previous : nullptr, report, config.id, now, effects_);
  // Datalink messages waiting for this flight belong to the aircraft now heard with its callsign.
  claimDatalinkByCallsign(key, track, previous);

  schedulePublishTracks();
}

void QelWorld::locationDidUpdate(double latitude, double longitude) {
  QPointer<QelWorld> self(this);
  mainThread_->post([self, latitude, longitude] {
    if (self) self->applyLocation(QelLocation{latitude, longitude});
  });
}

void QelWorld::applyLocation(const QelLocation& location) {
  if (isTerminating_) return;
  setMyLocation(location);
}

// Every decoded report's track: it is filed under its track key, merged into its track, and handed
// to the history with or without the track's record. At the track cap the oldest track heard only
// once makes room for a new sender, whose report waits for a second one before it goes to the
// history, ahead of that second one; when there is no such track, the report is only counted.

#include <algorithm>
#include <utility>

#include "texts/aircraft_sections.h"
#include "world/track_store.h"

namespace track_store_ingest_detail {

template <class T>
const T* recordOf(const QelTrack* track, const QelRecordBox<T> QelTrack::*member) {
  if (!track) return nullptr;
  const auto& box = track->*member;
  return box ? &*box : nullptr;
}
template <class T>
const T* recordOf(const std::optional<QelTrack>& track, const QelRecordBox<T> QelTrack::*member) {
  return recordOf(track ? &*track : nullptr, member);
}

// Whether a drone record names the drone or its operator.
bool droneHasIdentity(const QelDrone& drone) {
  return drone.uasId || drone.serialNumber || drone.registrationId || drone.utmId ||
         drone.sessionId || drone.otherId || drone.operatorId;
}

// What the readers of a merge look at in the track before it: its callsign, the sonde record a
// radiosonde report is compared against after the merge, and an aircraft record in emergency (an
// emergency event goes only with the first report of one). Shares no other record, so that merging
// the report's own record into the track does not copy it, and copies no text but the callsign.
// `aircraft`: the track's aircraft record, unpacked.
QelTrack beforeMerge(const QelTrack& track, const QelWaypoint& report,
                     const std::optional<QelAircraft>& aircraft) {
  QelTrack before;
  before.callsign = track.callsign;
  if (report.sonde) before.sonde = track.sonde;
  if (aircraft && qelIsEmergency(*aircraft)) before.aircraft = track.aircraft;
  return before;
}

}  // namespace track_store_ingest_detail

QelTrackStore::RecordComparison QelTrackStore::compareRecords(const QelTrack* before,
                                                              const QelAircraft* beforeAircraft,
                                                              const QelWaypoint& report) {
  using track_store_ingest_detail::recordOf;
  RecordComparison compared;
  if (report.aircraft) compared.aircraftIdentity = report.aircraft->changesIdentity(beforeAircraft);
  if (report.drone)
    compared.droneRecord = report.drone->recordChanged(recordOf(before, &QelTrack::drone));
  if (report.transit)
    compared.transitIdentity =
        report.transit->differsInIdentity(recordOf(before, &QelTrack::transit));
  if (report.glider)
    compared.gliderDetails = report.glider->hasNewDetails(recordOf(before, &QelTrack::glider));
  return compared;
}

void QelTrackStore::ingest(const QelWaypoint& waypoint, QelWorldSourceName source,
                           const QelNetworkConfig& config, QelDate now) {
  using namespace track_store_ingest_detail;
  if (isTerminating()) return;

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

  const bool isOgn = source == QelWorldSourceName::ogn;
  auto found = tracks_.find(key);
  std::optional<QelTrack> previous;
  RecordComparison compared;
  // A track made in another's place keeps its first report from the history until it is heard
  // again; that report then goes first, and the second with the record, as a new track's would.
  bool keptFromHistory = false, firstWasKept = false;
  std::optional<QelHistoryReport> firstReport;
  // The track's aircraft record, unpacked once for every step of the report that reads it: the
  // comparison, the merge, the history's events.
  std::optional<QelAircraft> aircraft;
  if (found != tracks_.end() && found->second) {
    if ((found->second->source == "ogn") != isOgn) return;
    if (found->second->aircraft) found->second->aircraft.unpackInto(aircraft.emplace());
    // The report's records are compared with the track's before the merge changes them.
    previous = beforeMerge(*found->second, report, aircraft);
    compared = compareRecords(found->second.get(), aircraft ? &*aircraft : nullptr, report);
    firstReport = cap_->heardAgain(key, firstWasKept);
  } else {
    if (found == tracks_.end() && !makeRoom(config.id, keptFromHistory)) return;
    auto made =
        QelTrack::make(key, std::string(qelWorldSourceNameRawValue(source)), config.id,
                       internet ? std::optional(QelTrackOrigin::internet) : std::nullopt, now);
    found = tracks_.insert_or_assign(key, qelMakeTrackRef(std::move(made)));
  }
  QelTrack& track = tracks_.change(found);
  const bool isNew = !previous;
  const size_t pointsBefore = track.waypoints.size();

  bool added = false;
  if (track.origin == QelTrackOrigin::internet ||
      std::string_view(track.sender).ends_with("@net")) {
    if (isNew) track.updated = 0;
    added = track.add(report, environment_.projection, now, environment_.pointBound.pointInterval,
                      &aircraft);
    const double reported = std::min(report.created, now).sinceReference;
    track.updated = std::max(track.updated, reported);
    track.expired = track.updated < now.sinceReference - track.expiryInterval();
  } else {
    track.updated = now.sinceReference;
    track.expired = false;
    added = track.add(report, environment_.projection, now, environment_.pointBound.pointInterval,
                      &aircraft);
  }
  // A target heard for days keeps its last hour, a point a second, and a bounded, thinned trail
  // before it; all tracks together keep no more than the budget.
  if (added) {
    environment_.pointBound.apply(track.waypoints);
    budget_.changed(pointsBefore, track.waypoints.size());
    if (budget_.isDue(track.waypoints, tracks_.size())) thinHeard(key, track);
  }
  if (isNew && hooks_.trackStarted) hooks_.trackStarted(key, track);
  const bool accepts =
      environment_.addReport && (!environment_.acceptsReports || environment_.acceptsReports());
  if (isNew)
    cap_->started(key, !keptFromHistory,
                  keptFromHistory && accepts
                      ? std::optional(QelHistoryReport::make(report, track, config.id, added, false))
                      : std::nullopt);

  // One look-up of when the record last went, for the decision and the note of this one.
  const auto written = written_.find(track.id);
  const bool withRecord =
      isNew || firstWasKept ||
      recordChanged(track, previous, compared, report,
                    written == written_.end() ? nullptr : &written->second, now);
  if (withRecord && !keptFromHistory) {
    if (written != written_.end())
      written->second = now;
    else
      written_.emplace(track.id, now);
  }
  if (report.aircraft && report.aircraft->format && hooks_.formatSeen)
    hooks_.formatSeen(config.id, *report.aircraft->format);
  if (report.glider)
    if (const auto address = track.icaoAddress()) ognSendersByAddress_[*address].insert(key);

  if (!keptFromHistory) {
    if (accepts) {
      if (firstReport) environment_.addReport(std::move(*firstReport));
      environment_.addReport(QelHistoryReport::make(report, track, config.id, added, withRecord));
    }
    historyEvents_.addTrackEvents(track, aircraft ? &*aircraft : nullptr,
                                  previous ? &*previous : nullptr, report, config.id, now, effects_);
  }
  if (hooks_.trackMerged) hooks_.trackMerged(key, track, previous);

  schedulePublish();
}

bool QelTrackStore::makeRoom(const QelUuid& source, bool& tookPlace) {
  while (tracks_.size() >= cap_->limit()) {
    const auto oldest = cap_->takeOldestHeardOnce();
    if (!oldest) return cap_->admits(tracks_.size(), source);
    const auto found = tracks_.find(*oldest);
    if (found == tracks_.end()) continue;  // removed another way
    // Its one report went to the history with its record when it was made, or was kept from it:
    // nothing stored is lost.
    const QelTrackRef track = found->second;
    tracks_.erase(found);
    if (track) forgetRemoved(*track);
    tookPlace = true;
  }
  return true;
}

bool QelTrackStore::recordChanged(const QelTrack& track, const std::optional<QelTrack>& previous,
                                  const RecordComparison& compared, const QelWaypoint& report,
                                  const QelDate* written, QelDate now) const {
  using namespace track_store_ingest_detail;
  bool timeElapsed = true;
  if (written) {
    const double threshold = track.glider && track.glider->isReceiver.value_or(false)
                                 ? kReceiverStationRecordInterval
                                 : kRecordInterval;
    timeElapsed = now - *written >= threshold;
  }

  // The kind records decide after the plain fields, each replacing what came before.
  bool changed = false;
  if (track.callsign && (!previous || previous->callsign != track.callsign)) {
    changed = true;
  } else if (report.vessel && report.vessel->hasStaticData()) {
    changed = true;
  } else if (report.station) {
    changed = report.station->hasInformation() && timeElapsed;
  }
  if (report.aircraft) changed = compared.aircraftIdentity || timeElapsed;
  if (report.drone)
    changed = compared.droneRecord || (droneHasIdentity(*report.drone) && timeElapsed);
  if (report.sonde) {
    changed = track.sonde
                  ? track.sonde->hasNewDetails(recordOf(previous, &QelTrack::sonde)) || timeElapsed
                  : timeElapsed;
  }
  if (report.transit) changed = compared.transitIdentity || timeElapsed;
  if (report.glider) {
    changed = compared.gliderDetails ||
              (track.glider && track.glider->hasIdentityDetails() && timeElapsed);
  }
  return changed;
}

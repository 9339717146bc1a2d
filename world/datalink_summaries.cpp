/*
 * Merges a datalink summary into a live aircraft track, publishes, and records the track when the
 * summary brings news or the last record is old enough. The written times link the two functions:
 * isRecordDue() reads them and merge() updates them with each record it makes.
 */
#include "world/datalink_summaries.h"

namespace QelDatalinkSummaries {

bool isRecordDue(const QelTrack& track, const QelTrackWrittenTimes& trackWritten, QelDate now) {
  const auto written = trackWritten.find(track.id);
  // A track with no written time is due at once.
  if (written == trackWritten.end()) return true;
  const bool receiver = track.glider && track.glider->isReceiver.value_or(false);
  const double interval = receiver ? kReceiverRecordInterval : kRecordInterval;
  return now - written->second >= interval;
}

void merge(const QelDatalinkSummary& summary, const std::string& trackKey, QelTrackTable& tracks,
           QelTrackWrittenTimes& trackWritten, QelDate now, const QelWorldEffects& effects) {
  const auto found = tracks.find(trackKey);
  if (found == tracks.end() || !found->second) return;
  if (found->second->kind() != QelTrackKind::aircraft) return;

  QelTrack& track = tracks.change(found);
  QelAircraft aircraft = *track.aircraft;
  // Kept from before the merge, because hasNews() compares against it.
  const std::optional<QelDatalinkSummary> previous = aircraft.datalink.optional();
  QelDatalinkSummary merged = previous.value_or(QelDatalinkSummary{});
  merged.merge(summary);
  const bool news = merged.hasNews(previous);
  aircraft.datalink = std::move(merged);
  // `aircraft` is a separate copy; unless it is packed back first, the publication and the record
  // would miss the merged summary.
  track.aircraft.pack(aircraft);
  effects.publish();

  if (news || isRecordDue(track, trackWritten, now)) {
    trackWritten[track.id] = now;
    effects.record(track);
  }
}

}  // namespace QelDatalinkSummaries

#pragma once
// ACARS and VDL2 traffic summed up inside the aircraft's own track (QelAircraft::datalink), so
// the map, the lists and the history see flight number, route, OOOI times and link state on the
// aircraft itself. The datalink ingestion calls this after the store filed a message, once per
// aircraft the message concerns.

#include <string>

#include "common/date.h"
#include "model/records/datalink_summary.h"
#include "world/track_table.h"
#include "world/world_effects.h"

namespace QelDatalinkSummaries {

// Seconds between history records of an unchanged track: an OGN receiver station, anything else.
inline constexpr double kReceiverRecordInterval = 3600;
inline constexpr double kRecordInterval = 300;

// Merges `summary` into the datalink summary of the aircraft track filed under `trackKey` (an
// aircraft track without an aircraft record gains one holding only the summary) and requests a
// publication. The track goes to the history when the summary brought news or the track is due
// for a record. A key without a track, or a track of another kind, changes nothing. The track's
// `updated`, `revision` and waypoints are left alone.
void merge(const QelDatalinkSummary& summary, const std::string& trackKey, QelTrackTable& tracks,
           QelTrackWrittenTimes& trackWritten, QelDate now, const QelWorldEffects& effects);

// Whether a track last written at `lastWritten` (none: never) is due for a record at `now`.
bool isRecordDue(const QelTrack& track, const QelTrackWrittenTimes& trackWritten, QelDate now);

}  // namespace QelDatalinkSummaries

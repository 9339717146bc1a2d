#pragma once
// Moments in a track's life that the history keeps as events of their own: a Remote ID drone
// telling where its operator stands, a radiosonde bursting or landing, an aircraft entering an
// emergency. The world asks after merging a report; these decide whether the track's state really
// is such a moment and build the event. Summary, text and payload stay empty: the recorder
// derives them from the content when it stores the event. Pure functions.

#include <optional>
#include <string>
#include <string_view>

#include "common/date.h"
#include "common/location.h"
#include "common/uuid.h"
#include "history/history_item.h"
#include "model/records/sonde.h"
#include "model/track.h"

// The sender as people read it: an internet sender loses "@net" and has "%40" and then "%25"
// undone ("%2540" becomes "%40", never "@"); any other sender is unchanged.
std::string qelHistoryPlainSender(std::string_view sender);

// The operator position of a drone track (its drone record's operator location), at `time`; none
// without an operator location.
std::optional<QelHistoryEvent> qelHistoryDroneOperatorEvent(const QelTrack& track, QelDate time,
                                                            const QelUuid& configId);

// The operator position last recorded for a drone, and when (the world's clock).
struct QelHistoryOperatorMark {
  QelLocation location;
  QelDate time;
};

// Whether a drone's operator report is worth an event: the first one, then one a minute, or
// sooner once the operator has moved 10 m (compared in whole microdegrees). A new position that
// is not a finite coordinate in range is never worth one; a last mark that is not is ignored.
bool qelHistoryShouldRecordOperator(QelDate now, const std::optional<QelHistoryOperatorMark>& last,
                                    double latitude, double longitude);

// A radiosonde's burst (on reaching descending, with burst time and altitude known; placed at the
// waypoint nearest the burst time) or landing (on reaching landed). Nothing while the phase is
// that of `previousSonde` (a previous record without phase counts as another phase), while
// ascending, or without a sonde record with a phase.
std::optional<QelHistoryEvent> qelHistoryBalloonEvent(const QelTrack& track,
                                                      const QelSonde* previousSonde,
                                                      const QelUuid& configId);

// An aircraft track stepping into an emergency (squawk 7500, 7600, 7700 or an emergency state
// other than none); nothing while `previous` already was in one, and never for other kinds.
std::optional<QelHistoryEvent> qelHistoryEmergencyEvent(const QelTrack& track,
                                                        const QelTrack* previous,
                                                        const QelUuid& configId);

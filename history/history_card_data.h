#pragma once
// Everything the card of one recorded sighting shows.

#include <memory>
#include <optional>
#include <vector>

#include "history/history_counterpart.h"
#include "history/history_sighting.h"
#include "history/history_source_row.h"
#include "history/history_stored_event.h"
#include "model/aprs/aprs_message.h"
#include "model/track.h"

struct QelDatalinkMessage;

struct QelHistoryCardData {
  QelHistorySighting sighting;
  // The stored track with its newest position as its only waypoint, expired.
  QelTrack track;
  std::optional<QelHistorySourceRow> source;
  // Oldest first.
  std::vector<QelHistoryStoredEvent> events;
  // The ACARS and VDL2 events rebuilt, newest first.
  std::vector<std::shared_ptr<const QelDatalinkMessage>> datalink;
  // For a station: at most 200 messages naming it while it was heard, newest first.
  std::vector<QelAprsMessage> aprsMessages;
  std::vector<QelHistoryCounterpart> counterparts;
  std::optional<QelHistorySeen> seen;
};

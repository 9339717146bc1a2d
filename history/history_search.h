#pragma once
// What a history search asks and answers: the filter (kinds, time, map area, one source), the
// request with its text and limit, a stored message found (a row of `event`) and the result.
// Plain values, made on the read queue and handed to the main thread.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/location.h"
#include "history/history_area.h"
#include "history/history_event_type.h"
#include "history/history_sighting.h"
#include "model/track_kind.h"

class QelHistoryStatement;

// The columns QelHistoryMessage::fromRow reads, in order, from `event e`.
inline constexpr const char* kQelHistoryMessageColumns =
    "e.id, e.t, e.type, e.source_id, e.sighting_id, e.subject, e.peer, e.lat, e.lon, e.summary";

struct QelHistoryFilter {
  // Empty: every kind.
  std::set<QelTrackKind> kinds;
  // ms since 1970; none: unbounded.
  std::optional<int64_t> from;
  std::optional<int64_t> to;
  std::optional<QelHistoryArea> area;
  // A recorded source's id (QelHistorySourceRow::id); none: every source.
  std::optional<int64_t> sourceId;

  // The event types searched for the chosen kinds, by stored id; none when every kind is chosen
  // (no type condition). Kinds without events (gps, transit, glider) add none, so the list may be
  // empty; FIS-B products belong to no kind.
  std::optional<std::vector<QelHistoryEventType>> eventTypes() const;

  friend bool operator==(const QelHistoryFilter&, const QelHistoryFilter&) = default;
};

struct QelHistorySearchRequest {
  // As the user typed it.
  std::string text;
  QelHistoryFilter filter;
  // The most sightings, and separately the most messages, returned.
  int limit = 200;

  friend bool operator==(const QelHistorySearchRequest&, const QelHistorySearchRequest&) = default;
};

// One stored message (event row) a search found.
struct QelHistoryMessage {
  int64_t id = 0;
  int64_t t = 0;
  // None for a stored id no type has.
  std::optional<QelHistoryEventType> type;
  int64_t sourceId = 0;
  std::optional<int64_t> sightingId;
  std::optional<std::string> subject;
  std::optional<std::string> peer;
  // Only when both coordinates are stored.
  std::optional<QelLocation> location;
  std::optional<std::string> summary;

  // The current row of a statement selecting kQelHistoryMessageColumns. Never fails.
  static QelHistoryMessage fromRow(const QelHistoryStatement& row);

  friend bool operator==(const QelHistoryMessage&, const QelHistoryMessage&) = default;
};

struct QelHistorySearchResult {
  // Newest first, at most the request's limit each.
  std::vector<QelHistorySighting> sightings;
  std::vector<QelHistoryMessage> messages;
  bool moreSightings = false;
  bool moreMessages = false;
  // An area was given and the message scan stopped at its row cap without filling the limit:
  // older matching messages may exist.
  bool messagesScanLimited = false;
  // How long the search took (monotonic clock).
  double milliseconds = 0;

  friend bool operator==(const QelHistorySearchResult&, const QelHistorySearchResult&) = default;
};

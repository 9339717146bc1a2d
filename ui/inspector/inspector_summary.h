#pragma once
// What the inspector's header says about a track, as plain values: the items of its one-line
// summary (where the report came from, a few words per kind, status badges, the owner), the age
// line of a live track, the fields of its kind badge and the APRS messages of a station. Read from
// the track and the inspector's track context only; main thread.

#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "model/aprs/aprs_message.h"
#include "model/track.h"
#include "ui/controls/kind_badge.h"
#include "world/track_context.h"

struct QelSummaryItem {
  enum class Style { secondary, emergency, tertiary };
  std::string text;
  Style style = Style::secondary;

  friend bool operator==(const QelSummaryItem&, const QelSummaryItem&) = default;
};

// "Live", "Live · 42s" while the track is current (a green dot), "12m ago" once it expired (grey).
struct QelAgeLine {
  std::string text;
  bool isCurrent = true;

  friend bool operator==(const QelAgeLine&, const QelAgeLine&) = default;
};

namespace QelInspectorSummary {

// The summary items left to right, without the age line.
std::vector<QelSummaryItem> items(const QelTrack& track, const QelTrackContext& context);
QelAgeLine ageLine(const QelTrack& track, QelDate now);
// The header's badge (42 points). A stored card is never quiet and keeps an emergency shown.
QelKindBadge::Options badge(const QelTrack& track, bool isLive);
// The context's messages of the station (its sender in display form), in the context's order,
// without telemetry definitions.
std::vector<QelAprsMessage> stationMessages(const QelTrack& track, const QelTrackContext& context);

}  // namespace QelInspectorSummary

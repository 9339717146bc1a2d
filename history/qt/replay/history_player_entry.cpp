/*
 * Turns recorded sightings into entries the player can replay, and a read window into a window of
 * such entries. The time limits and filter flags are worked out once from the stored track, so
 * placing an entry at a replay time need not derive them again. A sighting that gives no entry is
 * left out, and the others keep their order.
 */
#include "history/qt/replay/history_player_entry.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "model/feed.h"

std::optional<QelHistoryPlayerEntry> QelHistoryPlayerEntry::make(QelHistoryReplaySighting sighting) {
  if (sighting.points.empty() || !sighting.recordBox) return std::nullopt;
  const QelTrack& track = sighting.recordBox->track;
  QelHistoryPlayerEntry entry;
  // An aircraft heard by radio stays current for a minute after each point; the rest by the
  // expiry of their kind (internet aircraft by their internet rules).
  if (track.kind() == QelTrackKind::aircraft && !track.internetExpiryInterval())
    entry.live = 60000;
  else
    entry.live = static_cast<int64_t>(track.expiryInterval() * 1000);
  // Six hours for the sonde feed, one hour for the rest.
  entry.keep = qelFeedFromSource(track.source) == QelFeed::sonde ? 21600000 : 3600000;
  // A gap of ten minutes is thus bridged for a station (30 minutes) but not for other kinds (5
  // minutes).
  entry.maxGap = sighting.kind == QelTrackKind::station ? 1800000 : 300000;
  entry.firstT = sighting.points.front().t;
  entry.lastT = sighting.points.back().t;
  const std::string_view sender = track.sender;
  entry.isInternet = track.origin == QelTrackOrigin::internet || sender.ends_with("@net");
  entry.isObject = track.station && track.station->kind &&
                   (*track.station->kind == QelStation::Kind::object ||
                    *track.station->kind == QelStation::Kind::item);
  entry.configId = track.configId;
  entry.hasExtras = std::any_of(sighting.points.begin(), sighting.points.end(),
                                [](const QelHistoryPoint& p) { return p.extra.has_value(); });
  // Moved last, because the rules above read the points and the track through it.
  entry.sighting = std::move(sighting);
  return entry;
}

QelHistoryPlayerWindow QelHistoryPlayerWindow::make(QelHistoryReplayWindow window) {
  QelHistoryPlayerWindow made;
  made.request = window.request;
  made.newest = window.newest;
  made.entries.reserve(window.sightings.size());
  for (auto& sighting : window.sightings)
    if (auto entry = QelHistoryPlayerEntry::make(std::move(sighting))) made.entries.push_back(std::move(*entry));
  return made;
}

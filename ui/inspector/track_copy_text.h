#pragma once
// What Copy puts on the clipboard for the selected track, as plain text, one value a line: its name,
// its kind, its last position as the card shows it and again as decimal degrees with a point
// (whatever the locale, so that another program can read it back), and when it was last heard.
// A track without a position leaves those two lines out.

#include <optional>
#include <string>

#include "common/location.h"
#include "model/track.h"

std::string qelTrackCopyText(const QelTrack& track, const std::optional<QelLocation>& myLocation);

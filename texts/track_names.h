#pragma once
// The few track-wide facts every view of a track needs: the name to show, what heard it, its
// registration, emergency and relay marks, the owner line, the distance and the kind's colour.
// Pure functions of the track; they allocate only their results.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/location.h"
#include "model/feed.h"
#include "model/track.h"
#include "model/track_kind.h"

// The sender as shown to people: the internet suffix "@net" removed and "%40", then "%25",
// unescaped; a sender without the suffix unchanged.
std::string qelPlainSender(const QelTrack& track);

std::string qelDisplayName(const QelTrack& track);
// The kind as one word or two ("Aircraft", "APRS Station", "Transit Vehicle", ...).
std::string_view qelTrackKindWord(QelTrackKind kind);
// What heard the track ("ADS-B + UAT", "Open Glider Network", "APRS", ...).
std::string qelSourceName(const QelTrack& track);
std::optional<std::string> qelRegistration(const QelTrack& track);
bool qelIsEmergency(const QelTrack& track);
bool qelIsAprsObject(const QelTrack& track);
bool qelIsRelayed(const QelTrack& track);
std::optional<std::string> qelOwnerText(const QelTrack& track);
// Statute miles from `location` to the newest waypoint's position, when both exist.
std::optional<double> qelDistance(const QelTrack& track, const std::optional<QelLocation>& location);

// A kind's colour, one sRGB value (0xRRGGBB, opaque) per appearance; views resolve it against the
// current appearance each time they draw.
struct QelKindColor {
  uint32_t light;
  uint32_t dark;
};
QelKindColor qelKindColor(QelTrackKind kind);

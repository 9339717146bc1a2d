#pragma once
// The read-only questions views ask the world: whether any source, datalink source or internet
// source is configured, which configured source a track came from, which aircraft track a
// datalink key or a flight identifier belongs to, which other live tracks are the same target,
// and whether a track is published. None of them changes anything. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/date.h"
#include "common/uuid.h"
#include "model/source_config.h"
#include "world/track_publication.h"
#include "world/track_table.h"

namespace QelWorldQueries {

// At least one source other than this computer's own Remote ID scanner, or that scanner enabled:
// the map window shows the map, else the set-up card.
bool hasSources(const std::vector<QelNetworkConfig>& configs);
// A source of a datalink type (ACARS, VDL2), enabled or not.
bool hasDatalinkSources(const std::vector<QelNetworkConfig>& configs);
// A source of an internet type, enabled or not.
bool hasInternetSources(const std::vector<QelNetworkConfig>& configs);
// The sum of the unreadable-line counts per source.
int64_t unreadableDatalinkLines(const std::unordered_map<QelUuid, int64_t>& unreadable);

// The aircraft track filed under the upper-cased key; nothing for a track of another kind.
QelTrackRef trackForKey(const QelTrackTable& tracks, const std::string& key);
// The first configured source whose id is the track's `configId`; nothing without one.
std::optional<QelNetworkConfig> configFor(const QelTrack& track,
                                          const std::vector<QelNetworkConfig>& configs);

// The other live tracks of the same target: the track's identity keys (with the OGN senders heard
// for its ICAO address), each looked up in the table and kept when its kind matches.
std::vector<QelTrackRef> relatedTracks(const QelTrack& track, const QelTrackTable& tracks,
                                       const QelOgnSendersByAddress& ognSendersByAddress);

// Whether a track of the track's sender is published; presence alone decides.
bool isShown(const QelTrack& track, const QelTrackSenderMap& published);

// The sender of the aircraft whose callsign is the flight identifier (blanks around both and
// letter case ignored), among aircraft tracks with a 32-bit hexadecimal sender: the freshest live
// one; else the freshest expired one updated no more than an hour before `at`; else nothing.
// Ties go to the first met in the table's order.
std::optional<std::string> aircraftSender(const std::string& flight, QelDate at,
                                          const QelTrackTable& tracks);

}  // namespace QelWorldQueries

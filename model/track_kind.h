#pragma once
// What kind of thing a track follows, derived from the name of the source that fed it, and
// whether the track came by radio or over the internet. How long a track may stay silent is
// QelTrack::expiryInterval (track.h).

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "common/record_fields.h"

// The order is the kind's number where one is stored (the history numbers kinds position + 1).
enum class QelTrackKind { aircraft, station, vessel, gps, drone, balloon, transit, glider };

inline constexpr std::array<QelTrackKind, 8> kQelTrackKindAllCases = {
    QelTrackKind::aircraft, QelTrackKind::station, QelTrackKind::vessel,
    QelTrackKind::gps,      QelTrackKind::drone,   QelTrackKind::balloon,
    QelTrackKind::transit,  QelTrackKind::glider};

// The kind of a track fed by the source of that name: the receiver feeds first, then the
// internet feeds; a name that is neither is an aircraft source.
QelTrackKind qelTrackKindFromSource(std::string_view source);

// The case name ("aircraft", "station", ...), the name the history gives each kind.
std::string_view qelTrackKindName(QelTrackKind kind);

enum class QelTrackOrigin { radio, internet };

template <>
struct QelEnumStrings<QelTrackOrigin> {
  static constexpr std::pair<QelTrackOrigin, std::string_view> values[] = {
      {QelTrackOrigin::radio, "radio"}, {QelTrackOrigin::internet, "internet"}};
};

// The origin whose raw value is exactly `text`, or nothing.
inline std::optional<QelTrackOrigin> qelTrackOriginFromRawValue(std::string_view text) {
  return qelFromString<QelTrackOrigin>(text);
}

#pragma once
// Sender forms. A target heard both by the receiver box and through an internet feed is kept apart
// by the internet form of its sender: the local form with "%" escaped as "%25" and "@" as "%40",
// followed by "@net" (so the suffix is the only "@" of an internet sender). The conversions and
// the identity keys are operations of QelTrack (track.h).

#include <string>
#include <string_view>

#include "model/track_kind.h"

inline constexpr std::string_view kQelInternetSenderSuffix = "@net";

// A sender that may file the same target as another track, and the kind that track must have.
struct QelTrackIdentityKey {
  std::string sender;
  QelTrackKind kind = QelTrackKind::aircraft;
  friend bool operator==(const QelTrackIdentityKey&, const QelTrackIdentityKey&) = default;
};

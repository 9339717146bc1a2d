#pragma once
// The first control of the inspector's action row, as a plain value: "Show Whole Path" on a stored
// card that can draw its path, "Show" for the GPS, "Follow" or "Following" for any other live
// track, nothing on a stored card that cannot.

#include <optional>
#include <string>

#include "model/track.h"

struct QelPrimaryAction {
  enum class Kind { showWholePath, show, follow };
  Kind kind = Kind::follow;
  std::string title;
  std::string symbol;
  bool isPrimary = false;  // the filled amber capsule
  std::optional<std::string> helpText;

  friend bool operator==(const QelPrimaryAction&, const QelPrimaryAction&) = default;
};

namespace QelInspectorActions {

std::optional<QelPrimaryAction> primaryAction(const QelTrack& track, bool isStored, bool canShowWholePath,
                                              bool isFollowing);

}  // namespace QelInspectorActions

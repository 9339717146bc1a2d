/*
 * Chooses the leading action for a track in a fixed order: a stored card first, then the GPS, then
 * whether the map already follows the track.
 */
#include "ui/inspector/inspector_actions.h"

namespace QelInspectorActions {

std::optional<QelPrimaryAction> primaryAction(const QelTrack& track, bool isStored, bool canShowWholePath,
                                              bool isFollowing) {
  using Kind = QelPrimaryAction::Kind;
  if (isStored) {
    if (!canShowWholePath) return std::nullopt;
    return QelPrimaryAction{Kind::showWholePath, "Show Whole Path", "point.topleft.down.to.point.bottomright.curvepath",
                            false, "Draw every position of this sighting and fit the map to it"};
  }
  // The GPS is where the user is: there is nothing to follow, only to find.
  if (track.kind() == QelTrackKind::gps) return QelPrimaryAction{Kind::show, "Show", "scope", false, std::nullopt};
  const std::string help = "Keep this track in the middle of the map";
  // Both answers carry Kind::follow, so the kind alone does not tell them apart; the title, the
  // symbol and isPrimary do.
  if (isFollowing) return QelPrimaryAction{Kind::follow, "Following", "scope", true, help};
  return QelPrimaryAction{Kind::follow, "Follow", "dot.scope", false, help};
}

}  // namespace QelInspectorActions

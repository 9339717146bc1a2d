// The privacy decisions for one glider from the OGN device database, shared by the sweep over the
// recorded history and the display of recorded tracks.

#include "history/history_recorder_privacy.h"

#include "common/text.h"

// Applies a device owner's wishes to a glider track. qelApplyGliderPrivacy asks
// qelGliderPrivacyDecision for a verdict, then refuses the track, clears its identifying fields
// here or leaves it as it is. Missing data decides for keeping: an unloaded database, no device
// key or no entries each give 0.
void qelClearGliderIdentity(QelGlider& glider) {
  glider.registration.reset();
  glider.competitionNumber.reset();
  glider.aircraftModel.reset();
  glider.fanetName.reset();
  glider.adsbCallsign.reset();
  glider.pilotName.reset();
  glider.trackerRegistration.reset();
  glider.identified = false;
}

int qelGliderPrivacyDecision(std::string_view sender, const QelGlider* glider,
                             const QelHistoryGliderDevices& devices) {
  if (glider && glider->isReceiver == true) return 0;
  if (!devices.isLoaded()) return 0;
  const auto key = devices.deviceKey(QelTrack::unescapedSender(sender),
                                     glider ? glider->address : std::nullopt,
                                     glider ? glider->addressType : std::nullopt);
  if (!key) return 0;
  const auto entries = devices.entries(qelAsciiUpper(*key));
  // Two passes, because a refusal to be tracked outranks one to be identified wherever it is
  // listed: a tracked but unidentified entry followed by an untracked one gives 2, not 1.
  for (const auto& entry : entries)
    if (!entry.tracked) return 2;
  for (const auto& entry : entries)
    if (!entry.identified) return 1;
  return 0;
}

bool qelApplyGliderPrivacy(QelTrack& track, const QelHistoryGliderDevices& devices) {
  if (qelTrackKindFromSource(track.source) != QelTrackKind::glider) return true;
  const int verdict = qelGliderPrivacyDecision(track.sender, track.glider ? &*track.glider : nullptr, devices);
  if (verdict == 0) return true;
  if (verdict == 2) return false;
  if (!track.glider) return true;
  const QelGlider& g = *track.glider;
  // A record that is already clear is left untouched, without a call to mutate().
  if (g.identified == false && !g.registration && !g.competitionNumber && !g.aircraftModel &&
      !g.fanetName && !g.adsbCallsign && !g.pilotName && !g.trackerRegistration)
    return true;
  qelClearGliderIdentity(track.glider.mutate());
  return true;
}

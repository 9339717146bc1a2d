/*
 * Turns the owner's three flags and the power source into at most one held activity. Setters only
 * store; apply() works out the wanted options, starts or stops the power watch, and swaps the
 * activity when the options differ. A power change runs apply() again, so unplugging replaces the
 * activity with one that allows idle sleep.
 */
#include "history/qt/recording_activity.h"

#include <QtCore/QPointer>

#include <utility>

QelRecordingActivity::QelRecordingActivity(std::shared_ptr<QelActivityHolding> activities,
                                           std::shared_ptr<QelPowerSource> power, QObject* parent)
    : QObject(parent), activities(std::move(activities)), power(std::move(power)) {}

QelRecordingActivity::~QelRecordingActivity() {
  if (watchingPower) power->stopWatching();
  endHeldActivity();
}

void QelRecordingActivity::apply() {
  const bool active = currentState.recording && currentState.sourcesOn;
  const bool keepAwake = active && currentState.keepsAwake;

  std::optional<QelActivityOptions> wanted;
  if (keepAwake) {
    if (!watchingPower) {
      watchingPower = true;
      // The watch may outlive this object: it reaches it only through a guarded pointer.
      power->startWatching([self = QPointer<QelRecordingActivity>(this)] {
        if (self) self->apply();
      });
    }
    // Read after the watch has started, so a change in between is not missed.
    wanted = power->isOnExternalPower() ? QelActivityOptions::userInitiated()
                                        : QelActivityOptions::userInitiatedAllowingIdleSystemSleep();
  } else {
    if (watchingPower) {
      watchingPower = false;
      power->stopWatching();
    }
    if (active) wanted = QelActivityOptions::userInitiatedAllowingIdleSystemSleep();
  }

  if (!wanted) {
    endHeldActivity();
    return;
  }
  // Repeated calls with an unchanged outcome keep the same token and any lock behind it.
  if (heldActivity && heldOptions == wanted) return;
  endHeldActivity();
  heldActivity = activities->beginActivity(*wanted, reason());
  heldOptions = wanted;
}

void QelRecordingActivity::endHeldActivity() {
  if (!heldActivity) return;
  const auto token = *heldActivity;
  heldActivity.reset();
  heldOptions.reset();
  activities->endActivity(token);
}

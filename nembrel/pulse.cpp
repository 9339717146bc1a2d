/*
 * Hangs an opacity effect on a widget and, unless motion is reduced, drives it with an endless
 * two-phase animation; the effect is the parent of the animation group, so both go when the widget
 * does.
 */
#include "nembrel/pulse.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QSequentialAnimationGroup>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QWidget>

#include "common/qt/desktop/reduced_motion.h"

namespace Pulse {

bool reduceMotion() { return QelReducedMotion::shared().isOn(); }

QGraphicsOpacityEffect* apply(QWidget& widget, bool reducedMotion) {
  auto* effect = new QGraphicsOpacityEffect(&widget);
  // Qt deletes the effect the widget had before, so a second call replaces the first pulse.
  widget.setGraphicsEffect(effect);
  if (reducedMotion) {
    effect->setOpacity(kReducedMotion);
    return effect;
  }
  effect->setOpacity(kHigh);
  auto* cycle = new QSequentialAnimationGroup(effect);
  for (const auto& [from, to] : {std::pair{kHigh, kLow}, std::pair{kLow, kHigh}}) {
    auto* phase = new QPropertyAnimation(effect, "opacity", cycle);
    phase->setStartValue(from);
    phase->setEndValue(to);
    phase->setDuration(kPhaseMilliseconds);
    phase->setEasingCurve(QEasingCurve::InOutSine);
    cycle->addAnimation(phase);
  }
  // One cycle is two phases of 900 ms, 1.8 s in all, and ends at the opacity where the next
  // begins, so the loop shows no jump.
  cycle->setLoopCount(-1);
  cycle->start();
  return effect;
}

}  // namespace Pulse

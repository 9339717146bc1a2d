#pragma once
// The springs the interface moves with. A spring is let go from rest at 0 towards 1; its response
// is the undamped period and its damping the fraction of critical damping. It plays over a fixed
// duration by which it has come within 0.3 % of its rest, and ends exactly at 1.
//
// As an easing curve a spring drives Qt's animations, so a test steps an animation with
// setCurrentTime() and reads its values; nothing waits for the clock.

#include <QtCore/QEasingCurve>

struct QelSpring {
  double response;  // seconds
  double damping;   // below 1: the spring overshoots a little before it settles
  int durationMs;

  // The spring's way from 0 to 1 after `progress` (0 to 1) of the duration.
  double at(double progress) const;
};

// Cards that come and go over the map, in the main window and the History window.
inline constexpr QelSpring kQelCardSpring{0.35, 0.86, 400};
// Folding and unfolding inside the track inspector: its details, message lists and datalink rows.
inline constexpr QelSpring kQelFoldSpring{0.5, 0.85, 600};
// A button pressed and let go: quick, and bouncing a little past its mark (about 5 %).
inline constexpr QelSpring kQelPressSpring{0.2, 0.7, 240};

// An easing curve that follows `spring`. QEasingCurve takes a plain function, so there is one
// instance per spring.
template <const QelSpring& spring>
QEasingCurve qelSpringCurve() {
  QEasingCurve curve;
  curve.setCustomType([](qreal progress) -> qreal { return spring.at(progress); });
  return curve;
}

/*
 * Evaluates the closed-form motion of an underdamped spring, so a value depends on progress alone.
 */
#include "ui/controls/spring.h"

#include <cmath>
#include <numbers>

double QelSpring::at(double progress) const {
  if (progress >= 1) return 1;
  if (progress <= 0) return 0;
  const double omega = 2 * std::numbers::pi / response;
  const double decay = damping * omega;
  // Damping must stay below 1; at 1 this becomes zero and is divided by below.
  const double damped = omega * std::sqrt(1 - damping * damping);
  const double t = progress * durationMs / 1000.0;
  return 1 - std::exp(-decay * t) * (std::cos(damped * t) + decay / damped * std::sin(damped * t));
}

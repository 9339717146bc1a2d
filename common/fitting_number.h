#pragma once
// A number narrowed to the integer width it is kept in: a value that does not fit is left out
// (nothing), never clamped to the nearest end of the range and never wrapped. A clamped value
// reads as a real one: one bad report would put an aircraft at 2,147,483,647 ft for good.
// Pure, constexpr where the standard library allows, safe on any thread.

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <utility>

template <std::integral Narrow, std::integral Wide>
constexpr std::optional<Narrow> qelFitting(Wide value) noexcept {
  if (!std::in_range<Narrow>(value)) return std::nullopt;
  return static_cast<Narrow>(value);
}

template <std::integral Narrow, std::integral Wide>
constexpr std::optional<Narrow> qelFitting(const std::optional<Wide>& value) noexcept {
  if (!value) return std::nullopt;
  return qelFitting<Narrow>(*value);
}

// A double rounded to the nearest integer, halves away from zero, when that integer fits; NaN and
// the infinities never do.
template <std::integral Narrow>
std::optional<Narrow> qelRoundedFitting(double value) noexcept {
  // Both ends are powers of two (or zero), so exact as doubles: [lowest, pastHighest).
  constexpr double lowest = double(std::numeric_limits<Narrow>::min());
  constexpr double pastHighest = 2.0 * (double(std::numeric_limits<Narrow>::max() / 2) + 1.0);
  const double rounded = std::round(value);
  if (!(rounded >= lowest && rounded < pastHighest)) return std::nullopt;
  return static_cast<Narrow>(rounded);
}

// The same for a magnitude that cannot be negative (a speed, kept unsigned): a value below zero is
// left out rather than read as a standstill, however close to zero. The sign is tested before the
// rounding, so -0.4 is no speed either, where rounding first would make it 0. Negative zero is zero.
template <std::integral Narrow>
std::optional<Narrow> qelRoundedFittingMagnitude(double value) noexcept {
  if (!(value >= 0)) return std::nullopt;
  return qelRoundedFitting<Narrow>(value);
}

template <std::integral Narrow, std::integral Wide>
constexpr std::optional<Narrow> qelFittingMagnitude(const std::optional<Wide>& value) noexcept {
  if (!value || *value < 0) return std::nullopt;
  return qelFitting<Narrow>(*value);
}

#pragma once
// History times: milliseconds since 1970 as int64, cut into minutes, seal slots and hours by a
// division that rounds toward negative infinity (times before 1970 fall into the right bucket).

#include <cstdint>

#include "common/date.h"

// Int64 division rounded toward negative infinity; `b` is positive.
constexpr int64_t qelFloorDivide(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A date as history milliseconds: seconds since 1970 × 1000, rounded half away from zero.
int64_t qelHistoryMillis(const QelDate& date);

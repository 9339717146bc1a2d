#pragma once
// The flag bits a sighting can carry, over the signed 64-bit value stored in sighting.flags: bits
// are combined with | and tested with &. The values are stored, so they never change.

#include <cstdint>

struct QelHistorySightingFlags {
  static constexpr int64_t emergency = 1;
  static constexpr int64_t balloonBurst = 2;
  static constexpr int64_t balloonLanded = 4;
  static constexpr int64_t allRelayed = 8;
  static constexpr int64_t allAdsc = 16;
  static constexpr int64_t killed = 32;
  static constexpr int64_t internet = 64;
  static constexpr int64_t ognReceiver = 128;
  static constexpr int64_t notIdentified = 256;
  static constexpr int64_t droneOperator = 512;
  static constexpr int64_t imported = 1024;
  // Kept only for the reload of recent traffic: no search text, not counted in the activity, left
  // out of every query of the history.
  static constexpr int64_t leftOut = 2048;
};

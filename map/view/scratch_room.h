#pragma once
// How much room scratch kept from one pass to the next may hold: about what recent passes used,
// not the most it ever held. A moving map's passes each need a different share of every view in
// turn (the fill's tiles, the trail bins), and room kept at its largest would add up to far more
// than any one pass needs, while room given back every time would be allocated again on the next
// frame. So room stays while it is at most twice what was used, or small, and goes beyond that.

#include <cstddef>

inline constexpr size_t kQelScratchKeptAnywayBytes = 16 * 1024;

// Whether `heldBytes` of room is more than a pass that used `usedBytes` of it keeps.
constexpr bool qelScratchHoldsFarMore(size_t heldBytes, size_t usedBytes) {
  return heldBytes > 2 * usedBytes + kQelScratchKeptAnywayBytes;
}

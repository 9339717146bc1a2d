/*
 * Draws one random seed at the first call and returns that same one afterwards.
 */
#include "world/track_table_index.h"

#include <random>

const QelTrackTableIndex::Seed& QelTrackTableIndex::processSeed() {
  static const Seed seed = [] {
    std::random_device device;
    // A draw gives 32 bits, so two fill a word.
    auto word = [&] { return (uint64_t(device()) << 32) | uint64_t(device()); };
    const uint64_t k0 = word();
    return Seed{k0, word()};
  }();
  return seed;
}

#pragma once
// One block of a gridded FIS-B product (NEXRAD, icing, turbulence, cloud tops, lightning): either
// its 128 bins, run-length decoded, or the list of blocks an empty-block bitmap marks.

#include <cstdint>
#include <optional>
#include <vector>

struct QelFisbBlock {
  int productId = 0;
  int blockNumber = 0;  // 20 bits of the global block reference
  bool isRunLength = false;
  int productBits = 0;  // bits 6 to 4 of the first byte, raw
  int scaleFactor = 0;  // 1 for the icing and turbulence products
  bool isSouthern = false;
  std::optional<int> altitude;  // feet; icing and turbulence products only
  std::vector<uint8_t> bins;    // 128 for a run-length block, else empty
  std::vector<int> emptyBlocks; // the block itself and every marked one, ascending
  friend bool operator==(const QelFisbBlock&, const QelFisbBlock&) = default;
};

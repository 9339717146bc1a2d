#pragma once
// Where a block of the FIS-B global block grid lies: 4 rows of 32 bins over 4 arc-minutes of
// latitude by 48 of longitude at scale factor 0, 450 blocks to a band counted from the equator,
// twice as wide from 60 degrees north on; scale factors 1 and 2 make a block 5 and 9 times as tall
// and wide.

struct QelFisbGeometry {
  struct Bounds {
    double north = 0;
    double south = 0;
    double west = 0;
    double east = 0;  // not wrapped: a block that starts just below 180 ends at or above it
    friend bool operator==(const Bounds&, const Bounds&) = default;
  };

  static constexpr int kBlocksPerBand = 450;
  static constexpr int kWideBlocksFrom = 405000;

  static Bounds blockBounds(int blockNumber, int scaleFactor, bool isSouthern);
  // The scale-0 block number of a northern position (the radar layer's test of which high
  // resolution blocks the regional product reported).
  static int highResolutionBlock(double latitude, double longitude);
};

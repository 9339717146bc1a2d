/*
 * Converts between block numbers and degrees, with a row being 1/15 degree of latitude and a
 * column 0.8 degree of longitude.
 */
#include "model/records/fisb_geometry.h"

#include <cmath>

QelFisbGeometry::Bounds QelFisbGeometry::blockBounds(int blockNumber, int scaleFactor, bool isSouthern) {
  const double scale = scaleFactor == 2 ? 9 : scaleFactor == 1 ? 5 : 1;
  const int row = blockNumber / kBlocksPerBand;
  int column = blockNumber;
  double width = 0.8 * scale;
  // Block 405000 starts row 900, at 60 degrees. From there an even number and the odd one after it
  // name the same double-width block, so 405001 also starts at column 0.
  if (blockNumber >= kWideBlocksFrom) {
    column = blockNumber & ~1;
    width *= 2;
  }
  Bounds b;
  b.north = isSouthern ? -double(row) / 15 : double(row + 1) / 15;
  b.south = b.north - scale / 15;
  b.west = double(column % kBlocksPerBand) * 0.8;
  if (b.west >= 180) b.west -= 360;
  b.east = b.west + width;
  return b;
}

int QelFisbGeometry::highResolutionBlock(double latitude, double longitude) {
  const double lon = longitude < 0 ? longitude + 360 : longitude;
  const int base = int(std::floor(latitude / (1.0 / 15))) * kBlocksPerBand;
  int column = int(std::floor(lon / 0.8));
  if (base + column >= kWideBlocksFrom) column &= ~1;
  return base + column;
}

#pragma once
// A radar block of uniform intensity 3 at a block number, heard at a time: enough for the tests of
// what a grid keeps and drops.

#include "model/records/fisb_block_table.h"

inline QelFisbGridBlock qelTestGridBlock(int number, QelDate heard) {
  QelFisbGridBlock b;
  b.blockNumber = number;
  b.bins.assign(128, 3);
  b.heard = heard;
  return b;
}

// Gridded products: the latest block with something to show at every position of a grid, and when
// each position was last reported.

#include <algorithm>
#include <utility>

#include "feeds/weather/fisb_ingest.h"

// The bin ranges differ by kind. Icing keeps its severity in bits 3 to 5: bin 10 gives (10 >> 3) &
// 7 = 1 and counts, while bin 7 gives 0 and bin 48 gives 6, and neither does. Lightning looks at
// the low three bits only, so bin 9 (1) counts but bins 8 (0) and 15 (7) do not. Kinds without a
// grid have nothing to show.
bool QelFisbIngest::isMeaningfulBin(QelFisbKind kind, uint8_t bin) {
  switch (kind) {
    case QelFisbKind::nexradRegional:
    case QelFisbKind::nexradConus: return bin >= 2;
    case QelFisbKind::icingLow:
    case QelFisbKind::icingHigh: {
      const int severity = (bin >> 3) & 7;
      return severity >= 1 && severity <= 5;
    }
    case QelFisbKind::cloudTops: return bin >= 1 && bin <= 14;
    case QelFisbKind::turbulenceLow:
    case QelFisbKind::turbulenceHigh: return bin >= 2 && bin <= 14;
    case QelFisbKind::lightning: return (bin & 7) != 0 && (bin & 7) != 7;
    default: return false;
  }
}

// Files one block into the grid for its product and altitude, which is made on first hearing. A
// block either carries bins for one position or lists positions that are empty.
void QelFisbIngest::ingestGridBlock(QelFisbStore& store, const QelFisbBlock& block, QelDate productTime,
                                    const QelUatUplink& uplink) {
  const auto kind = qelFisbKindFromGridProductId(block.productId);
  if (!kind) return;
  const QelDate heard = uplink.received;
  const std::string id = QelFisbGrid::makeId(block.productId, block.altitude);

  auto& grids = store.grids.edit();
  auto found = grids.find(id);
  if (found == grids.end()) {
    QelFisbGrid grid;
    grid.id = id;
    grid.kind = *kind;
    grid.productId = block.productId;
    grid.altitude = block.altitude;
    found = grids.emplace(id, std::move(grid)).first;
  }
  auto& grid = found->second.edit();
  grid.lastHeard = heard;
  // Moves forward only, so a late block with an older product time leaves it alone.
  if (!grid.latestProductTime || *grid.latestProductTime < productTime) grid.latestProductTime = productTime;

  if (!block.isRunLength) {
    grid.emptyBlocksHeard += int64_t(block.emptyBlocks.size());
    for (const int number : block.emptyBlocks) {
      const auto key = QelFisbGridBlock::positionKey(number, block.scaleFactor, block.isSouthern);
      // Marks the position as reported even though nothing is stored, which tells an empty
      // position from one not heard about.
      grid.blocks.cover(key, heard);
      const QelFisbGridBlock* stored = grid.blocks.find(key);
      // An empty report clears what is stored unless that is strictly newer; at equal product
      // times the empty report wins.
      if (stored && !(stored->productTime > productTime)) grid.blocks.erase(key);
    }
  } else {
    ++grid.blocksHeard;
    const auto key = QelFisbGridBlock::positionKey(block.blockNumber, block.scaleFactor, block.isSouthern);
    // Comes before the age check, so an outdated block still counts as a report of its position.
    grid.blocks.cover(key, heard);
    const QelFisbGridBlock* stored = grid.blocks.find(key);
    if (stored && stored->productTime > productTime) return;
    const bool meaningful =
        std::any_of(block.bins.begin(), block.bins.end(), [&](uint8_t bin) { return isMeaningfulBin(*kind, bin); });
    if (meaningful) {
      grid.blocks.put(key, QelFisbGridBlock{block.blockNumber, block.scaleFactor, block.isSouthern, block.bins,
                                            productTime, heard, uplink.header.rawPosition});
    } else if (stored) {
      // A block with nothing to show, and no older than the stored one, removes it, so outdated
      // bins do not linger.
      grid.blocks.erase(key);
    }
  }
  ++grid.revision;
}

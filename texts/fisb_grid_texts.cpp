/*
 * Turns a grid of weather bins into text. A bin byte is read differently for each product kind, so
 * two helpers come first: one decides whether a value carries weather worth showing, the other
 * gives it a rank for comparison. The strongest-value search uses both, and the "Bins" section
 * uses the same filter, so the two agree on what counts. The detail sections combine these with
 * the scale factors and edges of the blocks, which come from separate passes over the same block
 * map.
 */
#include "texts/fisb_grid_texts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "common/text.h"
#include "texts/display_formats.h"
#include "texts/fisb_vocabulary.h"
#include "texts/fisb_weather_texts.h"

namespace {

// Filters out values that shouldn't be shown or counted. Icing keeps its severity in bits 3 to 5,
// so 0x0A gives severity 1 and passes, while 0x02 gives 0 and doesn't. Lightning looks at the low
// three bits alone, where 0 and 7 are rejected. A kind without a case here has no meaningful
// values, so it gets neither a "Strongest" text nor a "Bins" section.
bool isMeaningful(QelFisbKind kind, uint8_t v) {
  switch (kind) {
    case QelFisbKind::nexradRegional:
    case QelFisbKind::nexradConus: return v >= 2;
    case QelFisbKind::icingLow:
    case QelFisbKind::icingHigh: {
      const int severity = (v >> 3) & 0x07;
      return severity >= 1 && severity <= 5;
    }
    case QelFisbKind::turbulenceLow:
    case QelFisbKind::turbulenceHigh: return v >= 2 && v <= 14;
    case QelFisbKind::cloudTops: return v >= 1 && v <= 14;
    case QelFisbKind::lightning: return (v & 0x07) != 0 && (v & 0x07) != 7;
    default: return false;
  }
}

// Orders values of one kind; ranks of different kinds aren't comparable. For icing the severity
// must outweigh the rest: the other two fields add at most 7 * 16 + 3 = 115, less than one
// severity step of 256. For lightning bit 3 only breaks ties, so 0x0B ranks 7 and 0x04 ranks 8.
int rankOf(QelFisbKind kind, uint8_t v) {
  switch (kind) {
    case QelFisbKind::icingLow:
    case QelFisbKind::icingHigh: return ((v >> 3) & 0x07) * 256 + (v & 0x07) * 16 + ((v >> 6) & 0x03);
    case QelFisbKind::lightning: return (v & 0x07) * 2 + ((v >> 3) & 0x01);
    default: return v;
  }
}

}  // namespace

std::string fisbGridTitle(const QelFisbGrid& grid) {
  std::string title(qelFisbKindTitle(grid.kind));
  if (grid.altitude) title += ", " + groupedFeetText(*grid.altitude);
  return title;
}

std::optional<std::string> fisbGridStrongestText(const QelFisbGrid& grid) {
  std::optional<uint8_t> strongest;
  for (const auto& [key, block] : grid.blocks) {
    for (const uint8_t v : block.bins) {
      if (!isMeaningful(grid.kind, v)) continue;
      // The strict comparison keeps the first value found when two rank the same, as lightning
      // values that differ only above bit 3 do.
      if (!strongest || rankOf(grid.kind, v) > rankOf(grid.kind, *strongest)) strongest = v;
    }
  }
  if (!strongest) return std::nullopt;
  return binValueText(*strongest, grid.kind);
}

std::vector<QelFisbGeometry::Bounds> gridBlockBounds(const QelFisbGrid& grid) {
  std::vector<QelFisbGeometry::Bounds> bounds;
  for (const auto& [key, block] : grid.blocks) {
    // Scale factor 3 is reserved; it is drawn as large as the low resolution.
    const int scale = block.scaleFactor == 0 || block.scaleFactor == 1 ? block.scaleFactor : 2;
    bounds.push_back(QelFisbGeometry::blockBounds(block.blockNumber, scale, block.isSouthern));
  }
  return bounds;
}

std::vector<int> gridScaleFactors(const QelFisbGrid& grid) {
  std::vector<int> factors;
  // Keeps the raw factor, so a reserved 3 still reads "Reserved" under "Resolution" although its
  // bounds are computed as for 2.
  for (const auto& [key, block] : grid.blocks) factors.push_back(block.scaleFactor);
  return factors;
}

std::vector<QelDetailSection> fisbGridDetailSections(const QelFisbGrid& grid) {
  std::vector<QelDetailRow> rows;
  appendUniqueRow(rows, "Product", std::to_string(grid.productId) + ", " + qelFisbProductName(grid.productId));
  if (grid.altitude) appendUniqueRow(rows, "Altitude", groupedFeetText(*grid.altitude));
  if (grid.latestProductTime) appendUniqueRow(rows, "Product time", utcAndLocalTimeText(*grid.latestProductTime));
  appendUniqueRow(rows, "Blocks with data", std::to_string(grid.blocks.size()));
  appendUniqueRow(rows, "Blocks heard",
                  std::to_string(grid.blocksHeard) + " with bins, " + std::to_string(grid.emptyBlocksHeard) + " empty");
  appendUniqueRow(rows, "Strongest", fisbGridStrongestText(grid));
  if (!grid.blocks.empty()) {
    static constexpr const char* resolutions[] = {"High", "Medium", "Low", "Reserved"};
    std::vector<std::string> names;
    const auto factors = gridScaleFactors(grid);
    // The set drops duplicates and sorts: factors 2, 0, 2 give "High, Low".
    for (const int factor : std::set<int>(factors.begin(), factors.end()))
      names.push_back(factor >= 0 && factor <= 3 ? resolutions[factor] : std::to_string(factor));
    appendUniqueRow(rows, "Resolution", qelJoined(names, ", "));
    const auto bounds = gridBlockBounds(grid);
    // Calling front() needs at least one block, which the enclosing check ensures.
    double south = bounds.front().south, north = bounds.front().north;
    double west = bounds.front().west, east = bounds.front().east;
    for (const auto& b : bounds) {
      south = std::min(south, b.south);
      north = std::max(north, b.north);
      west = std::min(west, b.west);
      east = std::max(east, b.east);
    }
    appendUniqueRow(rows, "Covers",
                    plainFixedText(south, 2) + "° to " + plainFixedText(north, 2) + "° N, " + plainFixedText(west, 2) +
                        "° to " + plainFixedText(east, 2) + "° E");
  }
  if (grid.lastHeard) appendUniqueRow(rows, "Last heard", utcAndLocalTimeText(*grid.lastHeard));
  // Drops the fraction: 150 / 60 gives 2 minutes.
  const auto minutes = int64_t(std::trunc(qelFisbKindKeepTime(grid.kind) / 60));
  appendUniqueRow(rows, "Kept for", std::to_string(minutes) + " minutes after it's heard");
  std::vector<QelDetailSection> sections{{fisbGridTitle(grid), std::move(rows)}};

  // One counter for every value a byte can have, so a bin value can index it directly.
  std::array<int64_t, 256> counts{};
  for (const auto& [key, block] : grid.blocks)
    for (const uint8_t v : block.bins) ++counts[v];
  std::vector<QelDetailRow> bins;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  // Rows follow the raw value, not the rank.
  for (int v = 0; v < 256; ++v)
    if (counts[size_t(v)] > 0 && isMeaningful(grid.kind, uint8_t(v)))
      appendUniqueRow(bins, binValueText(uint8_t(v), grid.kind), std::to_string(counts[size_t(v)]) + " bins");
  if (!bins.empty()) sections.push_back({"Bins", std::move(bins)});
  return sections;
}

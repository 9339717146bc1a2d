// Global block grids: the block header, the four run-length bin codings and the empty-block
// bitmap.

#include "feeds/uat/decoders/uat_uplink_decoder.h"

namespace global_block_decoder_detail {

// Unpacks one grid block of a FIS-B product. decodeGlobalBlock reads a three-byte header, then
// sends a run-length block to the bin coding of its product and any other block to the bitmap of
// empty blocks. The four bin codings share decodeRuns, which keeps the loop and the total of 128,
// while each supplies a lambda that reads a single run. Bad input throws, so a caller gets a
// complete block or none.
constexpr size_t kBins = 128;
constexpr size_t kRunsStart = 3;

// Runs from byte 3 until 128 bins; `run` reads one run at the cursor (checking its own bytes),
// appends its bins and moves the cursor on.
template <typename Run>
std::vector<uint8_t> decodeRuns(QelUatUplinkDecoder::Bytes payload, const char* label, const char* product,
                                Run run) {
  std::vector<uint8_t> bins;
  // A run starts at 127 bins at most and adds up to 256, so the vector never has to grow.
  bins.reserve(kBins + 256);
  size_t p = kRunsStart;
  while (bins.size() < kBins) {
    // This guarantees one byte at p; a coding that needs a second byte checks for it itself.
    if (p >= payload.size()) throw QelFisbDecodeError::truncated(label);
    run(p, bins);
  }
  // The last run must end exactly on bin 128: 120 bins followed by a run of 16 is refused.
  if (bins.size() > kBins) throw QelFisbDecodeError::badRunLength(product);
  return bins;
}

bool isAltitudeProduct(int productId) {
  return productId == 70 || productId == 71 || productId == 90 || productId == 91;
}

}  // namespace global_block_decoder_detail

std::vector<uint8_t> QelUatUplinkDecoder::decodeNexradBins(Bytes payload, const char* label) {
  return global_block_decoder_detail::decodeRuns(payload, label, "NEXRAD", [&](size_t& p, auto& bins) {
    // The top five bits are the run length less one, so 0x2B gives six bins of value 3.
    const uint8_t b = payload[p++];
    bins.insert(bins.end(), size_t(b >> 3) + 1, uint8_t(b & 7));
  });
}

std::vector<uint8_t> QelUatUplinkDecoder::decodeIcingBins(Bytes payload, const char* label) {
  return global_block_decoder_detail::decodeRuns(payload, label, "icing", [&](size_t& p, auto& bins) {
    if (p + 1 >= payload.size()) throw QelFisbDecodeError::truncated(label);
    const size_t count = size_t(payload[p]) + 1;
    const uint8_t value = payload[p + 1];
    p += 2;
    bins.insert(bins.end(), count, value);
  });
}

std::vector<uint8_t> QelUatUplinkDecoder::decodeTurbulenceCloudTopsBins(Bytes payload, const char* label) {
  return global_block_decoder_detail::decodeRuns(
      payload, label, "turbulence or cloud tops", [&](size_t& p, auto& bins) {
        const uint8_t b = payload[p];
        const unsigned high = b >> 4;
        const uint8_t value = b & 15;
        // A high nibble of 14 moves the count to the next byte: 0x35 gives four bins of 5, but
        // 0xE5 0x1F gives 32.
        if (high != 14) {
          p += 1;
          bins.insert(bins.end(), size_t(high) + 1, value);
          return;
        }
        if (p + 1 >= payload.size()) throw QelFisbDecodeError::truncated(label);
        const size_t count = size_t(payload[p + 1]) + 1;
        p += 2;
        bins.insert(bins.end(), count, value);
      });
}

std::vector<uint8_t> QelUatUplinkDecoder::decodeLightningBins(Bytes payload, const char* label) {
  return global_block_decoder_detail::decodeRuns(payload, label, "lightning", [&](size_t& p, auto& bins) {
    const uint8_t b = payload[p++];
    // Must come before the general rule, which would read 0xF8 as only 16 bins.
    if (b == 0xF8) {
      bins.insert(bins.end(), 32, uint8_t(0));
      return;
    }
    const uint8_t value = b & 15;
    // Value 8 is stored as 0, so 0x38 gives four bins of 0.
    bins.insert(bins.end(), size_t(b >> 4) + 1, value == 8 ? uint8_t(0) : value);
  });
}

std::vector<int> QelUatUplinkDecoder::decodeEmptyBlocks(Bytes payload, const char* label, const QelFisbBlock& block) {
  if (payload.size() < 4) throw QelFisbDecodeError::truncated(label);
  const size_t bitmapBytes = payload[3] & 15;
  if (4 + bitmapBytes > payload.size()) throw QelFisbDecodeError::truncated(label);
  static constexpr int kSteps[4] = {1, 5, 9, 1};
  const int step = kSteps[block.scaleFactor & 3];
  // The block's own number heads the list, whatever the bitmap holds.
  std::vector<int> blocks{block.blockNumber};
  int current = block.blockNumber;
  const auto walk = [&](bool flag) {
    // The number moves on for clear bits too, and the step is chosen before moving: with step 1,
    // 404999 goes to 405000, then to 405002.
    current += current > 404999 ? 2 * step : step;
    if (flag) blocks.push_back(current);
  };
  // The high nibble of byte 3 holds the first four flags and its low nibble the number of further
  // bytes, so two bytes cover 20 blocks.
  for (int bit = 4; bit <= 7; ++bit) walk((payload[3] >> bit) & 1);
  for (size_t i = 0; i < bitmapBytes; ++i)
    for (int bit = 0; bit <= 7; ++bit) walk((payload[4 + i] >> bit) & 1);
  return blocks;
}

QelFisbBlock QelUatUplinkDecoder::decodeGlobalBlock(Bytes payload, int productId) {
  using namespace global_block_decoder_detail;
  constexpr const char* kLabel = "global block";
  if (payload.size() < 3) throw QelFisbDecodeError::truncated(kLabel);
  QelFisbBlock block;
  block.productId = productId;
  block.blockNumber = int(payload[0] & 15) << 16 | int(payload[1]) << 8 | payload[2];
  block.isRunLength = payload[0] & 0x80;
  block.isSouthern = payload[0] & 0x40;
  block.scaleFactor = (payload[0] >> 4) & 3;
  block.productBits = (payload[0] >> 4) & 7;
  if (isAltitudeProduct(productId)) {
    // These products use the same header bits for altitude, so the scale and hemisphere just read
    // from them are replaced. This must precede decodeEmptyBlocks, which takes its step from
    // scaleFactor.
    block.scaleFactor = 1;
    block.isSouthern = false;
    const bool high = productId == 71 || productId == 91;
    // Product 71 with bits 3 gives 18000 + 6000 = 24000.
    block.altitude = (high ? 18000 : 2000) + 2000 * block.productBits;
  }
  if (!block.isRunLength) {
    block.emptyBlocks = decodeEmptyBlocks(payload, kLabel, block);
    return block;
  }
  switch (productId) {
    case 63: case 64: block.bins = decodeNexradBins(payload, kLabel); break;
    case 70: case 71: block.bins = decodeIcingBins(payload, kLabel); break;
    case 84: case 90: case 91: block.bins = decodeTurbulenceCloudTopsBins(payload, kLabel); break;
    case 103: block.bins = decodeLightningBins(payload, kLabel); break;
    // A run-length block of another product keeps its header fields and has no bins.
    default: break;
  }
  return block;
}

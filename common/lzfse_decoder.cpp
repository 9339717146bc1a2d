#include <algorithm>
#include <bit>
#include <memory>
#include <string>

#include "common/lzfse.h"
#include "common/lzfse_detail.h"

namespace lzfse_detail {

void fail(const char* why) { throw QelLzfseError(std::string("LZFSE stream: ") + why); }

}  // namespace lzfse_detail

namespace lzfse_decoder_detail {

using lzfse_detail::fail;
using lzfse_detail::kSlack;
using lzfse_detail::load32;
using lzfse_detail::load64;
using lzfse_detail::LzfseBlockHeader;
using lzfse_detail::Output;

// Extra bits read after each L, M and D symbol; a symbol's base value is the sum of the ranges of
// the symbols before it.
constexpr uint8_t kLExtraBits[lzfse_detail::kLSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                          0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr uint8_t kMExtraBits[lzfse_detail::kMSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                          0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr uint8_t kDExtraBits[lzfse_detail::kDSymbols] = {
    0, 0, 0, 0, 1, 1, 1, 1, 2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  5,  5,
    5, 5, 6, 6, 6, 6, 7, 7, 7,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10,
    11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};

template <size_t N>
constexpr std::array<int32_t, N> baseValues(const uint8_t (&extraBits)[N]) {
  std::array<int32_t, N> base{};
  int32_t next = 0;
  for (size_t i = 0; i < N; ++i) {
    base[i] = next;
    next += int32_t(1) << extraBits[i];
  }
  return base;
}

constexpr auto kLBase = baseValues(kLExtraBits);
constexpr auto kMBase = baseValues(kMExtraBits);
constexpr auto kDBase = baseValues(kDExtraBits);
constexpr uint32_t kMaxMatchLength = uint32_t(kMBase[19]) + (1u << kMExtraBits[19]) - 1;
static_assert(kMaxMatchLength == 2359);
static_assert(kDBase[63] == 229372);

// One state of the literal decoder: the symbol it stands for, and how to reach the next state
// (read `bits` bits and add them to `delta`).
struct LiteralEntry {
  int16_t delta;
  uint8_t bits;
  uint8_t symbol;
};

// One state of an L, M or D decoder: one read of `totalBits` gives the next state's offset in its
// high part and the value's extra bits in its low `valueBits`.
struct ValueEntry {
  uint8_t totalBits;
  uint8_t valueBits;
  int16_t delta;
  int32_t base;
};

// Spreads the states over the symbols in symbol order, each symbol taking as many consecutive
// states as its frequency. Frequencies summing to more than the states are refused; states left
// over (a sum below the count) stay zero entries, which decode harmlessly to state 0.
template <typename Entry, typename Make>
void buildTable(const uint16_t* freq, int nSymbols, int nStates, Entry* table, Make make) {
  uint32_t sum = 0;
  for (int s = 0; s < nSymbols; ++s) sum += freq[s];
  if (sum > uint32_t(nStates)) fail("frequency table larger than its state count");
  const int statesClz = std::countl_zero(uint32_t(nStates));
  Entry* t = table;
  for (int s = 0; s < nSymbols; ++s) {
    const int f = freq[s];
    if (f == 0) continue;
    // k makes nStates <= f << k < 2 * nStates; the first j0 states read k bits, the rest k - 1.
    const int k = std::countl_zero(uint32_t(f)) - statesClz;
    const int j0 = ((2 * nStates) >> k) - f;
    for (int j = 0; j < f; ++j) {
      if (j < j0)
        *t++ = make(s, k, ((f + j) << k) - nStates);
      else
        *t++ = make(s, k - 1, (j - j0) << (k - 1));
    }
  }
  std::fill(t, table + nStates, Entry{});
}

void buildLiteralTable(const uint16_t* freq, LiteralEntry* table) {
  buildTable(freq, lzfse_detail::kLiteralSymbols, lzfse_detail::kLiteralStates, table,
             [](int symbol, int bits, int delta) {
               return LiteralEntry{int16_t(delta), uint8_t(bits), uint8_t(symbol)};
             });
}

template <size_t N>
void buildValueTable(const uint16_t* freq, int nStates, const uint8_t (&extraBits)[N],
                     const std::array<int32_t, N>& base, ValueEntry* table) {
  buildTable(freq, int(N), nStates, table, [&](int symbol, int bits, int delta) {
    return ValueEntry{uint8_t(bits + extraBits[symbol]), extraBits[symbol], int16_t(delta),
                      base[symbol]};
  });
}

// Reads a stream written backwards: its last bits come first. Bytes are loaded from the end
// towards `floor`; nothing outside [floor, end) is ever read.
class BackwardBits {
 public:
  // `initialBits` (-8...0) tells how many bits of the last byte(s) are padding, as the encoder
  // left them; the top bits above the valid ones must be zero.
  BackwardBits(const uint8_t* floor, const uint8_t* end, int32_t initialBits)
      : floor_(floor), lastLoad_(end - 8) {
    if (initialBits < -8 || initialBits > 0) fail("bit count out of range");
    if (end - floor < 8) fail("bit stream shorter than its first load");
    if (initialBits != 0) {
      at_ = end - 8;
      accum_ = load64(at_);
      count_ = initialBits + 64;
    } else {
      at_ = end - 7;
      accum_ = load64(end - 8) >> 8;
      count_ = 56;
    }
    if ((accum_ >> count_) != 0) fail("bit stream padding not zero");
  }

  // Brings the buffered bits to 56...63.
  void refill() {
    const int nbits = (63 - count_) & ~7;
    const size_t nbytes = size_t(nbits) >> 3;
    if (size_t(at_ - floor_) < nbytes) fail("bit stream runs past its start");
    at_ -= nbytes;
    // When nothing is loaded the value read is masked away; clamp so the load stays in range.
    const uint64_t incoming = load64(std::min(at_, lastLoad_));
    accum_ = (accum_ << nbits) | (incoming & ((uint64_t(1) << nbits) - 1));
    count_ += nbits;
  }

  uint64_t pull(int n) {
    count_ -= n;
    const uint64_t result = accum_ >> count_;
    accum_ &= (uint64_t(1) << count_) - 1;
    return result;
  }

 private:
  const uint8_t* floor_;
  const uint8_t* lastLoad_;
  const uint8_t* at_;
  uint64_t accum_;
  int count_;
};

inline uint8_t decodeLiteral(uint32_t& state, const LiteralEntry* table, BackwardBits& in) {
  const LiteralEntry e = table[state];
  state = uint32_t(e.delta) + uint32_t(in.pull(e.bits));
  return e.symbol;
}

inline uint32_t decodeValue(uint32_t& state, const ValueEntry* table, BackwardBits& in) {
  const ValueEntry e = table[state];
  const uint32_t bits = uint32_t(in.pull(e.totalBits));
  state = uint32_t(e.delta) + (bits >> e.valueBits);
  return uint32_t(e.base) + (bits & ((1u << e.valueBits) - 1));
}

// Decoder tables and the literal buffer of one LZFSE block, allocated once per stream.
struct Scratch {
  LiteralEntry literalTable[lzfse_detail::kLiteralStates];
  ValueEntry lTable[lzfse_detail::kLStates];
  ValueEntry mTable[lzfse_detail::kMStates];
  ValueEntry dTable[lzfse_detail::kDStates];
  // Literal runs are copied in 16-byte chunks that may read past the last literal.
  uint8_t literals[lzfse_detail::kMaxLiteralsPerBlock + 64];
};

void checkHeader(const LzfseBlockHeader& h) {
  if (h.nLiterals > lzfse_detail::kMaxLiteralsPerBlock) fail("too many literals in a block");
  if (h.nMatches > lzfse_detail::kMaxMatchesPerBlock) fail("too many matches in a block");
  for (uint16_t s : h.literalState)
    if (s >= lzfse_detail::kLiteralStates) fail("literal state out of range");
  if (h.lState >= lzfse_detail::kLStates || h.mState >= lzfse_detail::kMStates ||
      h.dState >= lzfse_detail::kDStates)
    fail("match state out of range");
  // Every byte comes from a literal or a match, so a larger size is a damaged header.
  if (uint64_t(h.nRawBytes) > uint64_t(h.nLiterals) + uint64_t(h.nMatches) * kMaxMatchLength)
    fail("block size larger than its literals and matches can make");
}

// Decodes one LZFSE block; `block` runs from its magic to the end of its payloads.
void decodeLzfseBlock(std::span<const uint8_t> block, size_t headerSize, const LzfseBlockHeader& h,
                      Scratch& scratch, Output& out) {
  const uint8_t* const literalPayload = block.data() + headerSize;
  const uint8_t* const lmdPayload = literalPayload + h.nLiteralPayloadBytes;
  const uint8_t* const payloadEnd = lmdPayload + h.nLmdPayloadBytes;

  buildLiteralTable(h.literalFreq.data(), scratch.literalTable);
  buildValueTable(h.lFreq.data(), lzfse_detail::kLStates, kLExtraBits, kLBase, scratch.lTable);
  buildValueTable(h.mFreq.data(), lzfse_detail::kMStates, kMExtraBits, kMBase, scratch.mTable);
  buildValueTable(h.dFreq.data(), lzfse_detail::kDStates, kDExtraBits, kDBase, scratch.dTable);

  // Literals: four interleaved states over one stream, decoded up front. The first loads of a
  // short stream may reach back into the block header, which is harmless.
  {
    BackwardBits in(block.data(), lmdPayload, h.literalBits);
    uint32_t s0 = h.literalState[0], s1 = h.literalState[1];
    uint32_t s2 = h.literalState[2], s3 = h.literalState[3];
    const LiteralEntry* table = scratch.literalTable;
    uint8_t* lit = scratch.literals;
    for (uint32_t i = 0; i < h.nLiterals; i += 4) {
      in.refill();  // 4 x 10 bits at most
      lit[i + 0] = decodeLiteral(s0, table, in);
      lit[i + 1] = decodeLiteral(s1, table, in);
      lit[i + 2] = decodeLiteral(s2, table, in);
      lit[i + 3] = decodeLiteral(s3, table, in);
    }
  }

  // Literal runs (L), match lengths (M) and distances (D), then the copies they describe.
  BackwardBits in(block.data(), payloadEnd, h.lmdBits);
  uint32_t lState = h.lState, mState = h.mState, dState = h.dState;
  const uint8_t* lit = scratch.literals;
  const uint8_t* const litEnd = scratch.literals + h.nLiterals;

  const size_t blockEndIndex = out.used + h.nRawBytes;
  constexpr size_t kGrowStep = size_t(1) << 20;
  out.makeRoom(std::min(blockEndIndex, out.used + kGrowStep));
  uint8_t* base = out.bytes.data();
  uint8_t* dst = base + out.used;
  uint8_t* blockEnd = base + blockEndIndex;
  // Copies run on the fast path while they fit below `room`; the slack lies beyond it.
  uint8_t* room = std::min(blockEnd, base + out.bytes.size() - kSlack);

  uint32_t distance = 0;  // none yet: a repeated distance before the first one is an error
  for (uint32_t n = h.nMatches; n > 0; --n) {
    in.refill();  // L, M and D take 54 bits at most
    const uint32_t L = decodeValue(lState, scratch.lTable, in);
    const uint32_t M = decodeValue(mState, scratch.mTable, in);
    const uint32_t D = decodeValue(dState, scratch.dTable, in);
    if (D != 0) distance = D;

    if (L > size_t(litEnd - lit)) fail("literal run past the block's literals");
    if (L + M > size_t(room - dst)) {
      if (L + M > size_t(blockEnd - dst)) fail("block decodes to more than its size");
      const size_t at = size_t(dst - base);
      out.makeRoom(std::min(blockEndIndex, std::max(at + L + M, at + kGrowStep)));
      base = out.bytes.data();
      dst = base + at;
      blockEnd = base + blockEndIndex;
      room = std::min(blockEnd, base + out.bytes.size() - kSlack);
    }
    lzfse_detail::copyLiteralsWide(dst, lit, L);
    dst += L;
    lit += L;
    if (M != 0) {
      if (distance == 0 || distance > size_t(dst - base)) fail("match distance out of range");
      lzfse_detail::copyMatch(dst, distance, M);
      dst += M;
    }
  }
  if (dst != blockEnd) fail("block decodes to less than its size");
  out.used = blockEndIndex;
}

// The sizes the blocks declare, summed as far as the headers can be walked; used only to size the
// result up front, never trusted.
size_t declaredSize(std::span<const uint8_t> input) {
  size_t at = 0;
  uint64_t total = 0;
  while (input.size() - at >= lzfse_detail::kStoredHeaderSize) {
    const uint8_t* b = input.data() + at;
    const size_t left = input.size() - at;
    uint64_t length = 0;
    switch (load32(b)) {
      case lzfse_detail::kMagicStored:
        length = lzfse_detail::kStoredHeaderSize + load32(b + 4);
        break;
      case lzfse_detail::kMagicLzvn:
        if (left < lzfse_detail::kLzvnHeaderSize) return size_t(total);
        length = lzfse_detail::kLzvnHeaderSize + uint64_t(load32(b + 8));
        if (load32(b + 4) > load32(b + 8) * lzfse_detail::kLzvnMaxExpansion) return size_t(total);
        break;
      case lzfse_detail::kMagicV1:
        if (left < lzfse_detail::kV1HeaderSize) return size_t(total);
        length = lzfse_detail::kV1HeaderSize + uint64_t(load32(b + 20)) + load32(b + 24);
        break;
      case lzfse_detail::kMagicV2:
        if (left < lzfse_detail::kV2FixedHeaderSize) return size_t(total);
        length = (load64(b + 24) & 0xffffffffu) + ((load64(b + 8) >> 20) & 0xfffff) +
                 ((load64(b + 16) >> 40) & 0xfffff);
        break;
      default:
        return size_t(total);
    }
    // A damaged size that does not move past the header would walk in place for ever.
    if (length > left || length < lzfse_detail::kStoredHeaderSize) return size_t(total);
    total += load32(b + 4);
    at += size_t(length);
  }
  return size_t(total);
}

// The value coded by the low bits of `bits` in a packed frequency table, and the code's length.
// Codes: 2 bits for 0 and 1, 3 bits for 2 and 3, 5 bits for 4...7, 8 bits for 8...23 and
// 14 bits for 24...1047.
inline uint16_t frequencyCode(uint32_t bits, int& length) {
  static constexpr int8_t kLength[32] = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14,
                                         2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
  static constexpr int8_t kValue[32] = {0, 2, 1, 4, 0, 3, 1, -1, 0, 2, 1, 5, 0, 3, 1, -1,
                                        0, 2, 1, 6, 0, 3, 1, -1, 0, 2, 1, 7, 0, 3, 1, -1};
  const uint32_t b = bits & 31;
  length = kLength[b];
  if (length == 8) return uint16_t(8 + ((bits >> 4) & 0xf));
  if (length == 14) return uint16_t(24 + ((bits >> 4) & 0x3ff));
  return uint16_t(kValue[b]);
}

}  // namespace lzfse_decoder_detail

namespace lzfse_detail {

size_t readV1Header(std::span<const uint8_t> block, LzfseBlockHeader& h) {
  if (block.size() < kV1HeaderSize) fail("block header cut short");
  const uint8_t* p = block.data();
  const auto u16 = [&](size_t offset) { return uint16_t(p[offset] | (p[offset + 1] << 8)); };
  h.nRawBytes = load32(p + 4);
  h.nPayloadBytes = load32(p + 8);
  h.nLiterals = load32(p + 12);
  h.nMatches = load32(p + 16);
  h.nLiteralPayloadBytes = load32(p + 20);
  h.nLmdPayloadBytes = load32(p + 24);
  h.literalBits = int32_t(load32(p + 28));
  for (size_t i = 0; i < 4; ++i) h.literalState[i] = u16(32 + 2 * i);
  h.lmdBits = int32_t(load32(p + 40));
  h.lState = u16(44);
  h.mState = u16(46);
  h.dState = u16(48);
  size_t offset = 50;
  const auto readTable = [&](uint16_t* table, int n) {
    for (int i = 0; i < n; ++i, offset += 2) table[i] = u16(offset);
  };
  readTable(h.lFreq.data(), kLSymbols);
  readTable(h.mFreq.data(), kMSymbols);
  readTable(h.dFreq.data(), kDSymbols);
  readTable(h.literalFreq.data(), kLiteralSymbols);
  return kV1HeaderSize;
}

size_t readV2Header(std::span<const uint8_t> block, LzfseBlockHeader& h) {
  if (block.size() < kV2FixedHeaderSize) fail("block header cut short");
  const uint8_t* p = block.data();
  const uint64_t v0 = load64(p + 8), v1 = load64(p + 16), v2 = load64(p + 24);
  const auto field = [](uint64_t word, int offset, int bits) {
    return uint32_t((word >> offset) & ((uint64_t(1) << bits) - 1));
  };
  h = LzfseBlockHeader{};
  h.nRawBytes = load32(p + 4);
  h.nLiterals = field(v0, 0, 20);
  h.nLiteralPayloadBytes = field(v0, 20, 20);
  h.nMatches = field(v0, 40, 20);
  h.literalBits = int32_t(field(v0, 60, 3)) - 7;
  for (int i = 0; i < 4; ++i) h.literalState[size_t(i)] = uint16_t(field(v1, 10 * i, 10));
  h.nLmdPayloadBytes = field(v1, 40, 20);
  h.lmdBits = int32_t(field(v1, 60, 3)) - 7;
  const uint32_t headerSize = field(v2, 0, 32);
  h.lState = uint16_t(field(v2, 32, 10));
  h.mState = uint16_t(field(v2, 42, 10));
  h.dState = uint16_t(field(v2, 52, 10));
  h.nPayloadBytes = h.nLiteralPayloadBytes + h.nLmdPayloadBytes;
  if (headerSize < kV2FixedHeaderSize || headerSize > block.size())
    fail("block header size out of range");
  if (headerSize == kV2FixedHeaderSize) return headerSize;  // tables left out: all zero

  // The four tables in a row, as variable-length codes read from the low bits up; the codes must
  // end in the last byte of the header.
  const uint8_t* at = p + kV2FixedHeaderSize;
  const uint8_t* const end = p + headerSize;
  uint64_t accum = 0;
  int count = 0;
  const auto decodeInto = [&](uint16_t* table, int n) {
    for (int i = 0; i < n; ++i) {
      while (count <= 56 && at < end) {
        accum |= uint64_t(*at++) << count;
        count += 8;
      }
      int length = 0;
      table[i] = lzfse_decoder_detail::frequencyCode(uint32_t(accum), length);
      if (length > count) fail("frequency tables cut short");
      accum >>= length;
      count -= length;
    }
  };
  decodeInto(h.lFreq.data(), kLSymbols);
  decodeInto(h.mFreq.data(), kMSymbols);
  decodeInto(h.dFreq.data(), kDSymbols);
  decodeInto(h.literalFreq.data(), kLiteralSymbols);
  if (at != end || count >= 8) fail("frequency tables do not fill the header");
  return headerSize;
}

}  // namespace lzfse_detail

std::vector<uint8_t> qelLzfseDecode(std::span<const uint8_t> input, size_t outputLimit) {
  using namespace lzfse_detail;
  using lzfse_decoder_detail::Scratch;

  Output out;
  constexpr size_t kReserveCap = size_t(64) << 20;
  out.bytes.reserve(
      std::min({lzfse_decoder_detail::declaredSize(input), outputLimit, kReserveCap}) + kSlack);
  std::unique_ptr<Scratch> scratch;

  const auto checkLimit = [&](size_t rawBytes) {
    if (rawBytes > outputLimit - out.used) fail("output larger than allowed");
  };

  size_t at = 0;
  for (;;) {
    const size_t left = input.size() - at;
    if (left == 0) fail("no end-of-stream block");
    if (left < 4) fail("block magic cut short");
    const uint8_t* const block = input.data() + at;
    const uint32_t magic = load32(block);
    switch (magic) {
      case kMagicEndOfStream:
        out.bytes.resize(out.used);
        return std::move(out.bytes);

      case kMagicStored: {
        if (left < kStoredHeaderSize) fail("block header cut short");
        const size_t rawBytes = load32(block + 4);
        if (rawBytes > left - kStoredHeaderSize) fail("stored block cut short");
        checkLimit(rawBytes);
        out.makeRoom(out.used + rawBytes);
        if (rawBytes != 0)
          std::memcpy(out.bytes.data() + out.used, block + kStoredHeaderSize, rawBytes);
        out.used += rawBytes;
        at += kStoredHeaderSize + rawBytes;
        break;
      }

      case kMagicLzvn: {
        if (left < kLzvnHeaderSize) fail("block header cut short");
        const size_t rawBytes = load32(block + 4);
        const size_t payloadBytes = load32(block + 8);
        if (payloadBytes > left - kLzvnHeaderSize) fail("LZVN block cut short");
        if (uint64_t(rawBytes) > uint64_t(payloadBytes) * kLzvnMaxExpansion)
          fail("LZVN block size larger than its payload can make");
        checkLimit(rawBytes);
        const uint8_t* const payload = block + kLzvnHeaderSize;
        decodeLzvn(payload, payload + payloadBytes, input.data() + input.size(), rawBytes, out);
        at += kLzvnHeaderSize + payloadBytes;
        break;
      }

      case kMagicV1:
      case kMagicV2: {
        LzfseBlockHeader header;
        const std::span<const uint8_t> rest(block, left);
        const size_t headerSize =
            magic == kMagicV1 ? readV1Header(rest, header) : readV2Header(rest, header);
        lzfse_decoder_detail::checkHeader(header);
        const uint64_t blockSize =
            uint64_t(headerSize) + header.nLiteralPayloadBytes + header.nLmdPayloadBytes;
        if (blockSize > left) fail("LZFSE block cut short");
        checkLimit(header.nRawBytes);
        if (!scratch) scratch = std::make_unique_for_overwrite<Scratch>();
        lzfse_decoder_detail::decodeLzfseBlock(rest.first(size_t(blockSize)), headerSize, header,
                                               *scratch, out);
        at += size_t(blockSize);
        break;
      }

      default:
        fail("unknown block magic");
    }
  }
}

#pragma once
// Internals shared by the LZFSE block decoders (and by tests that build blocks by hand). Not part
// of the decoder's interface: use common/lzfse.h.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace lzfse_detail {

// Block magics as little-endian words: "bvx$", "bvx-", "bvxn", "bvx1", "bvx2".
constexpr uint32_t kMagicEndOfStream = 0x24787662;
constexpr uint32_t kMagicStored = 0x2d787662;
constexpr uint32_t kMagicLzvn = 0x6e787662;
constexpr uint32_t kMagicV1 = 0x31787662;
constexpr uint32_t kMagicV2 = 0x32787662;

constexpr size_t kStoredHeaderSize = 8;   // magic, raw size
constexpr size_t kLzvnHeaderSize = 12;    // magic, raw size, payload size
constexpr size_t kV2FixedHeaderSize = 32; // magic, raw size, three packed words; tables follow
// The plain header: seven sizes, the final encoder states and bit counts, then the four frequency
// tables as 16-bit words (770 bytes), padded to a multiple of four.
constexpr size_t kV1HeaderSize = 772;

constexpr int kLSymbols = 20;
constexpr int kMSymbols = 20;
constexpr int kDSymbols = 64;
constexpr int kLiteralSymbols = 256;
constexpr int kLStates = 64;
constexpr int kMStates = 64;
constexpr int kDStates = 256;
constexpr int kLiteralStates = 1024;
constexpr uint32_t kMaxLiteralsPerBlock = 40000;
constexpr uint32_t kMaxMatchesPerBlock = 10000;

// The largest output a single LZVN payload byte can stand for (a two-byte long match of 271).
constexpr uint64_t kLzvnMaxExpansion = 136;

// Writable bytes kept beyond any byte a block may produce, so copies can move whole 16-byte
// chunks and spill past the end of a literal run or match.
constexpr size_t kSlack = 64;

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline void copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t chunk[16];
  std::memcpy(chunk, src, 16);
  std::memcpy(dst, chunk, 16);
}

// Throws QelLzfseError with the reason.
[[noreturn]] void fail(const char* why);

// The result under construction: bytes [0, used) are decoded; the vector is kept at least kSlack
// bytes longer than the room a block asked for.
struct Output {
  std::vector<uint8_t> bytes;
  size_t used = 0;

  // Makes bytes [used, end) writable, plus the slack after them.
  void makeRoom(size_t end) {
    if (end + kSlack > bytes.size()) bytes.resize(end + kSlack);
  }
};

// Copies `length` literal bytes in 16-byte chunks: may read up to 15 bytes past `src + length`
// and write up to 15 bytes past `dst + length`.
inline void copyLiteralsWide(uint8_t* dst, const uint8_t* src, size_t length) {
  uint8_t* const end = dst + length;
  do {
    copy16(dst, src);
    dst += 16;
    src += 16;
  } while (dst < end);
}

// Repeats the `distance` bytes before `dst` for `length` bytes (source and destination may
// overlap). May write up to 15 bytes past `dst + length`; reads only bytes before the one it
// writes. The caller has checked 1 <= distance <= bytes before dst.
inline void copyMatch(uint8_t* dst, size_t distance, size_t length) {
  uint8_t* const end = dst + length;
  // A short period is written out whole and then doubled, until 16-byte chunks no longer read
  // bytes they have yet to write.
  while (distance < 16) {
    const size_t n = std::min(distance, size_t(end - dst));
    std::memcpy(dst, dst - distance, n);
    dst += n;
    if (dst == end) return;
    distance *= 2;
  }
  const uint8_t* src = dst - distance;
  while (dst < end) {
    copy16(dst, src);
    dst += 16;
    src += 16;
  }
}

// The header of an LZFSE block in its plain form; packed headers are unpacked into it.
struct LzfseBlockHeader {
  uint32_t nRawBytes = 0;
  uint32_t nPayloadBytes = 0;
  uint32_t nLiterals = 0;
  uint32_t nMatches = 0;
  uint32_t nLiteralPayloadBytes = 0;
  uint32_t nLmdPayloadBytes = 0;
  int32_t literalBits = 0;
  std::array<uint16_t, 4> literalState{};
  int32_t lmdBits = 0;
  uint16_t lState = 0;
  uint16_t mState = 0;
  uint16_t dState = 0;
  std::array<uint16_t, kLSymbols> lFreq{};
  std::array<uint16_t, kMSymbols> mFreq{};
  std::array<uint16_t, kDSymbols> dFreq{};
  std::array<uint16_t, kLiteralSymbols> literalFreq{};
};

// Read the header at the start of `block` (which runs to the end of the input); give its size
// in bytes. Throw QelLzfseError when it is cut short or its tables do not decode.
size_t readV1Header(std::span<const uint8_t> block, LzfseBlockHeader& header);
size_t readV2Header(std::span<const uint8_t> block, LzfseBlockHeader& header);

// Decodes one LZVN payload [src, srcEnd) that must produce exactly `rawBytes` and end with its
// end marker. Literal bytes may be read in chunks up to `inputEnd`.
void decodeLzvn(const uint8_t* src, const uint8_t* srcEnd, const uint8_t* inputEnd,
                size_t rawBytes, Output& out);

}  // namespace lzfse_detail

// LZVN, the byte-oriented coding of small LZFSE blocks: each opcode carries a literal run (L), a
// match length (M) and a match distance (D), or repeats the previous distance.
#include <array>

#include "common/lzfse_detail.h"

namespace lzfse_lzvn_detail {

// The first byte alone selects the kind, with L in the top two bits for most kinds that carry a
// distance. Those kinds store M minus 3, while the match-only kinds store M without that offset.
enum class Op : uint8_t {
  smallDistance,    // LLMMMDDD DDDDDDDD, literals
  mediumDistance,   // 101LLMMM DDDDDDMM DDDDDDDD, literals
  largeDistance,    // LLMMM111 DDDDDDDD DDDDDDDD, literals
  previousDistance, // LLMMM110, literals
  smallLiteral,     // 1110LLLL, literals
  largeLiteral,     // 11100000 LLLLLLLL, literals
  smallMatch,       // 1111MMMM
  largeMatch,       // 11110000 MMMMMMMM
  nop,              // 00001110, 00010110
  endOfStream,      // 00000110, then seven more bytes
  undefined,
};

// Sorts every possible first byte at compile time. Bytes 0x70 to 0x7f and 0xd0 to 0xdf match no
// branch and stay undefined, so the decoder rejects them.
constexpr std::array<Op, 256> opTable() {
  std::array<Op, 256> t{};
  for (int op = 0; op < 256; ++op) {
    Op kind = Op::undefined;
    const bool distanceRange = op < 0x70 || (op >= 0x80 && op < 0xa0) || (op >= 0xc0 && op < 0xd0);
    if (distanceRange) {
      switch (op & 7) {
        case 6:
          // Below 0x40 the L field would be 0. Those codes are not repeats with literals: 0x06
          // ends the payload, 0x0e and 0x16 do nothing, and the other five stay undefined.
          if (op >= 0x40) kind = Op::previousDistance;
          else if (op == 0x06) kind = Op::endOfStream;
          else if (op == 0x0e || op == 0x16) kind = Op::nop;
          break;
        case 7:
          kind = Op::largeDistance;
          break;
        default:
          kind = Op::smallDistance;
      }
    } else if (op >= 0xa0 && op < 0xc0) {
      kind = Op::mediumDistance;
    } else if (op == 0xe0) {
      kind = Op::largeLiteral;
    } else if (op > 0xe0 && op < 0xf0) {
      kind = Op::smallLiteral;
    } else if (op == 0xf0) {
      kind = Op::largeMatch;
    } else if (op > 0xf0) {
      kind = Op::smallMatch;
    }
    t[size_t(op)] = kind;
  }
  return t;
}

constexpr std::array<Op, 256> kOps = opTable();

}  // namespace lzfse_lzvn_detail

namespace lzfse_detail {

void decodeLzvn(const uint8_t* src, const uint8_t* const srcEnd, const uint8_t* const inputEnd,
                size_t rawBytes, Output& out) {
  using lzfse_lzvn_detail::Op;
  // Must come before the pointers below are taken, because growing the vector can move its
  // storage.
  out.makeRoom(out.used + rawBytes);
  // The start of the whole output, not of this block, so a match may reach back into bytes that
  // earlier blocks decoded.
  uint8_t* const base = out.bytes.data();
  uint8_t* dst = base + out.used;
  uint8_t* const dstEnd = dst + rawBytes;
  // Zero means no distance yet: a match-only opcode that comes first fails the range check below.
  size_t previousDistance = 0;

  for (;;) {
    const size_t left = size_t(srcEnd - src);
    if (left == 0) fail("LZVN payload without its end marker");
    const unsigned op = src[0];
    // D starts as the previous distance, so opcodes without a distance field reuse it or carry it
    // past a literal run.
    size_t opLength = 1, L = 0, M = 0, D = previousDistance;
    switch (lzfse_lzvn_detail::kOps[op]) {
      case Op::smallDistance:
        if (left < 2) fail("LZVN opcode cut short");
        opLength = 2;
        // Bytes 0x4a 0x05 give L = 1, M = 1 + 3 = 4 and D = (2 << 8) | 5 = 517.
        L = op >> 6;
        M = ((op >> 3) & 7) + 3;
        D = ((op & 7u) << 8) | src[1];
        break;
      case Op::mediumDistance: {
        if (left < 3) fail("LZVN opcode cut short");
        opLength = 3;
        // The low two bits of this word complete M and the other 14 are D. Bytes 0xad 0x0a 0x01
        // give L = 1, word = 266, M = (5 << 2 | 2) + 3 = 25 and D = 66.
        const unsigned word = src[1] | (unsigned(src[2]) << 8);
        L = (op >> 3) & 3;
        M = (((op & 7u) << 2) | (word & 3)) + 3;
        D = word >> 2;
        break;
      }
      case Op::largeDistance:
        if (left < 3) fail("LZVN opcode cut short");
        opLength = 3;
        L = op >> 6;
        M = ((op >> 3) & 7) + 3;
        D = src[1] | (unsigned(src[2]) << 8);
        break;
      case Op::previousDistance:
        L = op >> 6;
        M = ((op >> 3) & 7) + 3;
        break;
      case Op::smallLiteral:
        L = op & 15;
        break;
      case Op::largeLiteral:
        if (left < 2) fail("LZVN opcode cut short");
        opLength = 2;
        // Runs of 16 to 271, continuing where the four-bit form stops at 15.
        L = size_t(src[1]) + 16;
        break;
      case Op::smallMatch:
        M = op & 15;
        break;
      case Op::largeMatch:
        if (left < 2) fail("LZVN opcode cut short");
        opLength = 2;
        M = size_t(src[1]) + 16;
        break;
      case Op::nop:
        ++src;
        continue;
      case Op::endOfStream:
        if (left < 8) fail("LZVN end marker cut short");
        src += 8;
        if (src != srcEnd) fail("LZVN payload continues after its end marker");
        if (dst != dstEnd) fail("LZVN block decodes to less than its size");
        // Moves only on success, so a block that throws leaves the count of decoded bytes as it
        // was.
        out.used += rawBytes;
        return;
      case Op::undefined:
        fail("undefined LZVN opcode");
    }

    if (opLength + L > left) fail("LZVN literals cut short");
    src += opLength;
    // Checked before either copy, so only the overshoot of a wide copy can pass dstEnd, and the
    // slack takes that.
    if (L + M > size_t(dstEnd - dst)) fail("LZVN block decodes to more than its size");
    if (L != 0) {
      // Wide copies need 16 readable bytes past the run; the payload usually has them.
      if (size_t(inputEnd - src) >= L + 16)
        copyLiteralsWide(dst, src, L);
      else
        std::memcpy(dst, src, L);
      dst += L;
      src += L;
    }
    if (M != 0) {
      // Tested after the literals are written, since a match may start inside the run its own
      // opcode brought.
      if (D == 0 || D > size_t(dst - base)) fail("LZVN match distance out of range");
      copyMatch(dst, D, M);
      dst += M;
    }
    previousDistance = D;
  }
}

}  // namespace lzfse_detail

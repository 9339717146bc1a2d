/*
 * Checks qelLzfseDecode against stored vectors and against streams that are built or damaged byte
 * by byte. Small builders write little-endian words into a Bytes buffer and return one block each,
 * so a test makes a stream by appending blocks and closing it with endBlock. Blocks share one
 * output history: a match may copy text that an earlier block produced, which makes their order
 * matter. Valid streams are compared with the expected text, while broken ones must raise
 * QelLzfseError.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/lzfse.h"
#include "common/lzfse_detail.h"

namespace lzfse_test_detail {

using Bytes = std::vector<uint8_t>;

const std::filesystem::path kVectors = std::filesystem::path(QEL_TEST_VECTORS_DIR) / "lzfse-vectors";

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The check is not fatal: a missing file is reported here and then read as an empty buffer, so
  // the test carries on.
  EXPECT_TRUE(in) << path;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

void put16(Bytes& b, uint32_t v) {
  // The casts drop everything above bit 15, which put32 relies on when it passes its whole value
  // for the low half.
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

void put32(Bytes& b, uint32_t v) {
  put16(b, v);
  put16(b, v >> 16);
}

void setWord32(Bytes& b, size_t offset, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[offset + i] = uint8_t(v >> (8 * i));
}

// Sets bits in one of the three packed words of a packed-header block at the stream's start.
void orPackedWord(Bytes& b, size_t word, uint64_t bits) {
  // The words follow the magic and the raw size, so words 0, 1 and 2 lie at bytes 8, 16 and 24. OR
  // can set bits but not clear them, so the cases below force a field to its largest value.
  const size_t offset = 8 + 8 * word;
  for (size_t i = 0; i < 8; ++i) b[offset + i] |= uint8_t(bits >> (8 * i));
}

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

Bytes storedBlock(std::string_view text) {
  Bytes b;
  put32(b, lzfse_detail::kMagicStored);
  put32(b, uint32_t(text.size()));
  append(b, bytesOf(text));
  return b;
}

// The caller states rawBytes separately from the payload, so a test can declare a size that the
// opcodes do not produce.
Bytes lzvnBlock(uint32_t rawBytes, const Bytes& payload) {
  Bytes b;
  put32(b, lzfse_detail::kMagicLzvn);
  put32(b, rawBytes);
  put32(b, uint32_t(payload.size()));
  append(b, payload);
  return b;
}

Bytes endBlock() {
  Bytes b;
  put32(b, lzfse_detail::kMagicEndOfStream);
  return b;
}

// The same block with its header written in the plain (unpacked) form.
Bytes plainHeaderBlock(const lzfse_detail::LzfseBlockHeader& h, const uint8_t* payload) {
  Bytes b;
  put32(b, lzfse_detail::kMagicV1);
  // The order of these writes is the layout of the plain header. The size check below catches a
  // field that is missing or of the wrong width, but not two of equal width that changed places.
  for (uint32_t v : {h.nRawBytes, h.nPayloadBytes, h.nLiterals, h.nMatches,
                     h.nLiteralPayloadBytes, h.nLmdPayloadBytes, uint32_t(h.literalBits)})
    put32(b, v);
  for (uint16_t s : h.literalState) put16(b, s);
  put32(b, uint32_t(h.lmdBits));
  for (uint16_t s : {h.lState, h.mState, h.dState}) put16(b, s);
  for (uint16_t f : h.lFreq) put16(b, f);
  for (uint16_t f : h.mFreq) put16(b, f);
  for (uint16_t f : h.dFreq) put16(b, f);
  for (uint16_t f : h.literalFreq) put16(b, f);
  put16(b, 0);  // padding to a multiple of four
  EXPECT_EQ(b.size(), lzfse_detail::kV1HeaderSize);
  b.insert(b.end(), payload, payload + h.nPayloadBytes);
  return b;
}


TEST(Lzfse, DecodesEveryVectorToItsInput) {
  for (const char* name :
       {"empty.bin", "one-byte.bin", "text-small.txt", "text-medium.txt", "text-4095.txt",
        "text-4096.txt", "text-large.txt", "binary-small.bin", "binary-random-100k.bin",
        "binary-structured.bin", "repetitive-zeros.bin", "repetitive-pattern.txt",
        "exact-65536.bin", "mixed-1mb.bin"}) {
    const Bytes expected = readFile(kVectors / name);
    const Bytes compressed = readFile(kVectors / (std::string(name) + ".lzfse"));
    Bytes decoded;
    ASSERT_NO_THROW(decoded = qelLzfseDecode(compressed)) << name;
    EXPECT_TRUE(decoded == expected) << name << ": " << decoded.size() << " bytes";
  }
}

TEST(Lzfse, EndBlockAloneIsEmptyAndBytesAfterItAreIgnored) {
  EXPECT_TRUE(qelLzfseDecode(readFile(kVectors / "extra/eos-only.lzfse")).empty());
  Bytes stream = storedBlock("abc");
  append(stream, endBlock());
  append(stream, bytesOf("junk after the end"));
  EXPECT_EQ(qelLzfseDecode(stream), bytesOf("abc"));
}

TEST(Lzfse, RejectsEveryInvalidVector) {
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kVectors / "invalid")) {
    EXPECT_THROW(qelLzfseDecode(readFile(entry.path())), QelLzfseError) << entry.path();
    ++seen;
  }
  // With an empty directory the loop would check nothing and still pass.
  EXPECT_GT(seen, 0);
}

TEST(Lzfse, EveryCutOfAStreamFails) {
  // One stream of each block kind: stored, LZVN, LZFSE.
  for (const char* name : {"binary-small.bin.lzfse", "text-small.txt.lzfse", "text-4096.txt.lzfse"}) {
    const Bytes whole = readFile(kVectors / name);
    // Cut 0 is the empty input, which must fail too. The vectors have to end exactly with their
    // end block, because bytes after it are ignored and cutting those would not make decoding
    // fail.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      const Bytes part(whole.begin(), whole.begin() + ptrdiff_t(cut));
      EXPECT_THROW(qelLzfseDecode(part), QelLzfseError) << name << " cut at " << cut;
    }
  }
}

TEST(Lzfse, PlainHeaderBlocksDecodeLikeTheirPackedTwins) {
  // Three packed-header blocks whose matches reach back into earlier blocks.
  const Bytes packed = readFile(kVectors / "text-large.txt.lzfse");
  Bytes plain;
  size_t at = 0;
  int blocks = 0;
  // Each step skips the header size returned by readV2Header plus the payload size read from the
  // header. The payload is copied unchanged, so only the form of the header differs between the
  // two streams.
  while (lzfse_detail::load32(packed.data() + at) == lzfse_detail::kMagicV2) {
    lzfse_detail::LzfseBlockHeader h;
    const size_t headerSize =
        lzfse_detail::readV2Header(std::span(packed).subspan(at), h);
    append(plain, plainHeaderBlock(h, packed.data() + at + headerSize));
    at += headerSize + h.nPayloadBytes;
    ++blocks;
  }
  ASSERT_EQ(blocks, 3);
  ASSERT_EQ(lzfse_detail::load32(packed.data() + at), lzfse_detail::kMagicEndOfStream);
  append(plain, endBlock());
  EXPECT_TRUE(qelLzfseDecode(plain) == readFile(kVectors / "text-large.txt"));
}

TEST(Lzfse, LzvnOpcodesOverlapsAndMatchesIntoEarlierBlocks) {
  // Distances count back through the whole output, stored block included. After "abcdxyz" there
  // are 7 bytes, so distance 6 starts at index 1 and gives "bcdx". With "!" added there are 12,
  // and the same distance starts at index 6 and gives "zbc". Before the last match there are 76,
  // so distance 70 lands on index 6 again.
  const Bytes payload = {
      0xE2, 'x', 'y',                     // two literals
      0x48, 6, 'z',                       // L1 M4 D6: reaches into the stored block
      0x46, '!',                          // L1 M3, previous distance
      0xF5,                               // M5, previous distance
      0xA4, 0x05, 0x00,                   // M20 D1: a run of the last byte
      0x0E,                               // nop
      0xF0, 0x04,                         // M20, previous distance
      0xE0, 0x00, '0', '1', '2', '3', '4', '5', '6', '7',
      '8', '9', 'A', 'B', 'C', 'D', 'E', 'F',  // sixteen literals
      0x3F, 70, 0,                        // M10 D70
      0x06, 0, 0, 0, 0, 0, 0, 0,          // end marker
  };
  const std::string expected = "abcd" "xy" "z" "bcdx" "!" "zbc" "dx!zb" + std::string(40, 'b') +
                               "0123456789ABCDEF" "zbcdx!zbcd";
  // The block declares only its own output: 86 bytes in all, less the 4 from the stored block,
  // makes 82.
  const uint32_t lzvnBytes = uint32_t(expected.size() - 4);

  Bytes stream = storedBlock("abcd");
  append(stream, lzvnBlock(lzvnBytes, payload));
  append(stream, endBlock());
  EXPECT_EQ(qelLzfseDecode(stream), bytesOf(expected));

  // The stored block supplies 4 bytes of history, so 0xF1 fails for want of an earlier distance,
  // not for want of output. The full marker is 0x06 and seven zeros; the entry with eight has one
  // byte too many.
  struct Case {
    const char* fault;
    uint32_t rawBytes;
    Bytes payload;
  } faults[] = {
      {"distance beyond the output", 4, {0x08, 100, 0x06, 0, 0, 0, 0, 0, 0, 0}},
      {"previous distance before any", 1, {0xF1, 0x06, 0, 0, 0, 0, 0, 0, 0}},
      {"undefined opcode", 1, {0x70, 0x06, 0, 0, 0, 0, 0, 0, 0}},
      {"size one larger", lzvnBytes + 1, payload},
      {"size one smaller", lzvnBytes - 1, payload},
      {"bytes after the end marker", 2, {0xE2, 'x', 'y', 0x06, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"literals past the payload", 3, {0xE3, 'x', 'y'}},
      {"no end marker", 2, {0xE2, 'x', 'y'}},
  };
  for (const Case& c : faults) {
    Bytes bad = storedBlock("abcd");
    append(bad, lzvnBlock(c.rawBytes, c.payload));
    append(bad, endBlock());
    EXPECT_THROW(qelLzfseDecode(bad), QelLzfseError) << c.fault;
  }
}

TEST(Lzfse, RefusesDamagedHeaders) {
  const Bytes good = readFile(kVectors / "text-4096.txt.lzfse");  // one packed block, then the end
  ASSERT_EQ(qelLzfseDecode(good).size(), 4096u);
  // Each damage rewrites bytes in place and keeps the length. For example, 0x3ff shifted by 32 in
  // word 2 sets ten bits in bytes 28 and 29, which makes the state 1023. Byte 32 is the first one
  // after the packed words.
  struct Case {
    const char* fault;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"size one larger", [](Bytes& b) { setWord32(b, 4, 4097); }},
      {"size one smaller", [](Bytes& b) { setWord32(b, 4, 4095); }},
      {"L state past its 64 states", [](Bytes& b) { orPackedWord(b, 2, uint64_t(0x3ff) << 32); }},
      {"more matches than a block holds",
       [](Bytes& b) { orPackedWord(b, 0, uint64_t(0xfffff) << 40); }},
      {"packed words all zero", [](Bytes& b) { std::fill(b.begin() + 8, b.begin() + 32, 0); }},
      {"header one byte shorter", [](Bytes& b) { setWord32(b, 24, lzfse_detail::load32(&b[24]) - 1); }},
      {"frequency tables overfull", [](Bytes& b) { b[32] = 0xff; b[33] = 0xff; }},
      {"literal payload larger than the input",
       [](Bytes& b) { orPackedWord(b, 0, uint64_t(0xfffff) << 20); }},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    EXPECT_THROW(qelLzfseDecode(bad), QelLzfseError) << c.fault;
  }

  Bytes stored = storedBlock("abc");
  // A size of 4 also takes the first byte of the end block, and the 3 bytes left are too few for
  // another magic.
  setWord32(stored, 4, 4);  // one byte more than follows before the end block
  append(stored, endBlock());
  EXPECT_THROW(qelLzfseDecode(stored), QelLzfseError);
}

TEST(Lzfse, OutputLimitRefusesLargerStreams) {
  const Bytes compressed = readFile(kVectors / "repetitive-zeros.bin.lzfse");
  // The limit is inclusive: exactly 1000000 bytes pass, and a limit one lower refuses the same
  // stream.
  EXPECT_EQ(qelLzfseDecode(compressed, 1000000).size(), 1000000u);
  EXPECT_THROW(qelLzfseDecode(compressed, 999999), QelLzfseError);
}

}  // namespace lzfse_test_detail

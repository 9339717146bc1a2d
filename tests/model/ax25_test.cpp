/*
 * Checks how raw AX.25 UI frames are decoded into QelAx25Frame, what header text the frame writes,
 * and how QelAx25Address parses, numbers, compares and hashes an address. The helpers address()
 * and frame() build the input bytes by hand, so the expectations do not depend on an encoder in
 * the model. Frame tests feed those bytes to decode() and read the fields and tnc2Text(), while
 * the address tests start from plain text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/aprs/ax25_frame.h"

namespace ax25_test {

using Bytes = std::vector<uint8_t>;

// One 7-byte address block: call shifted left and padded, SSID in bits 1-4, end and H bits.
Bytes address(std::string_view call, int ssid, bool last = false, bool hBit = false) {
  Bytes block;
  // A short call is filled with 0x40, which is a space (0x20) shifted left by one, and a longer
  // one is cut at six characters.
  for (size_t i = 0; i < 6; ++i) block.push_back(i < call.size() ? uint8_t(call[i] << 1) : 0x40);
  // 0x60 sets the two reserved bits. SSID 15 with the H bit gives 0x80 | 0x60 | 0x1E = 0xFE, and
  // the end bit would make it 0xFF.
  block.push_back(uint8_t((hBit ? 0x80 : 0) | 0x60 | (ssid << 1) | (last ? 1 : 0)));
  return block;
}

// The default tail is control 0x03 (UI), protocol identifier 0xF0 and two info bytes. The blocks
// are joined unchecked, so the caller must put the end bit on the last address.
Bytes frame(std::vector<Bytes> addresses, Bytes tail = {0x03, 0xF0, '!', 'x'}) {
  Bytes out;
  for (const auto& a : addresses) out.insert(out.end(), a.begin(), a.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}


TEST(Ax25Frame, DecodesAddressesSsidsRepeatMarksAndInfo) {
  // H bits on destination and source are command/response bits and must not mark them used.
  const Bytes bytes = frame({address("APRS", 0, false, true), address("N0CALL", 15, false, true),
                             address("WIDE1", 0, false, true), address("WIDE2", 1, true)});
  const auto decoded = QelAx25Frame::decode(bytes);
  ASSERT_TRUE(decoded);
  // SSID 0 is held as an empty text, so it compares equal to an address without an SSID.
  EXPECT_EQ(decoded->destination, QelAx25Address("APRS", "", false));
  EXPECT_EQ(decoded->source, QelAx25Address("N0CALL", "15", false));
  ASSERT_EQ(decoded->digipeaters.size(), 2u);
  EXPECT_EQ(decoded->digipeaters[0], QelAx25Address("WIDE1", "", true));
  EXPECT_EQ(decoded->digipeaters[1], QelAx25Address("WIDE2", "1", false));
  EXPECT_EQ(decoded->info, (Bytes{'!', 'x'}));
  EXPECT_EQ(decoded->tnc2Text(), "N0CALL-15>APRS,WIDE1*,WIDE2-1");

  // Two addresses, control and protocol identifier are enough: digipeaters and info may both be
  // empty.
  const auto empty = QelAx25Frame::decode(frame({address("APRS", 0), address("N0CALL", 0, true)}, {0x03, 0xF0}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->info.empty());
  EXPECT_TRUE(empty->digipeaters.empty());
  EXPECT_EQ(empty->tnc2Text(), "N0CALL>APRS");
}

TEST(Ax25Frame, RefusesMalformedBytes) {
  const Bytes dest = address("APRS", 0), src = address("N0CALL", 0), srcLast = address("N0CALL", 0, true);
  // The ninth digipeater (i == 8) carries the end bit, so the list is properly ended and the
  // length alone causes the refusal.
  std::vector<Bytes> nineDigis = {dest, src};
  for (int i = 0; i < 9; ++i) nineDigis.push_back(address("WIDE", 1, i == 8));
  Bytes lowerCase = srcLast;
  lowerCase[1] = uint8_t('o' << 1);
  // "AB" leaves bytes 2 to 5 as padding, so a C at index 4 stands behind two padding bytes.
  Bytes afterPadding = address("AB", 0, true);
  afterPadding[4] = uint8_t('C' << 1);
  // Bit 0 marks the end of the list in the seventh byte of a block, and has no place in a call
  // byte.
  Bytes oddBit = srcLast;
  oddBit[0] |= 1;
  Bytes punctuation = srcLast;
  punctuation[2] = uint8_t('/' << 1);
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"no end bit", frame({dest, src}, {})},
      {"end bit never set before the data runs out", frame({dest, src}, {0x03, 0xF0, 'x'})},
      {"nine digipeaters", frame(nineDigis)},
      {"only one address", frame({address("APRS", 0, true)})},
      {"lower-case letter", frame({dest, lowerCase})},
      {"character after padding", frame({dest, afterPadding})},
      {"all padding", frame({dest, address("", 0, true)})},
      {"bit 0 set in a call byte", frame({dest, oddBit})},
      {"punctuation in a call", frame({dest, punctuation})},
      {"protocol identifier 0xCF", frame({dest, srcLast}, {0x03, 0xCF, 'x'})},
      {"control other than UI", frame({dest, srcLast}, {0x13, 0xF0, 'x'})},
      {"control without protocol identifier", frame({dest, srcLast}, {0x03})},
  };
  for (const auto& c : cases) EXPECT_FALSE(QelAx25Frame::decode(c.bytes)) << c.what;
}

TEST(Ax25Frame, EightDigipeatersAreTheLimit) {
  std::vector<Bytes> addresses = {address("APRS", 0), address("N0CALL", 0)};
  // The end bit falls on the eighth digipeater. With the nine-digipeater refusal above, this fixes
  // the limit from both sides.
  for (int i = 0; i < 8; ++i) addresses.push_back(address("DIGI" + std::to_string(i), 0, i == 7));
  const auto decoded = QelAx25Frame::decode(frame(addresses));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->digipeaters.size(), 8u);
}

TEST(Ax25Frame, HeaderTextMarksOnlyTheLastUsedDigipeater) {
  QelAx25Frame f;
  f.source = QelAx25Address("N0CALL", "7");
  f.destination = QelAx25Address("APRS", "");
  f.digipeaters = {QelAx25Address("DIGI1", "", true), QelAx25Address("DIGI2", "2", true),
                   QelAx25Address("WIDE2", "1", false)};
  // DIGI1 was used too but gets no star: in this notation a star covers the digipeaters before it
  // as well.
  EXPECT_EQ(f.tnc2Text(), "N0CALL-7>APRS,DIGI1,DIGI2-2*,WIDE2-1");
}

// The last hyphen splits off the SSID, so "A-B-C" is call "A-B" with SSID "C", and a leading
// hyphen belongs to the call. Digits lose their leading zeros, other SSIDs stay as written, and a
// star counts as the repeat mark at the end only.
TEST(Ax25Address, ParsesTnc2AddressTexts) {
  const struct {
    const char* text;
    std::optional<QelAx25Address> expected;
  } cases[] = {
      {"N0CALL-05", QelAx25Address("N0CALL", "5")},
      {"N0CALL-0", QelAx25Address("N0CALL", "")},
      {"N0CALL-00", QelAx25Address("N0CALL", "")},
      {"N0CALL-AB", QelAx25Address("N0CALL", "AB")},
      {"N0CALL-+5", QelAx25Address("N0CALL", "+5")},
      {"N0CALL-", QelAx25Address("N0CALL", "")},
      {"WIDE2-1*", QelAx25Address("WIDE2", "1", true)},
      {"qAR", QelAx25Address("qAR", "")},
      {"-X", QelAx25Address("-X", "")},
      {"A-B-C", QelAx25Address("A-B", "C")},
      {"A*B", QelAx25Address("A*B", "")},
      {"LONGERTHANSIX-99999999999999999999", QelAx25Address("LONGERTHANSIX", "99999999999999999999")},
      {"*", std::nullopt},
      {"", std::nullopt},
      {"N0 CALL", std::nullopt},
      {"N0CALL:", std::nullopt},
      {"N0>CALL", std::nullopt},
      {"N0,CALL", std::nullopt},
      {"N0CALL\n", std::nullopt},
      {"N\xC3\x84", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(QelAx25Address::parse(c.text), c.expected) << c.text;
  // text() writes the normalised SSID and leaves the repeat mark out.
  EXPECT_EQ(QelAx25Address::parse("N0CALL-05")->text(), "N0CALL-5");
  EXPECT_EQ(QelAx25Address::parse("N0CALL-00*")->text(), "N0CALL");
}

TEST(Ax25Address, SsidNumberIsZeroToFifteen) {
  const struct {
    const char* ssid;
    std::optional<int64_t> expected;
  } cases[] = {{"", 0}, {"7", 7}, {"+7", 7}, {"07", 7}, {"15", 15}, {"16", std::nullopt},
               {"-1", std::nullopt}, {"A", std::nullopt}, {"1A", std::nullopt}, {"+", std::nullopt},
               {"99999999999999999999", std::nullopt}};
  // A plus sign and leading zeros are read here, although parse() keeps "+5" as text. The
  // twenty-digit row does not fit 64 bits and must give no value.
  for (const auto& c : cases) EXPECT_EQ(QelAx25Address::ssidNumber(c.ssid), c.expected) << c.ssid;
}

TEST(Ax25Address, EqualityAndHashCoverEveryField) {
  const QelAx25Address a("N0CALL", "1", true);
  EXPECT_EQ(a, QelAx25Address("N0CALL", "01", true));
  // "1" and "01" are the same SSID. Equal addresses with different hashes would break lookups in
  // hash containers.
  EXPECT_EQ(std::hash<QelAx25Address>{}(a), std::hash<QelAx25Address>{}(QelAx25Address("N0CALL", "01", true)));
  EXPECT_NE(a, QelAx25Address("N0CALL", "1", false));
  EXPECT_NE(a, QelAx25Address("N0CALL", "2", true));
  EXPECT_NE(a, QelAx25Address("N0CALM", "1", true));
  // The standard does not require unequal hashes, but this pins that the repeat mark takes part in
  // the hash.
  EXPECT_NE(std::hash<QelAx25Address>{}(a), std::hash<QelAx25Address>{}(QelAx25Address("N0CALL", "1", false)));
}

}  // namespace ax25_test

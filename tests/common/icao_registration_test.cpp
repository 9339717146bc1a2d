/*
 * Checks the conversion between 24-bit addresses and registration marks in both directions. An
 * address goes through registration, which gives the mark of the first rule covering it, and a
 * mark goes through fromRegistration. Hand-picked tables fix the edges of each register, a sweep
 * over the whole address space proves that the two directions agree, and the last tests fix the
 * tables and the letter arithmetic behind them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>

#include "common/icao_address.h"

namespace icao_registration_test {

std::optional<uint32_t> addressOf(std::string_view mark) {
  const auto a = QelIcaoAddress::fromRegistration(mark);
  return a ? std::optional<uint32_t>(a->value) : std::nullopt;
}

// A mark without its hyphen, in lower case: the compact form people type.
std::string compactLower(const std::string& mark) {
  std::string out;
  for (const char c : mark)
    if (c != '-') out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return out;
}

}  // namespace icao_registration_test

TEST(IcaoRegistration, AddressGivesTheMarkOfTheFirstRuleThatCoversIt) {
  // N1 is followed by 24 one-letter and 24 * 24 = 576 two-letter suffixes, so N10 comes 601 after
  // it: 0xA00001 + 0x259 = 0xA0025A. For Japan a first digit spans 22984, a second 916 and a third
  // 34, so JA1234 lies at 22984 + 2 * 916 + 3 * 34 + 4 = 24922 = 0x615A. The Korean digits are
  // read straight from the hex digits, which is why 0x71BA0A has no mark.
  struct Case { uint32_t address; std::optional<std::string> mark; } cases[] = {
      // United States.
      {0xA00001, "N1"}, {0xA00002, "N1A"}, {0xA00003, "N1AA"}, {0xA0025A, "N10"},
      {0xA061D9, "N12345"}, {0xA05ED9, "N123AB"}, {0xA061D3, "N1234Z"}, {0xADF7C7, "N99999"},
      {0xA00000, std::nullopt}, {0xADF7C8, std::nullopt},
      // Japan.
      {0x840000, "JA0000"}, {0x84615A, "JA1234"}, {0x846245, "JA12AB"},
      {0x840000 + 9160, std::nullopt}, {0x840000 + 22984, "JA1000"},
      {0x840000 + 9 * 22984 + 9159, "JA99ZZ"}, {0x8781CF, std::nullopt}, {0x8781D0, std::nullopt},
      // South Korea.
      {0x71BA00, "HL7200"}, {0x71BF99, "HL7799"}, {0x71C099, "HL8099"}, {0x71C200, "HL8200"},
      {0x71C299, "HL8299"}, {0x71BA0A, std::nullopt}, {0x71C100, std::nullopt},
      // Numeric registers.
      {0x140000, "RA-00000"}, {0x143039, "RA-12345"}, {0x15869F, "RA-99999"},
      {0x1586A0, std::nullopt}, {0x0B03E8, "CU-T1000"}, {0x0B07CF, "CU-T1999"},
      {0x0B03E7, std::nullopt}, {0x0B07D0, std::nullopt},
      // Stride registers.
      {0x380000, "F-BAAA"}, {0x386739, "F-BZZZ"}, {0x3C4421, "D-AAAA"}, {0x3C7F5A, "D-AOZZ"},
      {0x3C0001, "D-APAA"}, {0x3C02A5, "D-AQAA"}, {0x3C1D0C, "D-AZZZ"}, {0x448443, "OO-ABC"},
      {0x76CE21, "9V-SQA"}, {0xC044A8, "C-FZZZ"}, {0xC044A9, "C-GAAA"}, {0xE01041, "LV-AAA"},
      {0xE1A69A, "LV-ZZZ"},
      {0x3C443B, std::nullopt},  // inside D-A's range, third letter index 26
      {0x37FFFF, std::nullopt}, {0x386740, std::nullopt}, {0x000000, std::nullopt},
      {0xFFFFFF, std::nullopt}, {0xFFFFFFFF, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QelIcaoAddress{c.address}.registration(), c.mark) << std::hex << c.address;
}

TEST(IcaoRegistration, NNumberIsTheUnitedStatesRuleAlone) {
  EXPECT_EQ(QelIcaoAddress{0xA061D9}.nNumber(), "N12345");
  EXPECT_FALSE(QelIcaoAddress{0xA00000}.nNumber().has_value());
  // Each of these has a mark in its own register, such as JA0000 for 0x840000, but nNumber must
  // not fall through to those rules.
  for (uint32_t other : {0x840000u, 0x71BA00u, 0x140000u, 0x380000u})
    EXPECT_FALSE(QelIcaoAddress{other}.nNumber().has_value()) << std::hex << other;
}

TEST(IcaoRegistration, MarkGivesItsAddress) {
  using icao_registration_test::addressOf;
  // Case, dots and surrounding blanks don't matter, and prefixed registers work without their
  // hyphen. JA123Z is written from JA1234: minus 4 gives JA1230, then 10 digits and 23 letters
  // precede Z, hence + 33.
  struct Case { const char* mark; uint32_t address; } cases[] = {
      {"N1", 0xA00001}, {"N99999", 0xADF7C7}, {"N123AB", 0xA05ED9}, {"N1234Z", 0xA061D3},
      {"n123ab", 0xA05ED9}, {" \tN12345\t ", 0xA061D9}, {"N.123.45", 0xA061D9},
      {"JA12AB", 0x846245}, {"ja1234", 0x84615A}, {"JA123Z", 0x84615A - 4 + 33},
      {"HL7200", 0x71BA00}, {"HL8299", 0x71C299},
      {"d.aaaa", 0x3C4421}, {"D-AQAA", 0x3C02A5}, {"OOABC", 0x448443}, {"9VSQA", 0x76CE21},
      {"FBAAA", 0x380000}, {"D-AAAA..........", 0x3C4421}, {"cfzzz", 0xC044A8}, {"LV-ZZZ", 0xE1A69A},
      {"RA12345", 0x143039}, {"RA-00000", 0x140000}, {"CUT1000", 0x0B03E8}, {"CU-T1999", 0x0B07CF},
  };
  for (const auto& c : cases) EXPECT_EQ(addressOf(c.mark), c.address) << c.mark;
}

TEST(IcaoRegistration, MarksNoRulePlacesGiveNothing) {
  for (const char* bad : {
           "", " \t", ".", "N", "NABC", "N0123", "N123456", "N12345A", "N1234AB", "N1I", "N1ABC",
           "JA123", "JA-1234", "JA8AAA", "JA12IO", "JA12345", "HL7900", "HL720A", "HL72000",
           "HL7199", "HL8100", "RA-1234", "RA1234", "RA-123456", "CU-T0999", "CU-T2000", "G-ABCD",
           "D-A-AAA", "D-AAA", "D-AAAAA", "OO-AB1", "F-BAAA\n", "N12345\n", "\nN1",
           "D-AAAA..........X", "D\xC3\xA9" "AAAA"})
    EXPECT_FALSE(QelIcaoAddress::fromRegistration(bad).has_value()) << bad;
}

// Every address with a mark: the mark (and, for prefixed registers, its compact lower-case form)
// leads back to the address, and no two addresses share a mark.
TEST(IcaoRegistration, EveryMarkLeadsBackToItsOwnAddress) {
  using icao_registration_test::compactLower;
  std::unordered_set<uint64_t> marks;  // every mark fits in eight bytes
  // Room is set aside up front so that the set does not rehash again and again during the sweep.
  marks.reserve(2'000'000);
  size_t failures = 0;
  // Covers all 2^24 addresses, but stops after 20 failures so that one broken rule does not flood
  // the output.
  for (uint32_t value = 0; value <= 0xFFFFFF && failures < 20; ++value) {
    const QelIcaoAddress address{value};
    const auto mark = address.registration();
    // Inside the United States block the N-number is the mark, and it has no gaps.
    const bool us = value >= 0xA00001 && value <= 0xADF7C7;
    // Two checks in one: an N-number exists exactly inside the block, and there it equals the
    // general mark.
    if (us != address.nNumber().has_value() || (us && mark != address.nNumber())) {
      ADD_FAILURE() << std::hex << value << " N-number";
      ++failures;
    }
    if (!mark) continue;
    // The size test also guards the memcpy below, which writes into an eight-byte key; a longer
    // mark is reported and skipped before it gets there.
    if (mark->size() > 8 || QelIcaoAddress::fromRegistration(*mark) != address) {
      ADD_FAILURE() << std::hex << value << " " << *mark;
      ++failures;
      continue;
    }
    // Marks without a hyphen, such as the N, JA and HL ones, have no shorter form to try.
    if (mark->find('-') != std::string::npos &&
        QelIcaoAddress::fromRegistration(compactLower(*mark)) != address) {
      ADD_FAILURE() << std::hex << value << " compact " << compactLower(*mark);
      ++failures;
    }
    // Starts at zero so that the unused bytes of a shorter mark are the same each time and equal
    // marks give equal keys.
    uint64_t key = 0;
    std::memcpy(&key, mark->data(), mark->size());
    if (!marks.insert(key).second) {
      ADD_FAILURE() << std::hex << value << " repeats " << *mark;
      ++failures;
    }
  }
}

TEST(IcaoRegistration, TablesHoldTheirRowsInOrder) {
  const auto letters = QelIcaoAddress::registrationLetters();
  EXPECT_EQ(letters, "ABCDEFGHJKLMNPQRSTUVWXYZ");

  const auto strides = QelIcaoAddress::strideRegistries();
  ASSERT_EQ(strides.size(), 29u);
  struct Row { size_t number; const char* prefix; uint32_t start, major, minor, lastCovered; } rows[] = {
      {1, "F-B", 0x380000, 1024, 32, 0x386739}, {5, "F-O", 0x3A0000, 1024, 32, 0x3A6739},
      {6, "D-A", 0x3C4421, 1024, 32, 0x3C7F5A}, {7, "D-A", 0x3C0001, 676, 26, 0x3C1D0C},
      {15, "D-I", 0x3E1748, 676, 26, 0x3E5BEF}, {26, "YK-", 0x778421, 1024, 32, 0x77EB5A},
      {29, "LV-", 0xE01041, 4096, 64, 0xE1A69A},
  };
  for (const auto& r : rows) {
    const auto& s = strides[r.number - 1];
    EXPECT_EQ(s.prefix, r.prefix) << r.number;
    EXPECT_EQ(s.start, r.start) << r.number;
    EXPECT_EQ(s.major, r.major) << r.number;
    EXPECT_EQ(s.minor, r.minor) << r.number;
    // The first row ends at ZZZ: 25 * 1024 + 25 * 32 + 25 = 26425 = 0x6739, added to 0x380000.
    EXPECT_EQ(s.lastCovered(), r.lastCovered) << r.number;
    EXPECT_EQ(s.alphabet, "ABCDEFGHIJKLMNOPQRSTUVWXYZ") << r.number;
  }
  // Rows 6 and 7 share the prefix D-A and split it by letters: up to OZZ in one, from PAA in the
  // other. Offsets in the second count from PAA, so D-AQAA is 0x3C0001 + 676 = 0x3C02A5.
  EXPECT_EQ(strides[6].first, "PAA");
  EXPECT_EQ(strides[6].last, "ZZZ");
  EXPECT_EQ(strides[5].last, "OZZ");
  EXPECT_FALSE(strides[0].last.has_value());

  const auto numeric = QelIcaoAddress::numericRegistries();
  ASSERT_EQ(numeric.size(), 2u);
  EXPECT_EQ(numeric[0].prefix, "RA-");
  EXPECT_EQ(numeric[1].prefix, "CU-T");
  EXPECT_EQ(numeric[1].digits, 4u);

  const auto korea = QelIcaoAddress::koreaBlocks();
  ASSERT_EQ(korea.size(), 3u);
  EXPECT_EQ(korea[0].start, 0x71BA00u);
  // The number is held with its decimal digits as hex digits, so adding works digit by digit:
  // 0x71BF99 - 0x71BA00 = 0x599, and 0x7200 + 0x599 = 0x7799, the mark HL7799.
  EXPECT_EQ(korea[0].firstNumber, 0x7200u);
  EXPECT_EQ(korea[2].end, 0x71C299u);
}

TEST(IcaoRegistration, StrideOffsetNeedsThreeLettersOfTheAlphabet) {
  const auto& lv = QelIcaoAddress::strideRegistries()[28];
  EXPECT_EQ(lv.offset("AAA"), 0u);
  // Letters count from A = 0, so BCD is 1 * major + 2 * minor + 3.
  EXPECT_EQ(lv.offset("BCD"), 4096u + 2 * 64 + 3);
  EXPECT_EQ(lv.offset("ZZZ"), 25u * 4096 + 25 * 64 + 25);
  // Lower case is refused at this level although fromRegistration accepts it, so callers must fold
  // case before asking for an offset.
  for (const char* bad : {"", "AA", "AAAA", "aaa", "A1A", "A-A"})
    EXPECT_FALSE(lv.offset(bad).has_value()) << bad;
}

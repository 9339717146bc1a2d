/*
 * Checks the hex dump text and the two index searches against expected results written out in the
 * tests. The layout tests build text with dump(), cut it into rows with lines() and compare
 * rulers, columns and characters. The search tests walk tables of a sought value, a position and
 * the expected index, where an empty optional means not found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/byte_utils.h"

namespace byte_utils_test {

const std::string kRuler = "     " + std::string(79, '-') + "\n";

std::string dump(std::string_view bytes) {
  return qelHexDumpText(bytes.data(), int64_t(bytes.size()));
}

// Text after the last newline is not returned. The expectation reports it instead, so a dump that
// loses its final newline fails here. Empty text gives no rows.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  EXPECT_EQ(start, text.size()) << "text must end with a newline";
  return out;
}

}  // namespace byte_utils_test

using byte_utils_test::dump;
using byte_utils_test::kRuler;
using byte_utils_test::lines;

// Each byte takes three characters, and eight of them fill a 24-character half followed by two
// spaces. A single byte is therefore padded with 21 spaces to finish its half and 24 for the
// other, and a seventeenth byte starts a new row.
TEST(HexDump, LaysOutShortAndFullRuns) {
  const std::string sp21(21, ' '), sp24(24, ' ');
  struct Case { std::string bytes, expected; } cases[] = {
      {"", kRuler + kRuler},
      {"A", kRuler + "     41 " + sp21 + "  " + sp24 + "  |  A\n" + kRuler},
      {"ABCDEFGH", kRuler + "     41 42 43 44 45 46 47 48   " + sp24 + "  |  ABCDEFGH\n" + kRuler},
      {"0123456789abcdef",
       kRuler + "     30 31 32 33 34 35 36 37   38 39 61 62 63 64 65 66   |  0123456789abcdef\n" +
           kRuler},
      {"0123456789abcdefZ",
       kRuler + "     30 31 32 33 34 35 36 37   38 39 61 62 63 64 65 66   |  0123456789abcdef\n" +
           "     5a " + sp21 + "  " + sp24 + "  |  Z\n" + kRuler},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(c.bytes), c.expected) << c.bytes;
}

TEST(HexDump, KeepsTheBarInOneColumnForEveryLength) {
  std::string bytes;
  for (int n = 0; n <= 40; ++n) {
    const std::vector<std::string> ls = lines(dump(bytes));
    // Rounds up to whole rows of 16 and adds the two rulers: 0 bytes give 2 lines, 16 give 3 and
    // 17 give 4.
    ASSERT_EQ(ls.size(), 2 + size_t(n + 15) / 16) << n;
    EXPECT_EQ(ls.front() + "\n", kRuler);
    EXPECT_EQ(ls.back() + "\n", kRuler);
    for (size_t i = 1; i + 1 < ls.size(); ++i) {
      // The bar stands at 5 + 24 + 2 + 24 + 2 = 57. The bytes are only letters here, so the first
      // bar found is the separator.
      EXPECT_EQ(ls[i].find('|'), 57u) << n;
      const size_t run = std::min<size_t>(16, size_t(n) - (i - 1) * 16);
      EXPECT_EQ(ls[i].size(), 60 + run) << n;  // a full line has 76 characters
    }
    bytes += char('a' + n % 26);
  }
}

TEST(HexDump, ShowsOnlyPrintableAsciiAndLowercaseDigits) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  const std::vector<std::string> ls = lines(dump(all));
  ASSERT_EQ(ls.size(), 18u);
  std::string column;
  // Cuts at the fixed column rather than searching for the bar, which is itself one of the 256
  // bytes shown.
  for (size_t i = 1; i + 1 < ls.size(); ++i) column += ls[i].substr(60);
  ASSERT_EQ(column.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    const char expected = (b >= 0x20 && b <= 0x7E) ? char(b) : '.';
    EXPECT_EQ(column[size_t(b)], expected) << b;
  }
  EXPECT_EQ(ls[16], "     f0 f1 f2 f3 f4 f5 f6 f7   f8 f9 fa fb fc fd fe ff   |  ................");
  EXPECT_EQ(ls[3].substr(0, 29), "     20 21 22 23 24 25 26 27 ");
}

TEST(HexDump, CountsOfZeroOrLessAndNoBufferGiveTheRulersOnly) {
  const char bytes[] = "xyz";
  EXPECT_EQ(qelHexDumpText(bytes, 0), kRuler + kRuler);
  EXPECT_EQ(qelHexDumpText(bytes, -7), kRuler + kRuler);
  EXPECT_EQ(qelHexDumpText(nullptr, 3), kRuler + kRuler);
}

TEST(HexDump, PrintsTheDumpFollowedByAnEmptyLine) {
  const std::vector<uint8_t> data = {0x00, 0x7f, 0xff};
  testing::internal::CaptureStdout();
  qelHexDumpData(data);
  qelHexDumpData(std::string_view());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, qelHexDumpText(data.data(), 3) + "\n" + kRuler + kRuler + "\n");
}

TEST(ByteSearch, FirstIndexAfterSkipsThePositionItself) {
  const std::vector<uint8_t> data = {'a', 'b', 'c', 'a', 'b', 'c'};
  // The search starts strictly after the position, so 'a' from 0 gives 3. SIZE_MAX is listed
  // because position + 1 wraps to 0 there and would find the 'a' at index 0.
  struct Case { uint8_t byte; size_t position; std::optional<size_t> found; } cases[] = {
      {'a', 0, 3},   {'b', 0, 1}, {'a', 3, std::nullopt}, {'c', 4, 5},
      {'c', 5, std::nullopt},      // position + 1 is the end
      {'a', 6, std::nullopt},      // beyond the limits
      {'a', SIZE_MAX, std::nullopt},
      {'z', 0, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qelFirstIndexAfter(c.byte, c.position, data), c.found) << c.byte << c.position;
  EXPECT_EQ(qelFirstIndexAfter('a', 0, {}), std::nullopt);
}

TEST(TextSearch, FirstIndexFromMatchesWholeCharactersAtOrAfterThePosition) {
  // Byte offsets: a 0, é 1-2, € 3-5, 😀 6-9, a 10.
  const std::string text = "a\u00E9\u20AC\U0001F600a";
  // Starting at 2, on é's second byte, still finds 😀 at 6. U+00A9 is C2 A9 and é is C3 A9, so
  // comparing the last byte alone would give a false match.
  struct Case { char32_t character; size_t position; std::optional<size_t> found; } cases[] = {
      {U'a', 0, 0},   {U'a', 1, 10},  {U'a', 10, 10}, {U'\u00E9', 0, 1},
      {U'\u20AC', 3, 3}, {U'\U0001F600', 2, 6},
      {U'\u00E9', 2, std::nullopt},                   // starting inside it
      {U'\u00A9', 0, std::nullopt},                   // shares é's last byte only
      {U'a', 11, std::nullopt},                       // the end
      {U'a', 12, std::nullopt},                       // beyond the end
      {char32_t(0xD800), 0, std::nullopt},            // not a scalar value
      {char32_t(0x110000), 0, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qelFirstIndexFrom(c.character, c.position, text), c.found)
        << uint32_t(c.character) << " from " << c.position;
}

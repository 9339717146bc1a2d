/*
 * Pins the edge cases of the text, UUID and date helpers, largely through tables of input and
 * expected result. The tests share no state and can run in any order. Refused input shows up as an
 * empty optional or a false return, while the trimming and case helpers hand back text they have
 * nothing to change in as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "common/date.h"
#include "common/text.h"
#include "common/uuid.h"

TEST(Text, TrimsSpaceSeparatorsAndTabsButNotLineBreaks) {
  // Literals are split after some hex escapes because an escape swallows all hex digits that
  // follow: "\xA0a" would be read as one escape, not as a byte and the letter a.
  struct Case { std::string in, out; } cases[] = {
      {"  abc\t", "abc"},
      {"\t \xC2\xA0" "a b\xE3\x80\x80", "a b"},       // no-break space, ideographic space
      {"\xE2\x80\x8A" "x" "\xE2\x80\xAF", "x"},       // hair space, narrow no-break space
      {"abc\n", "abc\n"},
      {"\nabc", "\nabc"},
      {"   ", ""},
      {"", ""},
      {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},        // zero-width space is not a space separator
  };
  for (const auto& c : cases) EXPECT_EQ(qelTrimSpacesAndTabs(c.in), c.out) << c.in;
}

TEST(Text, ParsesNumbersInTheCLocaleAndRefusesNonFiniteWhenAsked) {
  EXPECT_EQ(qelParseDouble("12.5"), 12.5);
  EXPECT_EQ(qelParseDouble("-1e3"), -1000.0);
  EXPECT_EQ(qelParseDouble("+4"), 4.0);
  // The whole text must be a number, so "1 " and "1,5" are refused rather than read as 1. "1e"
  // lacks exponent digits and 1e999 lies beyond the range of a double.
  for (const char* bad : {"", " 1", "1 ", "1,5", "abc", "1e", "nan", "inf", "-Infinity", "1e999"})
    EXPECT_FALSE(qelParseDouble(bad).has_value()) << bad;
  EXPECT_TRUE(std::isnan(*qelParseDouble("nan", QelNumberRule::anyValue)));
  EXPECT_TRUE(std::isinf(*qelParseDouble("-inf", QelNumberRule::anyValue)));
  EXPECT_EQ(qelParseInt64("-42"), -42);
  EXPECT_EQ(qelParseInt64("+7"), 7);
  // Twenty nines exceed the int64 maximum of 9223372036854775807, and overflow gives no value
  // rather than a clamped one.
  for (const char* bad : {"", "+", "4.0", "99999999999999999999", " 1", "+-1"})
    EXPECT_FALSE(qelParseInt64(bad).has_value()) << bad;
  EXPECT_EQ(qelExactInt64(3.0), 3);
  EXPECT_FALSE(qelExactInt64(3.5).has_value());
  EXPECT_FALSE(qelExactInt64(NAN).has_value());
  // 1e19 is whole but above 2^63, about 9.22e18. Casting such a double to int64 is undefined in
  // C++, so the range has to be checked before converting.
  EXPECT_FALSE(qelExactInt64(1e19).has_value());
}

TEST(Text, JoinsWithOrWithoutTheEmptyParts) {
  const std::vector<std::string> parts = {"", "a", "", "b", ""};
  // Five parts take four separators, empty parts included, hence the leading, doubled and trailing
  // dash.
  EXPECT_EQ(qelJoined(parts, "-"), "-a--b-");
  EXPECT_EQ(qelJoinedNonEmpty(parts, " · "), "a · b");
  EXPECT_EQ(qelJoinedNonEmpty({"", ""}, ", "), "");
}

TEST(Text, EncodesScalarValuesAsUtf8AndRefusesTheRest) {
  const struct {
    char32_t c;
    std::string encoded;  // empty: refused
  } cases[] = {{U'A', "A"}, {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F600, "\xF0\x9F\x98\x80"},
               {0x10FFFF, "\xF4\x8F\xBF\xBF"}, {0xD800, ""}, {0xDFFF, ""}, {0x110000, ""}};
  for (const auto& c : cases) {
    // Starting from "x" shows that the bytes are appended and that a refused value, such as the
    // surrogate 0xD800, leaves the text untouched.
    std::string out = "x";
    EXPECT_EQ(qelAppendUtf8(out, c.c), !c.encoded.empty()) << uint32_t(c.c);
    EXPECT_EQ(out, "x" + c.encoded) << uint32_t(c.c);
  }
}

TEST(Uuid, TextIsUpperCaseAndRoundTrips) {
  const auto u = QelUuid::random();
  const std::string text = u.text();
  // 32 hex digits and 4 hyphens. This is an ASSERT because text[14] is read below; 8 + 1 + 4 + 1
  // puts the version digit at index 14, and random UUIDs are version 4.
  ASSERT_EQ(text.size(), 36u);
  EXPECT_EQ(text, qelAsciiUpper(text));
  EXPECT_EQ(text[14], '4');
  EXPECT_EQ(QelUuid::parse(qelAsciiLower(text)), u);
  // Parsing takes either letter case but insists on the hyphens, and on hex digits, which G is
  // not.
  EXPECT_FALSE(QelUuid::parse("E621E1F8C36C495A93FC0C247A3E6E5F").has_value());
  EXPECT_FALSE(QelUuid::parse("G621E1F8-C36C-495A-93FC-0C247A3E6E5F").has_value());
  std::unordered_set<QelUuid> seen;
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(seen.insert(QelUuid::random()).second);
  // Written over a text held, whatever its length.
  for (std::string held : {std::string(), std::string("V1"), std::string(80, 'x')}) {
    u.writeText(held);
    EXPECT_EQ(held, text);
  }
}

TEST(Date, ConvertsBetweenUnixMillisAndReferenceSecondsRoundingHalvesAwayFromZero) {
  EXPECT_EQ(QelDate::fromUnixMillis(978307200000).sinceReference, 0.0);
  // 1.0005 s is 1000.5 ms, which rounds up to 1001 and is added to the reference point's
  // 978307200000. Below zero, -1.5 ms goes to -2, not -1.
  EXPECT_EQ(QelDate::fromReferenceSeconds(1.0005).unixMillis(), 978307201001);
  EXPECT_EQ(QelDate::fromUnixSeconds(-0.0015).unixMillis(), -2);
  EXPECT_EQ(QelDate::fromUnixMillis(1765900000123).unixMillis(), 1765900000123);
  // NaN has no integer value and converting it is undefined in C++, so it maps to 0.
  EXPECT_EQ(QelDate::fromReferenceSeconds(NAN).unixMillis(), 0);
  EXPECT_LT(QelDate::distantPast(), QelDate::distantFuture());
}

TEST(Text, Utf8AndUnicodeClasses) {
  EXPECT_TRUE(qelIsUtf8("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x9A\x80"));
  // In order: a lead byte alone, a continuation byte alone, an overlong zero, an encoded
  // surrogate, a value above U+10FFFF and a three-byte sequence cut short.
  for (const char* bad : {"\xC3", "\x80", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
    EXPECT_FALSE(qelIsUtf8(bad)) << bad;
  const std::string_view text = "\xC3\xB8\xFF" "a";
  // Each call moves i past what it read: 2 after the two-byte letter, 3 after the invalid byte, 4
  // at the end. Consuming the bad byte as U+FFFD keeps a decoding loop moving.
  size_t i = 0;
  EXPECT_EQ(qelNextCodePoint(text, i), U'ø');
  EXPECT_EQ(qelNextCodePoint(text, i), U'\uFFFD');
  EXPECT_EQ(qelNextCodePoint(text, i), U'a');
  EXPECT_EQ(i, text.size());

  EXPECT_TRUE(qelIsUnicodeLetter(U'Ø'));
  EXPECT_TRUE(qelIsUnicodeLetter(U'日'));
  EXPECT_FALSE(qelIsUnicodeLetter(U'1'));
  EXPECT_FALSE(qelIsUnicodeLetter(U' '));
  EXPECT_TRUE(qelIsUnicodeNumber(U'7'));
  EXPECT_TRUE(qelIsUnicodeNumber(U'\u0662'));  // Arabic-Indic two
  EXPECT_TRUE(qelIsUnicodeNumber(U'Ⅻ'));
  EXPECT_FALSE(qelIsUnicodeNumber(U'x'));
  EXPECT_FALSE(qelIsUnicodeNumber(char32_t(0x110000)));
}

// User-perceived characters, case and white space as outside text needs them counted and compared.
TEST(Text, CharactersCaseAndWhiteSpace) {
  using Views = std::vector<std::string_view>;
  EXPECT_EQ(qelGraphemeClusters("ab"), (Views{"a", "b"}));
  EXPECT_EQ(qelGraphemeClusters("a\r\nb"), (Views{"a", "\r\n", "b"}));
  // The combining accent stays with its e as one character, and the text is not normalised: both
  // spellings of é come back with their own bytes.
  EXPECT_EQ(qelGraphemeClusters("e\u0301x\u00e9"), (Views{"e\u0301", "x", "\u00e9"}));
  EXPECT_TRUE(qelGraphemeClusters("").empty());
  EXPECT_EQ(qelGraphemeClusters("\xFF").size(), 1u);
  // Here ß stays as it is, unlike in qelCapitalizedFirst, which turns it into SS.
  EXPECT_EQ(qelUnicodeUpper("ei-\u00f8\u00df1"), "EI-\u00d8\u00df1");
  EXPECT_TRUE(qelIsUnicodeLowercase(U'\u00f8'));
  EXPECT_FALSE(qelIsUnicodeLowercase(U'A'));
  // Line breaks, the U+2028 line separator and the no-break space all go from the ends, where
  // qelTrimSpacesAndTabs would stop at a newline; the inner space stays.
  EXPECT_EQ(qelTrimWhitespaceAndNewlines("\u2028 \t\nx y\r\n\u00a0"), "x y");
  EXPECT_EQ(qelTrimWhitespaceAndNewlines(" \n "), "");
}

// The first character upper-cased, whatever its script, and nothing else touched.
TEST(Text, CapitalisesTheFirstCharacterOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"the dongle in USB 1-2", "The dongle in USB 1-2"},
      {"\u00e9lan", "\u00c9lan"},                // é, one code point
      {"e\u0301lan", "E\u0301lan"},              // e and a combining accent: one character
      {"\u00f8stre \u00f8", "\u00d8stre \u00f8"},  // the rest keeps its case
      {"\u03c9mega", "\u03a9mega"},              // Greek
      {"\u0434\u043e\u043d\u0433\u043b", "\u0414\u043e\u043d\u0433\u043b"},  // Cyrillic
      {"\u00dfx", "SSx"},                         // full mapping lengthens
      {"Already", "Already"},
      {"1-2 port", "1-2 port"},
      {"\u6771\u4eac", "\u6771\u4eac"},              // no case at all
      {"", ""},
      {"\xFF" "abc", "\xFF" "abc"},               // not UTF-8: left as it is
  };
  for (const auto& [text, capitalised] : cases) EXPECT_EQ(qelCapitalizedFirst(text), capitalised) << text;
}

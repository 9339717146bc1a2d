/*
 * Pins the text hash to known SHA-256 results in Base64 and to strict UTF-8 input. A valid text
 * yields an optional holding the digest; a malformed one yields an empty optional instead of a
 * hash.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/qt/digest.h"

TEST(Digest, Sha256Base64MatchesTheStandardVectors) {
  struct Case { std::string text, base64; } cases[] = {
      {"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
      {"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
      {"Z\u00FCrich \u2708", "OvydyvvZZzImLX+LNYlFjn4NiYQRZlHrox/TA0xZlRw="},
  };
  for (const auto& c : cases) EXPECT_EQ(qelSha256Base64(c.text), c.base64) << c.text;
  // A NUL inside the text is hashed like any other byte.
  EXPECT_NE(qelSha256Base64(std::string("a\0b", 3)), qelSha256Base64("a"));
  // The length doesn't depend on the input: 32 digest bytes make 11 groups of three, the last one
  // padded, and 11 * 4 = 44 characters.
  EXPECT_EQ(qelSha256Base64(std::string(1000, 'x'))->size(), 44u);
}

TEST(Digest, Sha256Base64RefusesTextThatIsNotUtf8) {
  for (const char* bad : {
           "\xFF",
           "abc\x80",             // stray continuation byte
           "\xC3",                // cut off
           "\xE2\x82",            // cut off
           "\xC0\xAF",            // overlong
           "\xE0\x80\xAF",        // overlong
           "\xED\xA0\x80",        // surrogate
           "\xF4\x90\x80\x80",    // above U+10FFFF
           "\xF0\x9F\x98",        // cut off
       }) {
    EXPECT_FALSE(qelSha256Base64(bad).has_value()) << bad;
  }
  // These sit right at the edges of the ranges refused above: U+0080, U+D7FF, U+E000, U+10FFFF,
  // U+10000 and U+0800.
  for (const char* good : {"\xC2\x80", "\xED\x9F\xBF", "\xEE\x80\x80", "\xF4\x8F\xBF\xBF",
                           "\xF0\x90\x80\x80", "\xE0\xA0\x80"}) {
    EXPECT_TRUE(qelSha256Base64(good).has_value()) << good;
  }
}

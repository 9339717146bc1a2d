// The strict reader of documents from other programs against the lenient one: what standard JSON
// refuses, the byte-order mark it allows, and the same values for everything both accept.

#include <gtest/gtest.h>

#include <string>

#include "common/json_strict.h"

namespace json_strict_test {

TEST(JsonStrict, StandardJsonOnly) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string in;
    bool strict;   // the strict reader takes it
    bool lenient;  // QelJsonValue::parse takes it
  } cases[] = {
      {R"({"a":[1,-0,0.5,-1.25e-3,1E+2,1e308,2.5e-400,null,true,"x\u00e9\ud83d\ude00"]})", true, true},
      {" \t\r\n[0]\n", true, true},
      // numbers
      {"NaN", false, true},
      {"[nan]", false, true},
      {"Infinity", false, true},
      {"-Infinity", false, true},
      {"[inf]", false, true},
      {"1e400", false, true},
      {"-1e400", false, true},
      {"[1.5E309]", false, true},
      {"1" + std::string(309, '0'), false, true},
      {"1" + std::string(308, '0'), true, true},
      {"01", false, true},
      {"-007", false, true},
      {"00", false, true},
      {".5", false, true},
      {"5.", false, true},
      {"-.5", false, true},
      {"1.e5", false, true},
      {"-", false, false},
      {"+1", false, false},
      // text
      {"\"caf\xC3\xA9\"", true, true},
      {"\"caf\xE9\"", false, true},        // Latin-1, not UTF-8
      {"\"\xC0\xAF\"", false, true},       // overlong
      {"\"\xED\xA0\x80\"", false, true},   // an encoded surrogate
      {"\"\xF4\x90\x80\x80\"", false, true},  // past U+10FFFF
      {R"("\ud83d")", false, true},        // a lone high surrogate
      {R"("\ude00x")", false, true},       // a lone low surrogate
      {R"("\ud83d\u0041")", false, true},  // a high surrogate without its low one
      {R"("\ud83d\ud83d\ude00")", false, true},  // a high surrogate before a pair
      {R"("\ue000\uffff\ud7ff")", true, true},     // escapes just outside the surrogates
      // the byte-order mark
      {bom + R"({"ac":[]})", true, false},
      {bom + " [1]", true, false},
      {bom, false, false},
      {bom + bom + "[1]", false, false},
      {" " + bom + "[1]", false, false},
      {"[1]" + bom, false, false},
  };
  for (const auto& c : cases) {
    const auto strict = qelParseStrictJson(c.in);
    EXPECT_EQ(strict.has_value(), c.strict) << c.in;
    EXPECT_EQ(QelJsonValue::parse(c.in).has_value(), c.lenient) << c.in;
    // Where both read a document, they read the same value.
    const std::string_view withoutBom = std::string_view(c.in).starts_with(bom) ? std::string_view(c.in).substr(3) : c.in;
    if (strict) {
      EXPECT_EQ(QelJsonValue::parse(withoutBom), strict) << c.in;
    }
  }
}

TEST(JsonStrict, NestingLimitAndRecoveryAfterAFailure) {
  EXPECT_TRUE(qelParseStrictJson(std::string(200, '[') + std::string(200, ']')));
  EXPECT_FALSE(qelParseStrictJson(std::string(201, '[') + std::string(201, ']')));
  EXPECT_FALSE(qelParseStrictJson(std::string(100000, '[')));
  // A refusal deep inside open containers leaves nothing behind for the next document.
  EXPECT_FALSE(qelParseStrictJson(R"({"a":[{"b":[1,2,{"c":"\ud800"}]}]})"));
  const auto next = qelParseStrictJson(R"({"a":[1,{"b":2}]})");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->jsonText(), R"({"a":[1,{"b":2}]})");
}

}  // namespace json_strict_test

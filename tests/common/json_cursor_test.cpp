// The one-pass JSON cursor against the value tree's parser: the same texts are valid, and every
// member and element it hands over reads as the tree's does (key, text, numbers, flags, nested
// values). A table of the edges the grammar has, then the same comparison over many mutations of
// real lines, and the number reading against strtod.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/json_cursor.h"
#include "common/json_number.h"
#include "common/json_value.h"
#include "common/text.h"

namespace json_cursor_test {

// What the cursor read of one value, in the terms of the tree.
void expectSameValue(const QelJsonSpan& span, const QelJsonValue& value, const std::string& where) {
  std::string buffer;
  EXPECT_EQ(span.kind(), value.kind()) << where;
  EXPECT_EQ(span.text(buffer), value.text()) << where;
  EXPECT_EQ(span.doubleValue(), value.doubleValue()) << where;
  EXPECT_EQ(span.intValue(), value.intValue()) << where;
  EXPECT_EQ(span.boolValue(), value.boolValue()) << where;
  EXPECT_EQ(span.tree(), value) << where;
  if (value.isObject()) {
    size_t i = 0;
    const bool valid = qelJsonForEachMember(span, [&](std::string_view key, const QelJsonSpan& member) {
      ASSERT_LT(i, value.members().size()) << where;
      EXPECT_EQ(key, value.members()[i].key) << where;
      expectSameValue(member, value.members()[i].value, where + "." + std::string(key));
      ++i;
    });
    EXPECT_TRUE(valid) << where;
    EXPECT_EQ(i, value.members().size()) << where;
  } else if (value.isArray()) {
    size_t i = 0;
    const bool valid = qelJsonForEachElement(span, [&](const QelJsonSpan& element) {
      ASSERT_LT(i, value.elements().size()) << where;
      expectSameValue(element, value.elements()[i], where + "[" + std::to_string(i) + "]");
      ++i;
    });
    EXPECT_TRUE(valid) << where;
    EXPECT_EQ(i, value.elements().size()) << where;
  }
}

// Walks the object at `members` entering every nested object in place, each member compared
// with the tree's; the verdict.
bool walkEntering(QelJsonCursor& members, const QelJsonValue* tree, const std::string& text) {
  size_t i = 0;
  while (members.nextKey()) {
    const QelJsonValue* value = tree && i < tree->members().size() ? &tree->members()[i].value : nullptr;
    if (value) {
      EXPECT_EQ(members.key(), tree->members()[i].key) << text;
    }
    QelJsonSpan span;
    if (members.atObject()) {
      QelJsonCursor inner = members.enter();
      walkEntering(inner, value, text);
      if (!members.leave(inner, span)) break;
    } else if (!members.readValue(span)) {
      break;
    }
    if (value) expectSameValue(span, *value, text);
    ++i;
  }
  if (members.valid() && tree) {
    EXPECT_EQ(i, tree->members().size()) << text;
  }
  return members.valid();
}

// Walks `text` as an object and as an array; each walk is valid exactly when the parser reads the
// text as that kind, and then hands over what the tree holds.
void expectAgreement(const std::string& text) {
  const auto tree = QelJsonValue::parse(text);
  {
    QelJsonCursor cursor(text);
    std::vector<std::pair<std::string, QelJsonSpan>> members;
    while (cursor.nextMember()) members.emplace_back(cursor.key(), cursor.value());
    const bool object = tree && tree->isObject();
    ASSERT_EQ(cursor.valid(), object) << text;
    if (object) {
      ASSERT_EQ(members.size(), tree->members().size()) << text;
      for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].first, tree->members()[i].key) << text;
        expectSameValue(members[i].second, tree->members()[i].value, text);
      }
    }
  }
  {
    QelJsonCursor members(text);
    const bool object = tree && tree->isObject();
    EXPECT_EQ(walkEntering(members, object ? &*tree : nullptr, text), object) << text;
  }
  {
    QelJsonCursor cursor(text);
    std::vector<QelJsonSpan> elements;
    while (cursor.nextElement()) elements.push_back(cursor.value());
    const bool array = tree && tree->isArray();
    ASSERT_EQ(cursor.valid(), array) << text;
    if (array) {
      ASSERT_EQ(elements.size(), tree->elements().size()) << text;
      for (size_t i = 0; i < elements.size(); ++i) expectSameValue(elements[i], tree->elements()[i], text);
    }
  }
}

std::string nested(int levels, const std::string& inner) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += i % 2 ? "[" : R"({"a":)";
  text += inner;
  for (int i = levels - 1; i >= 0; --i) text += i % 2 ? "]" : "}";
  return text;
}

TEST(JsonCursor, AcceptsWhatTheParserAcceptsAndReadsTheSame) {
  const std::string cases[] = {
      // Objects and arrays, white space around and between.
      "{}", " { } ", "[]", "\t[ ]\r\n", R"({"a":1})", R"( {"a" : 1 , "b":[ 1 , {} ] } )", "[1,[2,[3]]]",
      // Faults: trailing text, missing or extra separators, unterminated, bare values.
      R"({"a":1} x)", R"({"a":1,})", R"({"a" 1})", R"({"a":1 "b":2})", "[1,]", "[1 2]", R"({"a":[1,2})",
      R"({"a":)", "{", "", "   ", "42", R"("text")", "null", R"({a:1})", R"({"a":1}})", "[1]]",
      // Repeated keys are handed over each time, in order.
      R"({"k":1,"k":"two","k":[3]})",
      // Numbers: the rule's edges, the nan/inf words, values past double and integer range.
      R"({"n":[0,-0,1.5,.5,5.,-.5,1e3,1E+3,2e-3,-12.75e1,1e400,-1e400,1e-400,123456789012345678901234]})",
      R"({"n":[9007199254740993,9007199254740992,8999999999999999,9000000000000000,1e22,1e23]})",
      R"({"n":[0.1,0.30000000000000004,1234567890.0987654,5e-324,2.2250738585072014e-308]})",
      R"({"w":[nan,NaN,-nan,inf,-Infinity,+inf,INFINITY,Infinity]})", R"({"w":[infinit]})", R"({"w":[+1]})",
      R"({"w":[1.5e]})", R"({"w":[-]})", R"({"w":[.]})", R"({"w":[1.2.3]})", R"({"w":[0x10]})", R"({"w":[nul]})",
      R"({"w":[tru]})", R"({"w":[true1]})", R"({"w":[falsey]})", R"({"n":"12","m":" 12","x":"1e2"})",
      // Strings: escapes, surrogates (paired, lone, reversed), malformed UTF-8, raw control bytes.
      R"({"s":"a\"b\\c\/d\b\f\n\r\t","u":"\u00e9\u4e2d\ud83d\ude00","lone":"\ud800x\udc00","r":"\udc00\ud800"})",
      R"({"h\u0065x":"abc","\ud83d":"key"})", "{\"bad\":\"caf\xC3\"}", "{\"bad\":\"\xE0\x80\x80\xFF\xC0\xAF\"}",
      "{\"k\xFF\":1}", "{\"ctl\":\"a\x01\"}", "{\"ctl\":\"a\tb\"}", R"({"s":"\x"})", R"({"s":"\u12"})",
      R"({"s":"\u12g4"})", R"({"s":"abc)", R"({"s":"\)", "{\"s\":\"\\u00e9\xC3\xA9\"}",
      // Literals and nested containers of every kind.
      R"({"t":true,"f":false,"z":null,"o":{"p":{"q":[true,false,null,{}]}}})",
      R"({"deep":[[[[[[[[[[{"x":[{"y":"\"]}"}]}]]]]]]]]]]})",
  };
  for (const std::string& text : cases) expectAgreement(text);

  // The nesting limit: 200 levels, as the parser counts them, inside objects and arrays alike.
  for (const int levels : {198, 199, 200, 201}) {
    expectAgreement(nested(levels, "1"));
    expectAgreement(nested(levels, "{}"));
    expectAgreement(nested(levels, "[]"));
    expectAgreement("[" + nested(levels, "\"x\"") + "]");
  }
}

// Lines of the shapes the decoders read, mutated byte by byte: the verdict and every value must
// still agree with the parser's. A fixed seed keeps the run the same every time.
TEST(JsonCursor, AgreesWithTheParserOverMutatedLines) {
  const std::string seeds[] = {
      R"({"now":1700000000.1,"hex":"a1b2c3","flight":"UAL12  ","alt_baro":30025,"gs":451.5,"nav_modes":["autopilot","vnav"],"lat":37.5,"lon":-122.25,"alert":0,"spi":false,"mlat":[],"acas_ra":{"ARA":"1","RAT":"0"},"x":"caf\u00e9 \"q\""})",
      R"({"vdl2":{"t":{"sec":1700000000,"usec":250000},"freq":136975000,"avlc":{"src":{"addr":"4ca7b5","type":"Aircraft"},"acars":{"reg":".EI-DEO","msg_text":"a\nb","libacars":{"arinc622":{"adsc":{"tags":[{"basic_report":{"lat":51.5,"alt":35000}}]}}}}}}})",
      R"({"address":"a1b2c3","position":{"lat":45.5,"lon":-122.5},"metadata":{"rssi":-22.3,"received_at":1700000000.05},"nic":8,"sil_supplement":"per_hour"})",
      R"([1,-2.5e3,"x",true,null,{"a":[{}]},[],nan,-Infinity])",
  };
  const char inserts[] = {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', '\n', '0', '9', '-', '.', 'e',
                          'E', '+', 'n', 't', 'f', 'u', 'a', '\0', '\x1f', '\x7f', '\xc3', '\xa9', '\xff'};
  std::mt19937 random(20251218);
  for (const std::string& seed : seeds) {
    expectAgreement(seed);
    for (int round = 0; round < 1500; ++round) {
      std::string text = seed;
      const int edits = 1 + int(random() % 3);
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = random() % text.size();
        const char c = inserts[random() % sizeof inserts];
        switch (random() % 5) {
          case 0: text[at] = c; break;
          case 1: text.insert(at, 1, c); break;
          case 2: text.erase(at, 1); break;
          case 3: text.insert(at, text.substr(at, random() % 24)); break;  // repeats members
          default: text.insert(at, " "); break;
        }
      }
      expectAgreement(text);
      if (HasFatalFailure() || HasNonfatalFailure()) return;  // the first disagreement is enough
    }
  }
}

// Plain decimals take the exact fast path; it must read every one as strtod does.
TEST(JsonCursor, NumbersReadAsStrtodReadsThem) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    if (random() % 2) text += '-';
    const int whole = 1 + int(random() % 17);
    for (int d = 0; d < whole; ++d) text += char('0' + random() % 10);
    if (random() % 3) {
      text += '.';
      const int fraction = 1 + int(random() % 12);
      for (int d = 0; d < fraction; ++d) text += char('0' + random() % 10);
    }
    if (random() % 4 == 0) text += (random() % 2 ? "e" : "E-") + std::to_string(random() % 30);
    const auto expected = qelParseDouble(text, QelNumberRule::anyValue);
    ASSERT_EQ(qelJsonNumberDouble(text), expected) << text;
    const std::string line = R"({"n":)" + text + "}";
    QelJsonCursor cursor(line);
    ASSERT_TRUE(cursor.nextMember()) << text;
    ASSERT_EQ(cursor.value().doubleValue(), expected) << text;
    ASSERT_EQ(cursor.value().intValue(), QelJsonValue::parse(line)->find("n")->intValue()) << text;
  }
  // Signed zeros stay signed.
  EXPECT_TRUE(std::signbit(*qelJsonNumberDouble("-0.0")));
  EXPECT_FALSE(std::signbit(*qelJsonNumberDouble("0e5")));
}

}  // namespace json_cursor_test

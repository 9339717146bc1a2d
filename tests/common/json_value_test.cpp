/*
 * Feeds short texts to QelJsonValue and compares what comes back: the compact text it writes, its
 * decoded strings, the numbers, bytes and leaves read from it, its equality and its hash. The
 * tables pair an input with the expected result, and an empty optional there stands for a refused
 * text or for a value without that reading. Numbers keep their spelling, so 1 and 1.0 are
 * different values, while strings become valid UTF-8 whether they are parsed or built. Values made
 * by the factory functions are held against parsed ones, so both routes have to agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/json_value.h"
#include "common/json_written_text.h"

namespace json_value_test {

// Gives the compact text of an accepted input and nullopt for a refused one, so a single
// comparison covers both outcomes: "{ \n}" gives "{}" and "[1,]" gives nullopt.
std::optional<std::string> reparsedText(std::string_view input) {
  const auto value = QelJsonValue::parse(input);
  if (!value) return std::nullopt;
  return value->jsonText();
}

// For inputs that have to parse. The ASSERT macros need a function returning void, so a refusal is
// recorded with EXPECT and a null value is handed back, which lets the calling test run on without
// reading an empty optional.
QelJsonValue parsed(std::string_view input) {
  auto value = QelJsonValue::parse(input);
  EXPECT_TRUE(value.has_value()) << input;
  return value.value_or(QelJsonValue());
}

std::string readFile(const std::filesystem::path& path) {
  // Binary mode keeps the line ends as they are on disk. A file that cannot be opened yields an
  // empty string, which the parser refuses, so the caller still notices.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace json_value_test

using json_value_test::parsed;
using json_value_test::reparsedText;

// Accepted texts are written back in compact form, numbers exactly as they stood.
TEST(JsonValue, AcceptsAndRefusesTexts) {
  // An empty out means the text is refused. Form feed and vertical tab do not count as white
  // space, and a plus sign is taken before Infinity but not before 1. The names of special numbers
  // may vary in case, while true, false and null may not. The literal with \x7f is split in two
  // because the b after it would otherwise be read as another hex digit.
  struct Case { std::string in; std::optional<std::string> out; } cases[] = {
      {" \t\r\n[1 , 2]\n\r\t ", "[1,2]"},
      {"\f1", std::nullopt},
      {"1\v", std::nullopt},
      {"1 x", std::nullopt},
      {"", std::nullopt},
      {" \n ", std::nullopt},
      {"{ \n}", "{}"},
      {"[ \t]", "[]"},
      {"[1,]", std::nullopt},
      {"{\"a\":1,}", std::nullopt},
      {"{\"a\" : {\"b\":[]} }", "{\"a\":{\"b\":[]}}"},
      {"{\"a\" 1}", std::nullopt},
      {"{\"a\":}", std::nullopt},
      {"{a:1}", std::nullopt},
      {"{\"a\":1", std::nullopt},
      {"[1 2]", std::nullopt},
      {"[", std::nullopt},
      {"]", std::nullopt},
      // number forms
      {"5.", "5."},
      {".5", ".5"},
      {"-.5", "-.5"},
      {"007", "007"},
      {"1.e5", "1.e5"},
      {"-0.0E-07", "-0.0E-07"},
      {"+1", std::nullopt},
      {"1e", std::nullopt},
      {"1E+", std::nullopt},
      {"1ex", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {"-.", std::nullopt},
      {"1.2.3", std::nullopt},
      // special numbers and literals
      {"NaN", "NaN"},
      {"-inf", "-inf"},
      {"+Infinity", "+Infinity"},
      {"[INF,nan]", "[INF,nan]"},
      {"nanx", std::nullopt},
      {"infinit", std::nullopt},
      {"+-inf", std::nullopt},
      {"nulL", std::nullopt},
      {"[true,false,null]", "[true,false,null]"},
      {"truex", std::nullopt},
      {"[nullx]", std::nullopt},
      {"tru", std::nullopt},
      {"True", std::nullopt},
      // strings
      {"\"a\tb\"", std::nullopt},
      {"\"a\\tb\"", "\"a\\tb\""},
      {"\"abc", std::nullopt},
      {"\"abc\\", std::nullopt},
      {"\"\\x\"", std::nullopt},
      {"\"\\u12\"", std::nullopt},
      {"\"\\u12G4\"", std::nullopt},
      {"\"a\nb\"", std::nullopt},
      {"\"a\x7f" "b\"", "\"a\x7f" "b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(reparsedText(c.in), c.out) << c.in;
}

// A scalar counts as a level of its own. 200 empty arrays fit, but with a 7 in the innermost one
// they make 201 levels and are refused, whereas 199 arrays around the 7 make exactly 200.
TEST(JsonValue, LimitsNestingTo200Levels) {
  const auto nested = [](int levels, const std::string& inner) {
    return std::string(levels, '[') + inner + std::string(levels, ']');
  };
  EXPECT_TRUE(QelJsonValue::parse(nested(200, "")).has_value());
  EXPECT_FALSE(QelJsonValue::parse(nested(201, "")).has_value());
  EXPECT_TRUE(QelJsonValue::parse(nested(199, "7")).has_value());
  EXPECT_FALSE(QelJsonValue::parse(nested(200, "7")).has_value());
  // The same bound holds for objects: 199 of them plus the scalar 1 reach 200 levels, while [1] in
  // its place adds an array and its element, which makes 201.
  std::string objects;
  for (int i = 0; i < 199; ++i) objects += "{\"k\":";
  EXPECT_TRUE(QelJsonValue::parse(objects + "1" + std::string(199, '}')).has_value());
  EXPECT_FALSE(QelJsonValue::parse(objects + "[1]" + std::string(199, '}')).has_value());
  // Deep enough to overflow a recursive parser without a bound.
  EXPECT_FALSE(QelJsonValue::parse(std::string(100000, '[')).has_value());
}

TEST(JsonValue, KeepsRepeatedKeysInOrderAndFindsTheFirst) {
  // Repeated keys are legal here and none is dropped, so members() has three entries and the text
  // is written back unchanged. Code that needs the later value of "a" has to walk members(),
  // because find stops at the first.
  const auto value = parsed(R"({"a":1,"b":2,"a":3})");
  ASSERT_EQ(value.members().size(), 3u);
  EXPECT_EQ(value.members()[0].key, "a");
  EXPECT_EQ(value.members()[2].key, "a");
  EXPECT_EQ(value.members()[2].value.text(), "3");
  ASSERT_NE(value.find("a"), nullptr);
  EXPECT_EQ(value.find("a")->text(), "1");
  EXPECT_EQ(value.find("A"), nullptr);
  EXPECT_EQ(value.jsonText(), R"({"a":1,"b":2,"a":3})");
  // find looks only at the members of the value itself: an array holding an object with the key,
  // or a string equal to the key, gives a null pointer rather than a match.
  EXPECT_EQ(parsed(R"([{"a":1}])").find("a"), nullptr);
  EXPECT_EQ(parsed(R"("a")").find("a"), nullptr);
}

TEST(JsonValue, DecodesEscapesSurrogatesAndMalformedUtf8) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case { std::string in, text; } cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u00C9\u20AC")", "\xC3\xA9\xC3\x89\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud83d")", replacement},
      {R"("\ud83dx")", replacement + "x"},
      {R"("\ud83d\u0041")", replacement + "A"},
      {R"("\ud83d\n")", replacement + "\n"},
      {R"("\ude00")", replacement},
      {R"("\ud83d\ud83d\ude00")", replacement + "\xF0\x9F\x98\x80"},
      {R"("a\u0000b")", std::string("a\0b", 3)},
      {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      // malformed UTF-8: one replacement per maximal malformed subpart
      {"\"a\xFF" "b\"", "a" + replacement + "b"},
      {"\"\xE2\x82\"", replacement},
      {"\"\xE2\x82\\n\"", replacement + "\n"},
      {"\"\xED\xA0\x80\"", replacement + replacement + replacement},
      {"\"\xC0\xAF\"", replacement + replacement},
      {"\"\xF4\x90\x80\x80\"", replacement + replacement + replacement + replacement},
      {"\"0123456789abcdef\x80\"", "0123456789abcdef" + replacement},
  };
  // The number of replacements follows from which bytes could belong together. E2 82 is the start
  // of a valid three-byte sequence and gives one. ED A0 80 gives three, because A0 may not follow
  // ED and each byte then stands alone; F4 90 80 80 gives four for the same reason.
  for (const auto& c : cases) {
    const auto value = QelJsonValue::parse(c.in);
    ASSERT_TRUE(value.has_value()) << c.in;
    EXPECT_TRUE(value->isString());
    EXPECT_EQ(value->text(), c.text) << c.in;
  }
  // Keys decode the same way.
  EXPECT_NE(parsed(R"({"\u00e9t\u00e9":1})").find("\xC3\xA9t\xC3\xA9"), nullptr);
}

TEST(JsonValue, WritesStringsWithMinimalEscapes) {
  const auto value = QelJsonValue::string("\"\\\t\x01\f/\xC3\xA9\n\r\b\x1f\x7f");
  EXPECT_EQ(value.jsonText(),
            "\"\\\"\\\\\\t\\u0001\\u000c/\xC3\xA9\\n\\r\\u0008\\u001f\x7f\"");
  const auto object = QelJsonValue::object({{"k\"\n", QelJsonValue()}});
  EXPECT_EQ(object.jsonText(), R"({"k\"\n":null})");
  // The explicit length is needed: built from the pointer alone, the std::string would end at the
  // zero byte and be empty.
  EXPECT_EQ(QelJsonValue::string(std::string("\0", 1)).jsonText(), R"("\u0000")");
}

// Scalars as a person reads them, containers as compact JSON.
TEST(JsonValue, WritesScalarsAsReadAndContainersAsJson) {
  // A string loses its outer quotes and its escapes only when it is the whole value; inside a
  // container, as in [1,"x"], it keeps its quotes. Numbers keep their spelling, so 1.50 does not
  // shrink to 1.5.
  const struct {
    const char* json;
    const char* written;
  } cases[] = {
      {R"("a \"b\"")", R"(a "b")"}, {"1.50", "1.50"}, {"-0", "-0"}, {"true", "true"},
      {"false", "false"}, {"null", "null"}, {R"([1, "x"])", R"([1,"x"])"}, {R"({"k": {}})", R"({"k":{}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(qelJsonWrittenText(parsed(c.json)), c.written) << c.json;
}

// The writer sizes its output from what the containers know of their text: exactly when no string
// needs an escape (libstdc++ then reserves exactly what is asked), and the text still comes out
// whole when escapes make it longer, or when it is appended to text already there.
TEST(JsonValue, WritesIntoOutputSizedUpFront) {
  // Contains no escapes and no spaces between tokens, so it has to come back byte for byte. It
  // mixes short and long strings, empty containers, an empty key and an integer too large for 64
  // signed bits, which survives because numbers are kept as text.
  const std::string plain =
      R"({"type":"Feature","properties":{"name":"A name longer than fourteen","rank":[],"x":{}},)"
      R"("geometry":{"type":"Polygon","coordinates":[[[-122.387650000001,37.6],[1e-7,-0.5],[3,4]]]},)"
      R"("flags":[true,false,null],"":"","n":12345678901234567890})";
  // The factory functions have to keep the same account of text length as the parser, so a built
  // tree goes through the same capacity check.
  const QelJsonValue built = QelJsonValue::object(
      {{"k", QelJsonValue::array({QelJsonValue::number(0.1), QelJsonValue::integer(-7), QelJsonValue::boolean(false),
                                  QelJsonValue(), QelJsonValue::array({}), QelJsonValue::object({})})},
       {"long key of more than fourteen bytes", QelJsonValue::string("and a value of more than fourteen")}});
  for (const QelJsonValue& value : {parsed(plain), built}) {
    // A fresh string for each value, since capacity left over from an earlier one would spoil the
    // comparison with size.
    std::string out;
    value.appendJsonText(out);
    EXPECT_EQ(out.capacity(), out.size()) << out;
  }
  EXPECT_EQ(parsed(plain).jsonText(), plain);

  // Each escaped quote takes one byte in the value and two in the output, so the text outgrows a
  // size that counts no escapes. The escapes are spelled as the writer spells them, which is why
  // the input can serve as the expected output.
  const std::string escaped = R"({"a\"b":["\n\t\\ \u0001 ",{"\u001f":"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\"\""}]})";
  std::string out = "[1,";
  parsed(escaped).appendJsonText(out);
  out += "]";
  EXPECT_EQ(out, "[1," + escaped + "]");
}

// intValue goes by the value and not the spelling: 12.0 and 4.2e1 are whole and give 12 and 42,
// while 42.5 gives nothing. Its range ends just short of 9e15 on both sides, so -8999999999999999
// is read and -9e15 is not. Strings are read as numbers only when the whole text is one, with no
// blanks around it; hexadecimal such as "0x10" is taken. Infinity, NaN and the overflowing 1e999
// have no double reading.
TEST(JsonValue, ReadsNumbersAndNumericStrings) {
  struct Case { std::string in; std::optional<double> d; std::optional<int64_t> i; } cases[] = {
      {R"("12")", 12, 12},
      {"12.0", 12, 12},
      {"4.2e1", 42, 42},
      {"42.5", 42.5, std::nullopt},
      {"1e15", 1e15, 1000000000000000},
      {"-8999999999999999", -8999999999999999.0, -8999999999999999},
      {"9e15", 9e15, std::nullopt},
      {"-9e15", -9e15, std::nullopt},
      {"1e16", 1e16, std::nullopt},
      {"5.", 5, 5},
      {".5", 0.5, std::nullopt},
      {"-0.0", 0.0, 0},
      {"007", 7, 7},
      {R"("0x10")", 16, 16},
      {R"(" 12")", std::nullopt, std::nullopt},
      {R"("\t12")", std::nullopt, std::nullopt},
      {R"("12 ")", std::nullopt, std::nullopt},
      {R"("\u000012")", std::nullopt, std::nullopt},
      {R"("")", std::nullopt, std::nullopt},
      {R"("abc")", std::nullopt, std::nullopt},
      {"NaN", std::nullopt, std::nullopt},
      {"-inf", std::nullopt, std::nullopt},
      {"+Infinity", std::nullopt, std::nullopt},
      {"1e999", std::nullopt, std::nullopt},
      {"true", std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt},
      {"[1]", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = parsed(c.in);
    // Negative zero compares equal to 0.0, so the row for -0.0 does not check the sign.
    EXPECT_EQ(value.doubleValue(), c.d) << c.in;
    EXPECT_EQ(value.intValue(), c.i) << c.in;
  }
}

// Elements must be written as plain integers from 0 to 255: 1.0 and 1e1 are refused although they
// are whole, and an empty array is not a byte array. The hex text puts a space between groups of
// four bytes and none at the end. The text reading allows line feed and carriage return besides
// printable ASCII; a single tab or 127 makes it nullopt while the hex stays available.
TEST(JsonValue, ReadsByteArrays) {
  struct Case { std::string in; std::optional<std::string> hex, text; } cases[] = {
      {"[1,2,3,4,5]", "01020304 05", std::nullopt},
      {"[1,2,3,4,5,255]", "01020304 05FF", std::nullopt},
      {"[1,2,3,4]", "01020304", std::nullopt},
      {"[72,105]", "4869", "Hi"},
      {"[72,10,13,105]", "480A0D69", "H\n\ri"},
      {"[72,9,105]", "480969", std::nullopt},
      {"[126,127]", "7E7F", std::nullopt},
      {"[-0,007]", "0007", std::nullopt},
      {R"(["1","2"])", std::nullopt, std::nullopt},
      {"[]", std::nullopt, std::nullopt},
      {"[256]", std::nullopt, std::nullopt},
      {"[-1]", std::nullopt, std::nullopt},
      {"[1.0]", std::nullopt, std::nullopt},
      {"[1e1]", std::nullopt, std::nullopt},
      {"[1,true]", std::nullopt, std::nullopt},
      {"[1,[2]]", std::nullopt, std::nullopt},
      {R"({"a":1})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = parsed(c.in);
    // The three readings must agree: isByteArray is true exactly when bytesHex has a value, and
    // bytesText may be missing even then.
    EXPECT_EQ(value.isByteArray(), c.hex.has_value()) << c.in;
    EXPECT_EQ(value.bytesHex(), c.hex) << c.in;
    EXPECT_EQ(value.bytesText(), c.text) << c.in;
  }
}

TEST(JsonValue, ListsLeavesDepthFirstWithOneBasedPositions) {
  using Path = std::vector<std::string>;
  // An empty container counts as a leaf, since it would otherwise vanish from the list; a filled
  // one contributes only what it holds. That gives three leaves here, the last being the {} under
  // "z".
  const auto leaves = parsed(R"({"a":[true,{"b":null}],"z":{}})").leaves();
  ASSERT_EQ(leaves.size(), 3u);
  EXPECT_EQ(leaves[0].first, (Path{"a", "1"}));
  EXPECT_EQ(leaves[0].second, QelJsonValue::boolean(true));
  EXPECT_EQ(leaves[1].first, (Path{"a", "2", "b"}));
  EXPECT_TRUE(leaves[1].second.isNull());
  EXPECT_EQ(leaves[2].first, (Path{"z"}));
  EXPECT_EQ(leaves[2].second, QelJsonValue::object({}));

  // The given path is put in front of each leaf's own. Ten elements take the position to two
  // digits: index 9 has the path root, 10 and holds 15.
  const auto prefixed = parsed("[[],7,8,9,10,11,12,13,14,15]").leaves({"root"});
  ASSERT_EQ(prefixed.size(), 10u);
  EXPECT_EQ(prefixed[0].first, (Path{"root", "1"}));
  EXPECT_TRUE(prefixed[0].second.isArray());
  EXPECT_EQ(prefixed[9].first, (Path{"root", "10"}));
  EXPECT_EQ(prefixed[9].second.text(), "15");

  // A scalar is its own single leaf, with nothing added to the path passed in.
  const auto scalar = parsed("\"x\"").leaves({"p"});
  ASSERT_EQ(scalar.size(), 1u);
  EXPECT_EQ(scalar[0].first, (Path{"p"}));
}

TEST(JsonValue, ComparesAndHashesByKindAndExactPayload) {
  const std::hash<QelJsonValue> hash;
  // Equality compares spelling and order, not meaning: 1 and 1.0 differ, and so do objects with
  // the same members in another order. Different values may in principle share a hash; the test
  // asks only that these pairs do not.
  const std::pair<const char*, const char*> different[] = {
      {"1", "1.0"},
      {"1", "1e0"},
      {"1", "\"1\""},
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})"},
      {R"({"a":1})", R"({"a":1,"a":1})"},
      {"[1,2]", "[2,1]"},
      {"[[]]", "[{}]"},
      {"true", "false"},
      {"null", "false"},
      {"\"\"", "null"},
      {"[]", "{}"},
  };
  for (const auto& [a, b] : different) {
    EXPECT_NE(parsed(a), parsed(b)) << a << " vs " << b;
    EXPECT_NE(hash(parsed(a)), hash(parsed(b))) << a << " vs " << b;
  }

  // Built and parsed forms of the same value are equal and hash alike, whatever their storage.
  const std::string longText = "a text longer than the inline capacity";
  // The long text lies in a separate shared node on each side, so equality and hash have to follow
  // the contents and not the address. The integer -12 has to produce the same text that the parser
  // kept.
  const auto built = QelJsonValue::object({
      {"s", QelJsonValue::string(longText)},
      {"n", QelJsonValue::integer(-12)},
      {"list", QelJsonValue::array({QelJsonValue::boolean(false), QelJsonValue(),
                                    QelJsonValue::array({}), QelJsonValue::object({})})},
  });
  const auto fromText =
      parsed(R"({"s":")" + longText + R"(","n":-12,"list":[false,null,[],{}]})");
  EXPECT_EQ(built, fromText);
  EXPECT_EQ(hash(built), hash(fromText));
  const std::hash<QelJsonValue::Member> memberHash;
  EXPECT_EQ(memberHash(built.members()[0]), memberHash(fromText.members()[0]));
  EXPECT_NE(memberHash(built.members()[0]), memberHash(built.members()[1]));
}

TEST(JsonValue, BuildsNumbersAndRepairsTexts) {
  // A double is written in a short form that reads back as the same value: 0.1 stays 0.1, and the
  // smallest positive double is 5e-324.
  const std::pair<double, const char*> numbers[] = {
      {35000.0, "35000"}, {0.1, "0.1"}, {-122.38765, "-122.38765"}, {0.784, "0.784"},
      {1e21, "1e+21"},    {-0.0, "-0"}, {5e-324, "5e-324"},
  };
  for (const auto& [value, text] : numbers) {
    const auto number = QelJsonValue::number(value);
    EXPECT_EQ(number.text(), text);
    EXPECT_EQ(number.doubleValue(), value);
  }
  // A double that is not finite becomes null, although numberText below keeps a spelling such as
  // -Inf.
  EXPECT_TRUE(QelJsonValue::number(NAN).isNull());
  EXPECT_TRUE(QelJsonValue::number(-INFINITY).isNull());
  // The lowest 64-bit integer has no positive counterpart, so a writer that negates first would
  // overflow on it.
  EXPECT_EQ(QelJsonValue::integer(INT64_MIN).text(), "-9223372036854775808");

  EXPECT_EQ(QelJsonValue::numberText("1.50").jsonText(), "1.50");
  EXPECT_EQ(QelJsonValue::numberText("-Inf").jsonText(), "-Inf");
  // numberText takes only a complete number as the parser knows it. Trailing characters such as
  // the bracket in "1]" turn the result into null, so they cannot slip unquoted into the written
  // JSON.
  for (const char* bad : {"", "1 ", "abc", "1,2", "1]", "\"1\"", "+1"})
    EXPECT_TRUE(QelJsonValue::numberText(bad).isNull()) << bad;

  // Built strings and keys are repaired as parsed ones are: FF gives one replacement, C0 AF gives
  // two.
  EXPECT_EQ(QelJsonValue::string("a\xFF").text(), "a\xEF\xBF\xBD");
  EXPECT_EQ(QelJsonValue::object({{"k\xC0\xAF", QelJsonValue()}}).members()[0].key,
            "k\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(QelJsonValue::boolean(true).boolValue(), true);
  EXPECT_EQ(QelJsonValue::string("x").boolValue(), std::nullopt);
}

// Texts up to 14 bytes live inside the value, longer ones in a shared node; both must survive
// copies, moves and assignments.
TEST(JsonValue, CopiesShareAndKeepTheirPayload) {
  // The lengths lie on both sides of the inline limit: 0 and 14 bytes are stored in the value, 15
  // and 300 in a node.
  for (const std::string& text : {std::string(), std::string("fourteen bytes"),
                                  std::string("fifteen bytes!!"), std::string(300, 'x')}) {
    QelJsonValue original = QelJsonValue::string(text);
    QelJsonValue copy = original;
    QelJsonValue assigned;
    assigned = copy;
    // Self-assignment has to leave the text intact; releasing the old node before taking hold of
    // the new one could free the very node being assigned.
    assigned = assigned;
    QelJsonValue moved = std::move(copy);
    // A value that was moved from is null, and the tests rely on that state being readable.
    EXPECT_TRUE(copy.isNull());
    // Overwriting one holder must not disturb the others that share its node.
    original = QelJsonValue::integer(1);
    EXPECT_EQ(assigned.text(), text);
    EXPECT_EQ(moved.text(), text);
  }
  const auto tree = parsed(R"({"list":[1,2,3],"name":"a long enough name"})");
  const auto copy = tree;
  // Equal addresses show that copying a container shares its member list instead of duplicating
  // it.
  EXPECT_EQ(&copy.members(), &tree.members());
  EXPECT_EQ(copy.find("name")->text().data(), tree.find("name")->text().data());
}

// A parse that fails deep inside containers must leave nothing behind for the next one.
TEST(JsonValue, FailedParseDoesNotAffectTheNext) {
  // The text ends with five containers still open; the second failure comes in the middle of an
  // array instead. Each is followed by a good document that would show any leftover elements.
  EXPECT_FALSE(QelJsonValue::parse(R"([1,[2,{"a":[3,{"b":"\u00e9",)").has_value());
  EXPECT_EQ(reparsedText(R"([4,{"c":[5]}])"), R"([4,{"c":[5]}])");
  EXPECT_FALSE(QelJsonValue::parse(R"({"x":"y","z":[1,2,x]})").has_value());
  EXPECT_EQ(reparsedText(R"({"k":[]})"), R"({"k":[]})");
}

TEST(JsonValue, RoundTripsRealDocuments) {
  const std::string aircraft =
      R"({"hex":"a1b2c3","type":"adsb_icao","flight":"UAL123  ","alt_baro":35000,"gs":452.3,)"
      R"("mach":0.784,"roll":-0.2,"nav_altitude_mcp":35008,"lat":37.61234,"lon":-122.38765,)"
      R"("sil_type":"perhour","mlat":[],"tisb":[],"messages":12345,"rssi":-21.4,)"
      R"("libacars":{"arinc622":{"msg":[65,66,67]},"note":"caf\u00e9 \"q\""}})";
  const auto line = parsed(aircraft);
  EXPECT_EQ(line.jsonText(), aircraft.substr(0, aircraft.find("caf")) + "caf\xC3\xA9 \\\"q\\\"\"}}");
  EXPECT_EQ(line.find("flight")->text(), "UAL123  ");
  EXPECT_EQ(line.find("alt_baro")->intValue(), 35000);
  EXPECT_EQ(line.find("lon")->doubleValue(), -122.38765);
  EXPECT_EQ(line.find("libacars")->find("arinc622")->find("msg")->bytesText(), "ABC");
  EXPECT_EQ(parsed(line.jsonText()), line);

  // The country files are compact JSON with a line break after each feature.
  const std::filesystem::path folder = QEL_TEST_DATA_DIR "/basemap/Countries";
  // Counted because a loop over an empty folder would pass without checking anything.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string text = json_value_test::readFile(entry.path());
    std::string compact = text;
    // Removing line breaks cannot alter a string, since the parser refuses a raw line break inside
    // one.
    std::erase(compact, '\n');
    const auto document = QelJsonValue::parse(text);
    ASSERT_TRUE(document.has_value()) << entry.path();
    EXPECT_EQ(document->jsonText(), compact) << entry.path();
    EXPECT_EQ(QelJsonValue::parse(compact), document) << entry.path();
    ++files;
  }
  EXPECT_GT(files, 0u);
}

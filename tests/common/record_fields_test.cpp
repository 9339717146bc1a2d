/*
 * Tests what a struct gains from its field list: writing and reading JSON, hashing, merging, and
 * copying chosen fields. JSON has two routes, one through a QelJsonValue tree and one straight
 * between record and text, and the tree is the reference that the direct route has to match.
 * full() supplies a Sample with every field set, and most checks compare against it or against an
 * empty record. Base64 and number reading are also checked on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/record_fields.h"
#include "common/text.h"

namespace record_fields_test {

enum class Colour { red, darkBlue };

}  // namespace record_fields_test

// A specialization has to stand in a namespace that encloses the template, so the test namespace
// is closed around it. It also has to come before the first use of the enum's strings.
template <>
struct QelEnumStrings<record_fields_test::Colour> {
  static constexpr std::pair<record_fields_test::Colour, std::string_view> values[] = {
      {record_fields_test::Colour::red, "red"}, {record_fields_test::Colour::darkBlue, "darkBlue"}};
};

namespace record_fields_test {

#define INNER_FIELDS(F) F(std::optional<int64_t>, count) F(std::optional<std::string>, label)
struct Inner {
  QEL_RECORD_FIELDS(Inner, INNER_FIELDS)
  friend bool operator==(const Inner&, const Inner&) = default;
};

#define SAMPLE_FIELDS(F)                          \
  F(std::optional<std::string>, name)             \
  F(std::optional<double>, altitude)              \
  F(std::optional<bool>, onGround)                \
  F(std::optional<Colour>, colour)                \
  F(std::optional<QelDate>, seen)                 \
  F(std::optional<QelLocation>, position)         \
  F(std::optional<Inner>, inner)                  \
  F(std::optional<std::vector<std::string>>, tags) \
  F(std::optional<std::set<int>>, channels)       \
  F(std::optional<QelBytes>, raw)                 \
  F(Sample::Counts, counts)
// Counts needs its alias because the comma in std::map<int, int64_t> would split the type into two
// macro arguments. Loose uses Extras for the same reason.
struct Sample {
  using Counts = std::map<int, int64_t>;
  QEL_RECORD_FIELDS(Sample, SAMPLE_FIELDS)
  friend bool operator==(const Sample&, const Sample&) = default;
};

// The set and the map are filled out of order, but both iterate by key, so the JSON text is
// stable: channels give [1,3] and counts start with -1.
Sample full() {
  Sample s;
  s.name = "N1";
  s.altitude = -0.5;
  s.onGround = false;
  s.colour = Colour::darkBlue;
  s.seen = QelDate::fromUnixMillis(1765900000123);
  s.position = QelLocation{37.5, -122.25};
  s.inner = Inner{7, "x"};
  s.tags = std::vector<std::string>{"a", "b"};
  s.channels = std::set<int>{3, 1};
  s.raw = QelBytes{{0, 1, 254, 255}};
  s.counts = {{17, 2}, {-1, 5}};
  return s;
}

}  // namespace record_fields_test

using namespace record_fields_test;

TEST(RecordFields, JsonFormNamesMembersAsFieldsLeavesAbsentOutAndReadsBackEqual) {
  const Sample s = full();
  // The raw bytes 0, 1, 254 form the group "AAH+" and the single 255 left over gives "/w==", so
  // the text covers both special characters of the alphabet and the padding.
  EXPECT_EQ(qelRecordToJson(s).jsonText(),
            R"({"name":"N1","altitude":-0.5,"onGround":false,"colour":"darkBlue",)"
            R"("seen":1765900000123,"position":{"latitude":37.5,"longitude":-122.25},)"
            R"("inner":{"count":7,"label":"x"},"tags":["a","b"],"channels":[1,3],)"
            R"("raw":"AAH+/w==","counts":{"-1":5,"17":2}})");
  EXPECT_EQ(qelRecordFromJson<Sample>(qelRecordToJson(s)), s);
  // The map is the one member that is not optional, so it is written even when empty.
  EXPECT_EQ(qelRecordToJson(Sample{}).jsonText(), R"({"counts":{}})");
}

TEST(RecordFields, ReadingRequiresNonOptionalMembersAndRefusesWrongTypes) {
  const auto read = [](const char* text) {
    // The parse result is dereferenced directly, so every text passed here has to parse; the
    // failures below must come from turning the tree into a record.
    return qelRecordFromJson<Sample>(*QelJsonValue::parse(text));
  };
  // For an optional member null means absent, and an unknown member is skipped. The required map
  // has no such freedom: leaving it out or giving null is an error.
  EXPECT_EQ(read(R"({"counts":{},"name":null,"unknown":1})"), Sample{});
  for (const char* bad : {R"({})", R"({"counts":null})", R"({"counts":{"x":1}})",
                          R"({"counts":{},"name":3})", R"({"counts":{},"altitude":"1"})",
                          R"({"counts":{},"altitude":NaN})", R"({"counts":{},"colour":"green"})",
                          R"({"counts":{},"seen":1.5})", R"({"counts":{},"raw":"A"})",
                          R"({"counts":{},"inner":{"count":"7"}})", R"([])"})
    EXPECT_THROW(read(bad), QelJsonDecodeError) << bad;
}

TEST(RecordFields, HashFollowsEqualityAndPresence) {
  Sample a = full(), b = full();
  EXPECT_EQ(qelRecordHash(a), qelRecordHash(b));
  // The two zeros compare equal but differ in their sign bit, so a hash over the raw bytes of the
  // double would break the rule that equal records hash alike.
  b.altitude = 0.0;
  a.altitude = -0.0;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qelRecordHash(a), qelRecordHash(b));
  b.name.reset();
  EXPECT_NE(qelRecordHash(a), qelRecordHash(b));
  Sample emptyName = Sample{}, noName = Sample{};
  // An empty string is a value, so presence must enter the hash along with the contents.
  emptyName.name = "";
  EXPECT_NE(qelRecordHash(emptyName), qelRecordHash(noName));
}

TEST(RecordFields, MergeTakesPresentNewerValuesExceptNamedFieldsAndCopiesGroupsWhole) {
  Sample held = full();
  Sample newer;
  newer.name = "N2";
  newer.altitude = 100;
  newer.counts = {{1, 1}};
  // Optional fields that are absent in the newer record leave the held value alone. The map is not
  // taken over either, although the newer record has entries in it.
  qelMergeNewerPresent(held, newer, {"altitude"});
  EXPECT_EQ(held.name, "N2");
  EXPECT_EQ(held.altitude, -0.5);          // merged by hand elsewhere
  EXPECT_EQ(held.counts, full().counts);   // counters are the record's own business
  // Unlike merging, copying also carries absence over: onGround was false and is cleared because
  // the newer record has none.
  qelCopyFields(held, newer, {"altitude", "onGround"});
  EXPECT_EQ(held.altitude, 100);
  EXPECT_FALSE(held.onGround.has_value());
}

TEST(RecordFields, CopyingAllButNamedFieldsLeavesOnlyThoseAlone) {
  Sample copied;
  copied.counts = {{9, 9}};
  // Both excluded fields keep what the target had before: its own map entry for one, nothing for
  // the other.
  qelCopyFieldsExcept(copied, full(), QelFieldSet<Sample>({"counts", "raw"}));
  Sample expected = full();
  expected.counts = {{9, 9}};
  expected.raw.reset();
  EXPECT_EQ(copied, expected);
}

TEST(RecordFields, Base64RoundTripsAndRefusesMalformedText) {
  // Lengths 0 to 7 cover every remainder modulo 3, and so endings with no, one and two padding
  // characters.
  for (size_t n = 0; n < 8; ++n) {
    std::vector<uint8_t> bytes;
    // The cast wraps at 256, so the values start 250, 31, 68 and include bytes above 127.
    for (size_t i = 0; i < n; ++i) bytes.push_back(uint8_t(i * 37 + 250));
    EXPECT_EQ(qelBase64Decode(qelBase64Encode(bytes)), bytes);
  }
  EXPECT_EQ(qelBase64Encode({'a', 'b', 'c', 'd'}), "YWJjZA==");
  // These break the length rule, put padding in the middle or at the front, or use a character
  // outside the alphabet.
  for (const char* bad : {"A", "AB=C", "A===", "AB*D", "=AAA"})
    EXPECT_FALSE(qelBase64Decode(bad).has_value()) << bad;
}

TEST(RecordFields, DirectTextIsTheTextOfTheValueTree) {
  Sample s = full();
  // The invalid byte, the quotes and the line break each need treatment when written, and the two
  // writers must agree on all of them.
  s.name = std::string("bad \xFF utf8 \"quoted\"\n");
  s.altitude = NAN;  // left out by both
  EXPECT_EQ(qelRecordToJsonText(s), qelRecordToJson(s).jsonText());
  EXPECT_EQ(qelRecordToJsonText(Sample{}), qelRecordToJson(Sample{}).jsonText());
}

namespace record_fields_test {

#define NUMBERS_FIELDS(F)                                  \
  F(uint64_t, big)                                         \
  F(int8_t, small)                                         \
  F(double, real)                                          \
  F(QelLocation, place)                                    \
  F(std::vector<std::optional<double>>, reals)             \
  F(std::optional<std::vector<QelDate>>, dates)
struct Numbers {
  QEL_RECORD_FIELDS(Numbers, NUMBERS_FIELDS)
  friend bool operator==(const Numbers&, const Numbers&) = default;
};


// Reading straight from text gives what the value tree gives: the same record, or a failure.
#define LOOSE_FIELDS(F)                                          \
  F(std::optional<std::vector<std::optional<double>>>, values)   \
  F(std::optional<uint64_t>, big)                                \
  F(std::optional<QelUuid>, id)                                  \
  F(Loose::Extras, extras)
// The values in extras can be any JSON, so the direct reader has to find where each one ends. The
// cases below hide brackets and escaped quotes inside strings to test that.
struct Loose {
  using Extras = std::map<std::string, QelJsonValue>;
  QEL_RECORD_FIELDS(Loose, LOOSE_FIELDS)
  friend bool operator==(const Loose&, const Loose&) = default;
};

// A text that does not parse and a text that does not fit the record both leave the optional
// empty, so only success or failure is compared, not the reason. Any other exception escapes and
// fails the test.
template <class R>
void expectTextReadingAsTree(std::string_view text) {
  std::optional<R> tree;
  if (const auto json = QelJsonValue::parse(text)) {
    try {
      tree = qelRecordFromJson<R>(*json);
    } catch (const QelJsonDecodeError&) {
    }
  }
  std::optional<R> direct;
  try {
    direct = qelRecordFromJsonText<R>(text);
  } catch (const QelJsonDecodeError&) {
  }
  // A fatal failure returns from this helper only, so the caller goes on to its next text. It also
  // guards the dereference of both results below.
  ASSERT_EQ(direct.has_value(), tree.has_value()) << text;
  if (direct) {
    EXPECT_TRUE(*direct == *tree) << text;
    // What was read writes a text that both read back as the same record.
    const std::string written = qelRecordToJsonText(*direct);
    EXPECT_TRUE(qelRecordFromJsonText<R>(written) == *direct) << text << " wrote " << written;
    EXPECT_TRUE(qelRecordFromJson<R>(*QelJsonValue::parse(written)) == *direct) << text << " wrote " << written;
  }
}

TEST(RecordFields, ReadingFromTextGivesWhatTheValueTreeGives) {
  const std::string canonical = qelRecordToJsonText(full());
  EXPECT_TRUE(qelRecordFromJsonText<Sample>(canonical) == full());
  const std::string cases[] = {
      canonical,
      " \n" + canonical + "\t ",
      canonical + "x",                                            // trailing garbage
      canonical.substr(0, canonical.size() - 1),                  // cut short
      R"({"counts":{}})",
      R"({})",                                                    // required member missing
      R"([])",
      R"({"altitude":1,"name":"N","counts":{}})",                 // out of order
      R"({"name":"a","name":"b","counts":{}})",                   // repeated: the first counts
      R"({"counts":{"1":1},"counts":{"2":2}})",
      R"({"name":"a","unknown":[1,{"x":null}],"counts":{}})",     // unknown members are ignored
      R"({"name":null,"altitude":null,"counts":{}})",
      R"({"counts":null})",
      R"({"name":"a\"b\\c\/d\n\u00e9\ud83d\ude00\ud800","counts":{}})",
      "{\"name\":\"\xff\xc3\",\"counts\":{}}",                    // repaired invalid UTF-8
      "{\"name\":\"a\x01\",\"counts\":{}}",                       // raw control byte
      R"({"na\u006de":"a","counts":{}})",                         // escaped key
      R"({"name":5,"counts":{}})",                                // wrong kinds
      R"({"altitude":"5","counts":{}})",
      R"({"onGround":1,"counts":{}})",
      R"({"colour":"green","counts":{}})",
      R"({"tags":"a","counts":{}})",
      R"({"tags":["a",null],"counts":{}})",
      R"({"raw":"AAE=x","counts":{}})",
      R"({"altitude":-0,"seen":1.5e3,"counts":{"01":1,"+2":2,"-3":3e0}})",
      R"({"altitude":1e999,"counts":{}})",
      R"({"altitude":nan,"counts":{}})",
      R"({"altitude":0.0000000000000000000000000000000000000000000000000001e-270,"counts":{}})",
      R"({"seen":1.5,"counts":{}})",
      R"({"seen":4414624985783654,"counts":{}})",                 // dates past the far-off ones,
      R"({"seen":4414624985783653,"counts":{}})",                 // where a double holds no longer
      R"({"seen":4414624985783655,"counts":{}})",                 // every millisecond
      R"({"seen":-4414624985783654,"counts":{}})",
      R"({"seen":64092211200000,"counts":{}})",                   // the far future itself
      R"({"seen":64092211200001,"counts":{}})",
      R"({"seen":-62135769600001,"counts":{}})",
      R"({"counts":{"1":1,"1":2,"99999999999":3}})",              // repeated map key; out of range
      R"({"position":{"longitude":2,"latitude":1},"counts":{}})",
      R"({"position":{"latitude":1,"longitude":2,"x":3},"counts":{}})",
      R"({"position":{"latitude":1},"counts":{}})",
      R"({"inner":{"label":"x","count":1.0},"counts":{}})",
      R"({"inner":{"count":7,"label":"x","count":8},"counts":{}})",
      R"({"inner":{},"channels":[3,1,3],"counts":{}})",
  };
  for (const std::string& text : cases) expectTextReadingAsTree<Sample>(text);
  // Past the far-off dates both read the far-off date itself.
  for (const auto& [text, date] : {std::pair{R"({"seen":4414624985783654,"counts":{}})", QelDate::distantFuture()},
                                   std::pair{R"({"seen":-4414624985783654,"counts":{}})", QelDate::distantPast()}}) {
    // The helper would also accept two readers that are wrong in the same way, so these limits are
    // checked against fixed dates.
    EXPECT_EQ(qelRecordFromJsonText<Sample>(text).seen, date) << text;
    EXPECT_EQ(qelRecordFromJson<Sample>(*QelJsonValue::parse(text)).seen, date) << text;
  }

  // Here both readers must agree on deep nesting: 300 arrays in one entry and 190 in another, each
  // inside two objects.
  std::string deep(300, '[');
  deep += std::string(300, ']');
  const std::string looseCases[] = {
      R"({"values":[1.5,null,-2],"big":18446744073709551615,"extras":{"a":null,"b":[1,{"c":"}"}]}})",
      R"({"id":"d5f1c9b2-3c1e-4f0a-9b1e-2a3b4c5d6e7f","extras":{"a":1,"a":"2"}})",
      R"({"id":"not a uuid","extras":{}})",
      R"({"big":18446744073709551616,"extras":{}})",
      R"({"big":-1,"extras":{}})",
      R"({"extras":{"s":"a\"]","n":-1.5e3,"t":true,"x":[ ]}})",
      R"({"extras":{"bad":[1,]}})",
      R"({"extras":{"bad":nul}})",
      R"({"extras":{"deep":)" + deep + "}}",
      R"({"extras":{"x":)" + std::string(190, '[') + std::string(190, ']') + "}}",
  };
  for (const std::string& text : looseCases) expectTextReadingAsTree<Loose>(text);
}

}  // namespace record_fields_test

TEST(RecordFields, DirectTextWritesEveryNumberAsTheValueTreeDoes) {
  Numbers n;
  n.big = std::numeric_limits<uint64_t>::max();
  n.small = -128;
  n.real = -0.0;
  n.place = QelLocation{5e-324, 1e300};
  // The list mixes an absent element, values without a JSON number form, and magnitudes where the
  // choice between plain and exponent notation could differ between the writers.
  n.reals = {0.1, std::nullopt, NAN, -INFINITY, 123456789012345680.0, 1.5e-7};
  n.dates = std::vector<QelDate>{QelDate::fromUnixMillis(-1), QelDate::fromUnixMillis(0)};
  EXPECT_EQ(qelRecordToJsonText(n), qelRecordToJson(n).jsonText());
  n.real = NAN;  // a required real without a JSON form: null in both
  n.place = QelLocation{INFINITY, 1};
  EXPECT_EQ(qelRecordToJsonText(n), qelRecordToJson(n).jsonText());
}

TEST(RecordFields, NumbersReadAsTheCLocaleReaderReadsThem) {
  // The quick paths must agree with strtod over signs, zeros, exponents, rounding and range.
  for (const char* text :
       {"0", "-0", "007", "1.", ".5", "-.5", "0.1", "1e3", "1E-3", "-2.5e+2", "9007199254740993",
        "8999999999999999", "-8999999999999999", "9000000000000000", "123456789012345678901",
        "2.2250738585072011e-308", "4.9e-324", "1e-400", "1e309", "-1e309", "0.30000000000000004",
        "1765900000123", "nan", "-Infinity"}) {
    const auto json = QelJsonValue::parse(text);
    // The parser has to accept every text above, including "007", ".5" and "nan"; whether it gives
    // a number is decided later, in doubleValue.
    ASSERT_TRUE(json.has_value()) << text;
    const auto expected = qelParseDouble(text, QelNumberRule::finiteOnly);
    const auto value = json->doubleValue();
    // A text for which the reference reader gives no value must give none here either.
    ASSERT_EQ(value.has_value(), expected.has_value()) << text;
    if (value) {
      // The sign is compared separately because -0.0 == 0.0 would hide a lost minus.
      EXPECT_EQ(std::signbit(*value), std::signbit(*expected)) << text;
      EXPECT_EQ(*value, *expected) << text;
    }
    // An integer is given only for whole values below 9e15 in magnitude: 8999999999999999
    // qualifies, 9000000000000000 does not, and 0.1 fails for its fraction. The first test also
    // keeps an empty result from being dereferenced.
    const bool integral = expected && std::fabs(*expected) < 9e15 && *expected == std::round(*expected);
    EXPECT_EQ(json->intValue(), integral ? std::optional<int64_t>(int64_t(*expected)) : std::nullopt)
        << text;
    // Numeric strings read the same way.
    EXPECT_EQ(QelJsonValue::string(text).doubleValue(), value) << text;
  }
}

// The lenient value conversions every aircraft JSON decoder reads through, and the once-per-process
// notes of unknown keys.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/json_value.h"
#include "feeds/adsb/decoders/adsb_report.h"

namespace readsb_json_values_test {

// Feeds small JSON texts through the static conversions of QelAdsbReport and compares what comes
// back. The tables run through one path: this helper parses the text, the test passes the value by
// pointer, and an empty optional means the value has no usable reading. A text that fails to parse
// is recorded as a failure but yields a default value, so the loop goes on to its other cases. The
// notes of unknown keys skip the parser and depend on call order, because earlier calls silence
// later ones.
QelJsonValue json(const char* text) {
  auto value = QelJsonValue::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : QelJsonValue();
}

TEST(ReadsbJsonValues, Numbers) {
  struct Case {
    const char* json;
    std::optional<double> asDouble;
    std::optional<int64_t> asInt;
  };
  const Case cases[] = {
      {"12.5", 12.5, 13},
      {"-12.5", -12.5, -13},
      {"2.5", 2.5, 3},
      {"0", 0.0, 0},
      {"-0.4", -0.4, 0},
      {"1e15", 1e15, std::nullopt},
      {"-999999999999999.4", -999999999999999.4, -999999999999999},
      {"1e400", std::nullopt, std::nullopt},
      {"NaN", std::nullopt, std::nullopt},
      {"-Infinity", std::nullopt, std::nullopt},
      {R"("12")", std::nullopt, std::nullopt},
      {"true", std::nullopt, std::nullopt},
      {"false", std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt},
      {"[1]", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = json(c.json);
    EXPECT_EQ(QelAdsbReport::jsonDouble(&value), c.asDouble) << c.json;
    EXPECT_EQ(QelAdsbReport::jsonInt(&value), c.asInt) << c.json;
  }
  // A null pointer reads like a JSON null: no value, and no dereference.
  EXPECT_FALSE(QelAdsbReport::jsonDouble(nullptr));
  EXPECT_FALSE(QelAdsbReport::jsonInt(nullptr));
}

// Text loses spaces and tabs at both ends, and text with nothing left counts as absent. A flag
// accepts exactly 1, 0, true and false as strings, matched before trimming and with case: "1 "
// gives the text "1" but no flag. A number is judged by its whole-number value, so 0.4 is false
// although it is not zero.
TEST(ReadsbJsonValues, TextsAndFlags) {
  struct Case {
    const char* json;
    std::optional<std::string> asString;
    std::optional<bool> asBool;
  };
  const Case cases[] = {
      {R"("   ")", std::nullopt, std::nullopt},
      {R"("\tUAL1\t")", "UAL1", std::nullopt},
      {R"(" a b\n")", "a b\n", std::nullopt},  // line breaks are not trimmed
      {"12", std::nullopt, true},
      {"2", std::nullopt, true},
      {"0.4", std::nullopt, false},
      {"-1.5", std::nullopt, true},
      {"NaN", std::nullopt, std::nullopt},
      {"true", std::nullopt, true},
      {"false", std::nullopt, false},
      {R"("1")", "1", true},
      {R"("0")", "0", false},
      {R"("true")", "true", true},
      {R"("false")", "false", false},
      {R"("TRUE")", "TRUE", std::nullopt},
      {R"("1 ")", "1", std::nullopt},
      {R"("yes")", "yes", std::nullopt},
      {"null", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = json(c.json);
    EXPECT_EQ(QelAdsbReport::jsonString(&value), c.asString) << c.json;
    EXPECT_EQ(QelAdsbReport::jsonBool(&value), c.asBool) << c.json;
  }
}

TEST(ReadsbJsonValues, ListsAndLocations) {
  const auto mixed = json(R"(["a", 1, "", null, " b "])");
  // Elements that are not strings are skipped, and the strings stay as written, so the empty one
  // and the blanks around b survive, unlike in jsonString.
  EXPECT_EQ(QelAdsbReport::jsonStrings(&mixed), (std::vector<std::string>{"a", "", " b "}));
  const auto numbers = json("[1,2]");
  // An array without strings gives a present but empty list; only a value that is no array gives
  // an empty optional.
  EXPECT_EQ(QelAdsbReport::jsonStrings(&numbers), std::vector<std::string>{});
  const auto text = json(R"("a")");
  EXPECT_FALSE(QelAdsbReport::jsonStrings(&text));

  struct Case {
    const char* latitude;
    const char* longitude;
    bool valid;
  };
  // Both limits are inclusive, and 0, 0 is a real position rather than a sign of missing data. One
  // bad coordinate discards the pair.
  const Case cases[] = {{"-90", "180", true},  {"0", "0", true},     {"90.0001", "0", false},
                        {"0", "-180.5", false}, {R"("45")", "0", false}, {"true", "0", false},
                        {"NaN", "0", false}};
  for (const auto& c : cases) {
    const auto lat = json(c.latitude), lon = json(c.longitude);
    EXPECT_EQ(QelAdsbReport::jsonLocation(&lat, &lon).has_value(), c.valid)
        << c.latitude << " " << c.longitude;
  }
  const auto lat = json("45.5");
  EXPECT_FALSE(QelAdsbReport::jsonLocation(&lat, nullptr));
}

// Objects come out with sorted keys and no spacing, so equal content gives equal text. A string at
// the top level loses its quotes and keeps its slash, while one inside an array stays quoted with
// the slash escaped. Numbers keep their written digits, as in 12.50.
TEST(ReadsbJsonValues, RawText) {
  struct Case {
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {R"({"b":1,"a":{"d":2,"c":[]}})", R"({"a":{"c":[],"d":2},"b":1})"},
      {"[]", "[]"},
      {"[1, 2]", "[1,2]"},
      {R"(" raw/text ")", " raw/text "},
      {R"(["a/b"])", R"(["a\/b"])"},
      {"12.50", "12.50"},
      {"true", "true"},
      {"null", "null"},
  };
  for (const auto& c : cases) {
    const auto value = json(c.json);
    EXPECT_EQ(QelAdsbReport::jsonText(&value), c.text) << c.json;
  }
  EXPECT_EQ(QelAdsbReport::jsonText(nullptr), "null");
}

TEST(ReadsbJsonValues, UnknownKeysAreNotedOncePerFormat) {
  // Keys unique to this test, since the notes last for the whole process.
  const std::vector<std::string> keys{"notes_test_a", "notes_test_b"};
  const auto first = QelAdsbReport::noteUnknownKeys(keys, "line 1", "test format");
  EXPECT_EQ(first, (std::vector<std::string>{"test format: unknown key notes_test_a in line 1",
                                             "test format: unknown key notes_test_b in line 1"}));
  // The different line text does not make the keys new again; it only fills the message.
  EXPECT_TRUE(QelAdsbReport::noteUnknownKeys(keys, "line 2", "test format").empty());
  // The format is part of what is remembered, so a key already noted for one format is noted again
  // for another.
  EXPECT_EQ(QelAdsbReport::noteUnknownKeys({"notes_test_a"}, "x", "other format").size(), 1u);
  EXPECT_TRUE(QelAdsbReport::noteUnknownKeys({}, "x", "test format").empty());
}

}  // namespace readsb_json_values_test

/*
 * Checks that record fields are selected by the text of their names, and that 64-bit integers
 * survive a trip through JSON. Both tests use Pair, whose field list drives copying, merging and
 * the JSON form alike.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common/record_fields.h"

namespace record_fields_selection_test {

// The names are close on purpose: two have equal length and the same letters, and one is a prefix
// of another, so matching by length or prefix would pick the wrong field.
#define PAIR_FIELDS(F)                 \
  F(std::optional<int64_t>, ab)        \
  F(std::optional<int64_t>, ba)        \
  F(std::optional<int64_t>, abc)       \
  F(std::optional<uint64_t>, counter)
struct Pair {
  QEL_RECORD_FIELDS(Pair, PAIR_FIELDS)
  friend bool operator==(const Pair&, const Pair&) = default;
};

// Merges remember the field lists they were given; lists of equal shape but other names, more
// lists than are remembered, and names no field has must still select exactly what they name.
TEST(RecordFieldsSelection, NamedFieldsAreFoundByTheirTextEveryTime) {
  const Pair newer{1, 2, 3, 4};
  const std::vector<std::vector<std::string>> lists = {
      {"ab"}, {"ba"}, {"abc"}, {"ab", "ba"}, {"ba", "abc"}, {"zz"}, {"a"}, {}, {"counter", "ab"}};
  // The later rounds repeat lists that were already used, so remembered results are exercised as
  // well as new ones.
  for (int round = 0; round < 3; ++round) {
    for (const auto& names : lists) {
      Pair copied;
      // Strings rebuilt each time: equal text at other addresses must give equal results.
      const std::vector<std::string> rebuilt(names.begin(), names.end());
      const auto has = [&](const char* n) {
        return std::find(names.begin(), names.end(), n) != names.end();
      };
      // The names are passed as braced lists, whose length is fixed where they are written, hence
      // one call per size. The default branch passes two names, so no list above may hold more.
      switch (rebuilt.size()) {
        case 0: qelCopyFields(copied, newer, {}); break;
        case 1: qelCopyFields(copied, newer, {rebuilt[0]}); break;
        default: qelCopyFields(copied, newer, {rebuilt[0], rebuilt[1]}); break;
      }
      EXPECT_EQ(copied.ab.has_value(), has("ab"));
      EXPECT_EQ(copied.ba.has_value(), has("ba"));
      EXPECT_EQ(copied.abc.has_value(), has("abc"));
      EXPECT_EQ(copied.counter.has_value(), has("counter"));

      Pair merged;
      switch (rebuilt.size()) {
        case 0: qelMergeNewerPresent(merged, newer, {}); break;
        case 1: qelMergeNewerPresent(merged, newer, {rebuilt[0]}); break;
        default: qelMergeNewerPresent(merged, newer, {rebuilt[0], rebuilt[1]}); break;
      }
      // Merging reads the names the other way round from copying: they are the fields to leave
      // out. With {"zz"} nothing is copied, but everything is merged.
      EXPECT_EQ(merged.ab.has_value(), !has("ab"));
      EXPECT_EQ(merged.abc.has_value(), !has("abc"));
    }
  }
}

TEST(RecordFieldsSelection, WholeIntegerRangesRoundTrip) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through double would
  // change it to 9007199254740992.
  Pair p{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 9007199254740993,
         std::numeric_limits<uint64_t>::max()};
  const std::string text = qelRecordToJson(p).jsonText();
  EXPECT_EQ(text, R"({"ab":-9223372036854775808,"ba":9223372036854775807,"abc":9007199254740993,)"
                  R"("counter":18446744073709551615})");
  EXPECT_EQ(qelRecordFromJson<Pair>(*QelJsonValue::parse(text)), p);
  // Two of these lie one past the largest value of their type. A fraction is refused, while 1e3
  // below is accepted because its value is whole.
  for (const char* bad : {R"({"counter":-1})", R"({"counter":18446744073709551616})",
                          R"({"ab":9223372036854775808})", R"({"ab":1.5})"})
    EXPECT_THROW(qelRecordFromJson<Pair>(*QelJsonValue::parse(bad)), QelJsonDecodeError) << bad;
  EXPECT_EQ(qelRecordFromJson<Pair>(*QelJsonValue::parse(R"({"abc":1e3})")).abc, 1000);
}

}  // namespace record_fields_selection_test

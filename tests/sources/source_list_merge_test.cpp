// Saving a source list over one another copy stored meanwhile: by id, this copy's changes win
// and the other copy's changes to records this copy left alone are kept.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/source_list_merge.h"

namespace source_list_merge_test {

// Takes one digit only: eleven zeros and the digit make the twelve of the last group. With 10 the
// text would be no UUID and the dereference undefined.
QelUuid id(int n) { return *QelUuid::parse("00000000-0000-4000-8000-00000000000" + std::to_string(n)); }

// Records with the same number differ in name alone, so the name shows whose version was taken.
QelNetworkConfig record(int n, std::string name) {
  QelNetworkConfig config;
  config.id = id(n);
  config.type = QelNetworkConfigType::adsbTcp;
  config.name = std::move(name);
  config.host = "192.0.2.1";
  config.port = 30047;
  return config;
}

std::vector<std::string> names(const std::vector<QelNetworkConfig>& list) {
  std::vector<std::string> out;
  for (const auto& config : list) out.push_back(config.name);
  return out;
}

TEST(SourceListMerge, ThisCopysChangesWinAndTheOthersAreKept) {
  using List = std::vector<QelNetworkConfig>;
  // seen is the list this copy last read, mine its edited list, current what is stored now. The
  // merge tells a change from a leftover by comparing with seen: a record in seen but not in mine
  // was removed here.
  struct Case {
    const char* name;
    List seen, mine, current;
    std::vector<std::string> merged;
  } cases[] = {
      {"nobody else wrote", {record(1, "a")}, {record(1, "a"), record(2, "b")}, {record(1, "a")}, {"a", "b"}},
      {"both added", {record(1, "a")}, {record(1, "a"), record(2, "mine")}, {record(1, "a"), record(3, "theirs")},
       {"a", "mine", "theirs"}},
      {"the other renamed one left alone here", {record(1, "a")}, {record(1, "a")}, {record(1, "a2")}, {"a2"}},
      {"the other removed one left alone here", {record(1, "a"), record(2, "b")}, {record(1, "a"), record(2, "b")},
       {record(2, "b")}, {"b"}},
      {"both renamed the same record", {record(1, "a")}, {record(1, "mine")}, {record(1, "theirs")}, {"mine"}},
      {"removed here, renamed there", {record(1, "a"), record(2, "b")}, {record(2, "b")},
       {record(1, "a2"), record(2, "b")}, {"b"}},
      {"renamed here, removed there", {record(1, "a")}, {record(1, "mine")}, {}, {"mine"}},
      {"nothing read before", {}, {record(1, "local")}, {record(2, "theirs")}, {"local", "theirs"}},
  };
  // Order is compared too. In "both added", a and mine come from this copy's list, and theirs,
  // unknown to seen, follows after them.
  for (const auto& c : cases) EXPECT_EQ(names(qelMergeSourceLists(c.seen, c.mine, c.current)), c.merged) << c.name;
}

}  // namespace source_list_merge_test

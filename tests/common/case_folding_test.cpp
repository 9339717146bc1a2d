#include <gtest/gtest.h>

#include <string>

#include "common/case_folding.h"

namespace case_folding_test {

TEST(CaseFolding, FoldsEveryScriptAndLeavesMalformedTextApart) {
  struct Case {
    std::string a, b;
    bool alike;
  } cases[] = {
      {"DLH4AB", "dlh4ab", true},
      {"Ærø", "æRØ", true},
      {"Straße", "STRASSE", true},          // full folding: ß is "ss"
      {"ΣΊΣΥΦΟΣ", "σίσυφος", true},          // final sigma
      {"ПУЛКОВО", "пулково", true},
      {"Ærø", "Aero", false},
      {"é", "e\u0301", false},               // folding does not normalise
      {"a\xFF", "A\xFF", true},             // malformed: ASCII letters only
      {"a\xFF", "a\xFE", false},
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(qelCaseFolded(c.a) == qelCaseFolded(c.b), c.alike) << c.a << " / " << c.b;
  EXPECT_EQ(qelCaseFolded("ABC-123 Ærø"), "abc-123 ærø");
}

}  // namespace case_folding_test

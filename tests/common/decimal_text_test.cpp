// Decimal texts for peers, files and fixed texts: the characters printf writes in the C locale, and
// still a point while the process runs in a locale that writes 48,137.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/decimal_text.h"
#include "tests/support/comma_decimal_locale.h"

namespace decimal_text_test {

struct Case {
  double value;
  int digits;
  const char* fixed;    // "%.*f" with `digits`
  const char* general;  // "%.*g" with `digits`
};

const Case kCases[] = {
    {48.137, 3, "48.137", "48.1"},
    {-11.3937, 3, "-11.394", "-11.4"},
    {0.5, 6, "0.500000", "0.5"},
    {2.5, 0, "2", "2"},  // an exact tie goes to the even digit, as in printf
    {3.5, 0, "4", "4"},
    {1500, 2, "1500.00", "1.5e+03"},
    {1e20, 1, "100000000000000000000.0", "1e+20"},
    {0.00001, 2, "0.00", "1e-05"},
    {0.0001, 6, "0.000100", "0.0001"},
    {-0.0, 1, "-0.0", "-0"},
    {NAN, 2, "nan", "nan"},
    {-INFINITY, 2, "-inf", "-inf"},
};

void expectPrintfForms() {
  for (const Case& c : kCases) {
    EXPECT_EQ(qelFixedDecimalText(c.value, c.digits), c.fixed) << c.fixed;
    EXPECT_EQ(qelGeneralDecimalText(c.value, c.digits), c.general) << c.general;
  }
  EXPECT_EQ(qelGeneralDecimalText(0.5), "0.5");
  EXPECT_EQ(qelGeneralDecimalText(1234567.0), "1.23457e+06");
}

TEST(DecimalText, WritesPrintfsCLocaleFormsWhateverTheProcessLocale) {
  expectPrintfForms();
  const QelCommaDecimalLocale comma;
  ASSERT_TRUE(QelCommaDecimalLocale::writesDecimalComma())
      << QelCommaDecimalLocale::kName << " is not installed (scripts/deps generates it)";
  expectPrintfForms();
}

}  // namespace decimal_text_test

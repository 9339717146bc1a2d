// Numbers typed into fields: the user's decimal separator and minus sign read as well as the C
// forms, digit grouping never, and the hint's example in both forms.

#include <gtest/gtest.h>

#include <QtCore/QLocale>

#include <optional>

#include "common/qt/default_display_locale.h"
#include "common/typed_number.h"

TEST(TypedNumber, ReadsTheUsersSeparatorAndThePoint) {
  const QelDisplayLocale c;
  QelDisplayLocale german;
  german.decimal = ",";
  german.group = ".";
  QelDisplayLocale swedish;  // a minus sign of its own
  swedish.decimal = ",";
  swedish.group = "\u00A0";
  swedish.minus = "\u2212";
  const struct {
    const char* text;
    std::optional<double> inC;
    std::optional<double> inGerman;
  } cases[] = {
      {"51,16", std::nullopt, 51.16},
      {"51.16", 51.16, 51.16},
      {"-0,5", std::nullopt, -0.5},
      {" \t-0.5 ", -0.5, -0.5},
      {"+5,5", std::nullopt, 5.5},
      {"1.234,5", std::nullopt, std::nullopt},  // grouped: no coordinate is written so
      {"1,234.5", std::nullopt, std::nullopt},
      {"51,1,6", std::nullopt, std::nullopt},
      {",", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"51,16 N", std::nullopt, std::nullopt},
      {"5e1", 50.0, 50.0},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(qelReadTypedDecimal(row.text, c), row.inC) << row.text;
    EXPECT_EQ(qelReadTypedDecimal(row.text, german), row.inGerman) << row.text;
  }
  EXPECT_EQ(qelReadTypedDecimal("\u22120,5", swedish), -0.5);
  EXPECT_EQ(qelReadTypedDecimal("-0,5", swedish), -0.5);
}

TEST(TypedNumber, TheExampleShowsBothFormsWhereTheyDiffer) {
  const QLocale previous;
  qelInstallDefaultDisplayLocale();
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(qelTypedDecimalText("-84.388"), "-84,388");
  EXPECT_EQ(qelTypedDecimalExample("33.749"), "33,749 or 33.749");
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(qelTypedDecimalExample("33.749"), "33.749");
  QLocale::setDefault(previous);
}

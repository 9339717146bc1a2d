/*
 * Checks how Qt locales become display forms: through an installable source function, through Qt's
 * default locale with its reused result, and in the wording of lists. The source and Qt's default
 * are both process-wide, so a test that changes one resets it before it ends.
 */
#include "common/qt/default_display_locale.h"

#include <gtest/gtest.h>

#include <QtCore/QLocale>

#include <thread>

namespace default_display_locale_test {

// A plain function, because the source is installed by its address. The static builds the forms on
// the first call and later calls share them.
std::shared_ptr<const QelDisplayLocale> frenchForms() {
  static const auto forms = std::make_shared<const QelDisplayLocale>(
      qelDisplayLocale(QLocale(QLocale::French, QLocale::France)));
  return forms;
}

TEST(DisplayLocale, TheInstalledSourceAnswersAndNoneMeansTheCLocale) {
  qelInstallDisplayLocaleSource(&frenchForms);
  EXPECT_EQ(qelCurrentDisplayLocale()->decimal, ",");
  qelInstallDisplayLocaleSource(nullptr);
  EXPECT_EQ(*qelCurrentDisplayLocale(), QelDisplayLocale());
  EXPECT_EQ(qelDisplayLocale(QLocale::c()), QelDisplayLocale());
}

TEST(DisplayLocale, TheDefaultQtLocaleIsReadAgainOnlyWhenItChanges) {
  // A default-constructed QLocale copies the default in force, kept here so that the last line can
  // restore it.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const auto german = qelDefaultDisplayLocale();
  EXPECT_EQ(german->decimal, ",");
  EXPECT_EQ(german->group, ".");
  EXPECT_EQ(german->minus, "-");
  EXPECT_EQ(german->zeroDigit, U'0');
  EXPECT_EQ(german->shortMonthNames[2], "März");
  EXPECT_EQ(qelDefaultDisplayLocale(), german);  // the same forms, not built again

  std::shared_ptr<const QelDisplayLocale> elsewhere;  // another thread sees the same default
  std::thread([&] { elsewhere = qelDefaultDisplayLocale(); }).join();
  // Only the contents are compared, so the other thread may hold an object of its own. The join()
  // above puts its write before this read.
  EXPECT_EQ(*elsewhere, *german);

  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  EXPECT_EQ(qelDefaultDisplayLocale()->zeroDigit, U'\u0660');
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(*qelDefaultDisplayLocale(), QelDisplayLocale());
  QLocale::setDefault(previous);
}

// Lists are joined in English, the language of the sentences around them, as the locale's region
// writes English; without a language, as the defaults are.
TEST(DisplayLocale, ListsAreJoinedInTheRegionsEnglish) {
  // The rows differ only in the comma before "and", which needs three items or more, so the
  // two-item text is the same throughout. The region decides, not the language: Spanish in the
  // United States keeps the comma, German in Germany drops it.
  const struct {
    QLocale locale;
    const char* two;
    const char* three;
    const char* four;
  } cases[] = {
      {QLocale::c(), "UAT and FIS-B", "ADS-B, UAT, and FIS-B", "A, B, C, and D"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "UAT and FIS-B", "ADS-B, UAT, and FIS-B", "A, B, C, and D"},
      {QLocale(QLocale::English, QLocale::UnitedKingdom), "UAT and FIS-B", "ADS-B, UAT and FIS-B", "A, B, C and D"},
      {QLocale(QLocale::German, QLocale::Germany), "UAT and FIS-B", "ADS-B, UAT and FIS-B", "A, B, C and D"},
      // Qt knows no English of France: the defaults' American English.
      {QLocale(QLocale::French, QLocale::France), "UAT and FIS-B", "ADS-B, UAT, and FIS-B", "A, B, C, and D"},
      {QLocale(QLocale::Spanish, QLocale::UnitedStates), "UAT and FIS-B", "ADS-B, UAT, and FIS-B", "A, B, C, and D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    // Built straight from the case's locale, so Qt's default stays untouched and needs no
    // restoring.
    const QelDisplayLocale forms = qelDisplayLocale(c.locale);
    EXPECT_EQ(qelListText({"UAT", "FIS-B"}, forms), c.two);
    EXPECT_EQ(qelListText({"ADS-B", "UAT", "FIS-B"}, forms), c.three);
    EXPECT_EQ(qelListText({"A", "B", "C", "D"}, forms), c.four);
    EXPECT_EQ(qelListText({"UAT"}, forms), "UAT");
    EXPECT_EQ(qelListText({}, forms), "");
  }
}

}  // namespace default_display_locale_test

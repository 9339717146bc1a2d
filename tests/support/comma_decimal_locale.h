#pragma once
// Puts the process in a locale that writes 48,137 for 48.137, as a user in most of Europe has it,
// for as long as the object lives: the environment's LC_ALL (which a QCoreApplication made later
// takes into the C library's locale), the C library's locale itself (what printf, strtod and
// std::to_string follow) and Qt's default locale. The locale must be installed; scripts/deps
// generates de_DE.UTF-8.
//
// Make it a base listed before the fixture that starts threads, so that the locale changes before
// they start and returns after they have ended.

#include <QtCore/QLocale>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

class QelCommaDecimalLocale {
 public:
  static constexpr const char* kName = "de_DE.UTF-8";

  QelCommaDecimalLocale() : previousQt_(QLocale()) {
    if (const char* all = std::getenv("LC_ALL")) previousEnvironment_ = all;
    const char* current = std::setlocale(LC_ALL, nullptr);
    previous_ = current ? current : "C";
    ::setenv("LC_ALL", kName, 1);
    std::setlocale(LC_ALL, kName);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  ~QelCommaDecimalLocale() {
    if (previousEnvironment_) ::setenv("LC_ALL", previousEnvironment_->c_str(), 1);
    else ::unsetenv("LC_ALL");
    std::setlocale(LC_ALL, previous_.c_str());
    QLocale::setDefault(previousQt_);
  }
  QelCommaDecimalLocale(const QelCommaDecimalLocale&) = delete;
  QelCommaDecimalLocale& operator=(const QelCommaDecimalLocale&) = delete;

  // Whether the C library now writes a comma as decimal point.
  static bool writesDecimalComma() { return std::string(std::localeconv()->decimal_point) == ","; }

 private:
  std::optional<std::string> previousEnvironment_;
  std::string previous_;
  QLocale previousQt_;
};

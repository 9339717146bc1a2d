#pragma once
// The parts of the user's locale that the detail texts write: number separators, the minus sign,
// the zero digit, the short month names and how a list of words is joined. Plain C++: the texts read the locale through a source
// that the application installs once at start (common/qt/default_display_locale.h reads Qt's
// default locale); until then, and in programs that install none, it is the C locale's.
//
// Any thread: the history writes its texts on its own thread while the map writes its labels.

#include <array>
#include <memory>
#include <string>
#include <vector>

struct QelDisplayLocale {
  std::string decimal = ".";
  std::string group = ",";
  std::string minus = "-";
  char32_t zeroDigit = U'0';  // the digits are the ten code points from it
  std::array<std::string, 12> shortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Between the two words of a list of two, and in a longer list after the first, between the
  // middle ones and before the last: "A and B", "A, B, and C".
  std::string listPair = " and ";
  std::string listStart = ", ";
  std::string listMiddle = ", ";
  std::string listEnd = ", and ";

  friend bool operator==(const QelDisplayLocale&, const QelDisplayLocale&) = default;
};

// Answers the current locale; called from any thread, on every text that needs the locale, so it
// should be cheap when nothing changed.
using QelDisplayLocaleSource = std::shared_ptr<const QelDisplayLocale> (*)();

// Makes `source` the one every later qelCurrentDisplayLocale() asks; nullptr restores the C
// locale's forms.
void qelInstallDisplayLocaleSource(QelDisplayLocaleSource source);

// The locale of the installed source.
std::shared_ptr<const QelDisplayLocale> qelCurrentDisplayLocale();

// `items` joined as a list in `locale`'s way: "UAT and FIS-B", "ADS-B, UAT, and FIS-B".
std::string qelListText(const std::vector<std::string>& items,
                        const QelDisplayLocale& locale = *qelCurrentDisplayLocale());

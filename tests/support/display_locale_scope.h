#pragma once
// Puts Qt's default locale, which the texts read through the display locale, to `locale` for as
// long as the object lives, and the previous one back after.

#include <QtCore/QLocale>

#include "common/qt/default_display_locale.h"

class QelDisplayLocaleScope {
 public:
  explicit QelDisplayLocaleScope(const QLocale& locale) : previous_(QLocale()) {
    qelInstallDefaultDisplayLocale();
    QLocale::setDefault(locale);
  }
  ~QelDisplayLocaleScope() { QLocale::setDefault(previous_); }
  QelDisplayLocaleScope(const QelDisplayLocaleScope&) = delete;
  QelDisplayLocaleScope& operator=(const QelDisplayLocaleScope&) = delete;

 private:
  QLocale previous_;
};

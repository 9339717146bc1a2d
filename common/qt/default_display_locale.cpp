#include "common/qt/default_display_locale.h"

#include <QtCore/QString>

QelDisplayLocale qelDisplayLocale(const QLocale& locale) {
  QelDisplayLocale forms;
  forms.decimal = locale.decimalPoint().toStdString();
  forms.group = locale.groupSeparator().toStdString();
  forms.minus = locale.negativeSign().toStdString();
  const QString zero = locale.zeroDigit();
  forms.zeroDigit = zero.isEmpty() ? U'0' : char32_t(zero.toUcs4().value(0, U'0'));
  for (int month = 1; month <= 12; ++month)
    forms.shortMonthNames[size_t(month - 1)] =
        locale.monthName(month, QLocale::ShortFormat).toStdString();
  return forms;
}

std::shared_ptr<const QelDisplayLocale> qelDefaultDisplayLocale() {
  // Per thread, so that no lock is taken on the way to every number the texts write.
  thread_local QLocale cached;
  thread_local std::shared_ptr<const QelDisplayLocale> forms;
  const QLocale now;
  if (!forms || !(now == cached)) {
    cached = now;
    forms = std::make_shared<const QelDisplayLocale>(qelDisplayLocale(now));
  }
  return forms;
}

void qelInstallDefaultDisplayLocale() { qelInstallDisplayLocaleSource(&qelDefaultDisplayLocale); }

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
  // A list is joined in the language of the sentence around it, and the texts are English: a
  // German "und" inside an English sentence reads as a mistake. So the lists follow the English
  // of the user's region ("A, B and C" in Britain, "A, B, and C" in the United States). The C
  // locale has no region, and its lists are the American English of the defaults.
  if (locale.language() != QLocale::C) {
    const QLocale english(QLocale::English, locale.territory());
    // The separators, read off lists of placeholders that no language's pattern holds.
    const QString a(QChar(1)), b(QChar(2)), c(QChar(3)), d(QChar(4));
    const auto between = [](const QString& list, const QString& from, const QString& to) {
      const qsizetype start = list.indexOf(from) + from.size();
      return list.mid(start, list.indexOf(to) - start).toStdString();
    };
    const QString pair = english.createSeparatedList({a, b});
    const QString four = english.createSeparatedList({a, b, c, d});
    forms.listPair = between(pair, a, b);
    forms.listStart = between(four, a, b);
    forms.listMiddle = between(four, b, c);
    forms.listEnd = between(four, c, d);
  }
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

#pragma once
// Qt's default locale (QLocale(), which QLocale::setDefault changes) as the display locale of the
// plain detail texts (common/display_locale.h). The application installs it at start; tests that
// change the default locale install it too.

#include <QtCore/QLocale>

#include <memory>

#include "common/display_locale.h"

// The separators, minus sign, zero digit and short month names of `locale`, and the list joining
// of its region's English, the language of the texts.
QelDisplayLocale qelDisplayLocale(const QLocale& locale);

// The forms of the default locale, read again only when the default locale changed since this
// thread last asked; any thread.
std::shared_ptr<const QelDisplayLocale> qelDefaultDisplayLocale();

// Makes qelDefaultDisplayLocale the texts' source.
void qelInstallDefaultDisplayLocale();

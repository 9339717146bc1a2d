#pragma once
// The text styles of the settings-style controls, sized against a 13-point body text like the
// theme's own fonts, so that they follow the desktop's font size. They need a QGuiApplication.

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>

class QelSettingsFonts {
 public:
  QelSettingsFonts() = delete;

  static QFont body(QFont::Weight weight = QFont::Normal);
  static QFont subheadline();
  static QFont footnote();
  static QFont caption(QFont::Weight weight = QFont::Normal);
  static QFont sectionTitle();  // caption-2, semibold
  static QFont monospacedCaption();

  // The hierarchical text styles: primary is the text colour, secondary the same at 0.55.
  static QColor primary(const QPalette& palette, double opacity = 1.0);
  static QColor secondary(const QPalette& palette);
};

#pragma once
// Secondary text of the service's views: the window text of the surrounding palette, faded. A label
// keeps a palette set on it, so the views set it again when their palette changes (a new
// appearance). Main thread only.

#include <QtGui/QPalette>
#include <QtWidgets/QWidget>

inline void qelApplySecondaryText(QWidget& label, const QPalette& surrounding, double alpha = 0.62) {
  QPalette palette = label.palette();
  QColor ink = surrounding.color(QPalette::WindowText);
  ink.setAlphaF(alpha);
  palette.setColor(QPalette::WindowText, ink);
  label.setPalette(palette);
}

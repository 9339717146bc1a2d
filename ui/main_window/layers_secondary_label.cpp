/*
 * Sets the label's own text colour from its parent's, again whenever its palette or its parent
 * changes.
 */
#include "ui/main_window/layers_secondary_label.h"

#include <QtCore/QEvent>

QelLayersSecondaryLabel::QelLayersSecondaryLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  applyInk();
}

void QelLayersSecondaryLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyInk();
}

void QelLayersSecondaryLabel::applyInk() {
  // Setting the palette here raises another palette change: it is ignored.
  if (applying_) return;
  applying_ = true;
  // Read from the parent, not from the label: once set here, the label's own text colour no longer
  // follows what it sits on.
  const QPalette base = parentWidget() ? parentWidget()->palette() : QPalette();
  QColor ink = base.color(QPalette::WindowText);
  ink.setAlphaF(0.6);
  QPalette own = palette();
  if (own.color(QPalette::WindowText) != ink) {
    own.setColor(QPalette::WindowText, ink);
    setPalette(own);
  }
  applying_ = false;
}

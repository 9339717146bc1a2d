/*
 * Paints a round close button and gives it a window-wide Escape shortcut. The shortcut goes
 * through click(), so mouse and keyboard reach listeners by the same clicked signal.
 */
#include "ui/controls/close_button.h"

#include <QtGui/QPainter>
#include <QtGui/QShortcut>

#include "ui/controls/pressable_style.h"
#include "ui/controls/symbols.h"

QelCloseButton::QelCloseButton(QWidget* parent)
    : QAbstractButton(parent), feedback_(new QelPressFeedback(this)) {
  setFixedSize(28, 28);
  setAccessibleName(tr("Close"));
  setCursor(Qt::PointingHandCursor);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] {
    // click() ignores a disabled button but would still emit for a hidden one, hence the
    // visibility check.
    if (isEnabled() && isVisible()) click();
  });
}

void QelCloseButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  feedback_->apply(painter, box);
  QColor disc = palette().color(QPalette::WindowText);
  disc.setAlphaF(0.08);
  painter.setPen(Qt::NoPen);
  painter.setBrush(disc);
  painter.drawEllipse(box);
  QColor ink = palette().color(QPalette::WindowText);
  ink.setAlphaF(0.6);  // the secondary style
  // Half of the 12-point side is taken off the centre: in the 28-point box the symbol runs from 8
  // to 20.
  QelSymbols::paint(painter, "xmark", QRectF(box.center().x() - 6, box.center().y() - 6, 12, 12), ink, 1.6);
}

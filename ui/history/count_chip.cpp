/*
 * Draws a button as a faint capsule with a coloured dot and a label. Measuring and painting share
 * one horizontal layout, so both must change together: a margin of 10, the dot of 8, a gap of 6,
 * the text and a margin of 10.
 */
#include "ui/history/count_chip.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>


QelHistoryCountChip::QelHistoryCountChip(QString label, QelThemeTint tint, QWidget* parent)
    : QAbstractButton(parent), tint_(tint) {
  setText(label);
  setAccessibleName(label);
  setFont(QelTheme::captionFont());
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize QelHistoryCountChip::sizeHint() const {
  const int textWidth = fontMetrics().horizontalAdvance(text());
  // A label 100 wide asks for 10 + 8 + 6 + 100 + 10 = 134; one 60 wide needs 94 and gets the floor
  // of 120.
  return {std::max(120, 10 + 8 + 6 + textWidth + 10), std::max(28, fontMetrics().height() + 8)};
}

void QelHistoryCountChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isDown()) {
    // Scaling works about the origin, so the centre is moved there and back to shrink the chip in
    // place.
    painter.translate(rect().center());
    painter.scale(0.94, 0.94);
    painter.translate(-rect().center());
    painter.setOpacity(0.75);
  }
  QColor ground = palette().color(QPalette::WindowText);
  ground.setAlphaF(0.06f);
  QPainterPath capsule;
  const QRectF frame(rect());
  capsule.addRoundedRect(frame, frame.height() / 2, frame.height() / 2);
  painter.fillPath(capsule, ground);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour());
  painter.drawEllipse(QRectF(10, frame.height() / 2 - 4, 8, 8));
  painter.setPen(palette().color(QPalette::WindowText));
  const QRectF textRect = frame.adjusted(24, 0, -10, 0);
  QFont font = painter.font();
  const int needed = fontMetrics().horizontalAdvance(text());
  // Shrinks to 0.8 of its size before it is cut.
  if (needed > textRect.width()) {
    // With room for 90, a label needing 100 is drawn at 0.9; one needing 200 stops at 0.8 and is
    // elided below.
    font.setPointSizeF(font.pointSizeF() * std::max(0.8, textRect.width() / needed));
    painter.setFont(font);
  }
  const QFontMetrics metrics(painter.font());
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(text(), Qt::ElideRight, int(textRect.width())));
}

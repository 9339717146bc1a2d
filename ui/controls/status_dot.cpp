/*
 * Shows a ringed dot as a fixed-size widget and lets other painting code draw the same dot through
 * a static method. The widget's own paint event goes through that method too, so both look alike.
 */
#include "ui/controls/status_dot.h"

#include <QtGui/QPainter>

#include <cmath>

QelStatusDot::QelStatusDot(QColor color, double size, QWidget* parent)
    : QWidget(parent), color_(color), size_(size) {
  setFixedSize(sizeHint());
}

void QelStatusDot::setColor(QColor color) {
  color_ = color;
  update();
}

QSize QelStatusDot::sizeHint() const {
  // Leaves 1.5 points for the ring on each side, rounded up to whole pixels: a dot of 8 gives a
  // side of 11.
  const int side = int(std::ceil(size_ + 3));
  return QSize(side, side);
}

void QelStatusDot::paint(QPainter& painter, QPointF centre, const QColor& color, double size,
                         const QPalette& palette) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = size / 2;
  // The ring: 1.5 points wide, drawn inside a circle 1.5 points larger than the dot.
  painter.setPen(QPen(palette.color(QPalette::Window), 1.5));
  painter.setBrush(Qt::NoBrush);
  // A pen straddles its path, so the extra 0.75 puts the ring's inner edge exactly on the dot's:
  // for a dot of 8 it covers radii 4 to 5.5.
  painter.drawEllipse(centre, radius + 0.75, radius + 0.75);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(centre, radius, radius);
  painter.restore();
}

void QelStatusDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(rect()).center(), color_, size_, palette());
}

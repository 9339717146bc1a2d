/*
 * Draws a rounded square tile with a symbol in its middle. The widget only stores the parameters
 * and takes its fixed size from the side; its paintEvent hands them to the static paint, which
 * works just as well with another view's painter and box.
 */
#include "ui/controls/icon_tile.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

#include "ui/controls/symbols.h"

QelIconTile::QelIconTile(std::string systemImage, QColor color, double size, bool isFilled, QWidget* parent)
    : QWidget(parent), systemImage_(std::move(systemImage)), color_(color), size_(size), isFilled_(isFilled) {
  setFixedSize(sizeHint());
  setAccessibleName(QString());
  setFocusPolicy(Qt::NoFocus);
}

void QelIconTile::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

QSize QelIconTile::sizeHint() const {
  // Rounds up so that a fractional side is not cut off: 28.5 gives a 29 pixel widget, with the
  // tile centred in it.
  const int side = int(std::ceil(size_));
  return QSize(side, side);
}

void QelIconTile::paint(QPainter& painter, const QRectF& box, const std::string& systemImage, const QColor& color,
                        double size, bool isFilled) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF tile(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
  QPainterPath shape;
  shape.addRoundedRect(tile, cornerRadius(size), cornerRadius(size));
  QColor fill = color;
  // Scales the colour's own alpha instead of replacing it, so a half-transparent colour gives a
  // fill at 0.08.
  if (!isFilled) fill.setAlphaF(tintOpacity * color.alphaF());
  painter.fillPath(shape, fill);
  const double symbol = symbolPointSize(size, isFilled);
  QelSymbols::paint(painter, systemImage,
                    QRectF(tile.center().x() - symbol / 2, tile.center().y() - symbol / 2, symbol, symbol),
                    isFilled ? QColor(Qt::white) : color, 1.3);
  painter.restore();
}

void QelIconTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(rect()), systemImage_, color_, size_, isFilled_);
}

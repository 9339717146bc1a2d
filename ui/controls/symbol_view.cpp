/*
 * Wraps one named symbol in a fixed-size widget and hands the drawing to the shared symbol
 * painter. The colour is worked out from the palette at each paint, so it follows a palette change
 * without being stored.
 */
#include "ui/controls/symbol_view.h"

#include <QtGui/QPainter>

#include <cmath>

#include "ui/controls/symbols.h"

QelSymbolView::QelSymbolView(std::string systemImage, double size, std::optional<QelThemeTint> tint, double opacity,
                             double weight, QWidget* parent)
    : QWidget(parent), systemImage_(std::move(systemImage)), size_(size), tint_(tint), opacity_(opacity),
      weight_(weight) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Clicks pass through to the widget underneath, so a symbol laid over a button does not block
  // it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor QelSymbolView::color() const {
  // A tint wins outright; the opacity applies only to the text colour.
  if (tint_) return tint_->resolved(palette());
  QColor color = palette().color(QPalette::WindowText);
  color.setAlphaF(float(opacity_));
  return color;
}

QSize QelSymbolView::sizeHint() const {
  const int side = int(std::ceil(size_));
  return QSize(side, side);
}

void QelSymbolView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QelSymbols::paint(painter, systemImage_, QRectF(rect()), color(), weight_);
}

#include "ui/controls/symbols.h"

#include "ui/controls/badge_symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <array>

namespace symbols_detail {

constexpr std::array<std::string_view, 8> kNames = {
    "location", "plus", "minus", "xmark", "magnifyingglass", "xmark.circle.fill", "book", "map"};

// The outlines are drawn in a 24 × 24 box.
void draw(QPainter& p, std::string_view name, const QColor& color, double stroke) {
  QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (name == "plus") {
    p.drawLine(QPointF(12, 4), QPointF(12, 20));
    p.drawLine(QPointF(4, 12), QPointF(20, 12));
  } else if (name == "minus") {
    p.drawLine(QPointF(4, 12), QPointF(20, 12));
  } else if (name == "xmark") {
    p.drawLine(QPointF(5, 5), QPointF(19, 19));
    p.drawLine(QPointF(19, 5), QPointF(5, 19));
  } else if (name == "location") {
    // The navigation arrow, tilted to the north-east.
    QPainterPath arrow;
    arrow.moveTo(20, 4);
    arrow.lineTo(11.5, 20.5);
    arrow.lineTo(10.5, 13.5);
    arrow.lineTo(3.5, 12.5);
    arrow.closeSubpath();
    p.drawPath(arrow);
  } else if (name == "magnifyingglass") {
    p.drawEllipse(QPointF(10, 10), 6, 6);
    p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
  } else if (name == "xmark.circle.fill") {
    p.setPen(Qt::NoPen);
    QPainterPath disc;
    disc.addEllipse(QPointF(12, 12), 10, 10);
    QPainterPathStroker cross;
    cross.setWidth(stroke);
    cross.setCapStyle(Qt::RoundCap);
    QPainterPath lines;
    lines.moveTo(8.5, 8.5);
    lines.lineTo(15.5, 15.5);
    lines.moveTo(15.5, 8.5);
    lines.lineTo(8.5, 15.5);
    p.setBrush(color);
    p.drawPath(disc.subtracted(cross.createStroke(lines)));
  } else if (name == "book") {
    QPainterPath pages;
    pages.moveTo(12, 6.5);
    pages.cubicTo(9.5, 4.5, 6, 4.5, 3, 5.5);
    pages.lineTo(3, 19);
    pages.cubicTo(6, 18, 9.5, 18, 12, 20);
    pages.cubicTo(14.5, 18, 18, 18, 21, 19);
    pages.lineTo(21, 5.5);
    pages.cubicTo(18, 4.5, 14.5, 4.5, 12, 6.5);
    pages.lineTo(12, 20);
    p.drawPath(pages);
  } else if (name == "map") {
    QPainterPath folds;
    folds.moveTo(3, 6);
    folds.lineTo(9, 4);
    folds.lineTo(15, 6);
    folds.lineTo(21, 4);
    folds.lineTo(21, 18);
    folds.lineTo(15, 20);
    folds.lineTo(9, 18);
    folds.lineTo(3, 20);
    folds.closeSubpath();
    folds.moveTo(9, 4);
    folds.lineTo(9, 18);
    folds.moveTo(15, 6);
    folds.lineTo(15, 20);
    p.drawPath(folds);
  }
}

}  // namespace symbols_detail

bool QelSymbols::has(std::string_view name) {
  for (const auto known : symbols_detail::kNames)
    if (known == name) return true;
  return QelBadgeSymbols::has(name);
}

void QelSymbols::paint(QPainter& painter, std::string_view name, const QRectF& box,
                       const QColor& color, double weight) {
  if (!has(name) || box.isEmpty()) return;
  const double side = std::min(box.width(), box.height());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
  painter.scale(side / 24.0, side / 24.0);
  if (QelBadgeSymbols::has(name)) QelBadgeSymbols::draw(painter, name, color, 1.6 * weight);
  else symbols_detail::draw(painter, name, color, 1.6 * weight);
  painter.restore();
}

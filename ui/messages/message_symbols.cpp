/*
 * Draws a small set of vector symbols and passes other names on to the shared symbol library.
 * Painting looks the name up in a fixed list, maps a 24-unit square onto the middle of the target
 * box and strokes the shape there. Icons take the same path, painted into a transparent pixmap at
 * the screen's pixel ratio.
 */
#include "ui/messages/message_symbols.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>

#include <algorithm>
#include <array>

#include "ui/controls/symbols.h"

namespace message_symbols_detail {

constexpr std::array<std::string_view, 5> kNames = {"arrow.up.right", "arrow.down.left", "questionmark.circle",
                                                     "line.3.horizontal.decrease.circle",
                                                     "line.3.horizontal.decrease.circle.fill"};

// Works in the 24-unit box, so the caller scales the painter first, and saves it, as pen and brush
// are left changed. A name without a branch draws nothing, so a new entry in kNames needs one
// here.
void draw(QPainter& p, std::string_view name, const QColor& color, double stroke) {
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (name == "arrow.up.right") {
    p.drawLine(QPointF(6, 18), QPointF(18, 6));
    p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(18, 6), QPointF(18, 15)}));
  } else if (name == "arrow.down.left") {
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
    p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(6, 18), QPointF(15, 18)}));
  } else if (name == "questionmark.circle") {
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    QPainterPath hook;
    hook.moveTo(9, 9.5);
    hook.cubicTo(9, 6, 15, 6, 15, 9.5);
    hook.cubicTo(15, 11.5, 12, 12, 12, 14.5);
    p.drawPath(hook);
    // The dot is filled without an outline, so its size does not change with the weight.
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(12, 17.5), 1.2, 1.2);
  } else if (name.starts_with("line.3.horizontal.decrease.circle")) {
    const bool filled = name.ends_with(".fill");
    QPainterPath lines;
    lines.moveTo(7, 9);
    lines.lineTo(17, 9);
    lines.moveTo(8.8, 12.5);
    lines.lineTo(15.2, 12.5);
    lines.moveTo(10.6, 16);
    lines.lineTo(13.4, 16);
    if (filled) {
      QPainterPath disc;
      disc.addEllipse(QPointF(12, 12), 10, 10);
      // The bars are turned into an area and cut out of the disc, so the background shows through
      // them and no second colour is needed.
      QPainterPathStroker stroker;
      stroker.setWidth(stroke);
      stroker.setCapStyle(Qt::RoundCap);
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawPath(disc.subtracted(stroker.createStroke(lines)));
    } else {
      p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
      p.drawPath(lines);
    }
  }
}

}  // namespace message_symbols_detail

namespace QelMessageSymbols {

bool has(std::string_view name) {
  const auto& names = message_symbols_detail::kNames;
  return std::find(names.begin(), names.end(), name) != names.end() || QelSymbols::has(name);
}

void paint(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color, double weight) {
  const auto& names = message_symbols_detail::kNames;
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    QelSymbols::paint(painter, name, box, color, weight);
    return;
  }
  if (box.isEmpty()) return;
  const double side = std::min(box.width(), box.height());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Moves the origin to the corner of the centred square: a 40 by 20 box at 0,0 has a side of 20,
  // so drawing starts at 10,0 with a scale of 20/24.
  painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
  painter.scale(side / 24.0, side / 24.0);
  message_symbols_detail::draw(painter, name, color, 1.6 * weight);
  painter.restore();
}

QIcon icon(std::string_view name, const QColor& color, int side, double weight) {
  const double ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  // The pixmap is sized in device pixels but painted in logical units: side 20 at a ratio of 2
  // gives 40 by 40 pixels, drawn as 20 by 20.
  QPixmap pixmap(int(side * ratio), int(side * ratio));
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paint(painter, name, QRectF(0, 0, side, side), color, weight);
  // The painter must let go of the pixmap before the icon takes its copy.
  painter.end();
  return QIcon(pixmap);
}

}  // namespace QelMessageSymbols

/*
 * Builds a tram and a cable car as single filled outlines and paints them in one colour. Each
 * builder cuts windows out of a rounded body and unites it with thin lines widened to areas.
 * Drawing passes the ferry to the badge symbols and ignores unknown names.
 */
#include "ui/controls/transit_symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "ui/controls/badge_symbols.h"
#include "ui/controls/symbol_paths.h"

namespace transit_symbols_detail {

using namespace qel_symbol_paths;

QPainterPath roundedRect(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

QPainterPath tram(double stroke) {
  QPainterPath body = roundedRect(QRectF(5, 6, 14, 13.5), 3);
  body = body.subtracted(roundedRect(QRectF(7.2, 8.5, 9.6, 5), 1));
  body = body.subtracted(circle(QPointF(8.6, 16.6), 1.2)).subtracted(circle(QPointF(15.4, 16.6), 1.2));
  // The pantograph on the roof and the wheels under the floor.
  QPainterPath lines = polyline({{12, 6}, {12, 3}});
  lines.addPath(polyline({{8.5, 3}, {15.5, 3}}));
  lines.addPath(polyline({{8.5, 19.5}, {7, 21.5}}));
  lines.addPath(polyline({{15.5, 19.5}, {17, 21.5}}));
  // United rather than added: under a path's default odd-even fill, overlapping areas would become
  // holes.
  return body.united(lineArea(lines, stroke * 0.8));
}

QPainterPath cablecar(double stroke) {
  QPainterPath cabin = roundedRect(QRectF(5, 9, 14, 12.5), 2.5);
  cabin = cabin.subtracted(roundedRect(QRectF(7.2, 11.5, 9.6, 4.5), 1));
  QPainterPath lines = polyline({{2.5, 5.5}, {21.5, 2.5}});
  // The hanger starts on the sloping cable, whose midpoint is x = 12, y = (5.5 + 2.5) / 2 = 4.
  lines.addPath(polyline({{12, 4}, {12, 9}}));
  return cabin.united(lineArea(lines, stroke * 0.8));
}

}  // namespace transit_symbols_detail

bool QelTransitSymbols::has(std::string_view name) {
  return name == "tram.fill" || name == "cablecar.fill" || name == "ferry.fill";
}

void QelTransitSymbols::draw(QPainter& painter, std::string_view name, const QColor& color, double stroke) {
  if (name == "ferry.fill") {
    QelBadgeSymbols::draw(painter, "ferry", color, stroke);
    return;
  }
  // Only tram and cable car pass beyond here, so the choice below can treat whatever is not the
  // tram as the cable car.
  if (!has(name)) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPath(name == "tram.fill" ? transit_symbols_detail::tram(stroke)
                                       : transit_symbols_detail::cablecar(stroke));
  painter.restore();
}

/*
 * Draws the "tray" symbol as a stroked outline and leaves any other symbol name to the base class.
 */
#include "ui/weather/weather_empty_state.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

void QelWeatherEmptyState::paintSymbol(QPainter& painter, const QRectF& box, const QColor& ink) const {
  if (symbol() != "tray") return QelEmptyState::paintSymbol(painter, box, ink);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  // The coordinates below are in a 24-unit box. The scale applies to the pen as well: a 48-pixel
  // box doubles the 1.6 stroke to 3.2.
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  painter.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tray;
  tray.moveTo(3, 13);
  tray.lineTo(6, 5);
  tray.lineTo(18, 5);
  tray.lineTo(21, 13);
  tray.lineTo(21, 19);
  tray.lineTo(3, 19);
  tray.closeSubpath();
  tray.moveTo(3, 13);
  tray.lineTo(8.5, 13);
  tray.lineTo(9.5, 15.5);
  tray.lineTo(14.5, 15.5);
  tray.lineTo(15.5, 13);
  tray.lineTo(21, 13);
  painter.drawPath(tray);
}

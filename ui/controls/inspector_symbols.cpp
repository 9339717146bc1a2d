/*
 * Draws a small set of named symbols as strokes in a 24 × 24 box. A caller can ask has whether a
 * name is known; draw then picks the matching shape by comparing names, in the painter's current
 * coordinates, so placing and scaling are up to the caller.
 */
#include "ui/controls/inspector_symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <array>

#include "ui/controls/symbol_paths.h"

namespace inspector_symbols_detail {

using namespace qel_symbol_paths;

// Keep this list in step with the branches in draw: a name missing here is denied by has, and one
// without a branch paints nothing.
constexpr std::array<std::string_view, 6> kNames = {"chevron.right", "chevron.down", "calendar", "scope",
                                                     "dot.scope", "arrow.up.right.square"};

// The cross hairs of a scope: a ring with four ticks reaching out of it.
void scope(QPainter& p) {
  // The ring's edge lies at 4.5 and 19.5, so a tick from 2 to 7 reaches 2.5 to either side of it.
  p.drawEllipse(QPointF(12, 12), 7.5, 7.5);
  p.drawLine(QPointF(12, 2), QPointF(12, 7));
  p.drawLine(QPointF(12, 17), QPointF(12, 22));
  p.drawLine(QPointF(2, 12), QPointF(7, 12));
  p.drawLine(QPointF(17, 12), QPointF(22, 12));
}

}  // namespace inspector_symbols_detail

bool QelInspectorSymbols::has(std::string_view name) {
  for (const auto known : inspector_symbols_detail::kNames)
    if (known == name) return true;
  return false;
}

void QelInspectorSymbols::draw(QPainter& p, std::string_view name, const QColor& color, double stroke) {
  using namespace inspector_symbols_detail;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (name == "chevron.right") {
    p.drawPath(polyline({{8.5, 4}, {16.5, 12}, {8.5, 20}}));
  } else if (name == "chevron.down") {
    p.drawPath(polyline({{4, 8.5}, {12, 16.5}, {20, 8.5}}));
  } else if (name == "calendar") {
    // A page with a bound top, two rings and a grid of days.
    p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
    p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
    p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
    p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
    // The dots are filled without a pen, because a stroke would add half its width to their
    // radius.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const double y : {13.0, 17.0})
      for (const double x : {8.0, 12.0, 16.0}) p.drawEllipse(QPointF(x, y), 1.1, 1.1);
  } else if (name == "scope") {
    scope(p);
  } else if (name == "dot.scope") {
    scope(p);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 12), 2.6, 2.6);
  } else if (name == "arrow.up.right.square") {
    p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 3.5, 3.5);
    p.drawLine(QPointF(9, 15), QPointF(15.5, 8.5));
    // The head's corner is the shaft's end point, so the two strokes meet.
    p.drawPath(polyline({{10, 8.5}, {15.5, 8.5}, {15.5, 14}}));
  }
  p.restore();
}

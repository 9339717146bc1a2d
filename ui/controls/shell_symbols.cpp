/*
 * Draws the map window's symbols with fixed coordinates in a 24-unit box. draw() saves the
 * painter, turns on antialiasing, hands over to drawOutlines() and restores, so the branches there
 * may change pen and brush without putting them back. Line symbols use the pen set at the start,
 * while filled ones drop it and use a brush. has() reads only kNames, so a new symbol needs both
 * an entry there and a branch in drawOutlines().
 */
#include "ui/controls/shell_symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <array>
#include <cmath>

#include "ui/controls/symbol_paths.h"

namespace shell_symbols_detail {

using namespace qel_symbol_paths;

constexpr std::array<std::string_view, 16> kNames = {
    "location",      "plus", "minus", "xmark", "magnifyingglass", "xmark.circle.fill", "book", "map",
    "clock.arrow.circlepath", "cloud.sun", "square.3.layers.3d", "ellipsis.circle", "gearshape",
    "square.grid.2x2", "trash", "arrow.up.arrow.down"};

// A point on the circle around `centre`, at `degrees` counter-clockwise from three o'clock.
QPointF onCircle(QPointF centre, double radius, double degrees) {
  const double angle = degrees * M_PI / 180;
  // The sine is negated because y grows downwards on screen: 90° on a radius of 6 around (12, 12)
  // gives (12, 6), straight up.
  return centre + QPointF(std::cos(angle), -std::sin(angle)) * radius;
}

// Leaves pen and brush changed, so the caller must save and restore the painter. A name that
// matches no branch falls through without painting.
void drawOutlines(QPainter& p, std::string_view name, const QColor& color, double stroke) {
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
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
    p.drawPath(polygon({{20, 4}, {11.5, 20.5}, {10.5, 13.5}, {3.5, 12.5}}));
  } else if (name == "arrow.up.arrow.down") {
    // An arrow up on the left, an arrow down on the right.
    p.drawLine(QPointF(8, 4), QPointF(8, 19));
    p.drawPath(polyline({{4, 8}, {8, 4}, {12, 8}}));
    // The right arrow is the left one turned by 180° about (12, 12): its shaft runs from 5 to 20
    // where the other runs from 19 to 4.
    p.drawLine(QPointF(16, 5), QPointF(16, 20));
    p.drawPath(polyline({{12, 16}, {16, 20}, {20, 16}}));
  } else if (name == "magnifyingglass") {
    p.drawEllipse(QPointF(10, 10), 6, 6);
    // The handle starts about 6.4 from the lens centre, just beyond the radius of 6, so the round
    // cap meets the rim without entering the glass.
    p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
  } else if (name == "xmark.circle.fill") {
    QPainterPath cross;
    cross.addPath(polyline({{8.5, 8.5}, {15.5, 15.5}}));
    cross.addPath(polyline({{15.5, 8.5}, {8.5, 15.5}}));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The cross is cut out of the disc instead of painted over it, so the background shows through
    // and no second colour is needed.
    p.drawPath(circle(QPointF(12, 12), 10).subtracted(lineArea(cross, stroke)));
  } else if (name == "book") {
    QPainterPath pages;
    pages.moveTo(12, 6.5);
    pages.cubicTo(9.5, 4.5, 6, 4.5, 3, 5.5);
    pages.lineTo(3, 19);
    pages.cubicTo(6, 18, 9.5, 18, 12, 20);
    pages.cubicTo(14.5, 18, 18, 18, 21, 19);
    pages.lineTo(21, 5.5);
    pages.cubicTo(18, 4.5, 14.5, 4.5, 12, 6.5);
    // The outline has come back to the top of the spine, so this last segment draws the spine
    // itself in the same path.
    pages.lineTo(12, 20);
    p.drawPath(pages);
  } else if (name == "map") {
    QPainterPath folds = polygon({{3, 6}, {9, 4}, {15, 6}, {21, 4}, {21, 18}, {15, 20}, {9, 18}, {3, 20}});
    folds.addPath(polyline({{9, 4}, {9, 18}}));
    folds.addPath(polyline({{15, 6}, {15, 20}}));
    p.drawPath(folds);
  } else if (name == "clock.arrow.circlepath") {
    // A clock face whose rim turns back, open at the lower left where the arrow head points down.
    const QPointF centre(12.5, 12);
    const double radius = 8.5;
    const QRectF rim(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    // arcMoveTo() must come first, or arcTo() would join the arc to the path's start with a
    // straight line. Sweeping -300° from 195° goes clockwise and ends at 255°, which leaves the
    // 60° opening.
    arc.arcMoveTo(rim, 195);
    arc.arcTo(rim, 195, -300);
    p.drawPath(arc);
    // The tip is pushed 1.2 below the end of the arc, to about (4.3, 15.4), and both wings rise
    // from it.
    const QPointF tip = onCircle(centre, radius, 195) + QPointF(0, 1.2);
    p.drawPath(polyline({tip + QPointF(-2.6, -2.8), tip, tip + QPointF(2.6, -2.8)}));
    p.drawPath(polyline({{12.5, 7.5}, {12.5, 12}, {15.5, 14}}));
  } else if (name == "cloud.sun") {
    // The sun peeks out from behind the cloud with a gap between them; both as outlines.
    const QPainterPath front = cloudShape(QPointF(5, 8.5));
    QPainterPath sunLines = circle(QPointF(8.5, 8.5), 3.4);
    for (int i = 0; i < 8; ++i) {
      const double degrees = i * 45;
      sunLines.addPath(polyline({onCircle(QPointF(8.5, 8.5), 5.4, degrees), onCircle(QPointF(8.5, 8.5), 6.8, degrees)}));
    }
    const QPainterPath cloudLine = lineArea(front, stroke);
    // The cover is the cloud's inside plus a band 2.6 strokes wide along its edge, against one
    // stroke for the visible line; at a stroke of 2 that is 5.2 against 2.
    const QPainterPath cover = front.united(lineArea(front, stroke * 2.6));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The order matters: the cover also contains the cloud's own line, so that line has to be
    // added after the subtraction or it would be removed with the sun.
    p.drawPath(lineArea(sunLines, stroke).subtracted(cover).united(cloudLine));
  } else if (name == "square.3.layers.3d") {
    p.drawPath(polygon({{12, 3}, {21, 8}, {12, 13}, {3, 8}}));
    // The lower two layers show only their front edges, as open V shapes 4 units apart, because
    // the layer above hides the rest.
    p.drawPath(polyline({{3, 12}, {12, 17}, {21, 12}}));
    p.drawPath(polyline({{3, 16}, {12, 21}, {21, 16}}));
  } else if (name == "ellipsis.circle") {
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    p.setPen(Qt::NoPen);
    // The brush is set only after the ring is drawn, otherwise the ring would become a solid disc.
    p.setBrush(color);
    for (const double x : {7.5, 12.0, 16.5}) p.drawEllipse(QPointF(x, 12), 1.5, 1.5);
  } else if (name == "gearshape") {
    // Eight square teeth around a ring with an open hub.
    const QPointF centre(12, 12);
    QPainterPath rim;
    constexpr int kTeeth = 8;
    for (int i = 0; i < kTeeth; ++i) {
      const double at = i * 360.0 / kTeeth;
      const QPointF points[] = {onCircle(centre, 6.8, at - 15), onCircle(centre, 9.5, at - 10),
                                onCircle(centre, 9.5, at + 10), onCircle(centre, 6.8, at + 15)};
      if (i == 0) rim.moveTo(points[0]);
      else rim.lineTo(points[0]);
      for (int k = 1; k < 4; ++k) rim.lineTo(points[k]);
      // Runs along the valley to where the next tooth begins. Tooth 0 spans -15° to 15° at its
      // root and this point is at 30°, the same as 45° - 15° for tooth 1; after the last tooth it
      // lands back on the starting point.
      rim.lineTo(onCircle(centre, 6.8, at + 360.0 / kTeeth - 15));
    }
    rim.closeSubpath();
    p.drawPath(rim);
    p.drawEllipse(centre, 3, 3);
  } else if (name == "square.grid.2x2") {
    for (const double x : {3.5, 13.5})
      for (const double y : {3.5, 13.5}) p.drawRoundedRect(QRectF(x, y, 7, 7), 1.8, 1.8);
  } else if (name == "trash") {
    // A lid with its handle over a tapering bin with two ribs.
    p.drawLine(QPointF(3.5, 6), QPointF(20.5, 6));
    p.drawPath(polyline({{9, 6}, {9.5, 3.5}, {14.5, 3.5}, {15, 6}}));
    // The bin is left open at the top because the lid line at y = 6 already closes it.
    p.drawPath(polyline({{5.5, 6}, {6.8, 20.5}, {17.2, 20.5}, {18.5, 6}}));
    p.drawLine(QPointF(10, 10), QPointF(10.3, 17));
    p.drawLine(QPointF(14, 10), QPointF(13.7, 17));
  }
}

}  // namespace shell_symbols_detail

bool QelShellSymbols::has(std::string_view name) {
  for (const auto known : shell_symbols_detail::kNames)
    if (known == name) return true;
  return false;
}

void QelShellSymbols::draw(QPainter& painter, std::string_view name, const QColor& color, double stroke) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  shell_symbols_detail::drawOutlines(painter, name, color, stroke);
  painter.restore();
}

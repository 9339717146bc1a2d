/*
 * Paints a fixed set of line symbols with QPainter in a 24-unit square that starts at the
 * painter's origin. has() answers from the name table alone, while draw() goes straight to
 * drawOutlines, which compares the name branch by branch and paints nothing when none matches. The
 * table and the branches are separate lists, so a new symbol has to go into both. draw() saves and
 * restores the painter around the work, which lets a branch leave its pen and brush changed
 * without affecting the caller.
 */
#include "ui/controls/layer_symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <array>
#include <cmath>
#include <utility>

#include "ui/controls/badge_symbols.h"
#include "ui/controls/symbol_paths.h"

namespace layer_symbols_detail {

using namespace qel_symbol_paths;

constexpr std::array<std::string_view, 11> kNames = {"globe.americas",
                                                     "road.lanes",
                                                     "airplane.departure",
                                                     "character.textbox",
                                                     "point.topleft.down.to.point.bottomright.curvepath",
                                                     "mappin.and.ellipse",
                                                     "person.wave.2",
                                                     "cloud.rain",
                                                     "cloud.bolt",
                                                     "exclamationmark.octagon",
                                                     "exclamationmark.triangle"};

// The exclamation mark inside the warning outlines: a bar and a dot under it.
void exclamationMark(QPainter& p, const QColor& color, double stroke, double top, double bottom, double dotY) {
  p.drawLine(QPointF(12, top), QPointF(12, bottom));
  // The dot is filled without an outline, so its radius is exactly 0.7 of the stroke: a stroke of
  // 2 gives a dot 2.8 across under a bar 2 wide. Restoring brings back the outline pen for
  // whatever is drawn next.
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QPointF(12, dotY), stroke * 0.7, stroke * 0.7);
  p.restore();
}

void drawOutlines(QPainter& p, std::string_view name, const QColor& color, double stroke) {
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (name == "globe.americas") {
    // The two continents, simplified to one outline each, inside the globe's rim.
    const QPainterPath disc = circle(QPointF(12, 12), 9.5);
    p.drawPath(disc);
    QPainterPath land = polygon({{5, 7.5}, {8.5, 5}, {13.5, 5.2}, {14, 7.5}, {11.5, 9.5}, {10.2, 12.5}, {8, 11.5}, {5.5, 10.5}});
    land.addPath(polygon({{11.5, 13.5}, {15.5, 13.8}, {16.5, 16}, {14, 19.5}, {12.8, 21.5}, {12.2, 17.5}, {10.5, 15.5}}));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The clip keeps the land inside the rim: the corner at (12.8, 21.5) lies about 9.53 from the
    // centre, just past the radius of 9.5.
    p.drawPath(land.intersected(circle(QPointF(12, 12), 9.5)));
  } else if (name == "road.lanes") {
    // A road running away from the viewer: its edges and a dashed centre line.
    p.drawLine(QPointF(8.5, 3), QPointF(3, 21));
    p.drawLine(QPointF(15.5, 3), QPointF(21, 21));
    // The dashes grow towards the viewer: 2.5, 3 and 4 units long.
    for (const auto& [from, to] : {std::pair{3.0, 5.5}, std::pair{9.5, 12.5}, std::pair{17.0, 21.0}})
      p.drawLine(QPointF(12, from), QPointF(12, to));
  } else if (name == "airplane.departure") {
    // The traffic airplane climbing away from the runway.
    p.save();
    // Transforms act on the drawing in reverse order: the box's centre (12, 12) moves to the
    // origin, is scaled to 78 %, turned 30° counter-clockwise and set down at (12.5, 10). The
    // restore comes before the runway line, which would otherwise be tilted and shrunk too.
    p.translate(12.5, 10);
    p.rotate(-30);
    p.scale(0.78, 0.78);
    p.translate(-12, -12);
    QelBadgeSymbols::draw(p, "airplane", color, stroke);
    p.restore();
    p.drawLine(QPointF(3, 21), QPointF(21, 21));
  } else if (name == "character.textbox") {
    QPainterPath box;
    box.addRoundedRect(QRectF(2.5, 4, 19, 16), 3.5, 3.5);
    p.drawPath(box);
    p.drawPath(polyline({{8, 16.5}, {12, 7.5}, {16, 16.5}}));
    p.drawLine(QPointF(9.5, 13.2), QPointF(14.5, 13.2));
  } else if (name == "point.topleft.down.to.point.bottomright.curvepath") {
    // A winding trail from an open start to a solid end point.
    QPainterPath trail;
    trail.moveTo(7.5, 5.2);
    // The control points on either side of (12, 12) lie on one line through it, (20, 11.5) and (4,
    // 12.5), so the two curves join without a kink. The trail starts about 2.5 from the centre of
    // the open ring, outside its radius of 2.3, and ends as far from the solid dot's centre,
    // inside its radius of 2.8.
    trail.cubicTo(19, 5, 20, 11.5, 12, 12);
    trail.cubicTo(4, 12.5, 5, 19, 16.5, 18.8);
    p.drawPath(trail);
    p.drawEllipse(QPointF(5, 5), 2.3, 2.3);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(19, 19), 2.8, 2.8);
  } else if (name == "mappin.and.ellipse") {
    p.drawEllipse(QPointF(12, 19), 8.5, 3);
    // The head's edge ends at 11.7 and the stem starts at 12; the pen's width closes that gap for
    // strokes of 0.3 and up.
    p.drawLine(QPointF(12, 12), QPointF(12, 19));
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 7.5), 4.2, 4.2);
  } else if (name == "person.wave.2") {
    // A person sending waves out to both sides.
    p.drawEllipse(QPointF(12, 7.8), 2.6, 2.6);
    QPainterPath shoulders;
    shoulders.moveTo(8.2, 20);
    shoulders.cubicTo(8.2, 13.8, 15.8, 13.8, 15.8, 20);
    p.drawPath(shoulders);
    for (const double radius : {6.0, 9.5}) {
      const QRectF rim(12 - radius, 10 - radius, 2 * radius, 2 * radius);
      // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock: 150° to
      // 210° faces left, and -30° to 30° faces right.
      p.drawArc(rim, 150 * 16, 60 * 16);
      p.drawArc(rim, -30 * 16, 60 * 16);
    }
  } else if (name == "cloud.rain") {
    p.drawPath(cloudShape(QPointF(3.3, 2.5)));
    for (const double x : {8.5, 12.5, 16.5}) p.drawLine(QPointF(x, 17), QPointF(x - 1.2, 21));
  } else if (name == "cloud.bolt") {
    p.drawPath(cloudShape(QPointF(3.3, 2.5)));
    // The pen stays on, so the bolt grows by half a stroke beyond its corners.
    p.setBrush(color);
    p.drawPath(polygon({{13.5, 15.5}, {9.5, 19.5}, {12, 19.5}, {10.5, 22}, {14.8, 18}, {12.2, 18}}));
  } else if (name == "exclamationmark.octagon") {
    QPainterPath octagon;
    for (int i = 0; i < 8; ++i) {
      // Starting at 22.5° puts flat edges, not corners, at the top, bottom and sides. The first
      // corner is about (20.87, 15.67), and the flat sides lie 8.87 from the centre.
      const double angle = (22.5 + 45 * i) * M_PI / 180;
      const QPointF corner(12 + 9.6 * std::cos(angle), 12 + 9.6 * std::sin(angle));
      if (i == 0) octagon.moveTo(corner);
      else octagon.lineTo(corner);
    }
    octagon.closeSubpath();
    p.drawPath(octagon);
    exclamationMark(p, color, stroke, 7, 12.8, 16.6);
  } else if (name == "exclamationmark.triangle") {
    p.drawPath(polygon({{12, 3.5}, {21.5, 20}, {2.5, 20}}));
    // The mark starts lower than in the octagon because the triangle is narrow near its tip: about
    // 4 units wide at a height of 7, but 6.9 at 9.5.
    exclamationMark(p, color, stroke, 9.5, 13.8, 16.9);
  }
}

}  // namespace layer_symbols_detail

bool QelLayerSymbols::has(std::string_view name) {
  for (const auto known : layer_symbols_detail::kNames)
    if (known == name) return true;
  return false;
}

void QelLayerSymbols::draw(QPainter& painter, std::string_view name, const QColor& color, double stroke) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  layer_symbols_detail::drawOutlines(painter, name, color, stroke);
  painter.restore();
}

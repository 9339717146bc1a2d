/*
 * Paints a symbol into a 24-unit box, y running downwards, by matching the name against string
 * literals and issuing fixed QPainter calls. has() answers from kNames alone, while draw() never
 * looks at that list and simply tries its own branches. The list and the branches therefore have
 * to be changed together, or has() will disagree with what gets painted. No scaling happens here,
 * so the painter's transform decides the final size.
 */
#include "ui/controls/settings_symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <array>

namespace settings_symbols_detail {

constexpr std::array<std::string_view, 8> kNames = {"checkmark",
                                                    "doc.on.doc",
                                                    "number",
                                                    "sparkles",
                                                    "antenna.radiowaves.left.and.right.slash",
                                                    "arrow.down.circle",
                                                    "moon.zzz.fill",
                                                    "questionmark"};

// A four-pointed star centred at `c` with arm length `r`.
QPainterPath sparkle(QPointF c, double r) {
  QPainterPath path;
  // Sets how far the curve control points sit from the centre: r = 8 gives w = 2.24, which pulls
  // the edges deeply inwards. At a factor of 0.5 the edges would be straight and the star a
  // diamond.
  const double w = r * 0.28;
  path.moveTo(c.x(), c.y() - r);
  path.quadTo(c.x() + w, c.y() - w, c.x() + r, c.y());
  path.quadTo(c.x() + w, c.y() + w, c.x(), c.y() + r);
  path.quadTo(c.x() - w, c.y() + w, c.x() - r, c.y());
  path.quadTo(c.x() - w, c.y() - w, c.x(), c.y() - r);
  path.closeSubpath();
  return path;
}

// The path stays open, so it needs a pen and no brush; a brush would fill the corners between the
// bars and the diagonal.
QPainterPath zed(double x, double y, double s) {
  QPainterPath path;
  path.moveTo(x, y);
  path.lineTo(x + s, y);
  path.lineTo(x, y + s);
  path.lineTo(x + s, y + s);
  return path;
}

}  // namespace settings_symbols_detail

bool QelSettingsSymbols::has(std::string_view name) {
  for (const auto known : settings_symbols_detail::kNames)
    if (known == name) return true;
  return false;
}

void QelSettingsSymbols::draw(QPainter& p, std::string_view name, const QColor& color, double stroke) {
  using namespace settings_symbols_detail;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (name == "checkmark") {
    const QPointF points[] = {{5, 12.5}, {10, 17.5}, {19, 6.5}};
    p.drawPolyline(points, 3);
  } else if (name == "doc.on.doc") {
    const QRectF front(4, 8, 11, 13);
    QPainterPath outside;
    outside.addRect(0, 0, 24, 24);
    QPainterPath hole;
    // The cut-out is the front page grown by one stroke on each side, so the back page stops short
    // of it. With a stroke of 2 the hole starts at (2, 6); the front outline covers 1 unit outside
    // its rectangle, leaving a gap of 1.
    hole.addRect(front.adjusted(-stroke, -stroke, stroke, stroke));
    p.setClipPath(outside.subtracted(hole));
    p.drawRoundedRect(QRectF(9, 3, 11, 13), 2, 2);
    // The front outline lies wholly inside the hole, so it would vanish if the clip were still on.
    p.setClipping(false);
    p.drawRoundedRect(front, 2, 2);
  } else if (name == "number") {
    p.drawLine(QPointF(10, 4), QPointF(8, 20));
    p.drawLine(QPointF(16, 4), QPointF(14, 20));
    p.drawLine(QPointF(5, 9), QPointF(20, 9));
    p.drawLine(QPointF(4, 15), QPointF(19, 15));
  } else if (name == "sparkles") {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(sparkle(QPointF(10, 14), 8));
    p.drawPath(sparkle(QPointF(18.5, 5.5), 3.5));
  } else if (name == "antenna.radiowaves.left.and.right.slash") {
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 12), 1.5, 1.5);
    p.setBrush(Qt::NoBrush);
    // drawArc() counts in sixteenths of a degree, counter-clockwise from three o'clock: this arc
    // covers 120° to 240°, the left side, and the next -60° to 60°.
    p.drawArc(QRectF(6, 6, 12, 12), 120 * 16, 120 * 16);
    p.drawArc(QRectF(6, 6, 12, 12), -60 * 16, 120 * 16);
    p.drawArc(QRectF(2, 2, 20, 20), 125 * 16, 110 * 16);
    p.drawArc(QRectF(2, 2, 20, 20), -55 * 16, 110 * 16);
    p.drawLine(QPointF(4, 3), QPointF(20, 21));
  } else if (name == "arrow.down.circle") {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(12, 7), QPointF(12, 16.5));
    const QPointF head[] = {{8, 12.5}, {12, 16.5}, {16, 12.5}};
    p.drawPolyline(head, 3);
  } else if (name == "moon.zzz.fill") {
    QPainterPath moon;
    moon.addEllipse(QPointF(10, 14), 8, 8);
    QPainterPath bite;
    bite.addEllipse(QPointF(15, 9.5), 6.5, 6.5);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Subtracting the offset circle leaves a crescent open to the upper right, where the two z
    // shapes go.
    p.drawPath(moon.subtracted(bite));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, stroke * 0.75, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(zed(15, 3, 3.5));
    p.drawPath(zed(19.5, 8.5, 2.5));
  } else if (name == "questionmark") {
    QPainterPath hook;
    hook.moveTo(7.5, 8.5);
    hook.cubicTo(7.5, 2.5, 16.5, 2.5, 16.5, 8);
    // Both control points around (16.5, 8) share its x, so the two curves meet there without a
    // kink.
    hook.cubicTo(16.5, 11.5, 12, 12, 12, 15.5);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 20), stroke * 0.8, stroke * 0.8);
  }
  p.restore();
}

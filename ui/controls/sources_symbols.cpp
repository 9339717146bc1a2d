/*
 * Draws the symbols of the source controls in a 24-unit box, from fixed coordinates and two
 * helpers for the clockwise arrow and the radio waves. draw() sets up a round-capped pen and no
 * brush, then runs the branch whose literal equals the name; filled symbols swap the pen for a
 * brush or call fillPath(). Painter state is saved and restored around it all. kNames feeds has()
 * only, so it must be kept in step with the branches by hand.
 */
#include "ui/controls/sources_symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <array>
#include <cmath>

namespace sources_symbols_detail {

// "chevron.right" is drawn by the inspector's set.
constexpr std::array<std::string_view, 13> kNames = {
    "pencil",         "plus.circle.fill", "pause.circle",
    "play.circle",    "power",                  "arrow.clockwise",  "arrow.clockwise.circle",
    "key",            "checkmark.circle.fill",  "circle",           "dot.radiowaves.left.and.right",
    "laptopcomputer", "info"};

// A clockwise arrow around `centre`: an arc from the upper right, most of the way round, with
// its head at the upper left pointing the way it turns.
void clockwiseArrow(QPainter& p, QPointF centre, double radius) {
  const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  QPainterPath arc;
  arc.arcMoveTo(box, 60);
  // A negative sweep runs clockwise: from 60° through 300° to 120°, leaving a 60° opening at the
  // top.
  arc.arcTo(box, 60, -300);
  p.drawPath(arc);
  // Turning clockwise at 120°, the arc heads right and up; the wings go back from the tip.
  const double end = 120 * M_PI / 180;
  const QPointF tip = arc.currentPosition();
  // A unit vector against the direction of travel, about (-0.87, 0.5), so `head` is the true wing
  // length: 4.4 for a radius of 8.
  const QPointF back(-std::sin(end), -std::cos(end));
  const double head = radius * 0.55;
  // Rotates `back` about the tip; calling it with 40 and -40 gives two wings placed evenly on
  // either side of the arc's end.
  const auto wing = [&](double degrees) {
    const double a = degrees * M_PI / 180;
    return tip + head * QPointF(back.x() * std::cos(a) - back.y() * std::sin(a),
                                back.x() * std::sin(a) + back.y() * std::cos(a));
  };
  const QPointF points[] = {wing(40), tip, wing(-40)};
  p.drawPolyline(points, 3);
}

void radioWaves(QPainter& p, QPointF centre, const std::array<double, 2>& radii) {
  for (const double radius : radii) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath waves;
    waves.arcMoveTo(box, -40);
    waves.arcTo(box, -40, 80);
    // Moving again before the second arc keeps the two sides separate; without it a line would run
    // across the middle. The right arc covers -40° to 40° and the left 140° to 220°.
    waves.arcMoveTo(box, 140);
    waves.arcTo(box, 140, 80);
    p.drawPath(waves);
  }
}

}  // namespace sources_symbols_detail

bool QelSourcesSymbols::has(std::string_view name) {
  for (const auto known : sources_symbols_detail::kNames)
    if (known == name) return true;
  return false;
}

void QelSourcesSymbols::draw(QPainter& p, std::string_view name, const QColor& color, double stroke) {
  using namespace sources_symbols_detail;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (name == "pencil") {
    // A slanted pencil: body, sharpened tip, and the line of its ferrule.
    QPainterPath body;
    body.moveTo(15.5, 4.5);
    body.lineTo(19.5, 8.5);
    body.lineTo(8.5, 19.5);
    body.lineTo(4, 20);
    body.lineTo(4.5, 15.5);
    body.closeSubpath();
    p.drawPath(body);
    // The line runs parallel to the blunt end, and both its ends lie exactly on the long sides of
    // the body.
    p.drawLine(QPointF(13, 7), QPointF(17, 11));
  } else if (name == "plus.circle.fill") {
    p.setPen(Qt::NoPen);
    QPainterPath disc;
    disc.addEllipse(QPointF(12, 12), 10, 10);
    QPainterPath bar;
    // The two bars overlap in the middle. Under the default odd-even rule that square would count
    // as outside and stay filled in the disc, leaving a dot at the heart of the plus.
    bar.setFillRule(Qt::WindingFill);
    bar.addRoundedRect(QRectF(11, 6.5, 2, 11), 1, 1);
    bar.addRoundedRect(QRectF(6.5, 11, 11, 2), 1, 1);
    p.fillPath(disc.subtracted(bar.simplified()), color);
  } else if (name == "pause.circle" || name == "play.circle") {
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    if (name == "pause.circle") {
      p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
      p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
    } else {
      QPainterPath triangle;
      triangle.moveTo(10, 8);
      triangle.lineTo(16.5, 12);
      triangle.lineTo(10, 16);
      triangle.closeSubpath();
      // The pen stays on here, so the triangle is both filled and stroked, which rounds its
      // corners and enlarges it by half a stroke.
      p.setBrush(color);
      p.drawPath(triangle);
    }
  } else if (name == "power") {
    QPainterPath ring;
    // A ring open at the top, where the stroke stands.
    const QRectF box(4.5, 5, 15, 15);
    ring.arcMoveTo(box, 125);
    // Starting at 125° and sweeping 290° ends at 55°, so the 70° gap is centred on the top.
    ring.arcTo(box, 125, 290);
    p.drawPath(ring);
    p.drawLine(QPointF(12, 3), QPointF(12, 11));
  } else if (name == "arrow.clockwise") {
    clockwiseArrow(p, QPointF(12, 12.5), 8);
  } else if (name == "arrow.clockwise.circle") {
    p.drawEllipse(QPointF(12, 12), 10, 10);
    QPen thin = pen;
    // The inner arrow has a radius of 5 instead of 8, so its line is thinned too: a stroke of 2
    // becomes 1.7.
    thin.setWidthF(stroke * 0.85);
    p.setPen(thin);
    clockwiseArrow(p, QPointF(12, 12.5), 5);
  } else if (name == "key") {
    // A ring bow and a shaft with two teeth.
    p.drawEllipse(QPointF(7.5, 12), 4, 4);
    // The shaft begins at 7.5 + 4 = 11.5, right on the rim of the bow, so the ring stays open
    // inside.
    p.drawLine(QPointF(11.5, 12), QPointF(21, 12));
    p.drawLine(QPointF(17, 12), QPointF(17, 15.5));
    p.drawLine(QPointF(20, 12), QPointF(20, 15));
  } else if (name == "checkmark.circle.fill") {
    p.setPen(Qt::NoPen);
    QPainterPath disc;
    disc.addEllipse(QPointF(12, 12), 10, 10);
    QPainterPath tick;
    tick.moveTo(7.5, 12.5);
    tick.lineTo(10.5, 15.5);
    tick.lineTo(16.5, 8.5);
    // Subtraction works on areas, so the tick is first turned from a line into an outline. Its
    // width is a fixed 2.2 and does not follow `stroke`.
    QPainterPathStroker stroker;
    stroker.setWidth(2.2);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.fillPath(disc.subtracted(stroker.createStroke(tick)), color);
  } else if (name == "circle") {
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
  } else if (name == "dot.radiowaves.left.and.right") {
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 12), 2.2, 2.2);
    // The brush has to go before the waves are drawn, since drawPath() would otherwise fill the
    // area between each arc and its chord.
    p.setBrush(Qt::NoBrush);
    radioWaves(p, QPointF(12, 12), {5.5, 9.0});
  } else if (name == "laptopcomputer") {
    p.drawRoundedRect(QRectF(5, 5.5, 14, 10), 1.5, 1.5);
    p.drawLine(QPointF(2.5, 18.5), QPointF(21.5, 18.5));
  } else if (name == "info") {
    p.drawLine(QPointF(12, 10.5), QPointF(12, 19));
    p.drawLine(QPointF(10, 19), QPointF(14, 19));
    p.drawLine(QPointF(10.5, 10.5), QPointF(12, 10.5));
    // The dot is filled without a pen, so its radius stays 1.6 whatever the stroke.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(12, 6), 1.6, 1.6);
  }
  p.restore();
}

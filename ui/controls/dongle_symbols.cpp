/*
 * Draws a small set of named symbols with plain painter calls in fixed 24 by 24 coordinates,
 * leaving scaling and placement to the painter's transform. A caller can ask has() first, since
 * draw() leaves the canvas untouched for a name it does not know. Pen and brush are set once for
 * outlines, and the filled symbols then change them inside their own branch.
 */
#include "ui/controls/dongle_symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <array>

namespace dongle_symbols_detail {

// Must stay in step with the branches of draw(): a name listed here without a branch would be
// reported as known and yet paint nothing.
constexpr std::array<std::string_view, 6> kNames = {"waveform",           "cable.connector",     "cable.connector.slash",
                                                    "slider.horizontal.3", "globe.americas.fill", "lock.fill"};

// A USB plug standing upright: its metal end, its body and the cable leaving at the bottom.
void plug(QPainter& p) {
  // The parts meet edge to edge: the metal end spans y 3 to 7, the body 7 to 16 and the cable 16
  // to 21.
  p.drawRect(QRectF(9, 3, 6, 4));
  QPainterPath body;
  body.addRoundedRect(QRectF(7, 7, 10, 9), 1.5, 1.5);
  p.drawPath(body);
  p.drawLine(QPointF(12, 16), QPointF(12, 21));
}

}  // namespace dongle_symbols_detail

bool QelDongleSymbols::has(std::string_view name) {
  for (const auto known : dongle_symbols_detail::kNames)
    if (known == name) return true;
  return false;
}

void QelDongleSymbols::draw(QPainter& p, std::string_view name, const QColor& color, double stroke) {
  using namespace dongle_symbols_detail;
  // The matching restore at the end undoes the pen, brush and render hint, so the caller's painter
  // comes back as it was.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (name == "waveform") {
    // Bars of a sound wave, tallest in the middle.
    const double heights[] = {4, 9, 15, 9, 13, 6, 3};
    for (int i = 0; i < 7; ++i) {
      // The bars stand at x = 3, 6, up to 21 and are centred on y = 12; the tallest, 15 high, runs
      // from 4.5 to 19.5.
      const double x = 3 + i * 3;
      p.drawLine(QPointF(x, 12 - heights[i] / 2), QPointF(x, 12 + heights[i] / 2));
    }
  } else if (name == "cable.connector") {
    plug(p);
  } else if (name == "cable.connector.slash") {
    plug(p);
    p.drawLine(QPointF(4, 4), QPointF(20, 20));
  } else if (name == "slider.horizontal.3") {
    // Three sliders, their knobs at different places.
    const double knobs[] = {8, 16, 11};
    for (int i = 0; i < 3; ++i) {
      const double y = 6 + i * 6;
      // The track stops 2 units short of the knob's centre on both sides, which is the knob's
      // radius, so no line crosses the hollow circle. The first row runs from 3 to 6 and from 10
      // to 21.
      p.drawLine(QPointF(3, y), QPointF(knobs[i] - 2, y));
      p.drawLine(QPointF(knobs[i] + 2, y), QPointF(21, y));
      p.drawEllipse(QPointF(knobs[i], y), 2, 2);
    }
  } else if (name == "globe.americas.fill") {
    // A filled globe with its meridian and parallels cut out.
    p.setPen(Qt::NoPen);
    QPainterPath globe;
    globe.addEllipse(QPointF(12, 12), 9, 9);
    QPainterPathStroker stroker;
    stroker.setWidth(stroke);
    QPainterPath grid;
    grid.addEllipse(QPointF(12, 12), 3.5, 9);
    grid.moveTo(3, 12);
    grid.lineTo(21, 12);
    grid.moveTo(5, 7.5);
    grid.lineTo(19, 7.5);
    grid.moveTo(5, 16.5);
    grid.lineTo(19, 16.5);
    p.setBrush(color);
    // The grid lines are widened into shapes and subtracted, not painted over, so the background
    // shows through the gaps. The cuts are as wide as the stroke.
    p.drawPath(globe.subtracted(stroker.createStroke(grid)));
  } else if (name == "lock.fill") {
    QPainterPath shackle;
    shackle.moveTo(8, 11);
    shackle.lineTo(8, 8);
    // Starts at the left, at (8, 8), where the line above ended, and sweeps clockwise over the top
    // to (16, 8).
    shackle.arcTo(QRectF(8, 4, 8, 8), 180, -180);
    shackle.lineTo(16, 11);
    // Drawn before the brush is set; with the fill on, the arch would become a solid shape.
    p.drawPath(shackle);
    p.setBrush(color);
    QPainterPath body;
    body.addRoundedRect(QRectF(5.5, 11, 13, 10), 2, 2);
    p.drawPath(body);
  }
  p.restore();
}

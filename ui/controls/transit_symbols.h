#pragma once
// The symbols of public-transport vehicles by route type, drawn as filled outlines in the 24 × 24
// symbol box: "tram.fill", "cablecar.fill" and "ferry.fill" (the vessel badge's ferry). Buses use the
// badges' "bus.fill". Painted through QelSymbols.

#include <QtGui/QColor>

#include <string_view>

class QPainter;

class QelTransitSymbols {
 public:
  QelTransitSymbols() = delete;

  static bool has(std::string_view name);
  // Draws the symbol into the 24 × 24 box at the painter's origin; `stroke` is the width of the
  // symbols' thin parts. A name without a drawing paints nothing.
  static void draw(QPainter& painter, std::string_view name, const QColor& color, double stroke);
};

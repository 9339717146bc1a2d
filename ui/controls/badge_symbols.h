#pragma once
// The symbols of the kind, feed and source badges and the marks on them, drawn as our own vector
// outlines in the 24 × 24 symbol box and painted through QelSymbols: the kinds' symbols
// ("ferry", "drone", "bus.fill", ...), those that stand for APRS symbol categories ("car.fill",
// "house.fill", "mappin", ...), the feed symbols ("cloud.sun.rain.fill", "text.bubble") and the
// "globe" mark.

#include <QtGui/QColor>

#include <string_view>

class QPainter;

class QelBadgeSymbols {
 public:
  QelBadgeSymbols() = delete;

  static bool has(std::string_view name);
  // Draws the symbol into the 24 × 24 box at the painter's origin; `stroke` is the line width of
  // the symbols drawn as lines. A name without a drawing paints nothing.
  static void draw(QPainter& painter, std::string_view name, const QColor& color, double stroke);
};

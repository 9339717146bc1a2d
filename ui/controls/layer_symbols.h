#pragma once
// The symbols of the map layers' toggle tiles, drawn as vector outlines in the 24 × 24 symbol box:
// "globe.americas", "road.lanes", "airplane.departure", "character.textbox",
// "point.topleft.down.to.point.bottomright.curvepath", "mappin.and.ellipse", "person.wave.2",
// "cloud.rain", "cloud.bolt", "exclamationmark.octagon" and "exclamationmark.triangle". Painted
// through QelSymbols.

#include <QtGui/QColor>

#include <string_view>

class QPainter;

class QelLayerSymbols {
 public:
  QelLayerSymbols() = delete;

  static bool has(std::string_view name);
  // Draws the symbol into the 24 × 24 box at the painter's origin; `stroke` is the line width.
  // A name without a drawing paints nothing.
  static void draw(QPainter& painter, std::string_view name, const QColor& color, double stroke);
};

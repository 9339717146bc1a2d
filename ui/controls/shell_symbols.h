#pragma once
// The symbols of the map window's own controls, drawn as vector outlines in the 24 × 24 symbol box:
// the control cluster and search field ("location", "plus", "minus", "xmark", "magnifyingglass",
// "xmark.circle.fill"), the welcome card ("book", "map") and the dock ("clock.arrow.circlepath",
// "cloud.sun", "square.3.layers.3d", "ellipsis.circle") and its More menu ("gearshape", "book",
// "square.grid.2x2", "trash"), and the traffic panel's sort menu ("arrow.up.arrow.down"). Painted through
// QelSymbols.

#include <QtGui/QColor>

#include <string_view>

class QPainter;

class QelShellSymbols {
 public:
  QelShellSymbols() = delete;

  static bool has(std::string_view name);
  // Draws the symbol into the 24 × 24 box at the painter's origin; `stroke` is the line width.
  // A name without a drawing paints nothing.
  static void draw(QPainter& painter, std::string_view name, const QColor& color, double stroke);
};

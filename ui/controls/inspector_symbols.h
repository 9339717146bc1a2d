#pragma once
// The symbols of the track inspector, drawn as outlines in the 24 × 24 symbol box: the details
// block's "chevron.right", the link menu's "chevron.down", the seen line's "calendar", the Follow and Show buttons' "dot.scope"
// and "scope", and the outside links' "arrow.up.right.square". Painted through QelSymbols.

#include <QtGui/QColor>

#include <string_view>

class QPainter;

class QelInspectorSymbols {
 public:
  QelInspectorSymbols() = delete;

  static bool has(std::string_view name);
  // Draws the symbol into the 24 × 24 box at the painter's origin; `stroke` is the line width. A
  // name without a drawing paints nothing.
  static void draw(QPainter& painter, std::string_view name, const QColor& color, double stroke);
};

#pragma once
// The symbols of the Sources and Settings windows, drawn as our own vector outlines in the 24 × 24
// symbol box: the row and menu actions ("pencil", "chevron.right", "plus.circle.fill",
// "pause.circle", "play.circle", "power", "arrow.clockwise", "arrow.clockwise.circle", "key"), the
// selection marks ("checkmark.circle.fill", "circle"), the Bluetooth receiver's
// "dot.radiowaves.left.and.right", this computer's "laptopcomputer" and the Settings window's
// "info". Painted through QelSymbols.

#include <QtGui/QColor>

#include <string_view>

class QPainter;

class QelSourcesSymbols {
 public:
  QelSourcesSymbols() = delete;

  static bool has(std::string_view name);
  // Draws the symbol into the 24 × 24 box at the painter's origin; `stroke` is the line width.
  // A name without a drawing paints nothing.
  static void draw(QPainter& painter, std::string_view name, const QColor& color, double stroke);
};

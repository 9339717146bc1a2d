#pragma once
// The symbols of the settings-style controls, drawn as our own vector outlines in the same 24 × 24
// box: "checkmark", "doc.on.doc", "number", "sparkles", "antenna.radiowaves.left.and.right.slash",
// "arrow.down.circle", "moon.zzz.fill" and "questionmark". Painted through QelSymbols (the warning
// triangle the dongle cards show is the badges' "exclamationmark.triangle.fill").

#include <QtGui/QColor>

#include <string_view>

class QPainter;

class QelSettingsSymbols {
 public:
  QelSettingsSymbols() = delete;

  static bool has(std::string_view name);
  // Draws the symbol into the 24 × 24 box at the painter's origin; `stroke` is the line width.
  // A name without a drawing paints nothing.
  static void draw(QPainter& painter, std::string_view name, const QColor& color, double stroke);
};

#pragma once
// The symbols of the settings-style controls, drawn as our own vector outlines in the same 24 × 24
// box as QelSymbols: "checkmark", "doc.on.doc", "number", "sparkles",
// "antenna.radiowaves.left.and.right.slash", "arrow.down.circle", "exclamationmark.triangle.fill",
// "moon.zzz.fill" and "questionmark".

#include <QtCore/QRectF>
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
  // Paints any symbol this library knows (these or QelSymbols') centred in `box`, sized to its
  // smaller side; `weight` as for QelSymbols.
  static void paint(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color,
                    double weight = 1.3);
};

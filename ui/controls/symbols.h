#pragma once
// The one way the controls draw symbol images. The desktop has no symbol font, so each name is our
// own vector drawing in a 24 × 24 box, kept in sets by purpose: the map window's controls
// (QelShellSymbols), the map layers' tiles (QelLayerSymbols), the kind, feed and source badges
// (QelBadgeSymbols), transit vehicles (QelTransitSymbols) and the settings controls
// (QelSettingsSymbols). A name without a drawing paints nothing.

#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <string_view>

class QPainter;

class QelSymbols {
 public:
  QelSymbols() = delete;

  static bool has(std::string_view name);
  // Paints the symbol centred in `box`, sized to its smaller side; `weight` scales the stroke
  // (1 regular, 1.3 semibold, 1.6 bold).
  static void paint(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color,
                    double weight = 1.3);
};

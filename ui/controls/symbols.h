#pragma once
// The few symbol images the shell's controls show, drawn as vector outlines so that they look the
// same on every desktop and need no icon theme: "location", "plus", "minus", "xmark",
// "magnifyingglass", "xmark.circle.fill", "book" and "map", and the badge symbols of
// QelBadgeSymbols (badge_symbols.h). A name without a drawing paints nothing.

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

#pragma once
// The symbols of the Messages panel that the control library does not draw: the direction
// arrows, the question mark and the filter circles. Any other name (the ground mark, the chevron,
// the scope) is drawn by QelSymbols. Each is a vector drawing in a 24 × 24 box.

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QIcon>

#include <string_view>

class QPainter;

namespace QelMessageSymbols {

bool has(std::string_view name);
// Centred in `box`, sized to its smaller side; `weight` 1 regular, 1.3 semibold, 1.6 bold.
void paint(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color, double weight = 1.3);
// The symbol as an icon of the given side, for buttons and menus.
QIcon icon(std::string_view name, const QColor& color, int side, double weight = 1.3);

}  // namespace QelMessageSymbols

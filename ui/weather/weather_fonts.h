#pragma once
// The text styles of the Weather panel, rounded like the rest of the application and sized against
// its 13-point body text; secondary and tertiary text use the palette's placeholder ink, so both
// follow the appearance.

#include <QtGui/QFont>

class QLabel;

namespace QelWeatherFonts {

QFont headline();
QFont caption(QFont::Weight weight = QFont::Normal);
QFont caption2(QFont::Weight weight = QFont::Normal);
QFont monospacedCaption();
// A label of outside text: plain text, in the font, secondary when asked.
QLabel* label(QWidget* parent, const QFont& font, bool secondary = false);
// Lets a label be narrower than its text (clipped on one line, wrapped at any width when it
// wraps), so a long token from the air never widens the panel.
void letShrink(QLabel* label);

}  // namespace QelWeatherFonts

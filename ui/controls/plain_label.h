#pragma once
// A QLabel whose text is never read as markup (names and words from outside), in a font of the
// caller's and, where asked, in a lighter tone of the palette's text colour: the settings-style
// secondary tone (0.55) or any other opacity of it.

class QFont;
class QLabel;
class QString;
class QWidget;

namespace QelPlainLabel {

QLabel* make(const QString& text, QWidget* parent = nullptr);
// Below full opacity, the label's text colour is the palette's at `opacity`; at full opacity the
// palette is left as inherited.
QLabel* make(const QString& text, const QFont& font, QWidget* parent = nullptr, double opacity = 1.0);

// Sets a widget's text colour to the secondary tone of the settings-style controls.
void setSecondary(QWidget* widget);

}  // namespace QelPlainLabel

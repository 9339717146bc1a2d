#pragma once
// A short text drawn in a few lines at a width, as a row's summary is: wrapped at word boundaries
// and, where a word is longer than the line (a raw packet), anywhere inside it; the last line ends
// in "…" when more would follow. No line runs past the width, so none is cut mid-glyph.
//
// Main thread only.

#include <QtCore/QStringList>

class QFont;
class QPainter;
class QRectF;

namespace QelWrappedLines {

// The lines of `text` at `width`, at most `most` of them.
QStringList lay(const QString& text, const QFont& font, double width, int most);
// Draws those lines from the top of `box`, a font's height apart, in the painter's pen.
void paint(QPainter& painter, const QString& text, const QFont& font, const QRectF& box, int most);

}  // namespace QelWrappedLines

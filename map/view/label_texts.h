#pragma once
// The label texts of a tracks canvas, measured and laid out once per style: text layout is the
// dearest step of a label, and the same names and altitudes come back on every redraw. Each style
// is given with its font, always the same one. Bounded by starting a style afresh when full: a
// busy sky has a few thousand distinct texts. Used on the thread that draws the canvas.

#include <QtCore/QSizeF>
#include <QtGui/QFontMetricsF>
#include <QtGui/QStaticText>

#include <optional>
#include <string>
#include <unordered_map>

class QFont;

class QelLabelTexts {
 public:
  static constexpr int kStyles = 4;
  static constexpr size_t kLimit = 8192;

  // The size `text` takes on one row in the style's font, within `bound`.
  QSizeF measure(const std::string& text, int style, const QFont& font, QSizeF bound);
  // The text laid out as plain text in the style's font.
  const QStaticText& laidOut(const std::string& text, int style, const QFont& font);
  // The height of a line in the style's font.
  double lineHeight(int style, const QFont& font) { return metrics(style, font).height(); }

 private:
  const QFontMetricsF& metrics(int style, const QFont& font);

  std::unordered_map<std::string, QSizeF> sizes[kStyles];
  std::optional<QFontMetricsF> fontMetrics[kStyles];
  // Laying a text out again on every redraw costs more than drawing it.
  std::unordered_map<std::string, QStaticText> texts[kStyles];
};

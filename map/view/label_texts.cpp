/*
 * Caches font metrics, sizes and laid-out texts in arrays indexed by style, making each on first
 * request. The text alone is the key within a style, so a style has to come with the same font and
 * bound on each call.
 */
#include "map/view/label_texts.h"

#include <QtGui/QFont>
#include <QtGui/QTransform>

#include <algorithm>

const QFontMetricsF& QelLabelTexts::metrics(int style, const QFont& font) {
  std::optional<QFontMetricsF>& made = fontMetrics[style];
  if (!made) made.emplace(font);
  return *made;
}

QSizeF QelLabelTexts::measure(const std::string& text, int style, const QFont& font, QSizeF bound) {
  auto& known = sizes[style];
  if (const auto found = known.find(text); found != known.end()) return found->second;
  const QRectF measured = metrics(style, font).boundingRect(QRectF(QPointF(0, 0), bound),
                                                            Qt::AlignLeft | Qt::TextSingleLine,
                                                            QString::fromStdString(text));
  const QSizeF size(std::min(measured.width(), bound.width()), std::min(measured.height(), bound.height()));
  if (known.size() >= kLimit) known.clear();
  known.emplace(text, size);
  return size;
}

const QStaticText& QelLabelTexts::laidOut(const std::string& text, int style, const QFont& font) {
  auto& known = texts[style];
  if (const auto found = known.find(text); found != known.end()) return found->second;
  if (known.size() >= kLimit) known.clear();
  QStaticText laidOut(QString::fromStdString(text));
  laidOut.setTextFormat(Qt::PlainText);
  laidOut.prepare(QTransform(), font);
  // The reference holds until this style's map is cleared, which a later call with a new text may
  // do; a rehash leaves it valid.
  return known.emplace(text, std::move(laidOut)).first->second;
}

/*
 * Breaks plain text into lines, measures it and paints it. heightForWidth() and a wrapping
 * paintEvent() both go through lines() with the same font, limit and width, so the height asked
 * for fits the lines drawn. sizeHint() does not wrap: it counts just the line breaks in the text
 * itself. Setters that can change the size call updateGeometry() as well as asking for a repaint;
 * those that change only the look just repaint.
 */
#include "ui/controls/settings_text.h"

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <cmath>

#include "ui/controls/settings_fonts.h"

QelSettingsText::QelSettingsText(const QString& text, const QFont& font, Tone tone, QWidget* parent)
    : QWidget(parent), text_(text), tone_(tone), opacity_(tone == Tone::primary ? 1.0 : 0.55) {
  setFont(font);
  setAccessibleName(text);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The policy flag has to agree with hasHeightForWidth(); setWrapping() changes both together.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void QelSettingsText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

void QelSettingsText::setOpacity(double opacity) {
  opacity_ = opacity;
  update();
}

void QelSettingsText::setLineLimit(int lines) {
  // A negative limit becomes 0, which means no limit.
  lineLimit_ = std::max(0, lines);
  updateGeometry();
  update();
}

void QelSettingsText::setWrapping(bool wraps) {
  wraps_ = wraps;
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(wraps);
  setSizePolicy(policy);
  updateGeometry();
  update();
}

void QelSettingsText::setTrailingAlignment(bool trailing) {
  trailing_ = trailing;
  update();
}

void QelSettingsText::setLetterSpacing(double points) {
  QFont spaced = font();
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, points);
  setFont(spaced);
  updateGeometry();
}

QColor QelSettingsText::color() const { return QelSettingsFonts::primary(palette(), opacity_); }

QStringList QelSettingsText::lines(const QString& text, const QFont& font, double width, int lineLimit) {
  QStringList result;
  if (text.isEmpty()) return result;
  // Line breaks in the text end a line; the layout knows them as line separators.
  QString prepared = text;
  // One character replaces one character, so positions the layout reports are also valid in the
  // original text, which is what gets cut below.
  prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(prepared, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  const double lineWidth = std::max(1.0, width);
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(lineWidth);
    const int start = line.textStart();
    // With a limit of 2 this is tested as true only for the second line, and only if text remains
    // after it; a text that ends exactly there keeps its last line without an ellipsis.
    if (lineLimit > 0 && result.size() == lineLimit - 1 && start + line.textLength() < text.size()) {
      // The last line allowed takes the rest of the text, cut to fit.
      const QString rest = text.mid(start).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
      result.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, lineWidth));
      break;
    }
    result.append(text.mid(start, line.textLength()).trimmed());
  }
  layout.endLayout();
  return result;
}

QSize QelSettingsText::sizeHint() const {
  const QFontMetricsF metrics(font());
  double width = 0;
  int count = 0;
  for (const QString& part : text_.split(QLatin1Char('\n'))) {
    width = std::max(width, metrics.horizontalAdvance(part));
    ++count;
  }
  // For three lines of text and a limit of 2, the hint is two lines high but still as wide as the
  // widest of all three.
  if (lineLimit_ > 0) count = std::min(count, lineLimit_);
  if (!wraps_) count = 1;
  return QSize(int(std::ceil(width)) + 1, int(std::ceil(count * metrics.lineSpacing())));
}

QSize QelSettingsText::minimumSizeHint() const {
  // An unwrapped text may shrink to no width at all, since painting cuts it to whatever is there.
  if (!wraps_) return QSize(0, sizeHint().height());
  const QFontMetricsF metrics(font());
  return QSize(int(std::ceil(metrics.averageCharWidth() * 4)), int(std::ceil(metrics.lineSpacing())));
}

int QelSettingsText::heightForWidth(int width) const {
  const int count = int(lines(text_, font(), width, lineLimit_).size());
  // Empty text yields no lines, yet one line of height is kept so that the layout does not
  // collapse.
  return int(std::ceil(std::max(1, count) * QFontMetricsF(font()).lineSpacing()));
}

void QelSettingsText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font());
  painter.setPen(color());
  const QFontMetricsF metrics(font());
  const double width = rect().width();
  const QStringList shown =
      wraps_ ? lines(text_, font(), width, lineLimit_)
             : QStringList{metrics.elidedText(QString(text_).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                               Qt::ElideRight, width)};
  double y = 0;
  const Qt::Alignment alignment = (trailing_ ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
  for (const QString& line : shown) {
    painter.drawText(QRectF(0, y, width, metrics.lineSpacing()), int(alignment), line);
    y += metrics.lineSpacing();
  }
}

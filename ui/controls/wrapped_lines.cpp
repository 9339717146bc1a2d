#include "ui/controls/wrapped_lines.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>

QStringList QelWrappedLines::lay(const QString& text, const QFont& font, double width, int most) {
  QStringList lines;
  if (text.isEmpty() || most <= 0 || width <= 0) return lines;
  // A summary is one run of text: its line breaks read as spaces.
  QString run = text;
  for (QChar& c : run)
    if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
  const QFontMetricsF metrics(font);
  QTextLayout layout(run, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (lines.size() < most) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const int start = line.textStart();
    const bool more = start + line.textLength() < run.size();
    if (lines.size() == most - 1 && more) {
      lines << metrics.elidedText(run.mid(start).trimmed(), Qt::ElideRight, width);
      break;
    }
    // A grapheme wider than the whole line is the one case wrapping cannot fit.
    lines << metrics.elidedText(run.mid(start, line.textLength()).trimmed(), Qt::ElideRight, width);
  }
  layout.endLayout();
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

void QelWrappedLines::paint(QPainter& painter, const QString& text, const QFont& font, const QRectF& box, int most) {
  const QFontMetricsF metrics(font);
  painter.save();
  painter.setFont(font);
  double y = box.top();
  for (const QString& line : lay(text, font, box.width(), most)) {
    painter.drawText(QRectF(box.left(), y, box.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
    y += metrics.height();
  }
  painter.restore();
}

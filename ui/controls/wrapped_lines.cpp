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
  // The length of the first line of `rest` laid out in `mode`.
  const auto firstLine = [&](const QString& rest, QTextOption::WrapMode mode) {
    QTextLayout layout(rest, font);
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    int length = 0;
    if (line.isValid()) {
      line.setLineWidth(width);
      length = line.textLength();
    }
    layout.endLayout();
    return length;
  };
  int start = 0;
  while (lines.size() < most && start < run.size()) {
    const QString rest = run.mid(start);
    int length = firstLine(rest, QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (length < 1) break;
    // A word too long for a whole line (a token of a raw message) is broken wherever it is put:
    // it begins on this line, rather than leaving the line to the few words before it.
    if (length < rest.size()) {
      const qsizetype space = rest.indexOf(u' ', length);
      const QString next = rest.mid(length, space < 0 ? -1 : space - length).trimmed();
      if (metrics.horizontalAdvance(next) > width) length = firstLine(rest, QTextOption::WrapAnywhere);
    }
    const bool more = start + length < run.size();
    if (lines.size() == most - 1 && more) {
      lines << metrics.elidedText(rest.trimmed(), Qt::ElideRight, width);
      break;
    }
    // A grapheme wider than the whole line is the one case wrapping cannot fit.
    lines << metrics.elidedText(rest.left(length).trimmed(), Qt::ElideRight, width);
    start += length;
  }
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

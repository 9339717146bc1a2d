// A row's summary in a few lines: wrapped by word, anywhere inside a word wider than the line (which
// begins on the line it follows, not on a line of its own), and the last line elided, never a line
// wider than the row.

#include <gtest/gtest.h>

#include <QtGui/QFontMetricsF>
#include <QtWidgets/QApplication>

#include <algorithm>

#include "tests/support/app_fixtures.h"
#include "ui/controls/wrapped_lines.h"

namespace {

TEST(WrappedLines, FitTheWidthAndElideTheLastWhenMoreWouldFollow) {
  qelEnsureWidgetsTestApplication();
  const QFont font = QApplication::font();
  const QFontMetricsF metrics(font);
  const double width = metrics.averageCharWidth() * 20;
  const QChar ellipsis(0x2026);
  struct Case {
    const char* name;
    QString text;
    int most;
    int lines;
    bool elided;
    double width = 0;  // else twenty characters
    const char* firstBegins = "";
  };
  const double twoWords = 1.5 * std::max(metrics.horizontalAdvance(QStringLiteral("AAAA")),
                                         metrics.horizontalAdvance(QStringLiteral("BBBB")));
  const Case cases[] = {
      {"short", QStringLiteral("ENG1 EGT 640"), 2, 1, false},
      {"words on two lines", QStringLiteral("AAAA BBBB"), 2, 2, false, twoWords},
      {"words past the last line", QStringLiteral("AAAA BBBB AAAA"), 2, 2, true, twoWords},
      {"one long token", QString(300, u'X'), 2, 2, true},
      {"a token after a word", QStringLiteral("POS ") + QString(300, u'7'), 3, 3, true, 0, "POS 7777777"},
      {"a token after a label", QStringLiteral("H1 \u00B7 ") + QString(300, u'Z'), 2, 2, true, 0, "H1 \u00B7 ZZZZZZ"},
      {"line breaks read as spaces", QStringLiteral("ONE\nTWO\r\nTHREE"), 2, 1, false},
      {"empty", QString(), 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double at = c.width > 0 ? c.width : width;
    const QStringList lines = QelWrappedLines::lay(c.text, font, at, c.most);
    ASSERT_EQ(lines.size(), c.lines) << lines.join(QStringLiteral(" | ")).toStdString();
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), at) << line.toStdString();
    if (!lines.isEmpty()) {
      EXPECT_EQ(lines.back().endsWith(ellipsis), c.elided) << lines.back().toStdString();
      EXPECT_TRUE(lines.front().startsWith(QString::fromUtf8(c.firstBegins))) << lines.front().toStdString();
    }
  }
}

}  // namespace

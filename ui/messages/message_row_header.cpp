/*
 * Turns a message into finished header texts and draws them. make() settles the strings and flags
 * once; height(), kindTagRect() and paint() then work from those fields, the fonts and the
 * constants below, so a header can be drawn with no widget behind it. The button wraps one such
 * header, replaced whole by setHeader(), and adds clicks, a tooltip and a menu. paint() and the
 * button's pointer tests both take the tag's place from kindTagRect(), so what is drawn and what
 * reacts stay the same area.
 */
#include "ui/messages/message_row_header.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <cmath>

#include "ui/controls/wrapped_lines.h"
#include "ui/messages/message_row_texts.h"
#include "ui/messages/message_symbols.h"
#include "ui/theme/theme.h"

namespace message_row_header_detail {

// Arrow width and gap put the title and the summary 22 pixels from the left edge; kindTagRect()
// and paint() both add them up.
constexpr int kArrowWidth = 14;
constexpr int kGap = 8;
constexpr int kTitleGap = 6;
constexpr int kTagPaddingX = 6;
constexpr int kTagPaddingY = 1;
constexpr int kMatchedSide = 12;
constexpr int kChevronSide = 10;
constexpr int kVerticalPadding = 2;

QColor secondary(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

QColor tertiary(const QPalette& palette) {
  QColor color = palette.color(QPalette::PlaceholderText);
  // Scales the alpha the theme gives instead of replacing it: 0.5 becomes 0.3.
  color.setAlphaF(color.alphaF() * 0.6);
  return color;
}

// The line is as tall as the taller of the title and the tag's capsule, so neither is cut. A title
// of 16 and a tag of 13 plus 2 padding give 16.
int titleLineHeight() {
  return std::max(QFontMetrics(QelMessageRowHeader::titleFont()).height(),
                  QFontMetrics(QelMessageRowHeader::kindTagFont()).height() + 2 * kTagPaddingY);
}

}  // namespace message_row_header_detail

QelMessageRowHeader QelMessageRowHeader::make(const QelDatalinkMessage& m, QelDatalinkCategory category, QelDate now,
                                              const Options& options) {
  QelMessageRowHeader header;
  header.symbol = std::string(QelMessageRowTexts::directionSymbol(m.isDownlink));
  header.quietDirection = QelMessageRowTexts::isQuietDirection(m.isDownlink, category);
  header.directionLabel = QString::fromStdString(std::string(QelMessageRowTexts::directionLabel(m.isDownlink)));
  // An empty title also tells the layout, the drawing and the accessible name to leave the title
  // and its gap out.
  if (!options.isCompact) header.title = QString::fromStdString(qelDatalinkSenderTitle(m));
  header.kindTag = QString::fromStdString(qelDatalinkKindTag(m));
  header.kindTagHelp = m.label ? QString::fromStdString(acarsLabelName(*m.label)) : header.kindTag;
  header.matched = options.hasTrack && !options.isCompact;
  // The button reads the summary out as its accessible description, so the placeholder keeps
  // hidden free text out of there too.
  header.summary = QelMessageRowTexts::hidesText(category, options.showFreeText, options.revealsText)
                       ? QStringLiteral("Free text")
                       : QString::fromStdString(qelDatalinkSummaryText(m));
  header.time = QString::fromStdString(QelMessageRowTexts::timeText(m.received, now, options.showsClockTime));
  header.expanded = options.isExpanded;
  return header;
}

QFont QelMessageRowHeader::titleFont() { return QelTheme::textStyle(13, QFont::DemiBold); }
QFont QelMessageRowHeader::kindTagFont() { return QelTheme::textStyle(10, QFont::Bold); }
QFont QelMessageRowHeader::summaryFont() { return QelTheme::textStyle(12, QFont::Normal); }
QFont QelMessageRowHeader::timeFont() { return QelTheme::textStyle(12, QFont::DemiBold); }

int QelMessageRowHeader::height() const {
  using namespace message_row_header_detail;
  // The summary's real length is not measured, so a short one leaves blank space and closed
  // headers share one height. With a title line of 16 and summary lines of 15, closed is 4 + 16 +
  // 2 + 30 = 52 and open is 67. The line counts must match those in paint().
  const int lines = expanded ? 3 : 2;
  return 2 * kVerticalPadding + titleLineHeight() + 2 + lines * QFontMetrics(summaryFont()).height();
}

QRect QelMessageRowHeader::kindTagRect(const QRect& rect) const {
  using namespace message_row_header_detail;
  const QFontMetrics titleMetrics(titleFont());
  const QFontMetrics tagMetrics(kindTagFont());
  const int tagWidth = tagMetrics.horizontalAdvance(kindTag) + 2 * kTagPaddingX;
  const int tagHeight = tagMetrics.height() + 2 * kTagPaddingY;
  // The chevron sits under the time, so the column is never narrower than the chevron, even for a
  // short or empty time.
  const int timeWidth = std::max(QFontMetrics(timeFont()).horizontalAdvance(time), kChevronSide);
  const int left = rect.left() + kArrowWidth + kGap;
  const int right = rect.right() - timeWidth - std::max(4, kGap);
  // The tag and the matched mark keep their full width and the title gives way. For a rectangle
  // 300 wide from x 0 and a time of 30, left is 22 and right is 299 - 30 - 8 = 261, so 239 are
  // available. A tag of 40 and a mark of 18 leave the title 239 - 40 - 18 - 6 = 175, and the tag
  // starts at 22 + 175 + 6 = 203.
  const int available = std::max(0, right - left);
  const int matchedWidth = matched ? kTitleGap + kMatchedSide : 0;
  int titleWidth = 0;
  if (!title.isEmpty())
    // A pixel to spare, so that a title that fits is never elided by rounding.
    titleWidth = std::min(titleMetrics.horizontalAdvance(title) + 2, std::max(0, available - tagWidth - matchedWidth - kTitleGap));
  const int x = left + titleWidth + (title.isEmpty() ? 0 : kTitleGap);
  const int y = rect.top() + kVerticalPadding + (titleLineHeight() - tagHeight) / 2;
  return QRect(x, y, tagWidth, tagHeight);
}

void QelMessageRowHeader::paint(QPainter& painter, const QRect& rect, const QPalette& palette) const {
  using namespace message_row_header_detail;
  // Paired with the last restore(), so the caller can go on using its painter with its own font,
  // pen and hints.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const int lineHeight = titleLineHeight();
  const int top = rect.top() + kVerticalPadding;

  // The arrow, on the first baseline.
  const QColor arrowColor = quietDirection ? QelTheme::neutralTint.resolved(palette) : QelTheme::aircraftTint.resolved(palette);
  QelMessageSymbols::paint(painter, symbol, QRectF(rect.left(), top + (lineHeight - 12) / 2.0, kArrowWidth, 12),
                           arrowColor, 1.6);

  // The time and the chevron on the right.
  const QFontMetrics timeMetrics(timeFont());
  // Must be worked out as in kindTagRect(), or the title line could run into the time.
  const int timeWidth = std::max(timeMetrics.horizontalAdvance(time), kChevronSide);
  // QRect::right() is the last pixel inside, hence the 1: a right of 299 and a width of 30 give a
  // box from 270 to 299.
  const QRect timeBox(rect.right() - timeWidth + 1, top, timeWidth, lineHeight);
  painter.setFont(timeFont());
  painter.setPen(palette.color(QPalette::WindowText));
  painter.drawText(timeBox, Qt::AlignRight | Qt::AlignVCenter, time);
  const QRectF chevron(rect.right() - kChevronSide + 1, top + lineHeight + 2, kChevronSide, kChevronSide);
  painter.save();
  // Turning about the chevron's own centre keeps it in its box when it points down.
  painter.translate(chevron.center());
  if (expanded) painter.rotate(90);
  QelMessageSymbols::paint(painter, "chevron.right", QRectF(-kChevronSide / 2.0, -kChevronSide / 2.0, kChevronSide, kChevronSide),
                           tertiary(palette), 1.6);
  painter.restore();

  // The title line: title, kind tag, matched mark.
  const QRect tag = kindTagRect(rect);
  const int left = rect.left() + kArrowWidth + kGap;
  if (!title.isEmpty()) {
    painter.setFont(titleFont());
    painter.setPen(palette.color(QPalette::WindowText));
    // Recovers the title's width from the tag's position instead of measuring again: a tag at 203
    // gives 203 - 6 - 22 = 175. A longer title is elided to that.
    const int titleWidth = std::max(0, tag.left() - kTitleGap - left);
    painter.drawText(QRect(left, top, titleWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont()).elidedText(title, Qt::ElideRight, titleWidth));
  }
  QColor fill = palette.color(QPalette::WindowText);
  // A faint wash of the text colour, so the capsule stands out on light and dark palettes alike.
  fill.setAlphaF(0.08);
  QPainterPath capsule;
  // A radius of half the height makes the ends full half circles.
  capsule.addRoundedRect(QRectF(tag), tag.height() / 2.0, tag.height() / 2.0);
  painter.fillPath(capsule, fill);
  painter.setFont(kindTagFont());
  painter.setPen(secondary(palette));
  painter.drawText(tag, Qt::AlignCenter, kindTag);
  if (matched)
    QelMessageSymbols::paint(painter, "airplane",
                             QRectF(tag.right() + 1 + kTitleGap, top + (lineHeight - kMatchedSide) / 2.0, kMatchedSide, kMatchedSide),
                             QelTheme::aircraftTint.resolved(palette), 1.3);

  // The summary under it.
  const int right = rect.right() - timeWidth - std::max(4, kGap);
  painter.setPen(secondary(palette));
  // The box is given the whole header's height although it starts below the title, so the limit of
  // two or three lines is what bounds the text.
  QelWrappedLines::paint(painter, summary, summaryFont(),
                         QRectF(left, top + lineHeight + 2, std::max(0, right - left), rect.height()), expanded ? 3 : 2);
  painter.restore();
}

QString QelMessageRowHeader::accessibleName() const {
  // Without a title the tag follows the direction directly, so no empty item is read between two
  // commas.
  QString name = directionLabel + QStringLiteral(", ") + (title.isEmpty() ? kindTag : title + QStringLiteral(", ") + kindTag);
  if (matched) {
    const std::string_view label = QelMessageRowTexts::kMatchedLabel;
    name += QStringLiteral(", ") + QString::fromUtf8(label.data(), qsizetype(label.size()));
  }
  return name;
}

QelMessageRowHeaderButton::QelMessageRowHeaderButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  // Vertically fixed, so a layout gives the button exactly the height sizeHint() reports.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QelMessageRowHeaderButton::setHeader(QelMessageRowHeader header) {
  header_ = std::move(header);
  setAccessibleName(header_.accessibleName());
  setAccessibleDescription(header_.summary);
  // Opening or closing changes the header's height by one summary line, so the layout has to ask
  // for the size again.
  updateGeometry();
  update();
}

QSize QelMessageRowHeaderButton::sizeHint() const { return QSize(320, header_.height()); }

void QelMessageRowHeaderButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  header_.paint(painter, rect(), palette());
}

bool QelMessageRowHeaderButton::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (header_.kindTagRect(rect()).contains(help->pos())) {
      // Outside text: escaped, so a tooltip never reads it as markup.
      QToolTip::showText(help->globalPos(), header_.kindTagHelp.toHtmlEscaped(), this);
    } else {
      QToolTip::hideText();
      // Off the tag the event is handled but ignored, which lets Qt offer it to the parent widget.
      event->ignore();
    }
    return true;
  }
  return QAbstractButton::event(event);
}

void QelMessageRowHeaderButton::contextMenuEvent(QContextMenuEvent* event) {
  if (!menuFiller_ || !header_.kindTagRect(rect()).contains(event->pos())) return;
  QMenu menu(this);
  // The menu lives on the stack and exec() blocks until it closes, so it outlasts the choice. A
  // filler that adds nothing shows no menu.
  menuFiller_(menu);
  if (!menu.isEmpty()) menu.exec(event->globalPos());
}

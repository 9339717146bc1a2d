/*
 * Paints the traffic list's entries and tells the list how tall they are. The list asks for a size
 * first and then for painting; both look up the model's entry and branch on whether it is a
 * heading. A track's row is laid out from the outside in: the badge at the left and the distance
 * and age column at the right take their full width, and the title and detail lines share what
 * remains between them. Measuring and drawing use the same font members, set up in the
 * constructor, so a font changed later would make the cached row height stale.
 */
#include "ui/traffic/traffic_row_delegate.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPalette>
#include <algorithm>
#include <cmath>

#include "texts/track_names.h"
#include "ui/controls/kind_badge.h"
#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"
#include "ui/traffic/traffic_model.h"
#include "ui/traffic/traffic_row.h"

namespace traffic_row_delegate_detail {

constexpr double kColumnSpacing = 12;
constexpr double kTitleSpacing = 6;
constexpr double kLineSpacing = 2;
// Kept free between the leading texts and the distance column.
constexpr double kMinimumGap = 8;
constexpr double kMarkerSize = 10;
constexpr double kTagPaddingHorizontal = 6;
constexpr double kTagPaddingVertical = 1;
// An owner narrower than this is left out rather than shown as a few dots.
constexpr double kMinimumOwnerWidth = 28;
constexpr double kHeadingHeight = 28;

// Scales the palette's own alpha instead of replacing it, so a text colour that is already
// translucent keeps its proportion: 0.8 at an opacity of 0.55 gives 0.44.
QColor ink(const QPalette& palette, double opacity) {
  QColor color = palette.color(QPalette::WindowText);
  color.setAlphaF(float(color.alphaF() * opacity));
  return color;
}
QColor primary(const QPalette& palette) { return ink(palette, 1.0); }
QColor secondary(const QPalette& palette) { return ink(palette, 0.55); }
QColor tertiary(const QPalette& palette) { return ink(palette, 0.38); }

double width(const QFont& font, const QString& text) {
  return QFontMetricsF(font).horizontalAdvance(text);
}
double height(const QFont& font) { return QFontMetricsF(font).height(); }

// Draws `text` from `x` on the line centred at `centreY`, elided to `room`; returns its width.
double drawLeft(QPainter& painter, const QFont& font, const QColor& color, const QString& text,
                double x, double centreY, double room) {
  // Returning 0 lets callers add the result to their position without testing for room first.
  if (room <= 0 || text.isEmpty()) return 0;
  const QFontMetricsF metrics(font);
  const QString shown = metrics.horizontalAdvance(text) <= room
                            ? text
                            : metrics.elidedText(text, Qt::ElideRight, room);
  const double lineHeight = metrics.height();
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QRectF(x, centreY - lineHeight / 2, room, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  // The caller advances by this, so it is the width of the text as shown, capped because an
  // ellipsis can be wider than a very small room.
  return std::min(room, metrics.horizontalAdvance(shown));
}

// Does not elide: `width` has to hold the text, which paintRow() ensures by passing the wider of
// the column's two texts.
void drawRight(QPainter& painter, const QFont& font, const QColor& color, const QString& text,
               double right, double centreY, double width) {
  const double lineHeight = height(font);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QRectF(right - width, centreY - lineHeight / 2, width, lineHeight),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

}  // namespace traffic_row_delegate_detail

namespace trdd = traffic_row_delegate_detail;

QelTrafficRowDelegate::QelTrafficRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent),
      name_(QelTheme::headlineFont()),
      detail_(QelTheme::subheadlineDigitsFont()),
      detailBold_(QelTheme::textStyle(11, QFont::Bold)),
      caption_(QelTheme::textStyle(10, QFont::Normal)),
      tag_(QelTheme::textStyle(10, QFont::Bold)),
      distance_(QelTheme::calloutDigitsFont()),
      age_(QelTheme::textStyle(10, QFont::Medium)),
      heading_(QelTheme::captionFont()) {
  // The capitals come from the font, so the title string stays as given and the metrics used for
  // eliding measure the capitals.
  heading_.setCapitalization(QFont::AllUppercase);
  heading_.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
}

int QelTrafficRowDelegate::rowHeight() const {
  // Zero means not yet worked out. The result is at least 50, so a computed height is never
  // mistaken for that.
  if (rowHeight_ > 0) return rowHeight_;
  const double leading = trdd::height(name_) + trdd::kLineSpacing + trdd::height(detail_);
  const double trailing = trdd::height(distance_) + trdd::kLineSpacing + trdd::height(age_);
  // The tallest of badge, leading and trailing column decides. If both columns are lower than the
  // badge's 34, the row is 34 + 2 * (2 + 6) = 50 high.
  const double content = std::max({QelTrafficRow::kBadgeSize, leading, trailing});
  rowHeight_ = int(std::ceil(content + 2 * (kPaddingVertical + kInsetVertical)));
  return rowHeight_;
}

int QelTrafficRowDelegate::headingHeight() const { return int(trdd::kHeadingHeight); }

QSize QelTrafficRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  // Asked for every row at each relayout: straight from the entry, not through a QVariant.
  const auto* model = qobject_cast<const QelTrafficModel*>(index.model());
  // An index from another model, such as a proxy, is answered through its role instead of the
  // direct lookup.
  const bool heading = model ? model->entry(index).heading.has_value()
                             : index.data(QelTrafficModel::IsHeadingRole).toBool();
  // The list may ask before the option has a width; 360 stands in until then.
  return QSize(option.rect.width() > 0 ? option.rect.width() : 360,
               heading ? headingHeight() : rowHeight());
}

void QelTrafficRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const auto* model = qobject_cast<const QelTrafficModel*>(index.model());
  // Unlike sizeHint(), painting has no fallback: an index that does not belong directly to a
  // QelTrafficModel is left blank.
  if (!model) return;
  const QelTrafficModel::Entry& entry = model->entry(index);
  if (entry.heading) {
    paintHeading(*painter, option.rect, *entry.heading, option.palette);
    return;
  }
  // Relies on an entry without a heading having a row; the optional is not tested here.
  paintRow(*painter, option.rect, *entry.row, option.palette);
  // The row the keyboard is on, while the list has the focus: a thin amber outline.
  if (option.state & QStyle::State_HasFocus) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor ring = QelTheme::aircraftTint.resolved(option.palette);
    ring.setAlphaF(0.7f);
    painter->setPen(QPen(ring, 1.5));
    painter->setBrush(Qt::NoBrush);
    const double out = kSelectionOutset;
    // Has the same outline as the selection fill in paintRow(). With insets of 16 and 6 and an
    // outset of 4 it runs 12 from the item's sides and 2 from its top and bottom, so the half of
    // the 1.5 wide pen that lies outside still falls within the item.
    painter->drawRoundedRect(
        QRectF(option.rect)
            .adjusted(kInsetHorizontal, kInsetVertical, -kInsetHorizontal, -kInsetVertical)
            .adjusted(-out, -out, out, out),
        kSelectionRadius, kSelectionRadius);
    painter->restore();
  }
}

// Headed like the other panels' sections: small, semibold, upper case, spaced out, at 0.6 ink.
void QelTrafficRowDelegate::paintHeading(QPainter& painter, const QRectF& rect,
                                         const QString& title, const QPalette& palette) const {
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Inset plus padding, 24 in all, which lines the title up with the left edge of the badges below
  // it.
  const double x = rect.left() + kInsetHorizontal + kPaddingHorizontal;
  // The text is centred 9 above the bottom edge, so the spare height of the heading lies above it
  // and sets it apart from the previous section.
  trdd::drawLeft(painter, heading_, trdd::ink(palette, 0.6), title, x, rect.bottom() - 9,
                 rect.right() - kInsetHorizontal - x);
  painter.restore();
}

void QelTrafficRowDelegate::paintRow(QPainter& painter, const QRectF& rect,
                                     const QelTrafficRow& row, const QPalette& palette) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Stays in force until the restore() at the end, so it fades the badge, the capsule and the
  // selection fill along with the texts.
  if (row.isInactive()) painter.setOpacity(QelTrafficRow::kInactiveOpacity);

  const QRectF padded =
      rect.adjusted(kInsetHorizontal, kInsetVertical, -kInsetHorizontal, -kInsetVertical);
  // Filled before anything else is drawn, as it would otherwise tint the badge and the texts.
  if (row.isSelected) {
    QColor fill = QelTheme::aircraftTint.resolved(palette);
    fill.setAlphaF(float(kSelectionOpacity));
    QPainterPath shape;
    const double out = kSelectionOutset;
    shape.addRoundedRect(padded.adjusted(-out, -out, out, out), kSelectionRadius, kSelectionRadius);
    painter.fillPath(shape, fill);
  }
  const QRectF content =
      padded.adjusted(kPaddingHorizontal, kPaddingVertical, -kPaddingHorizontal, -kPaddingVertical);
  // Badge and both columns are centred on this line, so they stay aligned whichever of them is the
  // tallest.
  const double middle = content.center().y();

  // Kind badge.
  const double badge = QelTrafficRow::kBadgeSize;
  QelKindBadge::paint(painter, QRectF(content.left(), middle - badge / 2, badge, badge),
                      row.badge(), palette);

  // Trailing column: distance over age, right-aligned, as wide as the wider of the two.
  const QString distance = row.distanceText();
  const QString age = row.ageText();
  // Rounded up so that a fractional text width is not cut at the edge. Both texts are measured, as
  // either can be the wider.
  const double trailingWidth =
      std::ceil(std::max(trdd::width(distance_, distance), trdd::width(age_, age)));
  const double trailingHeight = trdd::height(distance_) + trdd::kLineSpacing + trdd::height(age_);
  const double trailingTop = middle - trailingHeight / 2;
  // drawRight() wants the middle of a line, hence half a text height below the column's top.
  trdd::drawRight(painter, distance_, trdd::primary(palette), distance, content.right(),
                  trailingTop + trdd::height(distance_) / 2, trailingWidth);
  const QColor ageColor =
      row.isInactive() ? trdd::secondary(palette) : QelTheme::goodTint.resolved(palette);
  trdd::drawRight(
      painter, age_, ageColor, age, content.right(),
      trailingTop + trdd::height(distance_) + trdd::kLineSpacing + trdd::height(age_) / 2,
      trailingWidth);

  // Leading column: the title line over the detail line.
  const double left = content.left() + badge + trdd::kColumnSpacing;
  // What the title and detail lines may fill. In an item 360 wide the content is 312; less the
  // badge 34, spacing 12, gap 8 and a trailing column of 50, that leaves 208. It can turn negative
  // in a very narrow item, which the steps below allow for.
  const double room = content.right() - trailingWidth - trdd::kMinimumGap - left;
  const double leadingHeight = trdd::height(name_) + trdd::kLineSpacing + trdd::height(detail_);
  const double titleMiddle = middle - leadingHeight / 2 + trdd::height(name_) / 2;
  const double detailMiddle = middle + leadingHeight / 2 - trdd::height(detail_) / 2;

  // Title line: the capsule and the marker keep their size; the name comes next, the owner takes
  // what is left.
  const QString name = QString::fromStdString(qelDisplayName(*row.track));
  const auto tag = row.shownEmergencyTag();
  const QString tagText = tag ? QString::fromStdString(*tag) : QString();
  const double tagWidth = tag ? trdd::width(tag_, tagText) + 2 * trdd::kTagPaddingHorizontal : 0;
  const bool marker = row.hasMessages();
  const auto owner = row.shownOwner();
  const QString ownerText = owner ? QString::fromStdString(*owner) : QString();
  // Width claimed ahead of the name, each item with the spacing before it: a 52 wide capsule and
  // the marker take 6 + 52 + 6 + 10 = 74, so of 208 the name may have 134.
  double fixed = 0;
  if (tag) fixed += trdd::kTitleSpacing + tagWidth;
  if (marker) fixed += trdd::kTitleSpacing + trdd::kMarkerSize;
  const double nameWidth = std::min(trdd::width(name_, name), std::max(0.0, room - fixed));
  double ownerWidth = owner ? std::min(trdd::width(caption_, ownerText),
                                       room - fixed - nameWidth - trdd::kTitleSpacing)
                            : 0;
  // Compares with the smaller of 28 and the owner's full width, so a short owner that fits whole
  // is kept. With 208 of room, 74 fixed and a name of 90, 38 remain and the owner shows; with a
  // name of 110, 18 remain and a longer owner is dropped. A negative remainder is dropped here
  // too.
  if (ownerWidth < std::min(trdd::kMinimumOwnerWidth, trdd::width(caption_, ownerText)))
    ownerWidth = 0;

  double x = left;
  // Moves on by the width really drawn, so the items after an elided name sit close to its
  // ellipsis.
  x += trdd::drawLeft(painter, name_, trdd::primary(palette), name, x, titleMiddle, nameWidth);
  // Drawn at its full measured width: the name has already given way for it.
  if (tag) {
    x += trdd::kTitleSpacing;
    const double tagHeight = trdd::height(tag_) + 2 * trdd::kTagPaddingVertical;
    const QRectF capsule(x, titleMiddle - tagHeight / 2, tagWidth, tagHeight);
    QPainterPath shape;
    shape.addRoundedRect(capsule, tagHeight / 2, tagHeight / 2);
    painter.fillPath(shape, QelTheme::badTint.resolved(palette));
    painter.setFont(tag_);
    painter.setPen(Qt::white);
    painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, tagText);
    x += tagWidth;
  }
  if (ownerWidth > 0) {
    x += trdd::kTitleSpacing;
    x += trdd::drawLeft(painter, caption_, trdd::tertiary(palette), ownerText, x, titleMiddle,
                        ownerWidth);
  }
  // Comes after the owner; its space was set aside in `fixed`, so a long owner cannot push it into
  // the distance column.
  if (marker) {
    x += trdd::kTitleSpacing;
    const double size = trdd::kMarkerSize;
    QelSymbols::paint(painter, "text.bubble", QRectF(x, titleMiddle - size / 2, size, size),
                      QelTheme::aircraftTint.resolved(palette), 1.3);
  }

  // Detail line: its pieces one after another, the last one that fits elided.
  double detailX = left;
  for (const QelTrafficRow::Piece& piece : row.detailLine()) {
    const double remaining = left + room - detailX;
    if (remaining <= 0) break;
    const QString text = QString::fromStdString(piece.text);
    using Style = QelTrafficRow::Piece::Style;
    // The font is chosen before measuring, since the bold squawk is wider than the same digits in
    // the plain font.
    const QFont& font = piece.style == Style::emergency ? detailBold_ : detail_;
    const QColor color = piece.style == Style::emergency ? QelTheme::badTint.resolved(palette)
                         : piece.style == Style::source  ? trdd::tertiary(palette)
                                                         : trdd::secondary(palette);
    detailX += trdd::drawLeft(painter, font, color, text, detailX, detailMiddle, remaining);
    // Measures the full text and not the elided one, as that tells whether something was cut off.
    if (trdd::width(font, text) > remaining) break;  // elided: nothing may follow the ellipsis
  }
  painter.restore();
}

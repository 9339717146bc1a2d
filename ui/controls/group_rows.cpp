/*
 * Implements two kinds of settings row, a button that paints its symbol and title itself and a
 * pair of texts that share one width. The button measures and paints with the same font-based icon
 * side, gap and insets, so its size hint matches what it draws. The value row has no layout:
 * widths decides how the space is split, and both heightForWidth and resizeEvent go through it, so
 * the height reported to the parent's layout fits the texts as they are placed.
 */
#include "ui/controls/group_rows.h"

#include <QtGui/QPainter>

#include <cmath>

#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"

namespace group_rows_detail {

constexpr double kIconGap = 7;

// The symbol grows with the text: a font 20 high gives a side of 18.
double iconSide(const QFont& font) { return QFontMetricsF(font).height() * 0.9; }

}  // namespace group_rows_detail

QelGroupActionRow::QelGroupActionRow(const QString& title, std::string systemImage,
                                     std::optional<QelButtonRole> role, std::function<void()> action,
                                     QWidget* parent)
    : QelRowButton(parent), systemImage_(std::move(systemImage)), role_(role), action_(std::move(action)) {
  setText(title);
  setAccessibleName(title);
  setFont(QelSettingsFonts::body(QFont::DemiBold));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Calling an empty std::function throws, so a row without an action ignores the click.
    if (action_) action_();
  });
}

QColor QelGroupActionRow::inkColor() const {
  // A row with no role compares unequal to destructive, so it takes the same tint as a cancel row.
  return role_ == QelButtonRole::destructive ? QelTheme::badTint.resolved(palette())
                                             : QelTheme::aircraftTint.resolved(palette());
}

QSize QelGroupActionRow::sizeHint() const {
  const QFontMetricsF metrics(font());
  // With a font 20 high and a title 100 wide this is 28 + 18 + 7 + 100 = 153, by 42 high. Rounding
  // up keeps a fractional text width from eliding the title at the preferred size.
  const double width = 2 * horizontalInset + group_rows_detail::iconSide(font()) + group_rows_detail::kIconGap +
                       metrics.horizontalAdvance(text());
  return QSize(int(std::ceil(width)), int(std::ceil(2 * verticalInset + metrics.height())));
}

QSize QelGroupActionRow::minimumSizeHint() const {
  // Only the symbol and the side insets are guaranteed; the title is elided as the row narrows
  // towards this width.
  return QSize(int(2 * horizontalInset + group_rows_detail::iconSide(font())), sizeHint().height());
}

void QelGroupActionRow::paintEvent(QPaintEvent* event) {
  // The base class paints first, so the symbol and title lie on top of whatever it draws.
  QelRowButton::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink = inkColor();
  const QFontMetricsF metrics(font());
  const double side = group_rows_detail::iconSide(font());
  const double centreY = height() / 2.0;
  QelSymbols::paint(painter, systemImage_, QRectF(horizontalInset, centreY - side / 2, side, side), ink, 1.3);
  const double x = horizontalInset + side + group_rows_detail::kIconGap;
  // In a row 200 wide with a symbol side of 18, the text starts at 39 and has 147 left before the
  // right inset. A very narrow row gives 0, not a negative width.
  const double available = std::max(0.0, width() - horizontalInset - x);
  painter.setFont(font());
  painter.setPen(ink);
  painter.drawText(QRectF(x, 0, available, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   metrics.elidedText(text(), Qt::ElideRight, available));
}

QelGroupValueRow::QelGroupValueRow(const QString& title, const QString& value, QWidget* parent)
    : QWidget(parent),
      title_(new QelSettingsText(title, QelSettingsFonts::body(), QelSettingsText::Tone::primary, this)),
      value_(new QelSettingsText(value, QelSettingsFonts::body(), QelSettingsText::Tone::secondary, this)) {
  title_->setObjectName(QStringLiteral("titleText"));
  value_->setTrailingAlignment(true);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Read as one element: the title, then its value.
  setAccessibleName(title);
  setAccessibleDescription(value);
}

// The two widths together never exceed what the insets and gap leave. A row 320 wide leaves 260: a
// title of 80 and a value of 150 both fit as they are. With a value of 300 the title keeps 80 and
// the value wraps at 180. A title of 200 beside a value of 100 gets 160, and beside a value of 300
// it gets half, 130, as does the value.
std::pair<int, int> QelGroupValueRow::widths(int width) const {
  const int available = std::max(0, width - 2 * horizontalInset - gap);
  const int titleWanted = title_->sizeHint().width();
  const int valueWanted = value_->sizeHint().width();
  if (titleWanted + valueWanted <= available) return {titleWanted, valueWanted};
  // Too long for one line: the value wraps first; a title only gives way beyond half the row.
  const int title = std::min(titleWanted, std::max(available / 2, available - valueWanted));
  return {title, std::min(valueWanted, available - title)};
}

QSize QelGroupValueRow::sizeHint() const {
  const QSize title = title_->sizeHint();
  const QSize value = value_->sizeHint();
  // At exactly this width the space left equals both texts' preferred widths, so widths takes its
  // first branch and neither text is narrowed.
  return QSize(2 * horizontalInset + gap + title.width() + value.width(),
               2 * verticalInset + std::max(title.height(), value.height()));
}

QSize QelGroupValueRow::minimumSizeHint() const {
  // Only the title's height counts here; the height of a wrapped value comes from heightForWidth.
  return QSize(2 * horizontalInset + gap + title_->minimumSizeHint().width() + value_->minimumSizeHint().width(),
               2 * verticalInset + title_->minimumSizeHint().height());
}

int QelGroupValueRow::heightForWidth(int width) const {
  const auto [title, value] = widths(width);
  // The taller text sets the height, measured at the same widths resizeEvent uses; splitting the
  // row differently in either place would cut off wrapped lines.
  return 2 * verticalInset + std::max(title_->heightForWidth(title), value_->heightForWidth(value));
}

void QelGroupValueRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const auto [title, value] = widths(width());
  // Both texts hang from the same top in the same font, so their first baselines line up; the
  // value keeps to the trailing edge.
  title_->setGeometry(horizontalInset, verticalInset, title, title_->heightForWidth(title));
  // With a row of 320 and a value of 180 the value starts at 126. A title of 80 ends at 94, which
  // leaves exactly the gap of 32; shorter texts leave more.
  value_->setGeometry(width() - horizontalInset - value, verticalInset, value, value_->heightForWidth(value));
}

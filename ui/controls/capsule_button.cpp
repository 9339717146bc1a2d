/*
 * Measures, paints and hit-tests a pill button whose colours depend on its prominence. sizeHint()
 * adds up the title, the optional symbol and the padding, and paintEvent() lays out the same parts
 * as one centred group. Both ask QelSymbols::has() about the symbol, so an unknown or missing name
 * takes no room. Painting and hit-testing share one capsule outline, which keeps the clickable
 * area equal to the visible one.
 */
#include "ui/controls/capsule_button.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "ui/controls/focus_ring.h"
#include "ui/controls/glass_surface.h"
#include "ui/controls/pressable_style.h"
#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"

namespace capsule_button_detail {

QFont labelFont() {
  QFont font = QelTheme::subheadlineDigitsFont();
  font.setWeight(QFont::DemiBold);
  return font;
}

constexpr double kIconGap = 5;

}  // namespace capsule_button_detail

// The feedback gets a pressed opacity of 1.0, leaving it just the scale; the fade comes from
// QelCapsuleButtonStyle::opacity() at paint time, because it also depends on the enabled flag.
QelCapsuleButton::QelCapsuleButton(const QString& title, std::string systemImage,
                                   QelCapsuleButtonStyle::Prominence prominence, QWidget* parent)
    : QAbstractButton(parent),
      systemImage_(std::move(systemImage)),
      prominence_(prominence),
      feedback_(new QelPressFeedback(this, QelCapsuleButtonStyle::pressedScale, 1.0)) {
  setText(title);
  setAccessibleName(title);
  setFont(capsule_button_detail::labelFont());
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The ring follows the capsule.
  setProperty(QelFocusRing::kRadiusProperty, 1e6);
}

// With a title 30 wide, a line height of 15 and a symbol, the width is 30 + 15 + 5 + 2 × 14 = 78
// and the height max(24, 15 + 8) = 24. Rounding up keeps fractional text widths from being cut.
QSize QelCapsuleButton::sizeHint() const {
  const QFontMetricsF metrics(font());
  double width = metrics.horizontalAdvance(text());
  if (QelSymbols::has(systemImage_)) width += metrics.height() + capsule_button_detail::kIconGap;
  const double height = std::max(QelCapsuleButtonStyle::minimumHeight, metrics.height() + 8);
  return QSize(int(std::ceil(width + 2 * QelCapsuleButtonStyle::horizontalPadding)), int(std::ceil(height)));
}

QColor QelCapsuleButton::foreground(QelCapsuleButtonStyle::Prominence prominence, const QPalette& palette) {
  return prominence == QelCapsuleButtonStyle::Prominence::primary ? QelTheme::onAccent()
                                                                  : palette.color(QPalette::WindowText);
}

QColor QelCapsuleButton::fill(QelCapsuleButtonStyle::Prominence prominence, const QPalette& palette) {
  if (prominence == QelCapsuleButtonStyle::Prominence::primary)
    return QelTheme::aircraftTint.resolved(palette);
  // The secondary fill is the palette's text colour made faint, so it darkens a light window and
  // lightens a dark one.
  QColor color = palette.color(QPalette::WindowText);
  color.setAlphaF(QelCapsuleButtonStyle::secondaryFillOpacity);
  return color;
}

// The corners of the widget's rectangle outside the capsule do not take clicks.
bool QelCapsuleButton::hitButton(const QPoint& pos) const {
  return QelGlassSurface::outline(QRectF(rect()), QelGlassSurface::Shape::capsule, 0).contains(pos);
}

void QelCapsuleButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  // The press spring scales; the opacity follows the style's rule for the enabled flag.
  feedback_->apply(painter, box, QelCapsuleButtonStyle::opacity(isEnabled(), isDown()));
  painter.fillPath(QelGlassSurface::outline(box, QelGlassSurface::Shape::capsule, 0),
                   fill(prominence_, palette()));
  const QColor ink = foreground(prominence_, palette());
  const QFontMetricsF metrics(font());
  const bool hasIcon = QelSymbols::has(systemImage_);
  // Slightly smaller than the full line height that sizeHint() reserves; centring the group splits
  // the slack between both sides.
  const double iconSide = metrics.height() * 0.8;
  const double contentWidth =
      metrics.horizontalAdvance(text()) + (hasIcon ? iconSide + capsule_button_detail::kIconGap : 0);
  double x = box.center().x() - contentWidth / 2;
  if (hasIcon) {
    QelSymbols::paint(painter, systemImage_, QRectF(x, box.center().y() - iconSide / 2, iconSide, iconSide),
                      ink, 1.4);
    x += iconSide + capsule_button_detail::kIconGap;
  }
  painter.setPen(ink);
  painter.setFont(font());
  // Left-aligned because x already holds the centred start of the title, past the symbol if there
  // is one.
  painter.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
}

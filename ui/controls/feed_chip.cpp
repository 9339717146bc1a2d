/*
 * Paints a capsule with a dot and a name, all coloured by static functions of the status and the
 * palette at paint time. The size depends on the name and the font, which are set in the
 * constructor, so a new status needs a repaint but no new layout. sizeHint() and paintEvent() use
 * the same insets and must be changed together.
 */
#include "ui/controls/feed_chip.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

#include "ui/controls/settings_fonts.h"
#include "ui/theme/theme.h"

QelFeedChip::QelFeedChip(const QString& name, QColor color, QelSourceStatus status, QWidget* parent)
    : QWidget(parent), name_(name), color_(color), status_(std::move(status)) {
  // The static font() hides QWidget::font(), so this copies the chip's caption font into the
  // widget. It must come before sizeHint(), which measures with the widget's font.
  setFont(font());
  setAccessibleName(name);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setMinimumSize(sizeHint());
}

void QelFeedChip::setStatus(QelSourceStatus status) {
  // An equal status causes no repaint.
  if (status == status_) return;
  status_ = std::move(status);
  update();
}

QFont QelFeedChip::font() { return QelSettingsFonts::caption(QFont::DemiBold); }

QColor QelFeedChip::dotColor(const QelSourceStatus& status, const QPalette& palette) {
  switch (status.statusCase()) {
    case QelSourceStatus::Case::retrying:
    case QelSourceStatus::Case::unavailable: return QelTheme::badTint.resolved(palette);
    case QelSourceStatus::Case::paused:
    case QelSourceStatus::Case::connecting: return QelTheme::warningTint.resolved(palette);
    case QelSourceStatus::Case::off: return QelTheme::neutralTint.resolved(palette);
    case QelSourceStatus::Case::connected: return QelTheme::goodTint.resolved(palette);
  }
  return QelTheme::neutralTint.resolved(palette);
}

QColor QelFeedChip::textColor(const QelSourceStatus& status, const QPalette& palette) {
  return status.statusCase() == QelSourceStatus::Case::off ? QelSettingsFonts::secondary(palette)
                                                           : QelSettingsFonts::primary(palette);
}

QColor QelFeedChip::fillColor(const QelSourceStatus& status, const QColor& color, const QPalette& palette) {
  if (status.statusCase() == QelSourceStatus::Case::off) return QelSettingsFonts::primary(palette, 0.05);
  QColor fill = color;
  // Scales the colour's own alpha instead of replacing it: a tint at 0.5 is filled at 0.075.
  fill.setAlphaF(0.15 * color.alphaF());
  return fill;
}

QSize QelFeedChip::sizeHint() const {
  const QFontMetricsF metrics(QWidget::font());
  // The fixed parts add up to 2 * 9 + 6 + 5 = 29, so a name 40 wide gives 69. With a font height
  // of 14 the chip is 10 + 14 = 24 high.
  const double width = 2 * horizontalInset + dotSize + spacing + metrics.horizontalAdvance(name_);
  const double height = 2 * verticalInset + std::max(dotSize, metrics.height());
  return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void QelFeedChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The capsule is drawn at its hinted size from the top left corner, so it does not stretch if
  // the widget is made larger.
  const QRectF box(QPointF(0, 0), QSizeF(sizeHint()));
  QPainterPath capsule;
  capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
  painter.fillPath(capsule, fillColor(status_, color_, palette()));
  painter.setPen(Qt::NoPen);
  painter.setBrush(dotColor(status_, palette()));
  painter.drawEllipse(QRectF(horizontalInset, box.center().y() - dotSize / 2, dotSize, dotSize));
  painter.setPen(textColor(status_, palette()));
  painter.setFont(QWidget::font());
  // The text starts at 9 + 6 + 5 = 20 and its box runs to the capsule's right edge. The right
  // inset is thus left as slack, and a small measuring difference does not clip the name.
  const double x = horizontalInset + dotSize + spacing;
  painter.drawText(QRectF(x, 0, box.width() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft, name_);
}

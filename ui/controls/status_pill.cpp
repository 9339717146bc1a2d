/*
 * Measures and paints a capsule whose size follows its caption. The size hint is the one source of
 * the geometry: it sets the widget's minimum and also the box that is painted, so measuring and
 * drawing must use the same insets and font. A change of text renews the accessible name, the
 * minimum size and the layout along with the picture.
 */
#include "ui/controls/status_pill.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

#include "ui/controls/settings_fonts.h"

QelStatusPill::QelStatusPill(const QString& text, QColor color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
  // The unqualified call finds the static caption font of this class, which hides QWidget::font();
  // the qualified calls below read back the font set here.
  setFont(font());
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setMinimumSize(sizeHint());
}

void QelStatusPill::set(const QString& text, QColor color) {
  // An unchanged status costs neither a new layout nor a repaint.
  if (text == text_ && color == color_) return;
  text_ = text;
  color_ = color;
  setAccessibleName(text);
  setMinimumSize(sizeHint());
  updateGeometry();
  update();
}

QFont QelStatusPill::font() {
  return QelSettingsFonts::caption(QFont::DemiBold);
}

QSize QelStatusPill::sizeHint() const {
  const QFontMetricsF metrics(QWidget::font());
  // The fixed parts take 2 × 9 + 7 + 5 = 30 points; the caption's advance comes on top.
  const double width = 2 * horizontalInset + dotSize + spacing + metrics.horizontalAdvance(text_);
  const double height = 2 * verticalInset + std::max(dotSize, metrics.height());
  return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void QelStatusPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(QPointF(0, 0), QSizeF(sizeHint()));
  QPainterPath capsule;
  capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
  QColor fill = color_;
  // Scales the colour's own alpha, so a half transparent colour fills at 0.07.
  fill.setAlphaF(fillOpacity * color_.alphaF());
  painter.fillPath(capsule, fill);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_);
  painter.drawEllipse(QRectF(horizontalInset, box.center().y() - dotSize / 2, dotSize, dotSize));
  painter.setPen(QelSettingsFonts::primary(palette(), textOpacity));
  painter.setFont(QWidget::font());
  const double x = horizontalInset + dotSize + spacing;
  painter.drawText(QRectF(x, 0, box.width() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}
